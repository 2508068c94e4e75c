// A stand-in for the service, for development and the acceptance suite only: answers the
// program's requests on 127.0.0.1 with the preview's sample data after a delay, so screens can
// be tried against a slow server. Not shipped.
//
//   oplo_standin [--port 8765] [--delay 2.5] [--long-data]
//
// Any e-mail and password sign in (a password "wrong" is refused). Two crews are offered, so a
// crew switch can be tried; both show the same sample data. A per diem sheet saved without a
// name is refused with 422, as the service refuses it.
//
// --long-data adds what ordinary samples do not show: a per diem sheet "Long sheet 400" with
// 400 lines whose amounts run into thousands ("3 150.00 NOK"), events with long Latin and
// right-to-left names (in the list and each event's own record), a case with a 160-character
// name on the tour manifest, a crew member with a 160-character name, a sent crew message with
// a right-to-left subject, and gear codes as long as a scanner's labels ("CS-1041"...).
//
// Each request is printed when it comes in ("-> METHOD /path body", passwords left out) and
// when it is answered ("STATUS METHOD /path"). Port 0 picks a free port; the first line names it.
//
// Control requests on the same port (the server listens on loopback only), answered at once:
//   POST /standin/delay {"seconds": 1.5}                 every later answer after this delay
//   POST /standin/hold  {"path": "oplo/workflows/per-diem", "action": "save", "seconds": 4.5,
//                        "times": 1, "removeFirstLines": 30, "addFirstLines": 0, "at": 0}
//       holds the next `times` matching requests (0: all) for `seconds` instead of the delay;
//       the long sheet loses or gains lines as such a request comes in, so the held answer
//       carries the change: its first lines, or those from its line number `at` on (0-based,
//       in the sheet's order at that moment).
//   POST /standin/refuse {"path": "oplo/workflows/day-sheet", "action": "addLine", "nth": 2,
//                         "message": "The call needs a block."}
//       answers the `nth` matching request from now on (1: the next) with 422 and `message`,
//       after the usual delay.

#include "api/APIError.h"
#include "api/SessionVault.h"
#include "core/Async.h"
#include "core/JSONValue.h"
#include "store/OploStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

// A status and JSON body that respond() turns into an HTTP answer; the status defaults to 200, so
// a body alone makes a success.
struct Reply {
    int status = 200;
    JSONValue body;
};

// Gives the reason phrase for the status line; any status not listed, such as the 500 that
// sampleAnswer can send, goes out as "Error".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Content";
    default: return "Error";
    }
}

// Wraps a message as {"message": ...} with the given status; refusals, control errors and failed
// answers all carry this body.
Reply failure(int status, const QString &message)
{
    return {status, JSONValue(JSONValue::Object{{QStringLiteral("message"), message}})};
}

JSONValue textValue(const QString &value)
{
    return JSONValue(value);
}

// The request's body as printed: one line, no password.
QByteArray printable(const QByteArray &raw)
{
    // An empty body prints as nothing after the path.
    if (raw.isEmpty())
        return {};
    // A body that is not JSON is printed only as its size, e.g. a 12-byte form body prints as "12
    // bytes".
    try {
        JSONValue decoded = JSONValue::decode(raw);
        // Only a top-level "password" member is masked; nested members are printed as decoded.
        if (decoded.isObject() && decoded.contains(QStringLiteral("password")))
            decoded.put(QStringLiteral("password"), JSONValue(QStringLiteral("…")));
        return decoded.encode();
    } catch (...) {
        return QByteArray::number(raw.size()) + " bytes";
    }
}

// One pending refusal set by /standin/refuse; refusalFor counts down left on each matching request
// and drops the entry once it has refused one.
struct Refusal {
    QString path;
    QString action; // empty: any
    int left = 1;   // matching requests until the refused one
    QString message;
};

// One pending hold set by /standin/hold; waitFor matches it by path and, when an action is given,
// by the body's top-level action, then applies its line changes to the long sheet.
struct Hold {
    QString path;
    QString action; // empty: any
    // Replaces the server-wide delay for a matched request, e.g. "seconds": 4.5 becomes 4500.
    int milliseconds = 0;
    int times = 1; // 0: every matching request
    // Line ids removed from the long sheet starting at position at, capped by how many lines
    // follow that position.
    int removeFirstLines = 0;
    // New line ids inserted at position at, numbered on from m_lastAddedLine.
    int addFirstLines = 0;
    // 0-based index into m_longLines where removal and insertion happen; control() raises negative
    // values to 0.
    int at = 0;
};

// The id the long sheet is known by: per diem requests whose context carries it get
// longSheetReply, and oplo/per-diem-sheets lists it.
constexpr qint64 longSheetID = 400;

// Given to the first event, both in the events list and in that event's own record.
const QString longEventName = QStringLiteral(
    "Harbour Hall Bergen load-in, rehearsal and sold-out evening show with support act and "
    "late curfew at the Harbour Hall");
// Given to the second event, both in the list and in its own record.
const QString rightToLeftEventName = QStringLiteral(
    "\u05D4\u05D5\u05E4\u05E2\u05EA \u05E2\u05E8\u05D1 \u05D1\u05D0\u05D5\u05DC\u05DD "
    "\u05D4\u05E0\u05DE\u05DC \u05D1\u05D7\u05D9\u05E4\u05D4 \u05E2\u05DD "
    "\u05D7\u05D6\u05E8\u05D4 \u05DB\u05DC\u05DC\u05D9\u05EA \u05D5\u05D4\u05E7\u05DE\u05D4 "
    "\u05DE\u05D5\u05E7\u05D3\u05DE\u05EA \u05E9\u05DC \u05D4\u05D1\u05DE\u05D4 "
    "\u05D4\u05D2\u05D3\u05D5\u05DC\u05D4 \u05D1\u05E0\u05DE\u05DC \u05D4\u05D9\u05E9\u05DF "
    "\u05D5\u05D4\u05D0\u05D5\u05DC\u05DD \u05D4\u05D2\u05D3\u05D5\u05DC");

// Given to crew message 1, both in the message list and in its own record.
const QString rightToLeftSubject = QStringLiteral(
    "\u05D4\u05D8\u05E2\u05D9\u05E0\u05D4 \u05E0\u05D3\u05D7\u05EA\u05D4 "
    "\u05DC\u05E9\u05E2\u05D4 \u05E9\u05EA\u05D9\u05D9\u05DD");

QString longMemberName()
{
    QString name = QStringLiteral("Maria-Valentina Oyelaran-Castellanos Haugland, ");
    // The filler repeats until the text reaches 160 characters; the cut then leaves exactly 160,
    // even mid-word.
    while (name.size() < 160)
        name += QStringLiteral("backline technician and second monitor engineer, ");
    name.truncate(160);
    return name;
}

// An amount as the service writes it: thousands set apart by a space ("3 150.00").
QString amountText(double amount)
{
    // The whole part is truncated toward zero: 3150.5 gives "3150".
    QString whole = QString::number(qint64(amount));
    // A space goes in every three digits from the right: "3150" gets one at index 1 and becomes "3
    // 150"; "1234567" becomes "1 234 567".
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(' '));
    // Cents come from the rounded amount in hundredths: 3150.5 gives 315050 % 100 = 50, and
    // 3150.07 would print as "07".
    const int cents = int(qRound64(amount * 100) % 100);
    // For example, 3150 with no cents yields "3 150.00".
    return whole + QLatin1Char('.') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
}

QString longCaseName()
{
    QString name = QStringLiteral("Front of house console, stage racks, spare cables, ");
    // The filler is appended until the text passes 160 characters.
    while (name.size() < 160)
        name += QStringLiteral("wireless packs and in-ear monitors for the whole band, ");
    // Cutting at 155 and trimming leaves room for the " case" suffix, so the whole name stays at
    // most 160 characters.
    name.truncate(155);
    return name.trimmed() + QStringLiteral(" case");
}

// Wraps records as a one-page list: data holds each record's value, and meta.last_page is 1, so
// the whole list is presented as a single page.
JSONValue page(const QList<TolvanRecord> &rows)
{
    JSONValue::Array data;
    for (const TolvanRecord &row : rows)
        data.append(row.value());
    return JSONValue(JSONValue::Object{
        {QStringLiteral("data"), JSONValue(data)},
        {QStringLiteral("meta"),
         JSONValue(JSONValue::Object{{QStringLiteral("last_page"), 1}})},
    });
}

// Serves HTTP on loopback from an OploStore in preview mode, adding a delay, holds, refusals and,
// with long data, extra records; all of this state lives in this object and is changed only by its
// socket handlers, timers and control requests.
class Standin : public QObject {
public:
    Standin(double delaySeconds, bool longData)
        : m_delayMs(int(delaySeconds * 1000)), m_longData(longData)
    {
        // The long sheet starts with line ids 1 to 400 in order; holds later remove ids or insert
        // new ones here.
        for (qint64 id = 1; id <= 400; ++id)
            m_longLines << id;
        // A preview store with an in-memory vault supplies the sample data that answers are built
        // from.
        OploStore::Options options;
        options.preview = true;
        options.vault = std::make_shared<InMemoryVault>();
        m_store = std::make_unique<OploStore>(std::move(options));
        // The store is restored before teams() is read, because the first crew below is copied
        // from it.
        Async::launch(this, m_store->restore());
        const TolvanRecord crew = m_store->teams().value(0);
        m_crews << crew.value();
        JSONValue::Object second = crew.value().objectValue();
        // The second crew copies the first with an id one higher and another name, so a crew
        // switch has somewhere to go; m_crews keeps the first at index 0 and the second at index
        // 1, which the crew answer relies on.
        m_secondCrewID = crew.id() + 1;
        second.insert(QStringLiteral("id"), m_secondCrewID);
        second.insert(QStringLiteral("name"), QStringLiteral("Second Crew"));
        m_crews << JSONValue(second);
        // Requests start on the first crew.
        m_crewID = crew.id();
    }

    // The port actually bound, which differs from the requested one when 0 was asked for.
    quint16 port() const { return m_server.serverPort(); }

    bool listen(quint16 port)
    {
        // Pending connections are drained in a loop, because a single signal can stand for several
        // connections.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Binding to LocalHost keeps the server, and its control paths, reachable only from this
        // machine.
        return m_server.listen(QHostAddress::LocalHost, port);
    }

private:
    void serve(QTcpSocket *socket)
    {
        // The shared buffer keeps bytes across readyRead calls, because a request may arrive in
        // pieces or several may arrive together; the lambda keeps it alive as long as the
        // connection.
        auto buffer = std::make_shared<QByteArray>();
        // The socket deletes itself on disconnect, which is why delayed answers reach it only
        // through a QPointer.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Because the socket is the context, this handler is disconnected when the socket goes
        // away.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // One request at a time per connection, as the program sends them.
            for (;;) {
                // The loop waits until the full header block has arrived.
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                // Header lines are split on \n only; the trailing \r is dropped by trimmed()
                // wherever a value is read.
                const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
                qsizetype length = 0;
                // The request line is skipped, and Content-Length is matched case-insensitively;
                // without that header the body is taken as empty.
                for (const QByteArray &line : lines.mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                        length = line.mid(colon + 1).trimmed().toLongLong();
                }
                // The loop waits for the whole body: a header ending at offset 100 with
                // Content-Length 20 needs 124 bytes.
                if (buffer->size() < headEnd + 4 + length)
                    return;
                // The request line splits on spaces into method, target and version.
                const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
                const QByteArray body = buffer->mid(headEnd + 4, length);
                // This request is consumed, so the loop can parse a following one that is already
                // in the buffer.
                buffer->remove(0, headEnd + 4 + length);
                const QString method = QString::fromLatin1(start.value(0));
                // The query string is dropped and the leading slash cut: "/events?page=1" gives
                // "events", the form that every path comparison uses.
                const QString path = QUrl(QString::fromUtf8(start.value(1))).path().mid(1);
                // The guard becomes null once the socket is deleted, so a held answer meant for a
                // closed connection is dropped.
                const QPointer<QTcpSocket> guard(socket);
                // Control requests skip the log, the refusals and the delay, and are answered at
                // once.
                if (path.startsWith(QLatin1String("standin/"))) {
                    const Reply reply = control(path, body);
                    respond(socket, reply);
                    continue;
                }
                QTextStream(stdout) << "-> " << method << " /" << path << ' '
                                    << QString::fromUtf8(printable(body)) << Qt::endl;
                // Refusals are counted when a request arrives, not when its delayed answer runs,
                // so nth follows the order of arrival.
                const std::optional<Reply> refused = refusalFor(path, body);
                // waitFor also runs on arrival, so a hold's change to the long sheet is made
                // before the held answer is built.
                QTimer::singleShot(waitFor(path, body), this,
                                   [this, guard, method, path, body, refused] {
                    if (!guard)
                        return;
                    // A refusal replaces the answer entirely; otherwise the answer is built only
                    // after the wait, so any state changed during the wait shows in it.
                    const Reply reply = refused ? *refused : answer(method, path, body);
                    respond(guard, reply);
                    QTextStream(stdout) << reply.status << ' ' << method << " /" << path << Qt::endl;
                });
            }
        });
    }

    // Writes a full HTTP/1.1 response with a JSON body and an exact Content-Length, and keeps the
    // connection open for the next request.
    static void respond(QTcpSocket *socket, const Reply &reply)
    {
        const QByteArray json = reply.body.encode();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                         reason(reply.status) + "\r\n";
        out += "Content-Type: application/json\r\n";
        out += "Content-Length: " + QByteArray::number(json.size()) + "\r\n";
        out += "Connection: keep-alive\r\n\r\n" + json;
        socket->write(out);
    }

    // A body that is empty, not JSON or not an object reads as an empty object, so lookups in it
    // simply find nothing.
    static JSONValue::Object decodedObject(const QByteArray &raw)
    {
        if (raw.isEmpty())
            return {};
        try {
            const JSONValue decoded = JSONValue::decode(raw);
            if (decoded.isObject())
                return decoded.objectValue();
        } catch (...) {
        }
        return {};
    }

    Reply control(const QString &path, const QByteArray &raw)
    {
        const JSONValue::Object body = decodedObject(raw);
        // Reads a numeric member and falls back when it is absent or not a number, so {"seconds":
        // "2"} gives the fallback.
        const auto number = [&body](const char *key, double fallback) {
            const JSONValue value = body.value(QString::fromLatin1(key));
            return value.isNumber() ? value.numberValue() : fallback;
        };
        if (path == QLatin1String("standin/delay")) {
            // A missing seconds sets the delay to 0; {"seconds": 1.5} gives 1500 ms.
            m_delayMs = int(number("seconds", 0) * 1000);
        } else if (path == QLatin1String("standin/hold")) {
            Hold hold;
            hold.path = body.value(QStringLiteral("path")).text().value_or(QString());
            hold.action = body.value(QStringLiteral("action")).text().value_or(QString());
            hold.milliseconds = int(number("seconds", 0) * 1000);
            // times defaults to 1; a value of 0 keeps the hold for every later match.
            hold.times = int(number("times", 1));
            hold.removeFirstLines = int(number("removeFirstLines", 0));
            hold.addFirstLines = int(number("addFirstLines", 0));
            // A position past the sheet's end is capped later, in waitFor.
            hold.at = std::max(0, int(number("at", 0)));
            // A hold without a path is rejected, and nothing is stored.
            if (hold.path.isEmpty())
                return failure(422, QStringLiteral("A hold needs a path."));
            m_holds.append(hold);
        } else if (path == QLatin1String("standin/refuse")) {
            if (!addRefusal(body))
                return failure(422, QStringLiteral("A refusal needs a path."));
        } else {
            return failure(404, QStringLiteral("No such control."));
        }
        // Only accepted controls are logged; the error answers returned above skip this line.
        QTextStream(stdout) << "control /" << path << ' ' << QString::fromUtf8(raw) << Qt::endl;
        return {200, JSONValue(JSONValue::Object{})};
    }

    bool addRefusal(const JSONValue::Object &body)
    {
        Refusal refusal;
        refusal.path = body.value(QStringLiteral("path")).text().value_or(QString());
        refusal.action = body.value(QStringLiteral("action")).text().value_or(QString());
        // An nth that is absent or below 1 counts as 1, which means the next matching request.
        refusal.left = std::max(1, int(body.value(QStringLiteral("nth")).integer().value_or(1)));
        refusal.message = body.value(QStringLiteral("message"))
                              .text()
                              .value_or(QStringLiteral("The stand-in refused this request."));
        // A refusal without a path is not stored, and control answers it with 422.
        if (refusal.path.isEmpty())
            return false;
        m_refusals.append(refusal);
        return true;
    }

    // The 422 this request gets, counted as it comes in: the nth matching one of a refusal.
    std::optional<Reply> refusalFor(const QString &path, const QByteArray &raw)
    {
        // The action is the body's top-level action member; a refusal with an empty action matches
        // any action.
        const QString action =
            decodedObject(raw).value(QStringLiteral("action")).text().value_or(QString());
        // Refusals are checked in the order they were added; each match met before one fires is
        // counted down, and the first to reach zero returns, so later entries are not counted for
        // this request.
        for (qsizetype i = 0; i < m_refusals.size(); ++i) {
            Refusal &refusal = m_refusals[i];
            if (refusal.path != path || (!refusal.action.isEmpty() && refusal.action != action))
                continue;
            // With nth 2, the first match brings left from 2 to 1 and lets the request pass; the
            // second brings it to 0 and is refused.
            if (--refusal.left > 0)
                continue;
            const QString message = refusal.message;
            // The refusal is removed once used, so it refuses exactly one request.
            m_refusals.removeAt(i);
            return failure(422, message);
        }
        return std::nullopt;
    }

    // How long this request waits: a matching hold's time (and its change to the long sheet,
    // made now, while the answer is held), else the delay.
    int waitFor(const QString &path, const QByteArray &raw)
    {
        const QString action =
            decodedObject(raw).value(QStringLiteral("action")).text().value_or(QString());
        // Only the first matching hold, in the order added, applies to a request.
        for (qsizetype i = 0; i < m_holds.size(); ++i) {
            Hold &hold = m_holds[i];
            if (hold.path != path || (!hold.action.isEmpty() && hold.action != action))
                continue;
            // The hold is copied first because removing it would leave the reference dangling.
            const Hold taken = hold;
            // A hold with times 1 is used up now, one above 1 is counted down, and one with 0
            // stays for every match.
            if (hold.times == 1)
                m_holds.removeAt(i);
            else if (hold.times > 1)
                --hold.times;
            // The position is capped at the sheet's length, so at 500 on a 400-line sheet adds
            // lines at the end.
            const qsizetype at = std::min<qsizetype>(taken.at, m_longLines.size());
            // Removal is capped at what follows the position: at 390 with removeFirstLines 30
            // removes only the last 10 lines.
            m_longLines.remove(at, std::min<qsizetype>(taken.removeFirstLines,
                                                       m_longLines.size() - at));
            for (int n = 0; n < taken.addFirstLines; ++n)
                m_longLines.insert(at + n, ++m_lastAddedLine);
            QTextStream(stdout) << "held /" << path << ' ' << taken.milliseconds << " ms" << Qt::endl;
            return taken.milliseconds;
        }
        return m_delayMs;
    }

    // The long sheet's lines as the per diem panel reads them; the days and rates typed in are
    // kept between requests, as a server keeps a saved sheet.
    JSONValue longSheetReply(const JSONValue::Object &body)
    {
        // State the client sent updates the kept form and row values before the reply is built.
        const JSONValue sent = body.value(QStringLiteral("state"));
        if (sent.isObject()) {
            const JSONValue form = sent[QStringLiteral("form")];
            if (form.isObject())
                m_longForm = form.objectValue();
            const JSONValue rows = sent[QStringLiteral("rows")];
            if (rows.isObject()) {
                const JSONValue::Object members = rows.objectValue();
                // Rows merge by key: rows that were sent replace the kept ones, and rows that were
                // not sent stay as they were.
                for (auto it = members.constBegin(); it != members.constEnd(); ++it)
                    m_longRows.insert(it.key(), it.value());
            }
        }
        // The first request that sends no form gets these default header fields.
        if (m_longForm.isEmpty()) {
            m_longForm = JSONValue::Object{
                {QStringLiteral("name"), textValue(QStringLiteral("Long sheet 400"))},
                {QStringLiteral("tour"), textValue(QStringLiteral("1"))},
                {QStringLiteral("from"), textValue(QStringLiteral("2025-10-03"))},
                {QStringLiteral("to"), textValue(QStringLiteral("2025-10-09"))},
                {QStringLiteral("rate"), textValue(QStringLiteral("45"))},
                {QStringLiteral("currency"), textValue(QStringLiteral("USD"))},
                {QStringLiteral("note"), textValue(QString())},
            };
        }
        JSONValue::Object rows;
        JSONValue::Array list;
        // The totals follow the lines, as a server's do: every reply that adds, removes or
        // changes a line brings other totals (and the page builds its totals part anew).
        double total = 0;
        // Lines are walked in their current order, so removed ids drop out and added ones appear
        // at their position.
        for (const qint64 id : m_longLines) {
            const QString key = QString::number(id);
            JSONValue row = m_longRows.value(key);
            // A line not seen before gets 7 days at 450 NOK, so an untouched 400-line sheet totals
            // 400 × 3150 = 1 260 000.
            if (!row.isObject()) {
                row = JSONValue(JSONValue::Object{
                    {QStringLiteral("on"), JSONValue(true)},
                    {QStringLiteral("days"), textValue(QStringLiteral("7"))},
                    {QStringLiteral("rate"), textValue(QStringLiteral("450"))},
                    {QStringLiteral("currency"), textValue(QStringLiteral("NOK"))},
                });
                m_longRows.insert(key, row);
            }
            rows.insert(key, row);
            // Days and rates are text read through display(); 7 × 450 gives 3150, shown as "3
            // 150.00 NOK".
            const double amount = row[QStringLiteral("days")].display().toDouble() *
                                  row[QStringLiteral("rate")].display().toDouble();
            // Every line whose on value is anything other than false counts toward the total.
            if (row[QStringLiteral("on")] != JSONValue(false))
                total += amount;
            list.append(JSONValue(JSONValue::Object{
                {QStringLiteral("id"), JSONValue(id)},
                {QStringLiteral("person"),
                 JSONValue(JSONValue::Object{
                     {QStringLiteral("id"), JSONValue(id)},
                     {QStringLiteral("name"), textValue(QStringLiteral("Person ") + key)}})},
                {QStringLiteral("amount"), textValue(amountText(amount) + QLatin1Char(' ') +
                                                     row[QStringLiteral("currency")].display())},
                {QStringLiteral("locked"), JSONValue(false)},
                {QStringLiteral("own"), JSONValue(false)},
                {QStringLiteral("already"), JSONValue(JSONValue::Array{})},
            }));
        }
        // The rest of the sent state passes back as it came, apart from the messages removed
        // below.
        JSONValue::Object state = sent.isObject() ? sent.objectValue() : JSONValue::Object{};
        // A server words each reply's messages anew: the last reply's are not sent back.
        for (const char *message : {"said", "flash", "problem"})
            state.remove(QString::fromLatin1(message));
        state.insert(QStringLiteral("form"), JSONValue(m_longForm));
        state.insert(QStringLiteral("rows"), JSONValue(rows));
        state.insert(QStringLiteral("sheetId"), JSONValue(longSheetID));
        // paidHow defaults to cash only when the client has not chosen one.
        if (!state.contains(QStringLiteral("paidHow")))
            state.insert(QStringLiteral("paidHow"), textValue(QStringLiteral("cash")));
        return JSONValue(JSONValue::Object{
            {QStringLiteral("state"), JSONValue(state)},
            {QStringLiteral("data"),
             JSONValue(JSONValue::Object{
                 {QStringLiteral("list"), JSONValue(list)},
                 {QStringLiteral("how"),
                  JSONValue(JSONValue::Object{
                      {QStringLiteral("cash"), textValue(QStringLiteral("Cash"))},
                      {QStringLiteral("transfer"), textValue(QStringLiteral("Bank transfer"))}})},
                 {QStringLiteral("totals"),
                  JSONValue(JSONValue::Object{
                      {QStringLiteral("lines"), JSONValue(qint64(list.size()))},
                      {QStringLiteral("total"), textValue(amountText(total))},
                      {QStringLiteral("paid"), JSONValue(qint64(0))},
                  })},
             })},
        });
    }

    // The long and right-to-left names and scanner-length codes of --long-data, laid over the
    // sample answers.
    JSONValue withLongData(const QString &path, JSONValue reply) const
    {
        // Without --long-data the sample reply passes through unchanged.
        if (!m_longData)
            return reply;
        // Sets member on each entry of the list whose id equals id; other entries are left as they
        // are.
        const auto rename = [](JSONValue list, qint64 id, const QString &member,
                               const QString &value) {
            JSONValue::Array rows = list.arrayValue();
            for (JSONValue &row : rows) {
                if (row.isObject() && row[QStringLiteral("id")].integer() == id)
                    row.put(member, JSONValue(value));
            }
            return JSONValue(rows);
        };
        if (path == QLatin1String("events")) {
            JSONValue data = reply[QStringLiteral("data")];
            const QList<JSONValue> rows = data.elements();
            // With fewer than two events, nothing is renamed.
            if (rows.size() >= 2) {
                data = rename(data, rows.at(0)[QStringLiteral("id")].integer().value_or(0),
                              QStringLiteral("name"), longEventName);
                data = rename(data, rows.at(1)[QStringLiteral("id")].integer().value_or(0),
                              QStringLiteral("name"), rightToLeftEventName);
            }
            reply.put(QStringLiteral("data"), data);
        } else if (path.startsWith(QLatin1String("events/"))) {
            // The event's own record carries the name the list shows.
            const QList<TolvanRecord> events = m_store->events();
            JSONValue data = reply[QStringLiteral("data")];
            const qint64 id = data[QStringLiteral("id")].integer().value_or(0);
            if (data.isObject() && events.size() >= 2 && id != 0) {
                if (id == events.at(0).id())
                    data.put(QStringLiteral("name"), JSONValue(longEventName));
                else if (id == events.at(1).id())
                    data.put(QStringLiteral("name"), JSONValue(rightToLeftEventName));
                reply.put(QStringLiteral("data"), data);
            }
        } else if (path == QLatin1String("crew")) {
            // A member with id 4 and a 160-character name is appended to the crew's members.
            JSONValue::Array members = reply[QStringLiteral("members")].arrayValue();
            members.append(JSONValue(JSONValue::Object{
                {QStringLiteral("id"), JSONValue(qint64(4))},
                {QStringLiteral("name"), JSONValue(longMemberName())},
                {QStringLiteral("role"), JSONValue(QStringLiteral("crewmember"))},
                {QStringLiteral("role_label"), JSONValue(QStringLiteral("Crew Member"))},
            }));
            reply.put(QStringLiteral("members"), JSONValue(members));
        } else if (path == QLatin1String("oplo/crew-messages")) {
            // Message 1 gets the right-to-left subject in the list; the next branch does the same
            // for its own record.
            reply.put(QStringLiteral("data"), rename(reply[QStringLiteral("data")], 1,
                                                     QStringLiteral("subject"),
                                                     rightToLeftSubject));
        } else if (path == QLatin1String("oplo/crew-messages/1")) {
            JSONValue data = reply[QStringLiteral("data")];
            if (data.isObject()) {
                data.put(QStringLiteral("subject"), JSONValue(rightToLeftSubject));
                reply.put(QStringLiteral("data"), data);
            }
        } else if (path == QLatin1String("item-packs")) {
            // The case with id 1 gets the long name on the manifest.
            reply.put(QStringLiteral("data"), rename(reply[QStringLiteral("data")], 1,
                                                     QStringLiteral("name"), longCaseName()));
        } else if (path == QLatin1String("gear") || path.startsWith(QLatin1String("gear/"))) {
            JSONValue::Array packs = reply[QStringLiteral("packs")].arrayValue();
            for (JSONValue &pack : packs) {
                // Codes are built from the id: pack 1 becomes "CS-1041" and pack 12 becomes
                // "CS-10412".
                if (const auto id = pack[QStringLiteral("id")].integer())
                    pack.put(QStringLiteral("code"),
                             JSONValue(QStringLiteral("CS-104") + QString::number(*id)));
            }
            // With no packs, the reply is left untouched.
            if (!packs.isEmpty())
                reply.put(QStringLiteral("packs"), JSONValue(packs));
        } else if (path == QLatin1String("oplo/per-diem-sheets")) {
            JSONValue::Array sheets = reply[QStringLiteral("data")].arrayValue();
            // As last saved: a sheet renamed or moved lists under its new name and dates.
            const auto form = [this](const char *key, const char *fallback) {
                const JSONValue value = m_longForm.value(QString::fromLatin1(key));
                return value.isString() ? value : textValue(QString::fromLatin1(fallback));
            };
            // The long sheet is appended after whatever sheets the preview listed.
            sheets.append(JSONValue(JSONValue::Object{
                {QStringLiteral("id"), JSONValue(longSheetID)},
                {QStringLiteral("name"), form("name", "Long sheet 400")},
                {QStringLiteral("starts_on"), form("from", "2025-10-03")},
                {QStringLiteral("ends_on"), form("to", "2025-10-09")},
            }));
            reply.put(QStringLiteral("data"), JSONValue(sheets));
        }
        return reply;
    }

    // Only successful sample answers get the long data; error answers pass through as they are.
    Reply answer(const QString &method, const QString &path, const QByteArray &raw)
    {
        Reply reply = sampleAnswer(method, path, raw);
        if (reply.status == 200)
            reply.body = withLongData(path, reply.body);
        return reply;
    }

    Reply sampleAnswer(const QString &method, const QString &path, const QByteArray &raw)
    {
        // The body is parsed as in decodedObject: anything that is not a JSON object leaves the
        // object empty.
        JSONValue::Object body;
        if (!raw.isEmpty()) {
            try {
                const JSONValue decoded = JSONValue::decode(raw);
                if (decoded.isObject())
                    body = decoded.objectValue();
            } catch (...) {
            }
        }
        const TolvanRecord user = *m_store->user();
        // The current crew is reported in current_team_id, so a crew switch shows in every later
        // user reply.
        const auto userReply = [&] {
            JSONValue::Object record = user.value().objectValue();
            record.insert(QStringLiteral("current_team_id"), m_crewID);
            return JSONValue(record);
        };
        if (method == QLatin1String("POST") && path == QLatin1String("login")) {
            // Only the exact password "wrong" fails; any other password, or none at all, signs in.
            if (body.value(QStringLiteral("password")).text() == QStringLiteral("wrong"))
                return failure(422, QStringLiteral("These credentials do not match our records."));
            JSONValue::Object reply = userReply().objectValue();
            // Every login gets the same token.
            reply.insert(QStringLiteral("token"), QStringLiteral("standin-token"));
            return {200, JSONValue(reply)};
        }
        if (path == QLatin1String("logout"))
            return {200, JSONValue(JSONValue::Object{})};
        if (path == QLatin1String("user"))
            return {200, userReply()};
        // Both crews are listed, the first and then the second.
        if (path == QLatin1String("list-user-teams"))
            return {200, JSONValue(m_crews)};
        // The crew id arrives as text; if it does not parse as an integer, the current crew stays.
        if (path == QLatin1String("switch-user-team")) {
            const auto crew = JSONValue::parseInteger(
                body.value(QStringLiteral("current_team_id")).text().value_or(QString()));
            if (crew)
                m_crewID = *crew;
            return {200, userReply()};
        }
        if (method == QLatin1String("GET") && path == QLatin1String("tours"))
            return {200, page(m_store->tours())};
        if (method == QLatin1String("GET") && path == QLatin1String("events"))
            return {200, page(m_store->events())};
        if (path == QLatin1String("crew")) {
            JSONValue::Array members;
            for (const TolvanRecord &member : m_store->members())
                members.append(member.value());
            // m_crews.value(bool) picks index 1 for the second crew and index 0 otherwise.
            return {200, JSONValue(JSONValue::Object{
                             {QStringLiteral("crew"), m_crews.value(m_crewID == m_secondCrewID)},
                             {QStringLiteral("members"), JSONValue(members)}})};
        }
        if (path == QLatin1String("oplo/capabilities"))
            return {200, m_store->capabilities()};

        // A save without a name is refused before any other per diem handling, the long sheet
        // included; the name is read from state.form.name.
        if (path == QLatin1String("oplo/workflows/per-diem")) {
            const JSONValue name = body.value(QStringLiteral("state")).at(QStringLiteral("form.name"));
            if (body.value(QStringLiteral("action")).text() == QStringLiteral("save") &&
                name.display().trimmed().isEmpty())
                return failure(422, QStringLiteral("Give the sheet a name."));
            const JSONValue context = body.value(QStringLiteral("context"));
            // The long sheet answers only with --long-data and sheetId 400 in the context; other
            // sheets fall through to the preview.
            if (m_longData && context[QStringLiteral("sheetId")].integer() == longSheetID)
                return {200, longSheetReply(body)};
        }

        // Everything else as the preview answers it (the preview answers at once).
        Reply reply = failure(500, QStringLiteral("The stand-in could not answer."));
        // Set by the coroutine when it finishes; it stays false if the call has not finished by
        // the check below.
        bool done = false;
        // The coroutine takes its values by copy, so its frame owns them for as long as it runs.
        auto task = [](OploStore *store, QString path, QString method, JSONValue::Object body,
                       Reply *out, bool *done) -> QCoro::Task<> {
            try {
                // The same path, method and body go to the preview store's call.
                out->body = co_await store->call(path, method, body, {}, {}, false);
                out->status = 200;
            } catch (const APIError &error) {
                *out = failure(error.kind() == APIError::Kind::notFound ? 404 : 422,
                               error.errorDescription());
            } catch (...) {
            }
            *done = true;
        };
        Async::launch(this, task(m_store.get(), path, method, body, &reply, &done));
        // The reply is used only if the task has completed by this point; otherwise a 500 is sent.
        if (!done)
            return failure(500, QStringLiteral("The stand-in could not answer."));
        return reply;
    }

    // The wait in milliseconds for requests that match no hold; /standin/delay changes it.
    int m_delayMs;
    const bool m_longData;
    // Pending holds in the order they were added; the first match wins.
    QList<Hold> m_holds;
    QList<Refusal> m_refusals;
    // Line ids of the long sheet in display order.
    QList<qint64> m_longLines;
    // The last id given to an added line, so the first added line gets 1001.
    qint64 m_lastAddedLine = 1000;
    // The long sheet's header fields as last sent; empty until the first long-sheet request.
    JSONValue::Object m_longForm;
    // Each line's values keyed by id text; entries stay even after their line is removed.
    JSONValue::Object m_longRows;
    std::unique_ptr<OploStore> m_store;
    JSONValue::Array m_crews;
    // The crew that user replies report and the crew answer chooses by.
    qint64 m_crewID = 0;
    qint64 m_secondCrewID = 0;
    QTcpServer m_server;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Answers the program's requests with the sample data, slowly."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."),
                      QStringLiteral("port"), QStringLiteral("8765")});
    parser.addOption({QStringLiteral("delay"), QStringLiteral("Seconds before each answer."),
                      QStringLiteral("seconds"), QStringLiteral("2.5")});
    parser.addOption({QStringLiteral("long-data"),
                      QStringLiteral("Long and right-to-left names, a 400-line per diem sheet, "
                                     "scanner-length gear codes.")});
    parser.process(app);

    // A delay that is not a number parses as 0, which means answers without delay.
    Standin standin(parser.value(QStringLiteral("delay")).toDouble(),
                    parser.isSet(QStringLiteral("long-data")));
    // Port text that is not a number or lies outside 0 to 65535 gives 0, which picks a free port.
    const quint16 port = parser.value(QStringLiteral("port")).toUShort();
    if (!standin.listen(port)) {
        QTextStream(stderr) << "Cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "Stand-in server on http://127.0.0.1:" << standin.port() << "/"
                        << Qt::endl;
    return app.exec();
}
