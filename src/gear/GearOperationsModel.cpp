#include "gear/GearOperationsModel.h"

#include "api/APIError.h"
#include "core/Async.h"
#include "store/OploStore.h"

#include <QPointer>

namespace {

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// `tried`: the first of them went out and no answer settled it, so it may have been recorded.
// `kept`: where the codes set aside go from here, so the user knows not to scan them again.
QString notSent(qsizetype count, bool tried, GearKept kept)
{
    QString text;
    if (tried)
        text = count == 1 ? QStringLiteral("1 scanned code was not confirmed.")
                          : QString::number(count) +
                                QStringLiteral(" scanned codes were not confirmed or not sent.");
    else
        text = count == 1 ? QStringLiteral("1 scanned code was not sent.")
                          : QString::number(count) + QStringLiteral(" scanned codes were not sent.");
    const QString them = count == 1 ? QStringLiteral(" It is") : QStringLiteral(" They are");
    switch (kept) {
    case GearKept::no:
        break;
    case GearKept::untilSignIn:
        text += them + QStringLiteral(" kept for this user and crew and will be sent after you "
                                      "sign in again.");
        break;
    case GearKept::forItsCrew:
        text += them + QStringLiteral(" kept for that crew and will be sent when you open Gear "
                                      "for it again.");
        break;
    case GearKept::untilGearOpens:
        text += them + QStringLiteral(" kept for this user and crew and will be sent when you "
                                      "open Gear again.");
        break;
    }
    return text;
}

// Every model alive: a move confirmed after its code was handed on reaches the taker.
QList<GearOperationsModel *> &liveModels()
{
    static QList<GearOperationsModel *> models;
    return models;
}

} // namespace

GearOperationsModel::GearOperationsModel(QObject *parent) : QObject(parent), m_pendingKey(newKey())
{
    liveModels().append(this);
}

GearOperationsModel::~GearOperationsModel()
{
    liveModels().removeOne(this);
}

void GearOperationsModel::settled(OploStore *store, const QString &key)
{
    for (GearOperationsModel *model : liveModels())
        model->dropSettled(key);
    if (!store)
        return;
    // Wherever it was parked, for whichever user and crew: the move is recorded.
    for (auto &[workspace, work] : store->takeAllParked(QStringLiteral("gear"))) {
        auto waiting = work.value<GearWaiting>();
        if (waiting.inFlight && waiting.pendingKey == key) {
            waiting.inFlight.reset();
            waiting.pending.reset();
            if (waiting.codes.isEmpty())
                continue;
            work = QVariant::fromValue(std::move(waiting));
        }
        store->park(QStringLiteral("gear"), workspace, std::move(work));
    }
}

bool GearOperationsModel::dropSettled(const QString &key)
{
    // A model sending it again itself is settled by its own answer.
    if (m_pendingKey != key || m_sending)
        return false;
    if (m_maybeSent != 0) {
        const quint64 serial = std::exchange(m_maybeSent, 0);
        m_queue.removeIf([serial](const GearScan &scan) { return scan.serial == serial; });
        if (m_queue.isEmpty())
            m_scanPaused = false;
    }
    m_pending.reset();
    m_keepPending = false;
    m_pendingKey = newKey();
    emit changed();
    return true;
}

void GearOperationsModel::setBarcode(const QString &text)
{
    if (m_barcode == text)
        return;
    m_barcode = text;
    emit changed();
}

void GearOperationsModel::setTruck(const QString &text)
{
    if (m_truck == text)
        return;
    m_truck = text;
    emit changed();
}

void GearOperationsModel::setNotes(const QString &text)
{
    if (m_notes == text)
        return;
    m_notes = text;
    emit changed();
}

void GearOperationsModel::clearBar()
{
    m_barcode.clear();
    m_truck.clear();
    m_notes.clear();
    emit fieldsChanged();
}

GearFailure GearOperationsModel::failureOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError &error) {
        if (error.kind() == APIError::Kind::expired || error.kind() == APIError::Kind::changedCrew)
            return GearFailure::giveUp;
        return error.isRefusal() ? GearFailure::refused : GearFailure::retry;
    } catch (...) {
        return GearFailure::retry;
    }
}

void GearOperationsModel::selectEvent(qint64 eventID)
{
    // Waiting codes were scanned for the chosen date and stage: the screen asks about them
    // before it chooses another.
    if (m_busy || m_loading || !m_queue.isEmpty())
        return;
    if (eventID != m_eventID)
        m_refused.clear();
    m_eventID = eventID;
    clearBar();
    m_notice.reset();
    m_error.reset();
    refreshRows();
    emit changed();
}

void GearOperationsModel::selectPhase(GearPhase phase)
{
    if (m_busy || m_loading || !m_queue.isEmpty())
        return;
    if (phase.isTruck() && !m_snapshot.truckSteps())
        return;
    if (phase != m_phase)
        m_refused.clear();
    m_phase = phase;
    clearBar();
    m_notice.reset();
    m_error.reset();
    refreshRows();
    emit changed();
}

void GearOperationsModel::enterCode(const QString &code, OploStore *store)
{
    if (code.trimmed().isEmpty())
        return;
    m_scanStore = store;
    m_errorSticky = false;
    // The failed code entered again is its retry, not a second scan of it; any other code
    // waits behind it.
    if (m_scanPaused && m_queue.value(0).code.trimmed() == code.trimmed())
        m_scanPaused = false;
    else
        m_queue.append(GearScan{m_nextSerial++, code, GearMoveText{m_truck, m_notes}});
    emit changed();
    pumpScans();
}

QStringList GearOperationsModel::waitingCodes() const
{
    QStringList codes;
    codes.reserve(m_queue.size());
    for (const GearScan &scan : m_queue)
        codes << scan.code;
    return codes;
}

std::optional<GearScan> GearOperationsModel::mayBeRecorded() const
{
    for (const GearScan &scan : m_queue)
        if (scan.serial == m_maybeSent || (m_scanPaused && scan.serial == m_queue.first().serial))
            return scan;
    return std::nullopt;
}

void GearOperationsModel::retryWaiting()
{
    if (!m_scanPaused)
        return;
    m_scanPaused = false;
    m_errorSticky = false;
    emit changed();
    pumpScans();
}

void GearOperationsModel::dropWaitingCodes(const QList<quint64> &serials)
{
    const quint64 first = m_queue.isEmpty() ? 0 : m_queue.first().serial;
    m_queue.removeIf([&](const GearScan &scan) { return serials.contains(scan.serial); });
    // The pause belongs to the code whose send failed.
    if (m_queue.isEmpty() || m_queue.first().serial != first)
        m_scanPaused = false;
    emit changed();
    schedulePump();
}

void GearOperationsModel::sendOnly(std::optional<QList<quint64>> serials)
{
    m_sendOnly = std::move(serials);
    emit changed();
    schedulePump();
}

bool GearOperationsModel::anyPending(const QList<quint64> &serials) const
{
    if (m_scanInFlight || m_sendingCode)
        return true;
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [&](const GearScan &scan) { return serials.contains(scan.serial); });
}

std::optional<GearWaiting> GearOperationsModel::takeWaiting()
{
    // A code taken over while its move was on its way, not yet sent again from here, is
    // still on its way.
    std::optional<GearScan> onItsWay = m_sendingCode;
    if (m_maybeSent != 0) {
        const quint64 serial = std::exchange(m_maybeSent, 0);
        for (qsizetype i = 0; i < m_queue.size(); ++i)
            if (m_queue.at(i).serial == serial) {
                onItsWay = m_queue.takeAt(i);
                break;
            }
    }
    if (m_queue.isEmpty() && !onItsWay)
        return std::nullopt;
    GearWaiting waiting;
    waiting.workspace = m_workspace.value_or(QString());
    waiting.eventID = m_eventID;
    waiting.phase = m_phase;
    waiting.codes = std::exchange(m_queue, {});
    waiting.paused = std::exchange(m_scanPaused, false);
    waiting.inFlight = onItsWay;
    m_sendingCode.reset();
    m_sendOnly.reset();
    waiting.pending = m_pending;
    waiting.pendingKey = m_pendingKey;
    emit changed();
    return waiting;
}

void GearOperationsModel::adoptWaiting(GearWaiting waiting)
{
    m_workspace = waiting.workspace;
    m_eventID = waiting.eventID;
    m_phase = waiting.phase;
    m_queue = waiting.codes;
    if (waiting.inFlight) {
        m_queue.prepend(*waiting.inFlight);
        m_maybeSent = waiting.inFlight->serial;
    }
    for (const GearScan &scan : m_queue)
        m_nextSerial = std::max(m_nextSerial, scan.serial + 1);
    m_scanPaused = waiting.paused && !m_queue.isEmpty();
    // The same move sent again carries the same key, so a move that did arrive is not
    // recorded twice.
    if (waiting.pending) {
        m_pending = waiting.pending;
        m_pendingKey = waiting.pendingKey;
        m_keepPending = true;
    }
    refreshRows();
    emit changed();
}

void GearOperationsModel::park(OploStore *store, bool tell)
{
    std::optional<GearKept> say;
    if (m_sessionEnded)
        say = GearKept::untilSignIn;
    else if (tell && store) {
        if (store->isPreview())
            say = GearKept::no; // the sample keeps nothing
        else if (!store->user())
            say = GearKept::untilSignIn;
        else if (!store->lastSynced() || (m_workspace && *m_workspace != store->workspaceID()))
            say = GearKept::forItsCrew;
        else
            say = GearKept::untilGearOpens;
    }
    setAside(store, say);
}

qsizetype GearOperationsModel::codesNotSent(const OploStore *store)
{
    qsizetype count = 0;
    for (const GearOperationsModel *model : liveModels())
        count += model->m_queue.size() + (model->m_sendingCode || model->m_scanInFlight ? 1 : 0);
    if (store)
        for (const QVariant &work : store->parkedWork(QStringLiteral("gear"))) {
            const auto waiting = work.value<GearWaiting>();
            count += waiting.codes.size() + (waiting.inFlight ? 1 : 0);
        }
    return count;
}

void GearOperationsModel::setAside(OploStore *store, std::optional<GearKept> say)
{
    // Whoever sets the codes aside says it (or leaves it to the screen's error): the expiry's
    // own turn finds nothing left to say.
    m_sessionEnded = false;
    std::optional<GearWaiting> waiting = takeWaiting();
    if (!waiting || !store || waiting->workspace.isEmpty())
        return;
    // The code on its way is not counted as kept: its answer may still record it.
    const qsizetype count = waiting->codes.size();
    const bool onItsWay = waiting->inFlight.has_value();
    store->park(QStringLiteral("gear"), waiting->workspace,
                QVariant::fromValue(std::move(*waiting)));
    if (!say)
        return;
    // The screen goes with the session or crew: the window's alert says what waits. Added once
    // the store has written its own message.
    QString waits = count > 0 ? notSent(count, false, *say) : QString();
    if (onItsWay)
        waits += (waits.isEmpty() ? QString() : QStringLiteral(" ")) +
                 QStringLiteral("1 scanned code was on its way: it is sent again only if Tolvan "
                                "does not confirm it.");
    QMetaObject::invokeMethod(
        store,
        [store, waits] {
            const QString shown = store->alert().value_or(QString());
            store->setAlert(shown.isEmpty() ? waits : shown + QLatin1Char(' ') + waits);
        },
        Qt::QueuedConnection);
}

void GearOperationsModel::sessionExpiring(OploStore *store)
{
    // Whichever request met the expiry (a move, the reload between two moves, another
    // screen's), what still waits is set aside for this user and crew and said once.
    m_sessionEnded = true;
    QMetaObject::invokeMethod(
        this,
        [this, guard = QPointer<OploStore>(store)] {
            if (m_sessionEnded)
                park(guard);
        },
        Qt::QueuedConnection);
}

void GearOperationsModel::adoptParked(OploStore *store)
{
    if (!m_queue.isEmpty() || m_sendingCode || m_scanInFlight)
        return;
    const QVariant parked = store->takeParked(QStringLiteral("gear"));
    if (parked.canConvert<GearWaiting>())
        adoptWaiting(parked.value<GearWaiting>());
}

void GearOperationsModel::clearRefused()
{
    if (m_refused.isEmpty())
        return;
    m_refused.clear();
    emit changed();
}

void GearOperationsModel::refuse(const QString &code, const QString &message)
{
    m_refused.prepend(GearRefusal{code.trimmed(), message, QDateTime::currentDateTime()});
}

GearKept GearOperationsModel::keptAfter(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError &error) {
        if (error.kind() == APIError::Kind::changedCrew)
            return GearKept::forItsCrew;
    } catch (...) {
    }
    return GearKept::untilSignIn;
}

void GearOperationsModel::giveUpWaiting(const QString &reason, GearKept kept)
{
    // A code taken over on its way may have been recorded: it is not counted.
    const qsizetype count =
        std::count_if(m_queue.cbegin(), m_queue.cend(),
                      [this](const GearScan &scan) { return scan.serial != m_maybeSent; });
    const bool tried = m_scanPaused && count > 0;
    if (kept != GearKept::no) {
        // Said here, in the screen's error.
        setAside(m_scanStore, std::nullopt);
    } else {
        m_queue.clear();
        m_scanPaused = false;
    }
    if (count == 0)
        return;
    const QString lost = notSent(count, tried, kept);
    m_error = reason.isEmpty() ? lost : reason + QLatin1Char(' ') + lost;
    // Shown until the next code or move, not cleared by the reload that follows.
    m_errorSticky = true;
}

void GearOperationsModel::holdScans(bool held)
{
    m_scanHolds = std::max(0, m_scanHolds + (held ? 1 : -1));
    if (!held)
        schedulePump();
}

void GearOperationsModel::schedulePump()
{
    if (m_pumpScheduled || m_queue.isEmpty())
        return;
    m_pumpScheduled = true;
    // From the event loop: a task's tail or a sheet's closing finishes first, so a move that
    // the closing sheet starts goes ahead of the waiting codes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpScheduled = false;
            pumpScans();
        },
        Qt::QueuedConnection);
}

void GearOperationsModel::pumpScans()
{
    while (!m_queue.isEmpty() && !m_busy && !m_loading && m_scanHolds == 0 && !m_scanPaused &&
           m_scanStore) {
        // Codes wait for a snapshot they can be recorded against.
        if (!m_ready || m_eventID < 1 || !m_snapshot.canMove() || !sameCrew(m_scanStore))
            return;
        // Held back for a question about them.
        if (m_sendOnly && !m_sendOnly->contains(m_queue.first().serial))
            break;
        const GearScan scan = m_queue.takeFirst();
        const QString &code = scan.code;
        m_barcode = code;
        const auto row = scannedRow();
        const bool maybeSent = m_maybeSent != 0 && scan.serial == m_maybeSent;
        if (maybeSent)
            m_maybeSent = 0;
        if (!row) {
            // The move taken over on its way reached the server after all.
            if (maybeSent && indexedRowFor(code))
                m_error.reset();
            else
                refuse(code, m_error.value_or(QString()));
            continue;
        }
        if (row->isCase) {
            m_scanInFlight = scan;
            Async::launch(this, record(*row, 1, std::nullopt, m_scanStore, scan.text));
            if (!m_busy)
                m_scanInFlight.reset();
        } else {
            emit changed();
            emit equipmentScanned(*row);
        }
    }
    emit changed();
}

void GearOperationsModel::refreshRows()
{
    m_rows = m_snapshot.rows(m_eventID, m_phase);
    // Indexed on the first scan or record: opening the screen needs neither.
    m_codeIndex.clear();
    m_rowIndex.clear();
    m_indexed = false;
    m_codesListed = false;
    emit rowsChanged();
}

const QStringList &GearOperationsModel::manifestCodes() const
{
    if (!m_codesListed) {
        m_codesListed = true;
        m_manifestCodes.clear();
        for (const GearRow &row : m_rows) {
            const QString code = GearText::of(row.record["code"]).toCaseFolded();
            if (!code.isEmpty())
                m_manifestCodes.append(code);
        }
        m_manifestCodes.sort();
        m_manifestCodes.removeDuplicates();
    }
    return m_manifestCodes;
}

int GearOperationsModel::shortestCode() const
{
    qsizetype shortest = 0;
    for (const GearRow &row : m_rows) {
        const qsizetype size = GearText::of(row.record["code"]).trimmed().size();
        if (size > 0 && (shortest == 0 || size < shortest))
            shortest = size;
    }
    return int(std::max<qsizetype>(2, shortest));
}

void GearOperationsModel::indexRows()
{
    if (m_indexed)
        return;
    m_indexed = true;
    m_codeIndex.reserve(m_rows.size() * 2);
    m_rowIndex.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const GearRow &row = m_rows.at(i);
        // Inserting only what is absent keeps the first row in order for a shared code.
        const QString code = GearText::of(row.record["code"]).toCaseFolded();
        if (!code.isEmpty())
            insertFirst(m_codeIndex, code, i);
        const QString name = row.name().toCaseFolded();
        if (!name.isEmpty())
            insertFirst(m_codeIndex, name, i);
        insertFirst(m_rowIndex, row.id(), i);
    }
}

void GearOperationsModel::startOver(const QString &workspace)
{
    m_error.reset();
    m_sendOnly.reset();
    // Codes scanned for another crew's manifest must not be recorded against this one: they
    // wait for theirs, with their date, stage and pending move.
    const bool hadCrew = m_workspace.has_value();
    giveUpWaiting(hadCrew ? QStringLiteral("Your active crew changed.") : QString(),
                  GearKept::forItsCrew);
    m_snapshot = GearSnapshot();
    m_eventID = 0;
    m_ready = false;
    m_barcode.clear();
    m_truck.clear();
    m_notes.clear();
    m_notice.reset();
    m_pending.reset();
    m_completionNeedsReload = false;
    m_refused.clear();
    m_workspace = workspace;
    emit fieldsChanged();
    refreshRows();
}

bool GearOperationsModel::sameCrew(OploStore *store) const
{
    return store && m_workspace && *m_workspace == store->workspaceID();
}

QCoro::Task<> GearOperationsModel::load(OploStore *store)
{
    if (m_loading)
        co_return;
    QPointer<GearOperationsModel> self(this);
    QPointer<OploStore> guard(store);
    m_loading = true;
    // Codes taken over from another screen are sent through the store this one loads from.
    if (!m_scanStore)
        m_scanStore = store;
    if (m_expiryFrom != store) {
        m_expiryFrom = store;
        connect(store, &OploStore::sessionExpiring, this,
                [this, store] { sessionExpiring(store); });
    }
    const QString crew = store->workspaceID();
    if (!m_workspace || *m_workspace != crew)
        startOver(crew);
    adoptParked(store);
    emit changed();

    JSONValue reply;
    std::exception_ptr failure;
    URLQuery query;
    query.append(URLQueryItem{QStringLiteral("truck_steps"), QStringLiteral("1")});
    try {
        reply = co_await store->call(QStringLiteral("gear"), QStringLiteral("GET"), std::nullopt,
                                     query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    if (!guard || guard->workspaceID() != crew) {
        emit changed();
        co_return;
    }
    if (failure) {
        m_ready = false;
        const QString message = Async::errorMessage(failure);
        if (!message.isEmpty())
            m_error = message;
        if (failureOf(failure) == GearFailure::giveUp)
            giveUpWaiting(message, keptAfter(failure));
        emit changed();
        co_return;
    }

    m_snapshot = GearSnapshot(std::move(reply));
    m_ready = true;
    if (!m_errorSticky)
        m_error.reset();
    m_completionNeedsReload = false;
    // A move that failed on the way but reached the server shows up in this snapshot; the
    // same move entered again from here on is a new move and must not be taken for a retry.
    if (!m_sending && !std::exchange(m_keepPending, false))
        m_pending.reset();

    const QList<TolvanRecord> tourEvents = m_snapshot.events(store->events());
    const bool stillThere = std::any_of(tourEvents.begin(), tourEvents.end(),
                                        [this](const TolvanRecord &e) { return e.id() == m_eventID; });
    if (!stillThere) {
        // Waiting codes were scanned for that date; none goes to another.
        if (m_eventID > 0)
            giveUpWaiting(QStringLiteral("The chosen date is no longer on a tour manifest."));
        if (const auto suggested = GearSnapshot::suggestedAmong(tourEvents, store->now()))
            m_eventID = *suggested;
        else
            m_eventID = tourEvents.isEmpty() ? 0 : tourEvents.first()["id"].integer().value_or(0);
    }
    if (m_phase.isTruck() && !m_snapshot.truckSteps()) {
        giveUpWaiting(QStringLiteral("Truck steps were turned off."));
        m_phase = GearPhase::loadIn;
    }
    refreshRows();
    emit changed();
    schedulePump();
}

bool GearOperationsModel::indexedRowFor(const QString &code)
{
    indexRows();
    return m_codeIndex.contains(code.trimmed().toCaseFolded());
}

std::optional<GearRow> GearOperationsModel::scannedRow()
{
    const QString code = m_barcode.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    indexRows();
    const auto found = m_codeIndex.constFind(code.toCaseFolded());
    if (found == m_codeIndex.constEnd()) {
        m_error = QStringLiteral("No case or item on this event\u2019s manifest matches that code.");
        emit changed();
        return std::nullopt;
    }
    const GearRow &row = m_rows.at(*found);
    if (row.remaining() > 0)
        return row;
    m_error = row.name() + QStringLiteral(" is already recorded for ") + m_phase.label() +
              QLatin1Char('.');
    emit changed();
    return std::nullopt;
}

QCoro::Task<> GearOperationsModel::record(GearRow row, qint64 quantity, std::optional<QString> fix,
                                          OploStore *store, std::optional<GearMoveText> text)
{
    if (m_eventID < 1 || !m_ready || m_busy || m_loading || !m_snapshot.canMove() ||
        !sameCrew(store))
        co_return;
    indexRows();
    const auto at = m_rowIndex.constFind(row.id());
    if (at == m_rowIndex.constEnd())
        co_return;
    const GearRow fresh = m_rows.at(*at);
    if (fix) {
        if (!m_snapshot.canFix())
            co_return;
        // The count shown when the menu opened may be stale: an undo removes what the stage
        // holds now.
        if (*fix == QLatin1String("undo"))
            quantity = std::max<qint64>(1, fresh.loaded);
    } else if (quantity < 1 || quantity > fresh.remaining()) {
        m_error = QStringLiteral("Choose a quantity within the remaining manifest quantity.");
        emit changed();
        co_return;
    }

    JSONValue::Object move{
        {QStringLiteral("type"), m_phase.rawValue()},
        {QStringLiteral("event_id"), m_eventID},
        {fresh.isCase ? QStringLiteral("item_pack_id") : QStringLiteral("item_id"),
         fresh.record["id"].integer().value_or(0)},
        {QStringLiteral("quantity"), fresh.isCase ? qint64(1) : quantity},
        {QStringLiteral("truck"), text ? text->truck : m_truck},
        {QStringLiteral("notes"), text ? text->notes : m_notes},
    };
    if (fix)
        move.insert(QStringLiteral("fix"), *fix);
    co_await send(std::move(move), store);
}

QCoro::Task<> GearOperationsModel::send(JSONValue::Object move, OploStore *store)
{
    QPointer<GearOperationsModel> self(this);
    QPointer<OploStore> guard(store);
    m_busy = true;
    m_sending = true;
    m_error.reset();
    m_errorSticky = false;
    m_notice.reset();
    const QString crew = store->workspaceID();
    const std::optional<GearScan> scanned = std::exchange(m_scanInFlight, std::nullopt);
    m_sendingCode = scanned;
    if (!m_pending || JSONValue(*m_pending) != JSONValue(move)) {
        m_pending = move;
        m_pendingKey = newKey();
    }
    emit changed();

    JSONValue::Object keyed = move;
    keyed.insert(QStringLiteral("key"), m_pendingKey);
    const JSONValue::Object body{
        {QStringLiteral("truck_steps"), true},
        {QStringLiteral("moves"), JSONValue::Array{JSONValue(keyed)}},
    };
    const QString key = m_pendingKey;
    std::exception_ptr failure;
    try {
        co_await store->call(QStringLiteral("gear/moves"), QStringLiteral("POST"), body);
    } catch (...) {
        failure = std::current_exception();
    }
    // Answered after the session or crew ended: the server took it all the same.
    if (OploStore::tookIt(failure))
        failure = nullptr;
    if (!self) {
        // Its code, handed on, waits to go again somewhere: it arrived, so it goes nowhere.
        if (!failure && scanned)
            settled(guard, key);
        co_return;
    }
    m_sending = false;
    // Taken over by another screen meanwhile: that one sends it, unless it arrived.
    const bool handedOver = scanned && !m_sendingCode;
    m_sendingCode.reset();
    if (handedOver) {
        if (!failure)
            settled(guard, key);
        m_busy = false;
        emit changed();
        schedulePump();
        co_return;
    }
    const bool same = guard && guard->workspaceID() == crew;
    if (failure) {
        bool returned = false;
        if (same) {
            const QString message = Async::errorMessage(failure);
            if (!message.isEmpty())
                m_error = message;
            switch (failureOf(failure)) {
            case GearFailure::refused:
                // Set aside with its message; the codes behind it go on.
                if (scanned)
                    refuse(scanned->code, message);
                break;
            case GearFailure::retry:
                if (scanned) {
                    // The code waits first in line; its retry sends the same key.
                    m_queue.prepend(*scanned);
                    m_scanPaused = true;
                    returned = true;
                }
                break;
            case GearFailure::giveUp:
                // It goes along with its key: the same move, sent again, is recorded once.
                if (scanned)
                    m_queue.prepend(*scanned);
                giveUpWaiting(message, keptAfter(failure));
                break;
            }
        } else if (failureOf(failure) == GearFailure::giveUp && guard) {
            // The session or crew ended with the request: this screen goes with it; the codes
            // wait for this user and crew to be back.
            if (scanned)
                m_queue.prepend(*scanned);
            setAside(guard, keptAfter(failure));
        } else if (scanned) {
            // Counted with the others when the next load gives them up for the new crew.
            m_queue.prepend(*scanned);
        }
        m_busy = false;
        emit changed();
        if (returned)
            emit codeReturned(scanned->code);
        else
            schedulePump();
        co_return;
    }
    if (!same) {
        settled(guard, key);
        m_busy = false;
        emit changed();
        co_return;
    }
    m_pending.reset();
    m_barcode.clear();
    // A note typed since this move was made belongs to the next one.
    if (m_notes == move.value(QStringLiteral("notes")).stringValue())
        m_notes.clear();
    emit fieldsChanged();
    emit changed();
    co_await load(store);
    if (!self)
        co_return;
    m_notice = m_ready ? QStringLiteral("Movement recorded.")
                       : QStringLiteral("Movement recorded. Refresh to update the checklist.");
    m_busy = false;
    emit changed();
    schedulePump();
}

std::optional<GearCompletion> GearOperationsModel::completion(OploStore *store) const
{
    if (!m_ready || m_busy || m_loading || !m_snapshot.canMove() || !sameCrew(store) ||
        m_completionNeedsReload)
        return std::nullopt;
    const TolvanRecord *event = m_eventID > 0 ? store->eventWithID(m_eventID) : nullptr;
    if (!event)
        return std::nullopt;
    const auto [loaded, expected] = m_snapshot.counts(m_eventID, m_phase);
    if (expected < 1)
        return std::nullopt;
    GearCompletion result;
    result.event = *event;
    result.phase = m_phase;
    result.loaded = loaded;
    result.expected = expected;
    result.notes = m_notes;
    result.workspace = store->workspaceID();
    return result;
}

QCoro::Task<> GearOperationsModel::complete(GearCompletion completion, OploStore *store)
{
    if (m_busy || m_loading || !m_ready || !m_snapshot.canMove() ||
        completion.workspace != store->workspaceID() || !m_workspace ||
        *m_workspace != completion.workspace)
        co_return;
    QPointer<GearOperationsModel> self(this);
    QPointer<OploStore> guard(store);
    m_busy = true;
    m_error.reset();
    m_notice.reset();
    emit changed();

    const JSONValue::Object body{
        {QStringLiteral("event_id"), completion.event["id"].integer().value_or(0)},
        {QStringLiteral("phase"), completion.phase.rawValue()},
        {QStringLiteral("notes"), completion.notes},
    };
    std::exception_ptr failure;
    try {
        co_await store->call(QStringLiteral("gear/checks"), QStringLiteral("POST"), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const bool same = guard && guard->workspaceID() == completion.workspace;
    if (failure || !same) {
        if (failure && same) {
            const QString message = Async::errorMessage(failure);
            if (!message.isEmpty())
                m_error = message;
            m_completionNeedsReload = true;
            if (failureOf(failure) == GearFailure::giveUp)
                giveUpWaiting(message, keptAfter(failure));
        }
        m_busy = false;
        emit changed();
        schedulePump();
        co_return;
    }
    co_await load(store);
    if (!self)
        co_return;
    m_notice = completion.phase.label() + QStringLiteral(" completion recorded.");
    m_busy = false;
    emit changed();
    schedulePump();
}
