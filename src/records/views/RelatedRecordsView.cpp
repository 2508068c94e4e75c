/*
 * Builds one relation tab of a record and the dialog that attaches an existing record to it, both
 * driven by one RelatedRecordsModel. The tab lists the related rows through a RecordRowDelegate,
 * offers a header button to attach or create, and gives each row a button (and its keys) that
 * removes or edits it; it loads on its first show and reloads on a timer while shown when the
 * model refreshes. The attach sheet feeds its search text, picked row and quantity into the model
 * and launches the model's attach, closing on the model's attached signal. In both, the model's
 * stateChanged runs sync, which shows the error, the spinners and which controls are enabled.
 */
#include "records/views/RelatedRecordsView.h"

#include "core/Async.h"
#include "forms/views/ResourceFormView.h"
#include "records/views/RecordRowDelegate.h"
#include "store/OploStore.h"
#include "ui/RowKeys.h"
#include "ui/BusySpinner.h"
#include "ui/ConfirmationDialog.h"
#include "ui/PlainText.h"
#include "ui/FocusKeeper.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// The sheet's inset and the space between its rows.
constexpr int margin = 28;
constexpr int spacing = 20;

// Made hidden; the owner's sync shows it only while the model has an error.
QLabel *makeErrorLabel(QWidget *parent)
{
    QLabel *label = ShellStyle::errorLabel(parent, QStringLiteral("error"));
    label->hide();
    return label;
}

// A choice row: its one line of text with 6 px above and below.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A row is the font's line height plus this inset above and below: a 16 px line gives 16 + 2 ×
    // 6 = 28 px.
    static constexpr int inset = 6;

    // The width stays what the base delegate asks; only the height is replaced, so every choice
    // row has the same height, which matches the list's uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {base.width(), option.fontMetrics.height() + 2 * inset};
    }
};
} // namespace

// The title joins the relation's label, lowered, with the parent record's title: a label "Items"
// and a record titled "Case 12" give "Add items to Case 12".
AttachRecordSheet::AttachRecordSheet(RelatedRecordsModel *model, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("attachSheet"));
    setModal(true);
    setFixedWidth(520);
    const QString title = QStringLiteral("Add ") + model->relation().label.toLower() +
                          QStringLiteral(" to ") +
                          model->parentDefinition().titleOf(model->record());
    PlainText::setWindowTitle(this, title);
    // The sheet is as tall as its body at its width, up to its screen's height; on a smaller
    // screen the body scrolls and the buttons stay under it, never over the list.
    auto *outer = new QVBoxLayout(this);
    // Only the bottom margin here: the page inside the scroll area has its own top and side
    // margins, and the buttons' row sets its own side margins.
    outer->setContentsMargins(0, 0, 0, margin);
    outer->setSpacing(spacing);
    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("body"));
    // Resizable, so the page takes the viewport's width and its labels wrap to it; bodyHeight
    // measures the page at that width.
    m_body->setWidgetResizable(true);
    m_body->setFrameShape(QFrame::NoFrame);
    // Nothing scrolls sideways: the page wraps to the sheet's fixed 520 px instead.
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a Tab stop of its own: its fields are, and it scrolls to them.
    m_body->setFocusPolicy(Qt::NoFocus);
    auto *page = new QWidget(m_body);
    m_body->setWidget(page);
    outer->addWidget(m_body, 1);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(margin, margin, margin, 0);
    layout->setSpacing(spacing);
    // Wrapping, so a long title takes more lines within the fixed width rather than widening the
    // sheet.
    QLabel *heading = new WrappingLabel(title, this);
    heading->setFont(ShellStyle::font(20, QFont::Bold));
    layout->addWidget(heading);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search by name"));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    // Every edit of the text goes straight to the model; the list shows whatever the choices model
    // holds afterwards.
    connect(m_search, &QLineEdit::textChanged, model, &RelatedRecordsModel::setChoiceSearch);
    layout->addWidget(m_search);

    // Shown by sync only while the model is loading choices.
    m_loading = new QWidget(this);
    auto *loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new BusySpinner(m_loading);
    spinner->setRunning(true);
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(ShellStyle::plainLabel(QStringLiteral("Loading choices…"), m_loading), 1);
    layout->addWidget(m_loading);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("choices"));
    // Uniform sizes are right here because ChoiceDelegate gives every choice the same height.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A fixed height keeps the sheet's measured height independent of how many choices arrive.
    m_list->setFixedHeight(210);
    m_list->setItemDelegate(new ChoiceDelegate(m_list));
    m_list->setModel(model->choicesModel());
    // The current row, not the selection, names the choice; m_model is checked because the model
    // may already be gone while the list still emits.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (m_model && current.isValid())
                    m_model->setChosenID(m_model->choicesModel()->idAt(current.row()));
            });
    // A reset loses the list's current row; syncSelection puts back the model's chosen record if
    // it is still among the choices.
    connect(model->choicesModel(), &QAbstractItemModel::modelReset, this,
            &AttachRecordSheet::syncSelection);
    layout->addWidget(m_list);

    m_error = makeErrorLabel(this);
    layout->addWidget(m_error);

    // Only quantity relations get the spin box; m_quantity stays null otherwise, and sync checks
    // it.
    if (model->quantityRelation()) {
        m_quantity = new QSpinBox(this);
        m_quantity->setObjectName(QStringLiteral("quantity"));
        m_quantity->setRange(1, 100000);
        m_quantity->setPrefix(QStringLiteral("Quantity: "));
        m_quantity->setValue(model->quantity());
        // Each change of the box is written to the model; sync writes the model's value back,
        // which settles after one round because setValue emits only on a change.
        connect(m_quantity, &QSpinBox::valueChanged, model, &RelatedRecordsModel::setQuantity);
        layout->addWidget(m_quantity);
    }

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &AttachRecordSheet::reject);
    m_add = new QPushButton(
        PlainText::mnemonicFree(QStringLiteral("Add to ") + model->parentDefinition().singular()),
        this);
    m_add->setObjectName(QStringLiteral("add"));
    // Return in the search field must not attach whatever happens to be chosen.
    m_add->setAutoDefault(false);
    ShellStyle::makeProminent(m_add);
    // Only launches the attach, tied to the model's lifetime: the sheet closes on the model's
    // attached signal, so a failed attach leaves it open with the model's error shown.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_model)
            Async::launch(m_model, m_model->attachChosen());
    });
    buttons->setContentsMargins(margin, 0, margin, 0);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_add);
    outer->addLayout(buttons);

    // sync is also run once at the end so the sheet opens with the model's current state rather
    // than waiting for a signal.
    connect(model, &RelatedRecordsModel::stateChanged, this, &AttachRecordSheet::sync);
    connect(model, &RelatedRecordsModel::attached, this, &AttachRecordSheet::accept);
    sync();
}

// rowOfID gives -1 when the chosen record is not among the choices (for example filtered out by
// the search); the list then keeps the state the reset left.
void AttachRecordSheet::syncSelection()
{
    if (!m_model)
        return;
    const int row = m_model->choicesModel()->rowOfID(m_model->chosenID());
    if (row >= 0)
        m_list->setCurrentIndex(m_model->choicesModel()->index(row));
}

// While a write runs every control is disabled, Cancel included, and reject refuses too, so the
// sheet stays open until the write ends.
void AttachRecordSheet::sync()
{
    if (!m_model)
        return;
    const bool busy = m_model->writeBusy();
    m_loading->setVisible(m_model->loadingChoices());
    PlainText::set(m_error, m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    // Add needs a chosen record (id 0 counts as none), choices that have finished loading and no
    // write running.
    FocusKeeper::setEnabled(m_add, m_model->chosenID() != 0 && !m_model->loadingChoices() && !busy);
    for (QWidget *child : {static_cast<QWidget *>(m_search), static_cast<QWidget *>(m_list),
                           static_cast<QWidget *>(m_cancel)})
        FocusKeeper::setEnabled(child, !busy);
    if (m_quantity) {
        FocusKeeper::setEnabled(m_quantity, !busy);
        // Compared first, so a value the box already shows is not set again.
        if (m_quantity->value() != m_model->quantity())
            m_quantity->setValue(m_model->quantity());
    }
}

// The layout is activated first so its sizes reflect the current contents; a wrapping label makes
// the height depend on width, otherwise the plain size hint is used.
int AttachRecordSheet::bodyHeight() const
{
    QLayout *body = m_body->widget()->layout();
    body->activate();
    // The page is as wide as the sheet (the body has no side margins of its own).
    return body->hasHeightForWidth() ? body->totalHeightForWidth(width())
                                     : body->totalSizeHint().height();
}

// Sized only on the change from hidden to shown. around is what surrounds the scroll area: a sheet
// 400 px tall with a 300 px body gives 100, so a body needing 520 px makes the sheet 620 px;
// std::max keeps a negative difference from shrinking it.
void AttachRecordSheet::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // Its whole body, not Qt's default of two thirds of the screen (the list and buttons
        // would share what is left): the screen's fit lowers it where the screen is smaller.
        ensurePolished();
        layout()->activate();
        const int around = height() - m_body->height();
        resize(width(), bodyHeight() + std::max(around, 0));
    }
    QDialog::setVisible(visible);
}

// Escape and Cancel both come here; a running write keeps the sheet open.
void AttachRecordSheet::reject()
{
    if (m_model && m_model->writeBusy())
        return;
    QDialog::reject();
}

// The model is created here as this view's child, so it lives exactly as long as the tab.
RelatedRecordsView::RelatedRecordsView(OploStore *store, const ResourceDefinition &parentDefinition,
                                       const TolvanRecord &record, const ResourceRelation &relation,
                                       QWidget *parent)
    : QWidget(parent), m_store(store),
      m_model(new RelatedRecordsModel(store, parentDefinition, record, relation, this))
{
    setObjectName(QStringLiteral("relatedRecords"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto *heading = new QHBoxLayout;
    QLabel *title = ShellStyle::plainLabel(relation.label, this);
    title->setFont(ShellStyle::font(15, QFont::Bold));
    heading->addWidget(title);
    heading->addStretch(1);
    // Attach takes precedence over create; with neither allowed there is no header button and
    // m_headerButton stays null.
    if (m_model->canAttach()) {
        m_headerButton = new QPushButton(QStringLiteral("Add existing…"), this);
        connect(m_headerButton, &QPushButton::clicked, this, &RelatedRecordsView::openAttach);
    } else if (m_model->canCreate()) {
        m_headerButton = new QPushButton(QStringLiteral("Create new…"), this);
        connect(m_headerButton, &QPushButton::clicked, this,
                [this] { openForm(m_model->createRequest()); });
    }
    if (m_headerButton) {
        m_headerButton->setObjectName(QStringLiteral("headerButton"));
        m_headerButton->setFlat(true);
        heading->addWidget(m_headerButton);
    }
    layout->addLayout(heading);

    m_error = makeErrorLabel(this);
    layout->addWidget(m_error);
    m_spinner = new BusySpinner(this);
    layout->addWidget(m_spinner);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("relatedList"));
    // Each row as tall as its own title and summary, laid out again at a new width.
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows differ in height (wrapped titles, a quantity line on some): never uniform sizes.
    // A row taller than the list still scrolls whole.
    m_list->setUniformItemSizes(false);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The delegate's roles come from the model, with the record id as the identity that keeps each
    // row's laid-out lines.
    m_delegate = new RecordRowDelegate(RelatedRecordsModel::TitleRole,
                                       RelatedRecordsModel::SubtitleRole,
                                       RelatedRecordsModel::IdRole, m_list);
    // Title and subtitle wrap onto as many lines as they need; the subtitle keeps its line
    // when empty; 5 pixels between the lines.
    m_delegate->setLineLimits(0, 0);
    m_delegate->setEmptySummaryKept(true);
    m_delegate->setSpacing(5);
    m_delegate->setExtraRole(RelatedRecordsModel::QuantityRole, QStringLiteral("Quantity: "));
    // Attachment relations get a remove button when attaching is allowed, others an Edit button
    // when editing is; with neither the text stays empty and rows have no button.
    if (relation.attachment && m_model->canAttach())
        m_delegate->setButtonText(PlainText::mnemonicFree(
            QStringLiteral("Remove from ") + parentDefinition.singular() + QStringLiteral("…")));
    else if (!relation.attachment && m_model->canEdit())
        m_delegate->setButtonText(QStringLiteral("Edit"));
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    // A click on a row's button and activation of a row both end in rowButton, which repeats the
    // permission check.
    connect(m_delegate, &RecordRowDelegate::buttonClicked, this, &RelatedRecordsView::rowButton);
    // Return, Enter or Space on a row (and a double click) does what its button does.
    connect(m_list, &QListView::activated, this, &RelatedRecordsView::rowButton);
    // The same condition that chose the button text decides whether a key press on a row acts; the
    // result is reported back to RowKeys.
    RowKeys::install(m_list, {[this](const QModelIndex &index, int) {
                                  const bool hasButton =
                                      m_model->relation().attachment ? m_model->canAttach()
                                                                     : m_model->canEdit();
                                  if (hasButton)
                                      rowButton(index);
                                  return hasButton;
                              },
                              {}});
    layout->addWidget(m_list, 1);

    // Placed in a layout on the list's viewport, so it stays centred over the rows' area at any
    // size.
    m_empty = ShellStyle::plainLabel(
        QStringLiteral("No ") + relation.label.toLower() + QStringLiteral(" yet."), m_list);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    ShellStyle::makeSecondary(m_empty);
    auto *overlay = new QVBoxLayout(m_list->viewport());
    overlay->addWidget(m_empty, 0, Qt::AlignCenter);

    // Resets also run sync, since the empty label follows the row count.
    connect(m_model, &RelatedRecordsModel::stateChanged, this, &RelatedRecordsView::sync);
    connect(m_model, &QAbstractItemModel::modelReset, this, &RelatedRecordsView::sync);

    // The timer is only armed in showEvent, and only for models that refresh.
    m_timer.setInterval(30 * 1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { Async::launch(this, m_model->load()); });
    sync();
}

// The first load waits for the first show, so a tab that is built but never shown reads nothing;
// later shows only restart the timer.
void RelatedRecordsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        Async::launch(this, m_model->load());
    }
    if (m_model->refreshes())
        m_timer.start();
}

// Stopping here means a hidden tab does not reload in the background.
void RelatedRecordsView::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

// The empty label waits for loading to end so "No … yet." does not appear during the first read.
void RelatedRecordsView::sync()
{
    const bool loading = m_model->loading();
    PlainText::set(m_error, m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    m_spinner->setRunning(loading);
    m_empty->setVisible(!loading && m_model->rowCount() == 0);
}

// The row is checked against the model's rows, so an index past them does nothing; the record is
// copied before acting.
void RelatedRecordsView::rowButton(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_model->rows().size())
        return;
    const TolvanRecord row = m_model->rows()[index.row()];
    if (m_model->relation().attachment) {
        if (m_model->canAttach())
            askDetach(row.id());
    } else if (m_model->canEdit()) {
        openForm(m_model->editRequest(row));
    }
}

ResourceFormView *RelatedRecordsView::formSheet() const
{
    return m_formSheet;
}

// Nothing opens when the model offers no request, the store is gone or a form is already open;
// m_formSheet clears itself when that form is destroyed.
void RelatedRecordsView::openForm(const std::optional<ResourceEditing> &request)
{
    if (!request || !m_store || m_formSheet)
        return;
    // The tab's own sheet: after a save only this tab's list is read again.
    m_formSheet = ResourceFormView::present(m_store, *request, this,
                                            [this] { Async::launch(this, m_model->load()); });
}

// The model is put into attach mode and its choices are read before the sheet shows. The sheet
// deletes itself on close, which clears m_attach, so a later call builds a new one; clearing the
// search also sends an empty search to the model.
void RelatedRecordsView::openAttach()
{
    m_model->beginAttach();
    Async::launch(m_model, m_model->loadChoices());
    if (!m_attach) {
        m_attach = new AttachRecordSheet(m_model, this);
        m_attach->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_attach->searchField()->clear();
    m_attach->open();
}

// The question names the row's title, or "this entry" when the id is no longer among the rows.
void RelatedRecordsView::askDetach(qint64 id)
{
    QString rowTitle = QStringLiteral("this entry");
    for (const TolvanRecord &row : m_model->rows()) {
        if (row.id() == id) {
            rowTitle = m_model->title(row);
            break;
        }
    }
    const ResourceDefinition &parent = m_model->parentDefinition();
    const QString question = QStringLiteral("Remove ") + rowTitle + QStringLiteral(" from ") +
                             parent.titleOf(m_model->record()) + QLatin1Char('?');
    auto *box = new ConfirmationDialog(question, this);
    box->setObjectName(QStringLiteral("detachDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setMessage(
        QStringLiteral("The original entry is kept. This only removes its assignment to this ") +
        parent.singular() + QLatin1Char('.'));
    QPushButton *remove = box->addAction(QStringLiteral("Remove from ") + parent.singular(),
                                         ConfirmationDialog::Style::Destructive);
    remove->setObjectName(QStringLiteral("confirmRemove"));
    box->setCancelTitle(QStringLiteral("Keep it here"));
    // The model is held by a guarded pointer: a confirmation clicked after the tab is gone does
    // nothing.
    QPointer<RelatedRecordsModel> model = m_model;
    connect(remove, &QPushButton::clicked, this, [model, id] {
        if (model)
            Async::launch(model, model->detach(id));
    });
    box->open();
}
