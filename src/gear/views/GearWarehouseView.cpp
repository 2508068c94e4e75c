/*
 * Builds a form for recording a warehouse move of a case or a piece of equipment, and sends it
 * through the operations model. The constructor lays out the pickers and fields, then wires them
 * up. Changing the kind reloads the records, and every picker or model change runs update(), which
 * shows or hides the correction picker and enables the submit button. Truck and notes edits go
 * straight to the model and come back through fieldsChanged. move() builds the JSON object from
 * the current choices only when the model is ready, idle, allowed to move and on the store's
 * workspace, and submit() sends that object. The chosen correction lives in m_fixValue, apart from
 * its picker, so refilling or hiding the picker keeps it.
 */
#include "gear/views/GearWarehouseView.h"

#include "core/Async.h"
#include "gear/GearOperationsModel.h"
#include "store/OploStore.h"
#include "ui/ChooserWidth.h"
#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/WrappingLabel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Selects the entry whose data equals value. An unknown value selects index 0, which in the record
// and tour pickers is the placeholder whose data is 0.
void setCurrentData(QComboBox *box, const QVariant &value)
{
    const int at = box->findData(value);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

} // namespace

GearWarehouseView::GearWarehouseView(OploStore *store, GearOperationsModel *model, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(model)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *intro = new WrappingLabel(
        QStringLiteral("Warehouse moves have no event. Use the main checklist for event handoffs."),
        this);
    ShellStyle::makeSecondary(intro);
    outer->addWidget(intro);

    auto *form = new QFormLayout;
    outer->addLayout(form);
    m_kind = new QComboBox(this);
    // The item data ("packs" or "items") is what kind() returns, and "packs" switches on case
    // handling in update() and move().
    m_kind->addItem(QStringLiteral("Cases"), QStringLiteral("packs"));
    m_kind->addItem(QStringLiteral("Equipment"), QStringLiteral("items"));
    form->addRow(QStringLiteral("Type"), m_kind);
    m_record = new QComboBox(this);
    form->addRow(QStringLiteral("Record"), m_record);
    m_type = new QComboBox(this);
    m_type->addItem(QStringLiteral("Check out"), QStringLiteral("check_out"));
    m_type->addItem(QStringLiteral("Check in"), QStringLiteral("check_in"));
    m_type->addItem(QStringLiteral("Load out from warehouse"), QStringLiteral("load_out"));
    m_type->addItem(QStringLiteral("Load in to warehouse"), QStringLiteral("load_in"));
    form->addRow(QStringLiteral("Move"), m_type);
    m_tour = new QComboBox(this);
    form->addRow(QStringLiteral("Tour"), m_tour);
    m_quantity = new QSpinBox(this);
    // Only equipment uses this count; a case always sends quantity 1 from move().
    m_quantity->setRange(1, 100000);
    m_quantity->setPrefix(QStringLiteral("Quantity: "));
    form->addRow(QString(), m_quantity);
    // Truck and notes start from the model's values; the model holds them, and these fields only
    // mirror them.
    m_truckField = new QLineEdit(model->truck(), this);
    form->addRow(QStringLiteral("Truck"), m_truckField);
    m_notesField = new QLineEdit(model->notes(), this);
    form->addRow(QStringLiteral("Notes"), m_notesField);
    m_fix = new QComboBox(this);
    m_fixLabel = new QLabel(QStringLiteral("Correction"), this);
    form->addRow(m_fixLabel, m_fix);

    m_error = new WrappingLabel(QString(), this);
    ShellStyle::makeError(m_error);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(m_error);
    m_notice = ShellStyle::plainLabel(QString(), this);
    ShellStyle::makeSecondary(m_notice);
    outer->addWidget(m_notice);
    outer->addStretch(1);
    m_submit = new QPushButton(QStringLiteral("Record Movement"), this);
    m_submit->setAutoDefault(false);
    ShellStyle::makeProminent(m_submit);
    outer->addWidget(m_submit, 0, Qt::AlignRight);

    fillRecords();
    fillTours();
    // The record is reset to the placeholder before refilling, because an id from the old kind
    // could match a record of the new kind and would otherwise stay selected.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        m_record->setCurrentIndex(0);
        fillRecords();
        update();
    });
    // activated fires only on a user's choice, not on the clear or setCurrentIndex calls in
    // update(), so m_fixValue changes only when the user picks.
    connect(m_fix, &QComboBox::activated, this, [this] {
        m_fixValue = m_fix->currentData().toString();
        update();
    });
    for (QComboBox *box : {m_record, m_type, m_tour})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { update(); });
    // textEdited is used rather than textChanged, so the setText calls in the fieldsChanged
    // handler below do not feed back into the model.
    connect(m_truckField, &QLineEdit::textEdited, model, &GearOperationsModel::setTruck);
    connect(m_notesField, &QLineEdit::textEdited, model, &GearOperationsModel::setNotes);
    connect(model, &GearOperationsModel::fieldsChanged, this, [this] {
        // Comparing first avoids calling setText on an unchanged value, which would reset the
        // cursor while the user is typing.
        if (m_truckField->text() != m_model->truck())
            m_truckField->setText(m_model->truck());
        if (m_notesField->text() != m_model->notes())
            m_notesField->setText(m_model->notes());
    });
    connect(model, &GearOperationsModel::rowsChanged, this, [this] { fillRecords(); });
    connect(model, &GearOperationsModel::changed, this, [this] { update(); });
    connect(store, &OploStore::toursChanged, this, [this] { fillTours(); });
    connect(m_submit, &QPushButton::clicked, this, [this] { Async::launch(this, submit()); });
    update();
}

QString GearWarehouseView::kind() const
{
    return m_kind->currentData().toString();
}

void GearWarehouseView::fillRecords()
{
    // Keeps the chosen record across reloads; one that vanished falls back to "Choose…".
    const QVariant chosen = m_record->currentData();
    // Signals stay blocked for the whole refill, including the restored choice, so clearing and
    // adding items never triggers update() midway.
    const QSignalBlocker block(m_record);
    m_record->clear();
    m_record->addItem(QStringLiteral("Choose\u2026"), qint64(0));
    for (const TolvanRecord &record : m_model->snapshot().records(kind()))
        m_record->addItem(PlainText::item(GearText::of(record["name"])), record["id"].integer().value_or(0));
    ChooserWidth::fit(m_record);
    // An invalid chosen value means the picker was empty, as on the first fill, so the placeholder
    // is selected.
    setCurrentData(m_record, chosen.isValid() ? chosen : QVariant(qint64(0)));
}

void GearWarehouseView::fillTours()
{
    const QVariant chosen = m_tour->currentData();
    const QSignalBlocker block(m_tour);
    m_tour->clear();
    m_tour->addItem(QStringLiteral("No tour"), qint64(0));
    for (const TolvanRecord &tour : m_store->tours())
        m_tour->addItem(PlainText::item(GearText::of(tour["name"])), tour["id"].integer().value_or(0));
    ChooserWidth::fit(m_tour);
    setCurrentData(m_tour, chosen.isValid() ? chosen : QVariant(qint64(0)));
}

void GearWarehouseView::update()
{
    const GearSnapshot &snapshot = m_model->snapshot();
    const QString type = m_type->currentData().toString();
    const bool loadMove = type == QLatin1String("load_in") || type == QLatin1String("load_out");
    // The correction picker is offered only for load moves, and only when the snapshot allows both
    // moving and fixing.
    const bool offerFix = snapshot.canMove() && snapshot.canFix() && loadMove;
    m_fix->setVisible(offerFix);
    m_fixLabel->setVisible(offerFix);
    // The choices follow the kind. The correction itself is kept apart from the picker: hiding
    // the picker or dropping "Change truck" does not reset it.
    if (m_fixKind != kind()) {
        // m_fixKind starts empty, so the first update() fills the picker; after that it is
        // refilled only when the kind changes.
        m_fixKind = kind();
        const QSignalBlocker block(m_fix);
        m_fix->clear();
        m_fix->addItem(QStringLiteral("New move"), QString());
        if (kind() == QLatin1String("packs"))
            m_fix->addItem(QStringLiteral("Change truck"), QStringLiteral("truck"));
        m_fix->addItem(QStringLiteral("Undo load"), QStringLiteral("undo"));
        // m_fixValue is not changed here. For example, "truck" is kept while equipment is shown
        // and is selected again on switching back to cases.
        m_fix->setCurrentIndex(m_fix->findData(m_fixValue));
    }
    // Cases move one at a time, so the quantity box is disabled for them.
    m_quantity->setEnabled(kind() != QLatin1String("packs"));
    FocusKeeper::setEnabled(this, !m_model->busy());
    // A non-zero record id means a real record is chosen. move() repeats these checks and adds the
    // workspace check, because the button state may lag behind the model.
    FocusKeeper::setEnabled(m_submit, m_record->currentData().toLongLong() != 0 &&
                                          !m_model->busy() && !m_model->loading() &&
                                          m_model->ready() && snapshot.canMove());
    PlainText::set(m_error, m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    PlainText::set(m_notice, m_model->notice().value_or(QString()));
    m_notice->setVisible(m_model->notice().has_value());
}

std::optional<JSONValue::Object> GearWarehouseView::move() const
{
    const qint64 selected = m_record->currentData().toLongLong();
    const QList<TolvanRecord> records = m_model->snapshot().records(kind());
    const auto record =
        std::find_if(records.begin(), records.end(),
                     [selected](const TolvanRecord &r) { return r["id"].integer() == selected; });
    // A record id that has disappeared from the snapshot after a reload yields no move.
    if (selected == 0 || record == records.end())
        return std::nullopt;
    const QString type = m_type->currentData().toString();
    const bool isCase = kind() == QLatin1String("packs");
    std::optional<QString> fix;
    if (type == QLatin1String("load_in") || type == QLatin1String("load_out")) {
        const QString &chosen = m_fixValue;
        // A correction is sent only when it is non-empty, and "truck" only for cases. For example,
        // equipment with m_fixValue "truck" sends a plain move with no fix field.
        if (!chosen.isEmpty() && !(chosen == QLatin1String("truck") && !isCase))
            fix = chosen;
    }
    const GearSnapshot &snapshot = m_model->snapshot();
    static const QStringList types{QStringLiteral("check_in"), QStringLiteral("check_out"),
                                   QStringLiteral("load_in"), QStringLiteral("load_out")};
    // The model's workspace must equal the store's current one, so a move is not built while the
    // store has switched to another workspace.
    if (!m_model->ready() || m_model->busy() || m_model->loading() || !snapshot.canMove() ||
        !m_model->workspace() || *m_model->workspace() != m_store->workspaceID() ||
        !types.contains(type) || (fix && !snapshot.canFix()))
        return std::nullopt;
    JSONValue::Object move{
        {QStringLiteral("type"), type},
        {isCase ? QStringLiteral("item_pack_id") : QStringLiteral("item_id"),
         (*record)["id"].integer().value_or(0)},
        {QStringLiteral("quantity"), isCase ? qint64(1) : qint64(m_quantity->value())},
        {QStringLiteral("truck"), m_model->truck()},
        {QStringLiteral("notes"), m_model->notes()},
    };
    // Tour id 0 is the "No tour" entry, so tour_id is left out of the move.
    if (const qint64 tour = m_tour->currentData().toLongLong(); tour > 0)
        move.insert(QStringLiteral("tour_id"), tour);
    if (fix)
        move.insert(QStringLiteral("fix"), *fix);
    return move;
}

QCoro::Task<> GearWarehouseView::submit()
{
    const auto built = move();
    // Nothing is sent when move() finds the form incomplete or the model not ready.
    if (!built)
        co_return;
    // The model outlives this form for as long as the move runs.
    QPointer<GearOperationsModel> model(m_model);
    co_await model->send(*built, m_store);
}
