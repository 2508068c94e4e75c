#include "money/views/PerDiemEditorView.h"
#include "money/views/SheetButton.h"

#include "core/Async.h"
#include "money/PerDiemSheetsModel.h"
#include "money/views/SignatureSheet.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/RowKeys.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundComboBox.h"
#include "ui/BoundLineEdit.h"
#include "ui/BusySpinner.h"
#include "ui/ConfirmationDialog.h"
#include "ui/EmptyState.h"
#include "ui/PlainText.h"
#include "ui/RebuildMemory.h"
#include "ui/FocusKeeper.h"
#include "ui/SaveDownload.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ListDetailFrame.h"
#include "ui/ElidedLabel.h"
#include "ui/LaterFrames.h"
#include "ui/LayoutFence.h"
#include "ui/LayoutTools.h"
#include "ui/ShellStyle.h"
#include "ui/WrapLayout.h"
#include "ui/SymbolIcon.h"
#include "ui/ValueTreeView.h"
#include "ui/WorkflowStatus.h"
#include "ui/TextColors.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <array>
#include <functional>
#include <tuple>
#include <utility>

namespace {
bool isSet(const JSONValue &value)
{
    if (value.isBool())
        return value.boolValue();
    const auto number = value.integer();
    return number && *number == 1;
}

qint64 lineID(const JSONValue &line)
{
    return line[QStringLiteral("id")].integer().value_or(0);
}

// What a line's widgets are kept by: its id, else its person (a line without an id is line 0
// in its paths, so its order says nothing of whose it is).
QString lineKey(const JSONValue &line)
{
    if (const auto id = line[QStringLiteral("id")].integer())
        return QString::number(*id);
    const JSONValue person = line[QStringLiteral("person")];
    const JSONValue personID = person[QStringLiteral("id")];
    return QStringLiteral("person ") +
           QString::fromUtf8(personID.isNull() ? person.encode() : personID.encode());
}

QPushButton *destructiveButton(const QString &text, QWidget *parent)
{
    auto *button = sheetButton(text, parent);
    ShellStyle::makeDestructive(button);
    return button;
}

BoundLineEdit *field(WorkflowModel *model, const QString &path, const QString &placeholder,
                     QWidget *parent)
{
    auto *edit = new BoundLineEdit(model, path, parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    return edit;
}

// A field of dates, days, rates or currencies: never narrower than what it holds.
BoundLineEdit *numberField(WorkflowModel *model, const QString &path, const QString &placeholder,
                           QWidget *parent, int width = 0)
{
    BoundLineEdit *edit = field(model, path, placeholder, parent);
    LayoutTools::fitToText(edit, width);
    return edit;
}
} // namespace

PerDiemEditorView::PerDiemEditorView(OploStore *store, std::optional<qint64> sheetID,
                                     QWidget *parent)
    : QWidget(parent), m_store(store), m_sheetID(sheetID),
      m_model(new WorkflowModel(
          kind,
          sheetID ? JSONValue::Object{{QStringLiteral("sheetId"), JSONValue(*sheetID)}}
                  : JSONValue::Object{},
          this))
{
    setObjectName(QStringLiteral("perDiemEditor"));
    QWidget *page = ScrollPage::install(this);
    // A scroll bar only when the sheet is taller than its pane.
    findChild<QScrollArea *>()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(20);
    layout->setAlignment(Qt::AlignTop);

    auto *headerRow = new QHBoxLayout;
    m_header =
        new SectionHeader(title(), QStringLiteral("Days, rates, collection, and signatures"), page);
    headerRow->addWidget(m_header, 1);
    if (!m_sheetID) {
        auto *close = sheetButton(QStringLiteral("Close"), page);
        close->setObjectName(QStringLiteral("closeEditor"));
        connect(close, &QPushButton::clicked, this, &PerDiemEditorView::dismissRequested);
        headerRow->addWidget(close, 0, Qt::AlignTop);
    }
    layout->addLayout(headerRow);
    // The busy sign shows and hides on every request: fenced, it lays out no line.
    auto *status = new LayoutFence(page);
    m_statusLine = status;
    status->setContent(new WorkflowStatus(m_model, status));
    ScrollPage::spacedUnder(layout, headerRow, status);
    // A failure comes from what the user just did, wherever on the sheet: its line is brought
    // into sight.
    connect(m_model, &WorkflowModel::errorChanged, status, [this, status] {
        if (m_model->error())
            ScrollPage::reveal(status);
    });

    auto *nameRow = new QHBoxLayout;
    auto *name = field(m_model, QStringLiteral("form.name"), QStringLiteral("Name"), page);
    name->setObjectName(QStringLiteral("sheetName"));
    nameRow->addWidget(name, 2);
    auto *tourLabel = new QLabel(QStringLiteral("Tour"), page);
    m_tour = new BoundComboBox(m_model, QStringLiteral("form.tour"), page);
    m_tour->setObjectName(QStringLiteral("sheetTour"));
    m_tour->setMatcher(BoundComboBox::byText());
    // The sheet's name and its tour share a narrow row: the name gets two thirds of it, the
    // tour choice (cut with "…") the rest, so neither is cut to a few letters.
    m_tour->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_tour->setMinimumContentsLength(10);
    m_tour->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tourLabel->setBuddy(m_tour);
    nameRow->addWidget(tourLabel);
    nameRow->addWidget(m_tour, 1);
    layout->addLayout(nameRow);

    auto *datesRow = new QHBoxLayout;
    datesRow->addWidget(numberField(m_model, QStringLiteral("form.from"),
                                    QStringLiteral("From · YYYY-MM-DD"), page));
    datesRow->addWidget(
        numberField(m_model, QStringLiteral("form.to"), QStringLiteral("To · YYYY-MM-DD"), page));
    auto *rate =
        numberField(m_model, QStringLiteral("form.rate"), QStringLiteral("Rate / day"), page);
    rate->setObjectName(QStringLiteral("sheetRate"));
    datesRow->addWidget(rate);
    datesRow->addWidget(numberField(m_model, QStringLiteral("form.currency"),
                                    QStringLiteral("Currency"), page, 85));
    layout->addLayout(datesRow);
    layout->addWidget(field(m_model, QStringLiteral("form.note"), QStringLiteral("Note"), page));

    auto *actionsRow = new QWidget(page);
    auto *actions = new WrapLayout(actionsRow);
    const auto addButton = [&](const QString &label, const QString &objectName,
                               std::function<void()> onClick) {
        auto *button = sheetButton(label, actionsRow);
        button->setObjectName(objectName);
        connect(button, &QPushButton::clicked, this, std::move(onClick));
        actions->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("Update Days && Rates"), QStringLiteral("updateDays"), [this] {
        run(QStringLiteral("updated"), {JSONValue(QStringLiteral("form.rate")),
                                        m_model->state().at(QStringLiteral("form.rate"))});
    });
    addButton(QStringLiteral("Booked Days"), QStringLiteral("bookedDays"),
              [this] { run(QStringLiteral("useBookedDays")); });
    addButton(QStringLiteral("Use Sheet Rate"), QStringLiteral("useSheetRate"),
              [this] { run(QStringLiteral("useSheetRate")); });
    addButton(QStringLiteral("Everybody"), QStringLiteral("everybody"),
              [this] { run(QStringLiteral("everybody"), {JSONValue(true)}); });
    actions->addStretch();
    m_save =
        addButton(QStringLiteral("Save Sheet"), QStringLiteral("saveSheet"), [this] { save(); });
    ShellStyle::makeProminent(m_save);
    layout->addWidget(actionsRow);
    layout->addWidget(ShellStyle::divider(page));

    m_lines = new QWidget(page);
    m_lines->setObjectName(QStringLiteral("perDiemLines"));
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(20);
    layout->addWidget(m_lines);

    m_collection = new QGroupBox(QStringLiteral("Record collection without a signature"), page);
    m_collection->setObjectName(QStringLiteral("collectionBox"));
    auto *box = new QVBoxLayout(m_collection);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(14);
    auto *paidRow = new QHBoxLayout;
    paidRow->addWidget(field(m_model, QStringLiteral("paidOn"),
                             QStringLiteral("Paid on · YYYY-MM-DD"), m_collection));
    auto *methodLabel = new QLabel(QStringLiteral("Method"), m_collection);
    m_paidHow = new BoundComboBox(m_model, QStringLiteral("paidHow"), m_collection);
    m_paidHow->setObjectName(QStringLiteral("paidHow"));
    m_paidHow->setMatcher(BoundComboBox::byText());
    methodLabel->setBuddy(m_paidHow);
    paidRow->addWidget(methodLabel);
    paidRow->addWidget(m_paidHow);
    box->addLayout(paidRow);
    box->addWidget(
        field(m_model, QStringLiteral("paidNote"), QStringLiteral("Payment note"), m_collection));
    auto *collectButtons = new QHBoxLayout;
    auto *cancel = sheetButton(QStringLiteral("Cancel"), m_collection);
    cancel->setObjectName(QStringLiteral("cancelPaying"));
    connect(cancel, &QPushButton::clicked, this, [this] { run(QStringLiteral("cancelPaying")); });
    auto *recordPaid = sheetButton(QStringLiteral("Record Paid"), m_collection);
    recordPaid->setObjectName(QStringLiteral("recordPaid"));
    ShellStyle::makeProminent(recordPaid);
    connect(recordPaid, &QPushButton::clicked, this, [this] { run(QStringLiteral("pay")); });
    collectButtons->addWidget(cancel);
    collectButtons->addStretch(1);
    collectButtons->addWidget(recordPaid);
    box->addLayout(collectButtons);
    // It lives among the lines, so it can open next to the line being paid.
    m_linesLayout->addWidget(m_collection);

    m_totalsHolder = new QVBoxLayout;
    m_totalsHolder->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_totalsHolder);

    m_sheetActions = new QWidget(page);
    m_sheetActions->setObjectName(QStringLiteral("sheetActions"));
    auto *sheetRow = new WrapLayout(m_sheetActions);
    auto *collectAll = sheetButton(QStringLiteral("Collect All…"), m_sheetActions);
    collectAll->setObjectName(QStringLiteral("collectAll"));
    connect(collectAll, &QPushButton::clicked, this, [this] { startPaying(std::nullopt); });
    auto *pdf = sheetButton(QStringLiteral("Export PDF…"), m_sheetActions);
    pdf->setObjectName(QStringLiteral("exportPdf"));
    connect(pdf, &QPushButton::clicked, this, [this] { exportSheet(QStringLiteral("pdf")); });
    auto *spreadsheet = sheetButton(QStringLiteral("Export Spreadsheet…"), m_sheetActions);
    spreadsheet->setObjectName(QStringLiteral("exportSpreadsheet"));
    connect(spreadsheet, &QPushButton::clicked, this,
            [this] { exportSheet(QStringLiteral("export")); });
    auto *remove = destructiveButton(QStringLiteral("Delete Sheet…"), m_sheetActions);
    remove->setObjectName(QStringLiteral("deleteSheet"));
    connect(remove, &QPushButton::clicked, this, &PerDiemEditorView::askRemove);
    sheetRow->addWidget(collectAll);
    sheetRow->addWidget(pdf);
    sheetRow->addWidget(spreadsheet);
    sheetRow->addStretch();
    sheetRow->addWidget(remove);
    layout->addWidget(m_sheetActions);
    layout->addStretch(1);

    connect(m_model, &WorkflowModel::stateChanged, this, &PerDiemEditorView::refreshFromModel);
    connect(m_model, &WorkflowModel::dataChanged, this, &PerDiemEditorView::refreshFromModel);
    connect(m_model, &WorkflowModel::contextChanged, this, &PerDiemEditorView::refreshFromModel);
    connect(m_model, &WorkflowModel::busyChanged, this, &PerDiemEditorView::refreshFromModel);
    if (m_store)
        connect(m_store, &OploStore::toursChanged, this, &PerDiemEditorView::refreshTours);
    refreshTours();
    refreshFromModel();
}

void PerDiemEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first appearance loads the sheet; returning to it later does not reset edits.
    if (!event->spontaneous() && !m_model->loaded() && !m_model->busy())
        Async::launch(this, m_model->perform(m_store, std::nullopt, {}));
}

QString PerDiemEditorView::title() const
{
    return m_model->state()
        .at(QStringLiteral("form.name"))
        .text()
        .value_or(QStringLiteral("New per diem sheet"));
}

bool PerDiemEditorView::hasSheet() const
{
    return m_model->context().value(QStringLiteral("sheetId")).integer().has_value();
}

QString PerDiemEditorView::lineStatus(const JSONValue &line)
{
    if (isLocked(line))
        return QStringLiteral("Collected");
    if (isSet(line[QStringLiteral("own")]))
        return QStringLiteral("Own rate");
    return QStringLiteral("Pending");
}

bool PerDiemEditorView::isLocked(const JSONValue &line)
{
    return isSet(line[QStringLiteral("locked")]);
}

void PerDiemEditorView::run(const QString &action, QList<JSONValue> args)
{
    auto task = [](QPointer<PerDiemEditorView> self, QPointer<WorkflowModel> model,
                   QPointer<OploStore> store, QString action,
                   QList<JSONValue> args) -> QCoro::Task<> {
        if (model)
            co_await model->perform(store, action, args);
        if (!self)
            co_return;
        emit self->changed();
        if (self && self->m_model->removed())
            emit self->dismissRequested();
    };
    Async::launch(
        this, task(QPointer<PerDiemEditorView>(this), m_model, m_store, action, std::move(args)));
}

void PerDiemEditorView::save()
{
    m_model->set(QStringLiteral("named"), JSONValue(true));
    run(QStringLiteral("save"));
}

void PerDiemEditorView::openSignature(const JSONValue &line)
{
    const JSONValue person = line[QStringLiteral("person")];
    m_signingFor = TolvanRecord(JSONValue::Object{
        {QStringLiteral("id"), JSONValue(lineID(line))},
        {QStringLiteral("name"), person[QStringLiteral("name")]},
        {QStringLiteral("amount"), line[QStringLiteral("amount")]},
    });
    if (m_signature)
        m_signature->close();
    auto *sheet = new SignatureSheet(m_signingFor, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setSending(m_model->busy());
    connect(m_model, &WorkflowModel::busyChanged, sheet,
            [this, sheet] { sheet->setSending(m_model->busy()); });
    connect(sheet, &SignatureSheet::signatureReady, this, &PerDiemEditorView::sign);
    m_signature = sheet;
    sheet->open();
}

void PerDiemEditorView::sign(const QString &dataURL, const QString &how)
{
    QPointer<SignatureSheet> sheet = m_signature;
    if (!sheet)
        return;
    // A busy workflow would drop the signature unsent; keep the sheet and its drawing open
    // rather than close it as if the collection were recorded.
    if (m_model->busy()) {
        sheet->setError(QStringLiteral(
            "Another change to this sheet is still being saved. Sign again in a moment."));
        return;
    }
    auto task = [](QPointer<PerDiemEditorView> self, QPointer<WorkflowModel> model,
                   QPointer<OploStore> store, QPointer<SignatureSheet> sheet,
                   QList<JSONValue> args) -> QCoro::Task<> {
        if (model)
            co_await model->perform(store, QStringLiteral("sign"), args);
        if (!self)
            co_return;
        // Sent (a failure shows in the editor): the sheet has done its part.
        if (sheet)
            sheet->accept();
    };
    const QList<JSONValue> args{JSONValue(m_signingFor[QStringLiteral("id")].integer().value_or(0)),
                                JSONValue(dataURL), JSONValue(how), JSONValue()};
    Async::launch(this, task(QPointer<PerDiemEditorView>(this), m_model, m_store, sheet, args));
}

void PerDiemEditorView::askUnpay(qint64 id)
{
    ConfirmedAction action = ConfirmedAction::make(QStringLiteral("Undo this collection?"),
                                                   QStringLiteral("unpay"), {JSONValue(id)});
    action.buttonTitle = QStringLiteral("Undo Collection");
    if (m_confirmation)
        m_confirmation->close();
    m_confirmation =
        ConfirmationDialog::ask(this, action, [this](const ConfirmedAction &confirmed) {
            run(confirmed.action, confirmed.args);
        });
}

void PerDiemEditorView::askRemove()
{
    ConfirmedAction action = ConfirmedAction::make(QStringLiteral("Delete this per diem sheet?"),
                                                   QStringLiteral("remove"));
    action.buttonTitle = QStringLiteral("Delete");
    if (m_confirmation)
        m_confirmation->close();
    m_confirmation =
        ConfirmationDialog::ask(this, action, [this](const ConfirmedAction &confirmed) {
            run(confirmed.action, confirmed.args);
        });
}

void PerDiemEditorView::exportSheet(const QString &kind)
{
    const auto id = m_model->context().value(QStringLiteral("sheetId")).integer();
    if (!id)
        return;
    auto task = [](QPointer<PerDiemEditorView> self, QPointer<OploStore> store,
                   QString path) -> QCoro::Task<> {
        const std::optional<QString> failure =
            co_await SaveDownload::fetchAndOffer(self, store, path);
        // A cancelled request has no text and says nothing.
        if (self && failure && !failure->isEmpty())
            self->m_model->setError(*failure);
    };
    Async::launch(this, task(QPointer<PerDiemEditorView>(this), m_store,
                             QStringLiteral("oplo/per-diem-sheets/") + QString::number(*id) +
                                 QLatin1Char('/') + kind));
}

void PerDiemEditorView::refreshTours()
{
    QList<BoundComboBox::Option> options{{QStringLiteral("No tour"), JSONValue(QString())}};
    if (m_store) {
        for (const TolvanRecord &tour : m_store->tours())
            options.append(
                {tour.text(QStringLiteral("name")), JSONValue(QString::number(tour.id()))});
    }
    m_tour->setOptions(options);
}

void PerDiemEditorView::refreshFromModel()
{
    // Where the user is, before anything below changes: a part shown or hidden lays the page
    // out at once, moving the lines before they are updated.
    m_lineViews.holdPlace();
    const JSONValue state = m_model->state();
    const JSONValue data = m_model->data();
    m_header->setTitle(title());
    FocusKeeper::setEnabled(m_save, !m_model->busy());

    QList<BoundComboBox::Option> methods;
    const JSONValue how = data[QStringLiteral("how")];
    if (how.isObject()) {
        const JSONValue::Object map = how.objectValue();
        QStringList keys = map.keys();
        keys.sort();
        for (const QString &key : keys)
            methods.append({map.value(key).display(), JSONValue(key)});
    }
    m_paidHow->setOptions(methods);
    const bool paying = !state.at(QStringLiteral("paying")).isNull();
    if (paying != m_collection->isVisibleTo(this)) {
        m_collection->setVisible(paying);
        if (paying)
            revealCollection();
    }

    const JSONValue totals = data[QStringLiteral("totals")];
    if (!m_totals || m_totals->value() != totals) {
        // New totals keep the groups the user opened.
        ValueTreeView *old = m_totals;
        const RebuildMemory memory = RebuildMemory::take(old);
        m_totals = new ValueTreeView(totals, 0, m_totalsHolder->parentWidget());
        m_totals->setObjectName(QStringLiteral("perDiemTotals"));
        m_totalsHolder->addWidget(m_totals);
        if (old) {
            m_totals->show();
            memory.restore(m_totals);
            old->hide();
            old->deleteLater();
        }
    }
    m_sheetActions->setVisible(hasSheet());
    refreshLines();
}

// One line of the sheet, kept for as long as its id is listed: a reply touches only what
// changed in it, so a field being typed in keeps its widget, cursor and focus. A new amount or
// status lays out this line alone; the sheet's other lines move only when its height changes.
class PerDiemLineView : public LayoutFence {
public:
    PerDiemLineView(PerDiemEditorView *editor, WorkflowModel *model, qint64 id, QWidget *parent)
        : LayoutFence(parent), m_id(id)
    {
        const QString prefix = QStringLiteral("rows.") + QString::number(id) + QLatin1Char('.');
        auto *body = new QWidget(this);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(20);

        auto *row = new QWidget(body);
        row->setObjectName(QStringLiteral("perDiemLine"));
        row->setProperty("lineID", id);
        // The name takes what the row leaves, down to its least width; on a sheet narrower
        // than that the fields, the amount and the buttons go under it as one block. Each
        // column is one width down the sheet, so lines with the same buttons have their fields
        // at one place, wrapped or not.
        auto *layout = new WrapLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(12);

        m_on = new BoundCheckBox(QString(), model, prefix + QStringLiteral("on"), row);
        m_on->setObjectName(QStringLiteral("lineOn"));
        layout->addWidget(m_on);

        auto *who = new QWidget(row);
        who->setMinimumWidth(nameWidth);
        auto *whoLayout = new QVBoxLayout(who);
        whoLayout->setContentsMargins(0, 0, 0, 0);
        whoLayout->setSpacing(4);
        m_name = new ElidedLabel(QString(), who);
        m_name->setObjectName(QStringLiteral("lineName"));
        m_name->setFont(ShellStyle::headline());
        m_status = new ElidedLabel(QString(), who);
        m_status->setObjectName(QStringLiteral("lineStatus"));
        m_status->setFont(ShellStyle::caption());
        ShellStyle::makeSecondary(m_status);
        whoLayout->addWidget(m_name);
        whoLayout->addWidget(m_status);
        layout->addWidget(who, 1);

        // Narrower still, the block itself wraps, alike on every line.
        auto *block = new QWidget(row);
        auto *fields = new WrapLayout(block);
        fields->setSpacing(layout->spacing());
        // The sheet gives each column one width (see setFieldWidth); a line measures what its
        // own numbers need as they change.
        for (const auto &[key, label] : {std::pair{"days", "Days"}, std::pair{"rate", "Rate"},
                                         std::pair{"currency", "Currency"}}) {
            const int column = int(m_fields.size());
            auto *edit =
                field(model, prefix + QString::fromUtf8(key), QString::fromUtf8(label), block);
            edit->setObjectName(QStringLiteral("line") + QString::fromUtf8(label));
            edit->setFixedWidth(fieldWidths[column]);
            m_needs[column] = LayoutTools::textWidthNeeded(edit);
            connect(edit, &QLineEdit::textChanged, this, [this, editor, edit, column] {
                const int need = LayoutTools::textWidthNeeded(edit);
                if (need != m_needs[column]) {
                    m_needs[column] = need;
                    editor->fitColumnsLater();
                }
            });
            m_fields.append(edit);
            fields->addWidget(edit);
        }
        // The sheet gives every amount one width (see setAmountWidth).
        m_amount = ShellStyle::plainLabel(QString(), block);
        m_amount->setObjectName(QStringLiteral("lineAmount"));
        m_amount->setFont(ShellStyle::monospacedDigits(m_amount->font()));
        m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_amount->setFixedWidth(minimumAmountWidth);
        fields->addWidget(m_amount);

        // The buttons take their own width: a line with fewer leaves its name more room.
        m_actions = new QWidget(block);
        m_actions->setObjectName(QStringLiteral("lineActions"));
        auto *actions = new QHBoxLayout(m_actions);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(layout->spacing());
        m_undo = sheetButton(QStringLiteral("Undo Collection"), m_actions);
        m_undo->setObjectName(QStringLiteral("undoCollection"));
        connect(m_undo, &QPushButton::clicked, editor, [editor, id] { editor->askUnpay(id); });
        m_sign = sheetButton(QStringLiteral("Sign…"), m_actions);
        m_sign->setObjectName(QStringLiteral("signLine"));
        connect(m_sign, &QPushButton::clicked, editor,
                [this, editor] { editor->openSignature(m_line); });
        m_pay = sheetButton(QStringLiteral("Pay…"), m_actions);
        m_pay->setObjectName(QStringLiteral("payLine"));
        connect(m_pay, &QPushButton::clicked, editor, [editor, id] { editor->startPaying(id); });
        for (QPushButton *button : {m_undo, m_sign, m_pay}) {
            fitToLabel(button);
            actions->addWidget(button);
        }
        actions->addStretch(1);
        fields->addWidget(m_actions);
        layout->addWidget(block);
        column->addWidget(row);

        m_warning = ShellStyle::plainLabel(
            QStringLiteral("An existing per diem overlaps these days. Review it before paying."),
            body);
        m_warning->setObjectName(QStringLiteral("overlapWarning"));
        m_warning->setFont(ShellStyle::caption());
        ShellStyle::paintText(m_warning, TextColors::warning(m_warning->palette()));
        column->addWidget(m_warning);
        column->addWidget(ShellStyle::divider(body));
        setContent(body);
    }

    qint64 id() const { return m_id; }

    // As wide as its label and the style's padding: the style's least width for any button
    // (80) would give "Sign…" and "Pay…" the room that keeps a line's fields beside its name
    // at the default window.
    static void fitToLabel(QPushButton *button)
    {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QSize wide(400, button->fontMetrics().height());
        const int padding = button->style()
                                ->sizeFromContents(QStyle::CT_PushButton, &option, wide, button)
                                .width() -
                            wide.width();
        const int label =
            int(std::ceil(QFontMetricsF(button->font()).horizontalAdvance(button->text())));
        button->setFixedWidth(std::min(button->sizeHint().width(), label + padding));
    }

    static constexpr int minimumAmountWidth = 80;
    // Days, rate and currency: the least width of each column down the sheet.
    static constexpr std::array<int, 3> fieldWidths{55, 75, 55};
    // The least a name is given before the fields go under it; a longer one elides within it.
    static constexpr int nameWidth = 130;
    // The width this line's amount needs to show whole.
    int amountWidth() const { return m_amountWidth; }
    void setAmountWidth(int width)
    {
        if (m_amount->width() != width || m_amount->minimumWidth() != width)
            m_amount->setFixedWidth(width);
    }
    // The width this line's buttons take (none shown: none).
    int actionsNeed() const
    {
        return m_actions->isHidden() ? 0 : m_actions->layout()->sizeHint().width();
    }
    void setActionsWidth(int width)
    {
        if (m_actions->minimumWidth() != width)
            m_actions->setMinimumWidth(width);
    }
    // The width the number in this line's field of `column` needs to show whole.
    int fieldNeed(int column) const { return m_needs[column]; }
    void setFieldWidth(int column, int width)
    {
        QLineEdit *edit = m_fields.at(column);
        if (edit->minimumWidth() != width || edit->maximumWidth() != width)
            edit->setFixedWidth(width);
    }

    void setLine(const JSONValue &line, bool withSheet)
    {
        if (m_shown && line == m_line && withSheet == m_withSheet)
            return;
        m_shown = true;
        m_line = line;
        m_withSheet = withSheet;
        const bool locked = PerDiemEditorView::isLocked(line);
        const QString person = line[QStringLiteral("person")][QStringLiteral("name")].display();
        m_on->setAccessibleName(person);
        m_on->setEnabled(!locked);
        m_name->setWholeText(person);
        m_status->setWholeText(PerDiemEditorView::lineStatus(line));
        for (QLineEdit *edit : std::as_const(m_fields))
            edit->setEnabled(!locked);
        const QString amount = line[QStringLiteral("amount")].display();
        if (m_amount->text() != amount) {
            PlainText::set(m_amount, amount);
            // Its exact width, not a rounded one with slack: at the default window a line's
            // fields stand beside its name by a pixel or two.
            m_amountWidth =
                int(std::ceil(QFontMetricsF(m_amount->font()).horizontalAdvance(amount))) +
                2 * m_amount->margin();
        }
        m_undo->setVisible(locked);
        m_sign->setVisible(!locked && withSheet);
        m_pay->setVisible(!locked && withSheet);
        // No button: no room, nor spacing, kept for them.
        m_actions->setVisible(locked || withSheet);
        m_warning->setVisible(!line[QStringLiteral("already")].elements().isEmpty());
    }

private:
    static void setText(QLabel *label, const QString &text) { PlainText::set(label, text); }

    const qint64 m_id;
    JSONValue m_line;
    bool m_withSheet = false;
    bool m_shown = false;
    BoundCheckBox *m_on;
    ElidedLabel *m_name;
    ElidedLabel *m_status;
    QList<QLineEdit *> m_fields;
    QLabel *m_amount;
    int m_amountWidth = 0;
    std::array<int, 3> m_needs{};
    QWidget *m_actions;
    QPushButton *m_undo;
    QPushButton *m_sign;
    QPushButton *m_pay;
    QLabel *m_warning;
};

void PerDiemEditorView::startPaying(std::optional<qint64> lineID)
{
    // The collection box opens under the line whose "Pay…" was pressed, else after the lines.
    if (m_payingLine != lineID) {
        m_payingLine = lineID;
        placeLines();
    }
    const QString who =
        lineID ? QStringLiteral("line:") + QString::number(*lineID) : QStringLiteral("all");
    run(QStringLiteral("startPaying"), {JSONValue(who), JSONValue()});
}

void PerDiemEditorView::refreshLines()
{
    const JSONValue lines = m_model->data()[QStringLiteral("list")];
    const bool withSheet = hasSheet();
    if (m_linesBuilt && lines == m_shownLines && withSheet == m_shownWithSheet)
        return;
    m_linesBuilt = true;
    m_shownWithSheet = withSheet;

    // A crew's sheet of hundreds of lines shows the first ones with the reply and the rest a
    // share per pass, keys and clicks handled in between: each line is a dozen controls. A
    // line already built stays whatever the count; only new ones wait.
    const QList<JSONValue> items = lines.elements();
    m_lineShare.begin(this, items.size());
    const auto update = m_lineViews.update(
        items, lineKey,
        [this](const JSONValue &line) {
            return new PerDiemLineView(this, m_model, lineID(line), m_lines);
        },
        [withSheet](PerDiemLineView *view, const JSONValue &line) {
            view->setLine(line, withSheet);
        },
        [this] { return m_lineShare.mayMake(); });
    if (update.focusWent) {
        m_model->addNotice(
            QStringLiteral("The per diem line you were editing was removed or changed on the "
                           "server."));
        // The list of lines holds the focus, ringed; the notice saying why is brought into
        // sight wherever the line stood.
        ScrollPage::reveal(m_statusLine);
    }
    m_shownLines = lines;
    m_lineShare.end(this, update.waiting, [this] {
        m_shownLines = JSONValue(); // the lines shown so far are not all of them
        refreshLines();
    });
    if (update.reordered)
        placeLines();

    fitColumns(!update.added.isEmpty());
}

void PerDiemEditorView::fitColumnsLater()
{
    // A reply sets hundreds of fields at once: the columns are measured once after it.
    if (m_columnsPending)
        return;
    m_columnsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_columnsPending = false;
        fitColumns(false);
    });
}

void PerDiemEditorView::fitColumns(bool newLines)
{
    // Each column is one width down the sheet, so the fields and amounts of lines with the same
    // buttons stand at one place. A column keeps its usual width while every line's number fits;
    // when one does not, the column widens alike on every line: a cut rate or amount reads as
    // another sum.
    std::array<int, 3> fields = PerDiemLineView::fieldWidths;
    int amount = PerDiemLineView::minimumAmountWidth;
    // The buttons too: a collected line's one button takes the room of another line's two, so
    // its fields stand where theirs do.
    int actions = 0;
    for (const PerDiemLineView *view : m_lineViews.order()) {
        amount = std::max(amount, view->amountWidth());
        actions = std::max(actions, view->actionsNeed());
        for (std::size_t column = 0; column < fields.size(); ++column)
            fields[column] = std::max(fields[column], view->fieldNeed(int(column)));
    }
    if (amount == m_amountWidth && fields == m_fieldWidths && actions == m_actionsWidth &&
        !newLines)
        return;
    m_amountWidth = amount;
    m_fieldWidths = fields;
    m_actionsWidth = actions;
    for (PerDiemLineView *view : m_lineViews.order()) {
        view->setAmountWidth(amount);
        view->setActionsWidth(actions);
        for (std::size_t column = 0; column < fields.size(); ++column)
            view->setFieldWidth(int(column), fields[column]);
    }
}

void PerDiemEditorView::placeLines()
{
    // Tab follows the lines as placed here (the window's chain is set to the reading order
    // before each Tab, only where rows came, went or moved). Lines in place stay put.
    QList<QWidget *> placed;
    placed.reserve(m_lineViews.order().size() + 1);
    bool boxPlaced = false;
    for (PerDiemLineView *view : m_lineViews.order()) {
        placed.append(view);
        if (!boxPlaced && m_payingLine && view->id() == *m_payingLine) {
            placed.append(m_collection);
            boxPlaced = true;
        }
    }
    if (!boxPlaced)
        placed.append(m_collection);
    KeyedRowsPlacement::arrange(m_linesLayout, placed);
}

void PerDiemEditorView::revealCollection()
{
    QPointer<QGroupBox> box = m_collection;
    // Once laid out, so the box has its place and size.
    QTimer::singleShot(0, this, [box] {
        if (!box || !box->isVisible())
            return;
        for (QWidget *up = box->parentWidget(); up; up = up->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(up)) {
                area->ensureWidgetVisible(box, 0, 20);
                return;
            }
        }
    });
}

namespace {
// A sheet row: its name in headline size over its dates in caption size.
class SheetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), 7 + QFontMetrics(ShellStyle::headline()).height() + 5 +
                                              QFontMetrics(ShellStyle::caption()).height() + 7);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        const TextColors::RowInk ink = TextColors::row(option.palette, selected);
        const QColor &text = ink.title;
        const QColor &secondary = ink.secondary;
        const QRect area = option.rect.adjusted(10, 7, -10, -7);
        const QFontMetrics head(ShellStyle::headline());
        painter->setFont(ShellStyle::headline());
        painter->setPen(text);
        painter->drawText(QRect(area.left(), area.top(), area.width(), head.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          head.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        painter->setFont(ShellStyle::caption());
        painter->setPen(secondary);
        painter->drawText(QRect(area.left(), area.top() + head.height() + 5, area.width(),
                                QFontMetrics(ShellStyle::caption()).height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(PerDiemSheetsModel::DatesRole).toString());
        painter->restore();
    }
};
} // namespace

PerDiemWorkspaceView::PerDiemWorkspaceView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_sheets(new PerDiemSheetsModel(store, this))
{
    setObjectName(QStringLiteral("perDiem"));
    const ListDetailFrame frame = ListDetailFrame::install(this, QStringLiteral("Per diem"));
    QWidget *left = frame.column;
    QVBoxLayout *leftLayout = frame.columnLayout;
    QToolButton *plus =
        frame.addPlusButton(QStringLiteral("New per diem sheet"), QStringLiteral("newSheet"));
    connect(plus, &QToolButton::clicked, this, &PerDiemWorkspaceView::openNewSheet);

    m_error = ShellStyle::errorLabel(left, QStringLiteral("sheetsError"));
    m_error->hide();
    ShellStyle::keepRoom(m_error);
    leftLayout->addWidget(m_error);

    m_list = new QListView(left);
    m_list->setObjectName(QStringLiteral("sheetList"));
    m_list->setModel(m_sheets);
    m_list->setItemDelegate(new SheetRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAccessibleName(QStringLiteral("Per diem sheets"));
    leftLayout->addWidget(m_list, 1);
    m_listSpinner = BusySpinner::over(m_list);
    auto *refresh = sheetButton(QStringLiteral("Refresh"), left);
    refresh->setObjectName(QStringLiteral("refreshSheets"));
    connect(refresh, &QPushButton::clicked, this, &PerDiemWorkspaceView::reload);
    leftLayout->addWidget(refresh, 0, Qt::AlignLeading);

    m_right = new QStackedWidget(this);
    m_placeholder = new EmptyState(
        QStringLiteral("signature"), QStringLiteral("Per diem sheets"),
        QStringLiteral("Create a sheet for the crew, collect signatures, and export the record."),
        m_right);
    m_right->addWidget(m_placeholder);
    frame.setDetail(m_right);

    // A sheet opens on a choice (a click, Return or Space, an arrow), never as Tab comes into
    // the list.
    RowKeys::pressSelects(m_list);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList picked = m_list->selectionModel()->selectedIndexes();
        if (!picked.isEmpty())
            select(picked.first().data(PerDiemSheetsModel::IdRole).toLongLong());
    });
    // A reload keeps the chosen sheet marked when it is still listed. After signing in again
    // with entries kept from an expired session, the sheet they were typed into opens again.
    connect(m_sheets, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_selected)
            reopenKeptSheet();
        if (!m_selected)
            return;
        const int row = m_sheets->rowOf(*m_selected);
        if (row >= 0) {
            QSignalBlocker block(m_list->selectionModel());
            m_list->setCurrentIndex(m_sheets->index(row));
        }
    });
    connect(m_sheets, &PerDiemSheetsModel::errorChanged, this, &PerDiemWorkspaceView::refreshError);
}

void PerDiemWorkspaceView::reopenKeptSheet()
{
    if (!m_store)
        return;
    for (const JSONValue::Object &context : m_store->keptEditorContexts(PerDiemEditorView::kind)) {
        const std::optional<qint64> id = context.value(QStringLiteral("sheetId")).integer();
        if (!id) {
            if (!m_newSheet)
                openNewSheet();
            continue;
        }
        const int row = m_sheets->rowOf(*id);
        // The list's current row follows, which opens the sheet through `select`.
        if (!m_selected && row >= 0)
            m_list->setCurrentIndex(m_sheets->index(row));
    }
}

void PerDiemWorkspaceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reload();
}

void PerDiemWorkspaceView::reload()
{
    m_listSpinner->runLoad(m_sheets->load());
}

void PerDiemWorkspaceView::refreshError()
{
    const auto error = m_sheets->error();
    PlainText::set(m_error, error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void PerDiemWorkspaceView::select(std::optional<qint64> id)
{
    if (id == m_selected && (m_editor || !id))
        return;
    m_selected = id;
    if (m_editor) {
        m_right->removeWidget(m_editor);
        m_editor->deleteLater();
    }
    if (!id) {
        m_right->setCurrentWidget(m_placeholder);
        return;
    }
    auto *editor = new PerDiemEditorView(m_store, *id, m_right);
    connect(editor, &PerDiemEditorView::changed, this, &PerDiemWorkspaceView::reload);
    // In the pane there is nothing to close: a deleted sheet's editor stays until another
    // sheet is chosen.
    m_editor = editor;
    m_right->addWidget(editor);
    m_right->setCurrentWidget(editor);
}

void PerDiemWorkspaceView::openNewSheet()
{
    if (m_newSheet) {
        m_newSheet->raise();
        return;
    }
    auto *window = new QDialog(this);
    window->setObjectName(QStringLiteral("newSheetWindow"));
    window->setWindowTitle(QStringLiteral("New per diem sheet"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(940, 740);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *editor = new PerDiemEditorView(m_store, std::nullopt, window);
    layout->addWidget(editor);
    // The window opens in its first field, not on a button a Return would press.
    editor->findChild<QLineEdit *>(QStringLiteral("sheetName"))->setFocus(Qt::OtherFocusReason);
    connect(editor, &PerDiemEditorView::changed, this, &PerDiemWorkspaceView::reload);
    connect(editor, &PerDiemEditorView::dismissRequested, window, &QDialog::reject);
    connect(window, &QDialog::finished, this, &PerDiemWorkspaceView::reload);
    m_newSheet = window;
    m_newEditor = editor;
    window->open();
}
