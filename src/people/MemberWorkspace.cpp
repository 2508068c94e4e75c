/*
 * Wraps a "member" workflow model for one member id and decides when to ask the server for fresh
 * data. Each stateChanged runs stateSeen, which feeds the "tab" value to a JSONChangeWatcher and,
 * while "addingPerDiem" is set, compares "perDiem.tour" with the last value seen. Either change
 * sets a pending flag and calls schedule. schedule queues at most one flush through the event
 * loop. flush sends one request when the model is idle, a tab reload going before a tour update.
 * When the model turns idle, schedule runs again, so a change left pending is sent then.
 */
#include "people/MemberWorkspace.h"

#include "core/Async.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/JSONChangeWatcher.h"

namespace {
const QString tabPath = QStringLiteral("tab");
const QString tourPath = QStringLiteral("perDiem.tour");
const QString addingPerDiemPath = QStringLiteral("addingPerDiem");

// Null and the empty string both count as blank, for sameTour.
bool blank(const JSONValue &value)
{
    return value.isNull() || (value.isString() && value.stringValue().isEmpty());
}
} // namespace

// The model's context carries the member id, and each request of this workspace goes through that
// one model.
MemberWorkspace::MemberWorkspace(OploStore *store, qint64 memberId, QObject *parent)
    : QObject(parent), m_store(store), m_memberId(memberId),
      m_model(new WorkflowModel(QStringLiteral("member"),
                                JSONValue::Object{{QStringLiteral("memberId"), memberId}}, this)),
      m_tabWatcher(new JSONChangeWatcher(this))
{
    // The value before the first reply is the start: the reply that first names a tab is a
    // change, and brings that tab's data with one more request.
    m_tabWatcher->feed(m_model->state().at(tabPath));
    connect(m_tabWatcher, &JSONChangeWatcher::changed, this, [this] {
        // A tab change asks for a plain request with no action, which brings that tab's data.
        m_tabPending = true;
        schedule();
    });
    connect(m_model, &WorkflowModel::stateChanged, this, &MemberWorkspace::stateSeen);
    connect(m_model, &WorkflowModel::busyChanged, this, [this] {
        // Only the change to idle reschedules, which picks up flags that flush left set while
        // busy.
        if (!m_model->busy())
            schedule();
    });
}

void MemberWorkspace::start()
{
    if (m_started)
        return;
    m_started = true;
    run(std::nullopt);
}

void MemberWorkspace::run(std::optional<QString> action, QList<JSONValue> args)
{
    // A request is dropped without a store or while one runs. The pending flags are what keep a
    // change from being lost.
    if (!m_store || m_model->busy())
        return;
    Async::launch(this, m_model->perform(m_store.data(), std::move(action), std::move(args)));
}

void MemberWorkspace::stateSeen()
{
    const JSONValue state = m_model->state();
    m_tabWatcher->feed(state.at(tabPath));

    // When the per diem form is closed, the tour baseline is forgotten, so reopening the form
    // takes its first value as a new start.
    if (!isSet(state.at(addingPerDiemPath))) {
        m_tourWatching = false;
        m_tourPending = false;
        return;
    }
    const JSONValue tour = state.at(tourPath);
    if (!m_tourWatching) {
        // The value the form opens with is its start, not a change.
        m_tourWatching = true;
        m_tour = tour;
        return;
    }
    // Values sameTour treats as equal, such as 12 and "12", are not a change and send nothing.
    if (sameTour(tour, m_tour))
        return;
    m_tour = tour;
    m_tourPending = true;
    schedule();
}

void MemberWorkspace::schedule()
{
    // Nothing pending, or a flush already queued, means no second queued call.
    if (m_flushQueued || (!m_tabPending && !m_tourPending))
        return;
    // Never from inside the reply that is still being applied.
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, &MemberWorkspace::flush, Qt::QueuedConnection);
}

void MemberWorkspace::flush()
{
    m_flushQueued = false;
    // If the model is busy the flags stay set, and busyChanged calls schedule when that request
    // ends.
    if (m_model->busy() || !m_store)
        return; // the end of that request schedules again
    // One request per flush. A tour change still pending goes out in the flush scheduled when this
    // request ends.
    if (m_tabPending) {
        m_tabPending = false;
        run(std::nullopt);
    } else if (m_tourPending) {
        m_tourPending = false;
        // The current tour is sent as the only argument of "updatedPerDiemTour".
        run(QStringLiteral("updatedPerDiemTour"), {m_model->state().at(tourPath)});
    }
}

QList<QPair<QString, QString>> MemberWorkspace::tabSegments(const JSONValue &data)
{
    QList<QPair<QString, QString>> segments;
    const JSONValue tabs = data[QStringLiteral("tabs")];
    if (!tabs.isArray())
        return segments;
    for (const JSONValue &tab : tabs.arrayValue())
        segments.append({tab.text().value_or(QStringLiteral("overview")),
                         capitalized(tab.display())});
    return segments;
}

QString MemberWorkspace::capitalized(const QString &text)
{
    // Everything is lowered first. Only whitespace starts a new word, so "PER diem" gives "Per
    // Diem" and "o'neil" gives "O'neil".
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

QString MemberWorkspace::fieldLabel(const QString &key)
{
    QString spaced = key;
    return capitalized(spaced.replace(QLatin1Char('_'), QLatin1Char(' ')));
}

bool MemberWorkspace::isSet(const JSONValue &value)
{
    // A JSON bool is taken as is. Otherwise only a value whose integer reading is 1 counts, so 0,
    // 2 and null are all unset.
    if (value.isBool())
        return value.boolValue();
    const auto number = value.integer();
    return number && *number == 1;
}

QString MemberWorkspace::payTitle(const TolvanRecord &pay)
{
    // Tries the description text first, then the event object's "name" (empty when it has none),
    // and falls back to "Pay".
    if (const auto description = pay[QStringLiteral("description")].text())
        return *description;
    const JSONValue event = pay[QStringLiteral("event")];
    if (event.isObject())
        return event[QStringLiteral("name")].text().value_or(QString());
    return QStringLiteral("Pay");
}

QString MemberWorkspace::expenseTitle(const TolvanRecord &expense)
{
    return expense.text(QStringLiteral("description")) + QStringLiteral(" · ") +
           expense.text(QStringLiteral("amount")) + QLatin1Char(' ') +
           expense.text(QStringLiteral("currency"));
}

QString MemberWorkspace::paymentLine(const TolvanRecord &payment)
{
    return payment.text(QStringLiteral("amount")) + QStringLiteral(" · ") +
           payment.text(QStringLiteral("payment_method"));
}

bool MemberWorkspace::sameTour(const JSONValue &a, const JSONValue &b)
{
    // Equal values, two blank values, or two values that read as the same integer are the same
    // tour; any other pair is a change.
    if (a == b || (blank(a) && blank(b)))
        return true;
    const auto left = a.integer();
    const auto right = b.integer();
    return left && right && *left == *right;
}
