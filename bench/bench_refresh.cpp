// A workspace refresh against a loopback server that answers every request after 20 ms: a crew
// with 5,000 events (50 pages), 200 tours (2 pages) and 100 members. The crews, tours, events
// and crew requests run side by side, so the refresh should take about as long as its longest
// chain of round trips (user, then the 50 event pages, then the capabilities), not their sum.

#include "BenchTiming.h"
#include "api/SessionTransport.h"
#include "api/SessionVault.h"
#include "api/TolvanAPI.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace {

// Each reply is held back this long by a single-shot timer, so each round trip takes at least 20
// ms however fast the client is.
constexpr int delayMs = 20;
constexpr int eventCount = 5000;
constexpr int tourCount = 200;
constexpr int memberCount = 100;
constexpr int perPage = 100;
// Integer division: 5,000 / 100 gives 50 event pages and 200 / 100 gives 2 tour pages. The loops
// in main build only whole pages, so any remainder of a count would never be served.
constexpr int eventPages = eventCount / perPage;
constexpr int tourPages = tourCount / perPage;
constexpr int rounds = 5;

// Wraps one page's rows with the meta block, last_page and current_page, from which a client can
// tell whether more pages follow.
QByteArray pageBody(const JSONValue::Array &rows, int page, int lastPage)
{
    return JSONValue(JSONValue::Object{
                         {QStringLiteral("data"), JSONValue(rows)},
                         {QStringLiteral("meta"),
                          JSONValue(JSONValue::Object{{QStringLiteral("last_page"), lastPage},
                                                      {QStringLiteral("current_page"), page}})},
                     })
        .encode();
}

// Dates fall in 2031, month i % 12 + 1 and day i % 28 + 1, so i = 13 gives 2031-02-14. tour_id
// cycles 1..200, giving each of the 200 tours 25 events.
JSONValue event(int i)
{
    const QString day = QStringLiteral("2031-%1-%2")
                            .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                            .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    return JSONValue(JSONValue::Object{
        {QStringLiteral("id"), i + 1},
        {QStringLiteral("tour_id"), i % tourCount + 1},
        {QStringLiteral("name"), QStringLiteral("Show %1").arg(i)},
        {QStringLiteral("type"), QStringLiteral("event")},
        {QStringLiteral("event_start"), day + QStringLiteral(" 20:00:00")},
        {QStringLiteral("event_end"), day + QStringLiteral(" 22:00:00")},
        {QStringLiteral("timezone"), QStringLiteral("Europe/Paris")},
        {QStringLiteral("location"), QStringLiteral("Hall %1").arg(i % 9)},
        {QStringLiteral("status"), QStringLiteral("confirmed")},
    });
}

// The smallest HTTP/1.1 server that does the job: it reads one request at a time per
// connection and answers it after a fixed delay, keeping the connection open.
class DelayedServer : public QObject {
public:
    using Handler = std::function<QByteArray(const QString &path, const QUrlQuery &query)>;

    // Every accepted socket gets its own read handler, and each socket deletes itself once its
    // peer disconnects.
    explicit DelayedServer(Handler handler) : m_handler(std::move(handler))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    int requests() const { return m_requests; }

private:
    // Bytes pile up per socket until a whole request is in. The loop then answers each complete
    // request in the buffer, so several requests arriving in one read are all served.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting on '\n' leaves a trailing '\r' on each line; trimmed() below removes it.
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            qsizetype length = 0;
            for (const QByteArray &line : lines) {
                // The match ignores case, and mid(15) skips the 15 characters of
                // "content-length:". For example, "Content-Length: 42\r" gives 42. With no such
                // header the body length stays 0, as for the GETs here.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // The headers are in but the body is not. Return and wait for the next readyRead,
            // which appends the rest.
            if (buffer.size() < end + 4 + length)
                return;
            // A request line such as "GET /api/events?page=3 HTTP/1.1" splits so that its second
            // field carries both the path and the query.
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            // The request is dropped from the buffer before answering, so the next loop pass
            // starts at the following request.
            buffer.remove(0, end + 4 + length);
            const QUrl url(QString::fromLatin1(requestLine.value(1)));
            ++m_requests;
            const QByteArray body = m_handler(url.path(), QUrlQuery(url));
            // The socket can disconnect and be deleted during the 20 ms wait. The guarded pointer
            // then reads null and the reply is dropped.
            QPointer<QTcpSocket> target(socket);
            // A precise timer keeps the delay close to 20 ms, so the measured rounds reflect the
            // client's overlap and not timer slack.
            QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [target, body] {
                if (!target)
                    return;
                // Keep-alive with an exact Content-Length lets the client reuse the connection for
                // its next request.
                QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Connection: keep-alive\r\nContent-Length: ";
                response += QByteArray::number(body.size()) + "\r\n\r\n" + body;
                target->write(response);
            });
        }
    }

    QTcpServer m_server;
    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_requests = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QList<QByteArray> eventBodies;
    for (int page = 1; page <= eventPages; ++page) {
        JSONValue::Array rows;
        for (int i = (page - 1) * perPage; i < page * perPage; ++i)
            rows.append(event(i));
        eventBodies.append(pageBody(rows, page, eventPages));
    }
    QList<QByteArray> tourBodies;
    for (int page = 1; page <= tourPages; ++page) {
        JSONValue::Array rows;
        for (int i = (page - 1) * perPage; i < page * perPage; ++i)
            rows.append(JSONValue(
                JSONValue::Object{{QStringLiteral("id"), i + 1},
                                  {QStringLiteral("name"), QStringLiteral("Tour %1").arg(i)}}));
        tourBodies.append(pageBody(rows, page, tourPages));
    }
    JSONValue::Array members;
    for (int i = 0; i < memberCount; ++i)
        members.append(JSONValue(
            JSONValue::Object{{QStringLiteral("id"), i + 1},
                              {QStringLiteral("name"), QStringLiteral("Member %1").arg(i)},
                              {QStringLiteral("role"), QStringLiteral("crewmember")}}));
    const QByteArray crewBody =
        JSONValue(
            JSONValue::Object{
                {QStringLiteral("crew"), JSONValue(JSONValue::Object{{QStringLiteral("id"), 7}})},
                {QStringLiteral("members"), JSONValue(members)},
            })
            .encode();

    DelayedServer server([&](const QString &path, const QUrlQuery &query) -> QByteArray {
        // A missing or non-numeric page reads as 0 and is raised to 1. A page past the last gives
        // an empty body through value().
        const int page = std::max(1, query.queryItemValue(QStringLiteral("page")).toInt());
        if (path == QStringLiteral("/api/user"))
            return "{\"id\": 1, \"name\": \"Bench\", \"current_team_id\": 7}";
        if (path == QStringLiteral("/api/list-user-teams"))
            return "[{\"id\": 7, \"name\": \"Bench Crew\", \"user_id\": 1}]";
        if (path == QStringLiteral("/api/tours"))
            return tourBodies.value(page - 1);
        if (path == QStringLiteral("/api/events"))
            return eventBodies.value(page - 1);
        if (path == QStringLiteral("/api/crew"))
            return crewBody;
        if (path == QStringLiteral("/api/oplo/capabilities"))
            return "{\"version\": 2}";
        // Any other path gets an empty JSON object.
        return "{}";
    });
    if (!server.listen()) {
        out << "could not listen on 127.0.0.1\n";
        return 1;
    }

    OploStore::Options options;
    options.api = TolvanAPI(QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(server.port())),
                            std::make_shared<SessionTransport>());
    options.vault = std::make_shared<InMemoryVault>(QStringLiteral("bench-token"));
    OploStore store(std::move(options));

    // Restore signs in from the vault and runs the first refresh, which also opens the
    // connections the timed rounds reuse.
    awaitSync(store.restore(), 60000);
    // The timed rounds are only meaningful if restore produced the full workspace and raised no
    // alert, so any mismatch ends the run with its counts.
    if (store.events().size() != eventCount || store.tours().size() != tourCount ||
        store.members().size() != memberCount || store.alert()) {
        out << "unexpected workspace: " << store.events().size() << " events, "
            << store.tours().size() << " tours, " << store.members().size() << " members, alert "
            << store.alert().value_or(QStringLiteral("none")) << "\n";
        return 1;
    }

    // Round trips one after another on the longest chain: the user, the event pages, the
    // capabilities. Done one by one, the children would add the crews, tours and crew.
    const int criticalTrips = 1 + eventPages + 1;
    // Sequential count, one trip each for user, teams, crew and capabilities plus 2 tour pages and
    // 50 event pages, is 56 trips or 1,120 ms. The critical path is 52 trips, 1,040 ms.
    const int serialTrips = 1 + 1 + tourPages + eventPages + 1 + 1;
    const double criticalMs = criticalTrips * delayMs;

    out << "refresh: " << eventCount << " events (" << eventPages << " pages), " << tourCount
        << " tours (" << tourPages << " pages), " << memberCount << " members; every reply after "
        << delayMs << " ms\n";
    out << "critical path: " << criticalTrips << " round trips = " << criticalMs
        << " ms (all requests in sequence would be " << serialTrips * delayMs << " ms)\n";

    // One round trip as this machine makes it (the 20 ms plus the client's and the server's own
    // work), measured on the events pages themselves: the critical path in measured trips shows
    // how much of the rest is waiting that should have overlapped.
    double tripMs = 0;
    {
        // The store's own API is used, so these requests go through the same transport and the
        // connections that restore opened.
        const TolvanAPI api = store.api();
        QElapsedTimer timer;
        timer.start();
        for (int page = 1; page <= 10; ++page) {
            awaitSync(api.request<JSONValue>(QStringLiteral("events"), QStringLiteral("GET"),
                                             QStringLiteral("bench-token"), std::nullopt,
                                             {{QStringLiteral("page"), QString::number(page)}}),
                      60000);
        }
        // Ten pages fetched one after another, so the mean is the elapsed time over 10. With no
        // overlap that is 20 ms plus the client's and the server's own work.
        tripMs = timer.nsecsElapsed() / 1e6 / 10;
    }
    out << QStringLiteral("one measured round trip (an events page): %1 ms\n")
               .arg(tripMs, 0, 'f', 2);

    QList<double> times;
    for (int round = 0; round < rounds; ++round) {
        // The server's counter runs across rounds, so each round's requests are the difference
        // from this snapshot.
        const int before = server.requests();
        QElapsedTimer timer;
        timer.start();
        awaitSync(store.refresh(), 60000);
        const double ms = timer.nsecsElapsed() / 1e6;
        times.append(ms);
        // A ratio of 1.000 means the refresh took exactly the 1,040 ms critical path. Above 1
        // counts waiting that did not overlap, plus per-trip overhead.
        out << QStringLiteral("  round %1: %2 ms, %3 requests, ratio %4\n")
                   .arg(round + 1)
                   .arg(ms, 0, 'f', 1)
                   .arg(server.requests() - before)
                   .arg(ms / criticalMs, 0, 'f', 3);
        out.flush();
    }
    // The timings are copied into a std::vector because the BenchTiming helpers take one.
    const std::vector<double> all(times.begin(), times.end());
    const double median = BenchTiming::median(all);
    // Each arg() fills the lowest-numbered placeholder still open, so the four calls land on %1 to
    // %4 in order even though %4 appears first in the text.
    out << QStringLiteral("median: %1 ms (best %4), ratio to the critical path %2 (%3 against "
                          "the critical path in measured round trips)\n")
               .arg(median, 0, 'f', 1)
               .arg(median / criticalMs, 0, 'f', 3)
               .arg(median / (criticalTrips * tripMs), 0, 'f', 3)
               .arg(BenchTiming::best(all), 0, 'f', 1);
    return 0;
}
