/*
 * Lets a user tick schedule entries of one event and shift all ticked ones by a number of minutes
 * in a single request. load fills m_rows from the event's schedules and refreshRows turns them
 * into checkable lines; ticks, Select All and the stepper update m_selection and m_minutes, which
 * together decide whether "Shift Selected" is enabled. save posts body() with an Idempotency-Key,
 * reloads on success and emits saved. The key and m_pendingBody outlive a failed save, so pressing
 * again with the same selection and minutes reuses the key.
 */
#include "planning/views/ScheduleShiftView.h"

#include "core/Async.h"
#include "planning/views/PlanningLinesView.h"
#include "planning/views/PlanningStyle.h"
#include "store/OploStore.h"
#include "ui/ShellStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
QString eventPath(const TolvanRecord &event)
{
    // Example: an event with id 12 gives "events/12/schedules"; save posts to that path plus
    // "/shift".
    return QStringLiteral("events/") +
           QString::number(event[QStringLiteral("id")].integer().value_or(0)) +
           QStringLiteral("/schedules");
}

qint64 idOf(const TolvanRecord &row)
{
    return row[QStringLiteral("id")].integer().value_or(0);
}

constexpr int gridStep = 5;
constexpr int maxShift = 1440;

// The nearest minute count on the stepper's grid, within its range.
int onGrid(int minutes)
{
    // Rounds to the nearest multiple of 5, then clamps to ±1440: 7 gives 5, 8 gives 10, -13 gives
    // -15, and 1500 gives 1440.
    const int rounded = int(std::lround(double(minutes) / gridStep)) * gridStep;
    return std::clamp(rounded, -maxShift, maxShift);
}

// A stepper that holds only values on its grid: typed minutes between grid steps are taken as
// the nearest step when editing ends, never as they are.
class GridSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString &input, int &pos) const override
    {
        // The base check still turns away text that is not a number in range; only its Acceptable
        // answers are narrowed.
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state != QValidator::Acceptable)
            return state;
        const int value = valueFromText(cleanOf(input));
        // Off-grid numbers are Intermediate, not Invalid, so they can be typed on the way to
        // another value; when editing ends fixup moves them to the grid, e.g. "Shift by 12
        // minutes" becomes 10.
        return value % gridStep == 0 ? QValidator::Acceptable : QValidator::Intermediate;
    }

    void fixup(QString &input) const override
    {
        bool ok = false;
        // Parsed with the widget's locale; text that does not parse is left to the base fixup.
        const int value = locale().toInt(cleanOf(input), &ok);
        if (ok)
            input = prefix() + textFromValue(onGrid(value)) + suffix();
        else
            QSpinBox::fixup(input);
    }

private:
    // Strips the prefix and suffix so only the number remains, e.g. "Shift by -15 minutes" gives
    // "-15".
    QString cleanOf(QString input) const
    {
        if (input.startsWith(prefix()))
            input.remove(0, prefix().size());
        if (input.endsWith(suffix()))
            input.chop(suffix().size());
        return input.trimmed();
    }
};
} // namespace

ScheduleShiftView::ScheduleShiftView(OploStore *store, const TolvanRecord &event, QWidget *parent)
    : QWidget(parent), m_store(store), m_event(event), m_stepper(new GridSpinBox(this)),
      m_errorLabel(PlanningStyle::errorLabel(this)), m_model(new PlanningLinesModel(this)),
      m_list(makePlanningList(m_model, new PlanningLinesDelegate(this), this)),
      m_shift(new QPushButton(QStringLiteral("Shift Selected"), this))
{
    setObjectName(QStringLiteral("scheduleShift"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);
    column->addWidget(PlanningStyle::title(
        QStringLiteral("Shift schedule · ") + event.text(QStringLiteral("name")), 22, this));

    m_stepper->setObjectName(QStringLiteral("shiftMinutes"));
    // The same range and step onGrid uses, so snapped values always fit the stepper.
    m_stepper->setRange(-maxShift, maxShift);
    m_stepper->setSingleStep(gridStep);
    m_stepper->setValue(m_minutes);
    m_stepper->setPrefix(QStringLiteral("Shift by "));
    m_stepper->setSuffix(QStringLiteral(" minutes"));
    m_stepper->setAccessibleName(QStringLiteral("Shift by"));
    m_stepper->setMinimumWidth(200);
    column->addWidget(m_stepper, 0, Qt::AlignLeft);
    column->addWidget(m_errorLabel);

    m_list->setObjectName(QStringLiteral("scheduleEntries"));
    m_list->setAccessibleName(QStringLiteral("Schedule entries"));
    column->addWidget(m_list, 1);

    auto *buttons = new QHBoxLayout;
    auto *selectAllButton = new QPushButton(QStringLiteral("Select All"), this);
    selectAllButton->setObjectName(QStringLiteral("selectAll"));
    m_shift->setObjectName(QStringLiteral("shiftSelected"));
    // Return in "Shift by" takes the typed minutes and shifts nothing; only a press of
    // "Shift Selected" writes. The prominent look stays.
    selectAllButton->setAutoDefault(false);
    m_shift->setAutoDefault(false);
    ShellStyle::makeProminent(m_shift);
    buttons->addWidget(selectAllButton);
    buttons->addStretch(1);
    buttons->addWidget(m_shift);
    column->addLayout(buttons);

    // Every value change goes through setMinutes, which snaps it to the grid and updates the
    // button.
    connect(m_stepper, &QSpinBox::valueChanged, this, &ScheduleShiftView::setMinutes);
    connect(selectAllButton, &QPushButton::clicked, this, &ScheduleShiftView::selectAll);
    connect(m_shift, &QPushButton::clicked, this, [this] {
        // Each press starts its own save; a failure's message goes to the error label.
        Async::launch(this, save(), [this](const QString &message) { setError(message); });
    });
    connect(m_model, &PlanningLinesModel::checkToggled, this,
            [this](int row, bool checked) { setSelected(m_model->line(row).id, checked); });
    // The selection starts empty, so the button starts disabled.
    refreshButton();
}

QString ScheduleShiftView::newKey()
{
    // A random UUID in upper case without braces, used as the Idempotency-Key of one shift.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void ScheduleShiftView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Async::launch(this, load(), [this](const QString &message) { setError(message); });
}

void ScheduleShiftView::setSelected(qint64 id, bool selected)
{
    const bool had = m_selection.contains(id);
    // Ticking an entry already ticked, or unticking one that is not, changes nothing and skips the
    // rebuild.
    if (had == selected)
        return;
    if (selected)
        m_selection.insert(id);
    else
        m_selection.remove(id);
    refreshRows();
    refreshButton();
}

void ScheduleShiftView::selectAll()
{
    // Replaces the selection with every loaded id, so ticked ids no longer in m_rows are dropped.
    QSet<qint64> all;
    for (const TolvanRecord &row : m_rows)
        all.insert(idOf(row));
    m_selection = all;
    refreshRows();
    refreshButton();
}

void ScheduleShiftView::setMinutes(int minutes)
{
    // Snapping here covers values set from code too; setting the stepper again re-enters this slot
    // once with an on-grid value, which then matches and stops.
    m_minutes = onGrid(minutes);
    if (m_stepper->value() != m_minutes)
        m_stepper->setValue(m_minutes);
    refreshButton();
}

JSONValue::Object ScheduleShiftView::body() const
{
    QList<qint64> ids(m_selection.begin(), m_selection.end());
    // Sorted because set order is unspecified: the same selection must yield the same body, which
    // save compares to decide whether to keep the key.
    std::sort(ids.begin(), ids.end());
    JSONValue::Array scheduleIDs;
    for (qint64 id : ids)
        scheduleIDs.append(JSONValue(id));
    JSONValue::Object seen;
    // seen maps each selected id, as a string, to the date_time shown for it; selected ids missing
    // from m_rows get no entry.
    for (const TolvanRecord &row : m_rows) {
        const qint64 id = idOf(row);
        if (m_selection.contains(id))
            seen.insert(QString::number(id), row.text(QStringLiteral("date_time")));
    }
    // Example: {"schedule_ids": [3, 8], "minutes": -15, "seen": {"3": …, "8": …}}.
    return {
        {QStringLiteral("schedule_ids"), JSONValue(scheduleIDs)},
        {QStringLiteral("minutes"), JSONValue(m_minutes)},
        {QStringLiteral("seen"), JSONValue(seen)},
    };
}

QCoro::Task<> ScheduleShiftView::load()
{
    QPointer<ScheduleShiftView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    try {
        QList<TolvanRecord> rows = co_await store->records(eventPath(m_event), {}, m_lists.token());
        if (!self)
            co_return;
        m_rows = std::move(rows);
        refreshRows();
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
    }
    // Emitted after a successful or failed read, but not when the view is gone or there is no
    // store.
    emit loaded();
}

QCoro::Task<> ScheduleShiftView::save()
{
    QPointer<ScheduleShiftView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    // Taken once, so the body that is compared, remembered and posted is the same.
    const JSONValue::Object payload = body();
    // The key names one shift: a retry of the same body reuses it, so the server can tell
    // a repeat from a new request; a changed shift is a new request and gets a new key.
    if (m_pendingBody && *m_pendingBody != JSONValue(payload))
        m_operationID = newKey();
    m_pendingBody = JSONValue(payload);
    const QString key = m_operationID;
    OploStore::Headers headers{{QStringLiteral("Idempotency-Key"), key}};
    bool ok = false;
    try {
        co_await store->call(eventPath(m_event) + QStringLiteral("/shift"), QStringLiteral("POST"),
                             payload, {}, {}, true, headers);
        ok = true;
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
    }
    if (!self)
        co_return;
    if (ok) {
        // Only the shift that used the current key retires it; a later different shift has
        // already taken a new one.
        if (m_operationID == key) {
            m_operationID = newKey();
            m_pendingBody.reset();
        }
        // Reloads to show the shifted times; ticks persist because the selection is kept by id.
        co_await load();
        if (!self)
            co_return;
    }
    // saved(false) follows a failure; nothing is emitted when there is no store or the view is
    // gone.
    emit saved(ok);
}

void ScheduleShiftView::setError(const QString &message)
{
    if (message.isEmpty())
        return;
    m_error = message;
    PlanningStyle::showError(m_errorLabel, message);
}

void ScheduleShiftView::refreshRows()
{
    // The current row number is restored after the rebuild when that row still exists.
    const int current = m_list->currentIndex().row();
    QList<PlanningLine> lines;
    lines.reserve(m_rows.size());
    for (const TolvanRecord &row : m_rows) {
        PlanningLine line;
        line.id = idOf(row);
        line.title = row.text(QStringLiteral("date_time")) + QStringLiteral(" · ") +
                     row.text(QStringLiteral("name"));
        line.checkable = true;
        line.checked = m_selection.contains(line.id);
        lines.append(line);
    }
    m_model->setLines(std::move(lines));
    if (current >= 0 && current < m_model->rowCount())
        m_list->setCurrentIndex(m_model->index(current, 0));
}

void ScheduleShiftView::refreshButton()
{
    // Shifting needs at least one ticked entry and a shift other than zero.
    m_shift->setEnabled(!m_selection.isEmpty() && m_minutes != 0);
}
