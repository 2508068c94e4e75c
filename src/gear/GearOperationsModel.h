#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"
#include "gear/GearPhase.h"
#include "gear/GearRow.h"
#include "gear/GearSnapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>

class OploStore;

// A stage confirmation waiting for the user.
struct GearCompletion {
    QUuid id = QUuid::createUuid();
    TolvanRecord event;
    GearPhase phase;
    qint64 loaded = 0;
    qint64 expected = 0;
    QString notes;
    QString workspace;
};

// A scanned code the server or the manifest refused, kept in sight until cleared.
struct GearRefusal {
    QString code;
    QString message;
    QDateTime at;
};

// The truck and note that go with a move.
struct GearMoveText {
    QString truck;
    QString notes;
};

// A code scanned for the chosen date and stage, with the truck and note the scan row held when
// it was scanned: its move carries them, whatever is typed there afterwards.
struct GearScan {
    quint64 serial = 0; // tells two scans of the same code apart
    QString code;
    GearMoveText text;
};

// The codes of a screen's model still waiting to be sent, which outlive the screen: the next
// screen of the same user and crew takes them over (a refresh builds the screen anew; a
// crew switch or an expired session takes them away until that user and crew are back).
// The truck, the note and the refused codes are the screen's own and go with it.
struct GearWaiting {
    QString workspace;
    qint64 eventID = 0;
    GearPhase phase;
    QList<GearScan> codes;
    bool paused = false;
    std::optional<GearScan> inFlight; // its move was on its way: it may have been recorded
    std::optional<JSONValue::Object> pending;
    QString pendingKey;
};
Q_DECLARE_METATYPE(GearWaiting)

// What a failed request means for the code it carried.
enum class GearFailure {
    refused,  // the server or the manifest will not take it: set aside, the next code goes on
    retry,    // offline, overloaded or unreadable: the same move may go through later
    giveUp,   // the session expired or the crew changed: nothing waiting can be sent
};

// Where codes that could not be sent wait: nowhere (given up), for the same user and crew
// after the next sign-in, or for the crew they were scanned for.
enum class GearKept { no, untilSignIn, forItsCrew, untilGearOpens };

// The gear workspace's model: the crew's gear snapshot, the chosen date and stage, the scan
// bar's fields, and every request of the handoffs. Results that arrive for another crew than
// the one the snapshot was loaded for are dropped without a word. Main thread only.
class GearOperationsModel : public QObject {
    Q_OBJECT
public:
    explicit GearOperationsModel(QObject *parent = nullptr);
    ~GearOperationsModel() override;

    const GearSnapshot &snapshot() const { return m_snapshot; }
    qint64 eventID() const { return m_eventID; }
    GearPhase phase() const { return m_phase; }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    bool ready() const { return m_ready; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    const QString &barcode() const { return m_barcode; }
    const QString &truck() const { return m_truck; }
    const QString &notes() const { return m_notes; }
    const std::optional<QString> &workspace() const { return m_workspace; }
    const std::optional<JSONValue::Object> &pending() const { return m_pending; }
    const QString &pendingKey() const { return m_pendingKey; }
    // A stage confirmation failed; the server may still have recorded it, so the stage is
    // confirmed again only after a reload has shown what it holds.
    bool completionNeedsReload() const { return m_completionNeedsReload; }

    // The rows of the chosen date and stage, built once per snapshot, date and stage.
    const QList<GearRow> &rows() const { return m_rows; }

    void setBarcode(const QString &text);
    void setTruck(const QString &text);
    void setNotes(const QString &text);

    void selectEvent(qint64 eventID);
    void selectPhase(GearPhase phase);

    // Codes from the scan field, in the order entered. Each is resolved against the rows of
    // the moment as soon as the model is free (no move, reload or open sheet), one at a time:
    // a case is recorded, equipment is handed to `equipmentScanned`, anything else is refused
    // with its own message. Nothing entered while a request runs is dropped.
    void enterCode(const QString &code, OploStore *store);
    QStringList waitingCodes() const;
    const QList<GearScan> &waitingScans() const { return m_queue; }
    // The length of the shortest code on the manifest of the chosen date (2 when none is
    // shorter): a burst of keys shorter than that is no scan.
    int shortestCode() const;
    // The codes (never the names) on the manifest of the chosen date and stage, case-folded
    // and sorted: what a burst of keys outside the scan field must be to be taken as a scan.
    const QStringList &manifestCodes() const;
    // While held (a sheet is open), waiting codes stay waiting.
    void holdScans(bool held);
    // The send of a scanned code failed in a way a retry can cure: that code waits first in
    // line, and the codes entered meanwhile behind it, until `retryWaiting` (or the same code
    // entered again) sends it again with the same move key.
    bool scansPaused() const { return m_scanPaused; }
    // The waiting code whose move went out with no answer that settled it (its send failed in
    // a way a retry can cure, or it was taken over on its way): it may have been recorded.
    std::optional<GearScan> mayBeRecorded() const;
    void retryWaiting();
    // The user gives up these waiting codes (by serial); codes scanned since stay.
    void dropWaitingCodes(const QList<quint64> &serials);
    // While set, only these waiting codes (by serial) are sent; the others wait until it is
    // lifted. The screen's way to send the codes a question named, and no later one, before it
    // switches to another date or stage.
    void sendOnly(std::optional<QList<quint64>> serials);
    const std::optional<QList<quint64>> &sendingOnly() const { return m_sendOnly; }
    // Whether a code's move is on its way or any of `serials` still waits.
    bool anyPending(const QList<quint64> &serials) const;
    // Codes refused by the manifest or the server, newest first; kept until cleared or until
    // another date or stage is chosen.
    const QList<GearRefusal> &refusedCodes() const { return m_refused; }
    void clearRefused();
    static GearFailure failureOf(const std::exception_ptr &failure);
    // Hands over the codes still waiting to be sent, queued or on their way, with the pending
    // move and its key (none when no code waits), leaving this model with nothing to send.
    std::optional<GearWaiting> takeWaiting();
    // Takes them over before a load: for the same crew they wait for it as if scanned here;
    // for another crew that load sets them aside for theirs and says how many.
    void adoptWaiting(GearWaiting waiting);
    // Sets the waiting codes aside in `store` for the user and crew they were scanned for
    // (`OploStore::park`): the next load of a model for that user and crew takes them over,
    // when it has no codes of its own waiting. With `tell` (the screen goes: signed out, another
    // crew, another section) the window's alert says how many wait and for whom; a screen
    // rebuilt in place hands them to its successor without a word.
    void park(OploStore *store, bool tell = false);
    // The scanned codes not yet sent, in every model alive and set aside in `store`: what
    // quitting the program would lose.
    static qsizetype codesNotSent(const OploStore *store);

    QCoro::Task<> load(OploStore *store);
    // The row the code in the scan field names, when it still has something to record; sets
    // the error for a code that names nothing or something already recorded.
    std::optional<GearRow> scannedRow();
    // The move carries `text` when given, else the truck and note fields as they are now.
    QCoro::Task<> record(GearRow row, qint64 quantity, std::optional<QString> fix,
                         OploStore *store, std::optional<GearMoveText> text = std::nullopt);
    QCoro::Task<> send(JSONValue::Object move, OploStore *store);
    std::optional<GearCompletion> completion(OploStore *store) const;
    QCoro::Task<> complete(GearCompletion completion, OploStore *store);

signals:
    // Any state of the model changed.
    void changed();
    // The rows were rebuilt (a new snapshot, date or stage).
    void rowsChanged();
    // The scan bar's text fields changed from inside the model.
    void fieldsChanged();
    // A scanned code named equipment with something left to record: ask for its quantity.
    void equipmentScanned(const GearRow &row);
    // A scanned code's move failed and waits for its retry; the scan field offers it again,
    // selected, so that Return retries it.
    void codeReturned(const QString &code);

private:
    void pumpScans();
    void refuse(const QString &code, const QString &message);
    bool indexedRowFor(const QString &code);
    // Gives up every waiting code, saying how many were not sent after `reason`. For a session
    // or crew that ended (`kept`) they are set aside for the user and crew they were scanned
    // for (`park`), never sent under another, and the message says so.
    void giveUpWaiting(const QString &reason, GearKept kept = GearKept::no);
    static GearKept keptAfter(const std::exception_ptr &failure);
    // Sets the waiting codes aside in `store`; with `say`, the window's alert says how many
    // and where they wait.
    void setAside(OploStore *store, std::optional<GearKept> say);
    void sessionExpiring(OploStore *store);
    void adoptParked(OploStore *store);
    // The move sent with `key` was recorded: wherever its code now waits to go again (parked
    // in `store`, or taken over by a model), it is dropped, so it is not sent twice.
    static void settled(OploStore *store, const QString &key);
    bool dropSettled(const QString &key);
    void schedulePump();
    void refreshRows();
    void indexRows();
    void startOver(const QString &workspace);
    void clearBar();
    bool sameCrew(OploStore *store) const;

    GearSnapshot m_snapshot;
    qint64 m_eventID = 0;
    GearPhase m_phase = GearPhase::loadIn;
    bool m_busy = false;
    bool m_loading = false;
    bool m_ready = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    QString m_barcode;
    QString m_truck;
    QString m_notes;
    std::optional<QString> m_workspace;
    std::optional<JSONValue::Object> m_pending;
    QString m_pendingKey;
    bool m_sending = false;
    bool m_completionNeedsReload = false;

    QList<GearScan> m_queue;
    quint64 m_nextSerial = 1;
    std::optional<QList<quint64>> m_sendOnly;
    QPointer<OploStore> m_scanStore;
    std::optional<GearScan> m_scanInFlight; // the scanned code whose move is about to be sent
    std::optional<GearScan> m_sendingCode;  // the scanned code whose move is on its way
    quint64 m_maybeSent = 0; // a code taken over while its move was on its way
    bool m_keepPending = false;
    int m_scanHolds = 0;
    bool m_scanPaused = false;
    bool m_pumpScheduled = false;
    QList<GearRefusal> m_refused;
    // The error says that waiting codes were given up: a reload does not clear it.
    bool m_errorSticky = false;
    // The session ended: codes still waiting are set aside, and the alert says so, once.
    bool m_sessionEnded = false;
    QPointer<OploStore> m_expiryFrom; // the store whose expiry is heard

    QList<GearRow> m_rows;
    // Case-folded code or name -> the first row (in row order) that carries it.
    QHash<QString, qsizetype> m_codeIndex;
    QHash<QString, qsizetype> m_rowIndex; // GearRow::id -> row
    bool m_indexed = false;               // whether the two indexes match m_rows
    mutable QStringList m_manifestCodes;
    mutable bool m_codesListed = false; // whether m_manifestCodes matches m_rows
};
