/*
 * Builds the crew messages section as a list column beside a scrolling detail pane, both driven by
 * a CrewMessages screen object. A list selection goes to the screen through select(). The screen's
 * signals come back to rebuild the rows, re-mark the selection, and swap the detail between a
 * read-only sent page and a CrewMessageEditor. The m_marking flag stops marking the screen's own
 * selection in the list from being reported back to the screen. The send and delete questions are
 * asked here with at most one dialog each, and they run their action only if the asked-about model
 * is still current.
 */
#include "people/views/CrewMessagesView.h"

#include "people/CrewMessages.h"
#include "people/RecordRowsModel.h"
#include "people/views/CrewMessageEditor.h"
#include "people/views/PeopleWidgets.h"
#include "ui/PlainTextView.h"
#include "people/views/TwoLineRowDelegate.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/ConfirmationDialog.h"
#include "ui/RowKeys.h"
#include "ui/ElidedLabel.h"
#include "ui/BusySpinner.h"
#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ListDetailFrame.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PeopleWidgets;

CrewMessagesView::CrewMessagesView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_screen(new CrewMessages(store, this)), m_rows(new RecordRowsModel(this))
{
    setObjectName(QStringLiteral("crewMessages"));
    const ListDetailFrame frame = ListDetailFrame::install(this, QStringLiteral("Crew messages"));
    QWidget *column = frame.column;
    QVBoxLayout *columnLayout = frame.columnLayout;
    // This list's own column: wider margins and spacing than the record lists'.
    columnLayout->setContentsMargins(20, 20, 20, 20);
    columnLayout->setSpacing(16);
    m_plus = frame.addPlusButton(QStringLiteral("New draft"), QStringLiteral("newDraft"));

    m_list = new QListView(column);
    m_list->setObjectName(QStringLiteral("messageList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new TwoLineRowDelegate(RecordRowsModel::SubtitleRole, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    RowKeys::pressSelects(m_list);
    columnLayout->addWidget(m_list, 1);
    // The list's spinner is captured once by the loadingChanged handler below, while the detail's
    // spinner is looked up on each change because the detail page is replaced.
    BusySpinner *listSpinner = BusySpinner::over(m_list);

    auto *detailHolder = new QWidget(this);
    // Every editor and sent page is a child of m_detailPage and is inserted at index 0, so the
    // trailing stretch stays below it and keeps it at the top.
    m_detailPage = ScrollPage::install(detailHolder);
    m_detailLayout = new QVBoxLayout(m_detailPage);
    m_detailLayout->setContentsMargins(26, 26, 26, 26);
    m_detailLayout->setSpacing(18);
    m_detailLayout->addStretch(1);
    frame.setDetail(detailHolder);

    connect(m_plus, &QToolButton::clicked, m_screen, &CrewMessages::newDraft);
    // While markSelection changes the selection to match the screen, this handler returns early,
    // so the screen is not told of a selection it already holds; an empty selection selects
    // nothing.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_marking)
            return;
        const QModelIndexList picked = m_list->selectionModel()->selectedIndexes();
        if (picked.isEmpty())
            m_screen->select(std::nullopt);
        else
            m_screen->select(picked.first().data(RecordRowsModel::IdRole).toLongLong());
    });
    // setRows can drop the list's selection, so refreshRows re-marks it before the detail is
    // rebuilt.
    connect(m_screen, &CrewMessages::messagesChanged, this, [this] {
        refreshRows();
        refreshDetail();
    });
    connect(m_screen, &CrewMessages::selectedChanged, this, [this] {
        markSelection();
        refreshDetail();
    });
    connect(m_screen, &CrewMessages::modelChanged, this, &CrewMessagesView::refreshDetail);
    connect(m_screen, &CrewMessages::sentDetailChanged, this, &CrewMessagesView::refreshDetail);
    // The sent page reads the error only while it is built, so it has to be rebuilt to show or
    // clear one.
    connect(m_screen, &CrewMessages::errorChanged, this, [this] {
        if (sentView())
            refreshDetail(); // the editor shows the error itself
    });
    connect(m_screen, &CrewMessages::sendConfirmable, this, &CrewMessagesView::askSend);
    // On the sent page the BusySpinner found here is the recipients spinner built in makeSentView.
    connect(m_screen, &CrewMessages::loadingChanged, this, [this, listSpinner] {
        listSpinner->setRunning(m_screen->listLoading());
        if (auto *spinner = m_detail ? m_detail->findChild<BusySpinner *>() : nullptr)
            spinner->setRunning(m_screen->detailLoading());
    });
    // The first rows and detail are built before the screen starts, which waits for the view to be
    // shown.
    refreshRows();
    refreshDetail();
}

void CrewMessagesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // start() is called on every show, not only the first.
    m_screen->start();
}

CrewMessageEditor *CrewMessagesView::editor() const
{
    return qobject_cast<CrewMessageEditor *>(m_detail);
}

QWidget *CrewMessagesView::sentView() const
{
    // The sent page is recognised by the object name makeSentView gives it, so any other detail
    // counts as not sent.
    return m_detail && m_detail->objectName() == QLatin1String("sentMessage") ? m_detail : nullptr;
}

void CrewMessagesView::refreshRows()
{
    // Each message becomes a row of its id, its subject, and a subtitle of "Draft" or "Sent" from
    // CrewMessages::isDraftRow.
    QList<RecordRowsModel::Row> rows;
    for (const TolvanRecord &message : m_screen->messages())
        rows.append(
            {message.id(), message.text(QStringLiteral("subject")),
             CrewMessages::isDraftRow(message) ? QStringLiteral("Draft") : QStringLiteral("Sent")});
    m_rows->setRows(rows);
    markSelection();
}

void CrewMessagesView::markSelection()
{
    // The flag is held only around mark(), which changes the selection model and so fires
    // selectionChanged synchronously.
    m_marking = true;
    m_rows->mark(m_list->selectionModel(), m_screen->selected());
    m_marking = false;
}

void CrewMessagesView::refreshDetail()
{
    // A sent message takes precedence: when sent() has a value, the page is rebuilt on every call,
    // for example to show a new error or the recipients once they arrive.
    const bool showSent = m_screen->sent().has_value();
    CrewMessageEditor *current = editor();
    // The editor stays while it shows the current model, so typing is never interrupted.
    if (!showSent && current && current->model() == m_screen->model())
        return;
    QWidget *next = nullptr;
    if (showSent) {
        next = makeSentView();
    } else {
        auto *created = new CrewMessageEditor(m_screen, m_detailPage);
        connect(created, &CrewMessageEditor::deleteRequested, this, &CrewMessagesView::askDelete);
        next = created;
    }
    // The old page is not deleted here; it goes to FocusKeeper::retire together with the new page,
    // which is already inserted above it.
    QPointer<QWidget> previous = m_detail;
    m_detail = next;
    m_detailLayout->insertWidget(0, m_detail);
    m_detail->show();
    // "Use as New Draft" replaces the page holding the focus: it goes on to the new page.
    FocusKeeper::retire(previous, next);
}

// Called only when sent() holds a value, which refreshDetail checks first; the page is built from
// a copy of that record and from the screen's sentDetail.
QWidget *CrewMessagesView::makeSentView()
{
    const TolvanRecord message = *m_screen->sent();
    auto *page = new QWidget(m_detailPage);
    page->setObjectName(QStringLiteral("sentMessage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(
        new SectionHeader(message.text(QStringLiteral("subject")),
                          QStringLiteral("Sent ") + message.text(QStringLiteral("sent_at")), page));
    // The error label is added only while the screen has an error; errorChanged rebuilds this page
    // to add or remove it.
    if (m_screen->error()) {
        QLabel *error = ShellStyle::errorLabel(page, QStringLiteral("screenError"));
        PlainText::set(error, *m_screen->error());
        layout->addWidget(error);
    }
    PlainTextView *body = textView(message.text(QStringLiteral("body")), page);
    body->setObjectName(QStringLiteral("sentBody"));
    layout->addWidget(body);

    auto *delivery = new QFormLayout;
    delivery->setContentsMargins(0, 0, 0, 0);
    QLabel *deliveryValue = textLabel(CrewMessages::deliveryText(message), page);
    deliveryValue->setObjectName(QStringLiteral("delivery"));
    QLabel *deliveryLabel = ShellStyle::plainLabel(QStringLiteral("Delivery"), page);
    ShellStyle::makeSecondary(deliveryLabel);
    delivery->addRow(deliveryLabel, deliveryValue);
    layout->addLayout(delivery);

    auto *recipientsRow = new QHBoxLayout;
    QLabel *recipientsTitle = ShellStyle::plainLabel(QStringLiteral("Recipients"), page);
    recipientsTitle->setFont(ShellStyle::font(15, QFont::Bold));
    recipientsRow->addWidget(recipientsTitle);
    // The recipients come with the message's detail; until then this turns beside the title.
    auto *spinner = new BusySpinner(page);
    spinner->setObjectName(QStringLiteral("recipientsLoading"));
    spinner->setShowDelay(BusySpinner::loadDelayMs);
    // The spinner starts in the current loading state; later changes reach it through the
    // loadingChanged handler in the constructor.
    spinner->setRunning(m_screen->detailLoading());
    recipientsRow->addWidget(spinner);
    recipientsRow->addStretch(1);
    layout->addLayout(recipientsRow);
    auto *recipients = new QFormLayout;
    recipients->setContentsMargins(0, 0, 0, 0);
    // With no recipients in sentDetail yet the loop adds no rows; sentDetailChanged rebuilds the
    // whole page when they come.
    for (const TolvanRecord &recipient :
         m_screen->sentDetail()[QStringLiteral("recipients")].records()) {
        // Long names and addresses give way in a narrow pane, whole in their tooltips.
        QLabel *name = new ElidedLabel(recipient.text(QStringLiteral("name")), page);
        name->setObjectName(QStringLiteral("recipientName"));
        QLabel *email = new ElidedLabel(recipient.text(QStringLiteral("email")), page);
        ShellStyle::makeSecondary(email);
        recipients->addRow(name, email);
    }
    layout->addLayout(recipients);

    auto *reuse = new QPushButton(QStringLiteral("Use as New Draft"), page);
    reuse->setObjectName(QStringLiteral("useAsNewDraft"));
    connect(reuse, &QPushButton::clicked, m_screen, &CrewMessages::useAsNewDraft);
    layout->addWidget(reuse, 0, Qt::AlignLeading);
    return page;
}

// Count is the number of people reported by sendConfirmable, so 12 gives "Send this message to 12
// people?"; while one dialog is open, further requests are dropped, and the QPointer clears when
// the dialog deletes itself on close.
void CrewMessagesView::askSend(int count)
{
    if (m_sendDialog)
        return;
    auto *dialog =
        new ConfirmationDialog(QStringLiteral("Send this message to %1 people?").arg(count), this);
    dialog->setObjectName(QStringLiteral("sendDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *send =
        dialog->addAction(QStringLiteral("Send Message"), ConfirmationDialog::Style::Prominent);
    send->setObjectName(QStringLiteral("sendMessage"));
    // A press the busy model would drop is not offered.
    QPointer<WorkflowModel> model = m_screen->model();
    // If the model has been destroyed, the QPointer is null and the button stays disabled; the
    // connection has the button as its receiver, so it ends with the dialog.
    auto sync = [send, model] { FocusKeeper::setEnabled(send, model && !model->busy()); };
    sync();
    if (model)
        connect(model, &WorkflowModel::busyChanged, send, sync);
    // The editor's "Send…" was disabled while its preview ran, which moved the focus on:
    // the answer gives it back to that button.
    QPointer<QAbstractButton> opener =
        editor() ? editor()->button(QStringLiteral("Send…")) : nullptr;
    // Focus goes back first; the send runs only if "Send Message" was clicked and the screen still
    // holds the same model, so an answer given after switching drafts is dropped.
    connect(dialog, &QDialog::finished, this, [this, dialog, send, model, opener](int) {
        if (opener && opener->isVisible() && opener->isEnabled())
            opener->setFocus(Qt::OtherFocusReason);
        if (dialog->clickedButton() == send && model && model == m_screen->model())
            m_screen->run(QStringLiteral("send"));
    });
    m_sendDialog = dialog;
    dialog->open();
}

void CrewMessagesView::askDelete()
{
    // Same one-dialog guard and model check as askSend, without the busy tracking on the button.
    if (m_deleteDialog)
        return;
    auto *dialog = new ConfirmationDialog(QStringLiteral("Delete this draft?"), this);
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove =
        dialog->addAction(QStringLiteral("Delete Draft"), ConfirmationDialog::Style::Destructive);
    remove->setObjectName(QStringLiteral("deleteDraft"));
    QPointer<WorkflowModel> model = m_screen->model();
    connect(dialog, &QDialog::finished, this, [this, dialog, remove, model](int) {
        if (dialog->clickedButton() == remove && model && model == m_screen->model())
            m_screen->run(QStringLiteral("deleteDraft"));
    });
    m_deleteDialog = dialog;
    dialog->open();
}
