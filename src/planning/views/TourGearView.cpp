/*
 * The manifest page of one tour. It reads the tour's gear lines, names each line from the case and
 * equipment lists, and offers a form that posts a new or updated entry. The form's values live in
 * the m_kind, m_selected, m_quantity, m_truck and m_notes fields: every setter writes its field
 * and calls refreshForm, which copies the fields back into the widgets with their signals blocked,
 * so no widget feeds back into the fields. The coroutines save, remove and exportPDF go through
 * run, which sends any failure to the error label. Save and remove reload the page after success,
 * and each non-spontaneous show reloads it. The store's rights decide whether the form and the
 * line buttons appear.
 */
#include "planning/views/TourGearView.h"

#include "core/Async.h"
#include "planning/views/PlanningLinesView.h"
#include "planning/views/PlanningStyle.h"
#include "store/OploStore.h"
#include "ui/ChooserWidth.h"
#include "ui/ConfirmationDialog.h"
#include "ui/PlainText.h"
#include "ui/SaveDownload.h"
#include "ui/ShellStyle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// These are the kind picker's item data. Only packKind is tested elsewhere, so any other kind
// counts as equipment.
const QString packKind = QStringLiteral("pack");
const QString itemKind = QStringLiteral("item");

// Yields an empty optional when the field holds no integer.
std::optional<qint64> integerOf(const TolvanRecord &record, const char *key)
{
    return record[key].integer();
}

// Finds the record by a linear search. The fallback is returned when no id matches, including
// before the lists have loaded, so lines read "Case #<id>" until then.
QString nameIn(const QList<TolvanRecord> &records, qint64 id, const QString &fallback)
{
    for (const TolvanRecord &record : records) {
        if (integerOf(record, "id") == std::optional(id))
            return record.text(QStringLiteral("name"));
    }
    return fallback;
}
} // namespace

TourGearView::TourGearView(OploStore *store, const TolvanRecord &tour, QWidget *parent)
    : QWidget(parent), m_store(store), m_tour(tour), m_errorLabel(PlanningStyle::errorLabel(this)),
      m_form(new QGroupBox(QStringLiteral("Add or update manifest entry"), this)),
      m_kindPicker(new QComboBox(m_form)), m_recordPicker(new QComboBox(m_form)),
      m_quantityBox(new QSpinBox(m_form)), m_truckEdit(new QLineEdit(m_form)),
      m_notesEdit(new QLineEdit(m_form)),
      m_save(new QPushButton(QStringLiteral("Save Entry"), m_form)),
      m_model(new PlanningLinesModel(this)),
      m_list(makePlanningList(m_model, new PlanningLinesDelegate(this), this))
{
    setObjectName(QStringLiteral("tourGear"));
    // A manifest line's title, quantity and notes stand a little further apart than in the
    // other planning lists.
    qobject_cast<PlanningLinesDelegate *>(m_list->itemDelegate())->setLineGap(6);
    // A record's pane at the smallest window is shorter than the form over two manifest rows:
    // the page scrolls rather than squeeze the manifest to one row or the window's panes.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("tourGearPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // its controls are the Tab stops
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->addWidget(PlanningStyle::title(QStringLiteral("Tour manifest"), 22, this));
    header->addStretch(1);
    auto *exportButton = new QPushButton(QStringLiteral("Export PDF…"), this);
    exportButton->setObjectName(QStringLiteral("exportPDF"));
    header->addWidget(exportButton);
    column->addLayout(header);
    column->addWidget(m_errorLabel);

    // The form: two rows.
    m_form->setObjectName(QStringLiteral("manifestForm"));
    auto *formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(12, 12, 12, 12);
    formColumn->setSpacing(12);
    auto *first = new QHBoxLayout;
    auto *second = new QHBoxLayout;
    m_kindPicker->setObjectName(QStringLiteral("kind"));
    m_kindPicker->addItem(QStringLiteral("Case / pack"), packKind);
    m_kindPicker->addItem(QStringLiteral("Equipment"), itemKind);
    m_kindPicker->setAccessibleName(QStringLiteral("Type"));
    m_recordPicker->setObjectName(QStringLiteral("record"));
    m_recordPicker->setAccessibleName(QStringLiteral("Record"));
    // Long record names are cut in the field (its list shows them whole), so both rows fit a
    // record's pane at the smallest window.
    m_recordPicker->setMinimumWidth(100);
    auto *typeLabel = new QLabel(QStringLiteral("Type"), m_form);
    typeLabel->setBuddy(m_kindPicker);
    auto *recordLabel = new QLabel(QStringLiteral("Record"), m_form);
    recordLabel->setBuddy(m_recordPicker);
    first->addWidget(typeLabel);
    first->addWidget(m_kindPicker);
    first->addSpacing(12);
    first->addWidget(recordLabel);
    first->addWidget(m_recordPicker, 1);
    m_quantityBox->setObjectName(QStringLiteral("quantity"));
    // These bounds match the clamps in setQuantity and edit, so the box can show every value the
    // field can hold.
    m_quantityBox->setRange(1, 100000);
    m_quantityBox->setPrefix(QStringLiteral("Quantity: "));
    m_quantityBox->setAccessibleName(QStringLiteral("Quantity"));
    m_truckEdit->setObjectName(QStringLiteral("truck"));
    m_truckEdit->setPlaceholderText(QStringLiteral("Truck"));
    m_truckEdit->setAccessibleName(QStringLiteral("Truck"));
    // Narrow, the notes give way first: the truck field keeps its word readable.
    m_truckEdit->setMinimumWidth(
        m_truckEdit->fontMetrics().horizontalAdvance(QStringLiteral("Truck")) + 24);
    m_notesEdit->setObjectName(QStringLiteral("notes"));
    m_notesEdit->setPlaceholderText(QStringLiteral("Notes"));
    m_notesEdit->setAccessibleName(QStringLiteral("Notes"));
    m_save->setObjectName(QStringLiteral("saveEntry"));
    second->addWidget(m_quantityBox);
    second->addWidget(m_truckEdit, 1);
    second->addWidget(m_notesEdit, 2);
    second->addWidget(m_save);
    formColumn->addLayout(first);
    formColumn->addLayout(second);
    column->addWidget(m_form);

    m_list->setObjectName(QStringLiteral("manifestLines"));
    m_list->setAccessibleName(QStringLiteral("Tour manifest"));
    // Two lines with a detail and a caption show whole.
    const int fullLine = QFontMetrics(ShellStyle::headline()).height() + 5 +
                         m_list->fontMetrics().height() + 5 +
                         QFontMetrics(ShellStyle::caption()).height() + 2 * 8;
    m_list->setMinimumHeight(2 * fullLine + 2 * m_list->frameWidth());
    column->addWidget(m_list, 1);

    // activated fires only on the user's choice, not on the setCurrentIndex calls in refreshForm.
    connect(m_kindPicker, &QComboBox::activated, this,
            [this](int index) { setKind(m_kindPicker->itemData(index).toString()); });
    connect(m_recordPicker, &QComboBox::activated, this,
            [this](int index) { setSelected(m_recordPicker->itemData(index).toLongLong()); });
    // valueChanged also fires on programmatic setValue, which is why refreshForm blocks the box's
    // signals.
    connect(m_quantityBox, &QSpinBox::valueChanged, this, &TourGearView::setQuantity);
    // textEdited fires only on typing, so the setText calls in refreshForm do not call back.
    connect(m_truckEdit, &QLineEdit::textEdited, this, &TourGearView::setTruck);
    connect(m_notesEdit, &QLineEdit::textEdited, this, &TourGearView::setNotes);
    connect(m_save, &QPushButton::clicked, this, [this] { run(save()); });
    connect(exportButton, &QPushButton::clicked, this, [this] { run(exportPDF()); });
    auto *delegate = qobject_cast<PlanningLinesDelegate *>(m_list->itemDelegate());
    // Button 0 is Edit and any other button is Remove, matching the order built in refreshLines.
    // Rows outside the current lines are ignored.
    connect(delegate, &PlanningLinesDelegate::buttonClicked, this, [this](int row, int button) {
        if (row < 0 || row >= m_lines.size())
            return;
        if (button == 0)
            edit(m_lines.at(row));
        else
            askRemoval(m_lines.at(row));
    });
    // A change of rights can show or hide the form and the line buttons, so both are rebuilt.
    if (m_store)
        connect(m_store, &OploStore::capabilitiesChanged, this, [this] {
            refreshForm();
            refreshLines();
        });
    refreshForm();
    refreshLines();
}

// The task is launched with this widget as its owner, and any error message goes to setError.
void TourGearView::run(QCoro::Task<> task)
{
    Async::launch(this, std::move(task), [this](const QString &message) { setError(message); });
}

// For example, tour 42 gives "tours/42/gear", and a tour without an id gives "tours/0/gear".
QString TourGearView::gearPath() const
{
    return QStringLiteral("tours/") +
           QString::number(m_tour[QStringLiteral("id")].integer().value_or(0)) +
           QStringLiteral("/gear");
}

bool TourGearView::mayUpdate() const
{
    return m_store && m_store->allows(QStringLiteral("tours"), QStringLiteral("update"));
}

void TourGearView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system. Only shows caused by the application reload
    // the manifest.
    if (!event->spontaneous())
        run(load());
}

QString TourGearView::title(const TolvanRecord &line) const
{
    // A line with a pack_id is a case. Otherwise item_id is used, which defaults to 0 and gives
    // "Item #0".
    if (const auto pack = integerOf(line, "pack_id"))
        return nameIn(m_packs, *pack, QStringLiteral("Case #") + QString::number(*pack));
    const qint64 item = integerOf(line, "item_id").value_or(0);
    return nameIn(m_items, item, QStringLiteral("Item #") + QString::number(item));
}

JSONValue::Object TourGearView::saveBody() const
{
    // A case sends its id as item_pack_id and always a quantity of 1, whatever the box holds. For
    // example, pack 7 with quantity 5 sends item_pack_id 7 and quantity 1. Equipment sends item_id
    // with the form's quantity.
    const bool pack = m_kind == packKind;
    return {
        {pack ? QStringLiteral("item_pack_id") : QStringLiteral("item_id"), JSONValue(m_selected)},
        {QStringLiteral("quantity"), JSONValue(pack ? 1 : m_quantity)},
        {QStringLiteral("truck"), JSONValue(m_truck)},
        {QStringLiteral("notes"), JSONValue(m_notes)},
    };
}

void TourGearView::setKind(const QString &kind)
{
    // Re-choosing the same kind keeps the record. A new kind clears it, which disables Save until
    // a record is chosen.
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_selected = 0;
    refreshForm();
}

void TourGearView::setSelected(qint64 id)
{
    m_selected = id;
    refreshForm();
}

void TourGearView::setQuantity(int quantity)
{
    m_quantity = std::clamp(quantity, 1, 100000);
    refreshForm();
}

void TourGearView::setTruck(const QString &truck)
{
    m_truck = truck;
    refreshForm();
}

void TourGearView::setNotes(const QString &notes)
{
    m_notes = notes;
    refreshForm();
}

void TourGearView::edit(const TolvanRecord &line)
{
    // The kind is set together with the record it belongs to: clearing the record on this
    // kind change would leave "Choose…" and an unusable "Save Entry" after every edit of a
    // line of the other kind.
    const auto pack = integerOf(line, "pack_id");
    // A line with neither id becomes equipment with record 0, which leaves Save disabled.
    m_kind = pack ? packKind : itemKind;
    m_selected = pack ? *pack : integerOf(line, "item_id").value_or(0);
    // A missing quantity reads as 1. It is clamped as a 64-bit value before it is narrowed to int.
    m_quantity = std::clamp<qint64>(integerOf(line, "quantity").value_or(1), 1, 100000);
    m_truck = line.text(QStringLiteral("truck"));
    m_notes = line.text(QStringLiteral("notes"));
    refreshForm();
}

void TourGearView::askRemoval(const TolvanRecord &line)
{
    // The pending line waits here until the dialog finishes. A line without an id waits as 0.
    m_removal = integerOf(line, "id").value_or(0);
    auto *dialog = new ConfirmationDialog(QStringLiteral("Remove this manifest entry?"), this);
    dialog->setObjectName(QStringLiteral("removalDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm =
        dialog->addAction(QStringLiteral("Remove"), ConfirmationDialog::Style::Destructive);
    confirm->setObjectName(QStringLiteral("confirmRemove"));
    // If the button is gone when the dialog finishes, the dialog counts as cancelled.
    QPointer<QPushButton> confirmButton = confirm;
    // finished comes on every close, Escape included, so every dialog ends in either
    // confirmRemoval or cancelRemoval.
    connect(dialog, &QDialog::finished, this, [this, dialog, confirmButton] {
        if (confirmButton && dialog->clickedButton() == confirmButton)
            confirmRemoval();
        else
            cancelRemoval();
    });
    dialog->open();
}

void TourGearView::confirmRemoval()
{
    // It is reset before the request is sent, so a second confirmation sends nothing.
    if (!m_removal)
        return;
    const qint64 id = *m_removal;
    m_removal.reset();
    run(remove(id));
}

void TourGearView::cancelRemoval()
{
    m_removal.reset();
}

QCoro::Task<> TourGearView::load()
{
    // After each co_await, self tells whether the view still exists. The store is also held in a
    // QPointer for the same reason.
    QPointer<TourGearView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    // The two lists travel beside the manifest read.
    QCoro::Task<QList<TolvanRecord>> packsTask = store->records(QStringLiteral("item-packs"), {}, m_lists.token());
    QCoro::Task<QList<TolvanRecord>> itemsTask = store->records(QStringLiteral("items"), {}, m_lists.token());
    try {
        const JSONValue reply = co_await store->call(gearPath());
        if (!self)
            co_return;
        // The lines show at once with fallback titles and are redrawn with names once both lists
        // arrive.
        m_lines = reply[QStringLiteral("lines")].records();
        refreshLines();
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
        emit loaded();
        co_return;
    }
    // The lists are awaited in order. A failure of either keeps both old lists and shows the
    // error.
    try {
        QList<TolvanRecord> packs = co_await std::move(packsTask);
        QList<TolvanRecord> items = co_await std::move(itemsTask);
        if (!self)
            co_return;
        m_packs = std::move(packs);
        m_items = std::move(items);
        refreshLines();
        refreshForm();
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
    }
    // While the view lives, loaded is emitted whenever the manifest read has finished, failure
    // included.
    emit loaded();
}

QCoro::Task<> TourGearView::save()
{
    QPointer<TourGearView> self(this);
    QPointer<OploStore> store = m_store;
    // With no record chosen no request is made. The Save button is disabled in the same case.
    if (!store || m_selected == 0)
        co_return;
    // The body is taken before the await, so edits made while the request runs do not change what
    // is sent.
    const JSONValue::Object body = saveBody();
    try {
        co_await store->call(gearPath(), QStringLiteral("POST"), body);
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
        emit saved(false);
        co_return;
    }
    if (!self)
        co_return;
    // Only the record is cleared. The kind, quantity, truck and notes stay for the next entry.
    m_selected = 0;
    refreshForm();
    // saved(true) comes after the reload, so listeners already see the new lines.
    co_await load();
    if (self)
        emit saved(true);
}

QCoro::Task<> TourGearView::remove(qint64 lineID)
{
    QPointer<TourGearView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    try {
        co_await store->call(gearPath() + QLatin1Char('/') + QString::number(lineID),
                             QStringLiteral("DELETE"));
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
        emit removed(false);
        co_return;
    }
    if (!self)
        co_return;
    co_await load();
    if (self)
        emit removed(true);
}

QCoro::Task<> TourGearView::exportPDF()
{
    QPointer<TourGearView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    // For example, tour 42 gives "oplo/tours/42/gear/pdf".
    const QString path = QStringLiteral("oplo/tours/") +
                         QString::number(m_tour[QStringLiteral("id")].integer().value_or(0)) +
                         QStringLiteral("/gear/pdf");
    // Without a failure message nothing is shown. exported is emitted in either case.
    const std::optional<QString> failure = co_await SaveDownload::fetchAndOffer(this, store, path);
    if (!self)
        co_return;
    if (failure)
        setError(*failure);
    emit exported();
}

void TourGearView::setError(const QString &message)
{
    // An empty message is ignored and the last error stays shown. Nothing here clears an error.
    if (message.isEmpty())
        return;
    m_error = message;
    PlanningStyle::showError(m_errorLabel, message);
}

void TourGearView::refreshLines()
{
    // Lines get the Edit and Remove buttons only when updates are allowed.
    const bool allowed = mayUpdate();
    QList<PlanningLine> rows;
    rows.reserve(m_lines.size());
    for (const TolvanRecord &line : m_lines) {
        PlanningLine row;
        row.id = integerOf(line, "id").value_or(0);
        row.title = title(line);
        // A missing truck reads "No truck". For example, quantity 3 on truck "A" gives the detail
        // "3 · A".
        const QString truck =
            line[QStringLiteral("truck")].text().value_or(QStringLiteral("No truck"));
        row.detail = QString::number(integerOf(line, "quantity").value_or(1)) +
                     QStringLiteral(" · ") + truck;
        row.caption = line.text(QStringLiteral("notes"));
        row.keepsCaptionLine = true;
        row.titleLines = 0;
        if (allowed)
            row.buttons = {{QStringLiteral("Edit"), {}, true, false, true},
                           {QStringLiteral("Remove…"), {}, true, true}};
        rows.append(row);
    }
    m_model->setLines(std::move(rows));
}

void TourGearView::refreshRecordChoices()
{
    // Signals are blocked so that clearing and refilling the picker reports no choice. Entry 0,
    // "Choose…", stands for m_selected == 0.
    const QSignalBlocker blocker(m_recordPicker);
    m_recordPicker->clear();
    m_recordPicker->addItem(QStringLiteral("Choose…"), qint64(0));
    // The choices come from the list that matches the current kind.
    for (const TolvanRecord &record : m_kind == packKind ? m_packs : m_items)
        m_recordPicker->addItem(PlainText::item(record.text(QStringLiteral("name"))), record.id());
    ChooserWidth::fit(m_recordPicker);
}

void TourGearView::refreshForm()
{
    // Without update rights the form is hidden, but its widgets are still kept in step with the
    // fields.
    m_form->setVisible(mayUpdate());
    {
        const QSignalBlocker kindBlocker(m_kindPicker);
        // An unknown kind gives index -1, which leaves the picker without a current entry.
        m_kindPicker->setCurrentIndex(m_kindPicker->findData(m_kind));
    }
    refreshRecordChoices();
    {
        const QSignalBlocker blocker(m_recordPicker);
        // A chosen id missing from the list, as before the lists load, also gives -1 and shows no
        // entry.
        m_recordPicker->setCurrentIndex(m_recordPicker->findData(m_selected));
    }
    {
        const QSignalBlocker blocker(m_quantityBox);
        m_quantityBox->setValue(m_quantity);
    }
    // The text is compared first because setText on every keystroke would move the cursor to the
    // end.
    if (m_truckEdit->text() != m_truck)
        m_truckEdit->setText(m_truck);
    if (m_notesEdit->text() != m_notes)
        m_notesEdit->setText(m_notes);
    m_save->setEnabled(m_selected != 0);
}
