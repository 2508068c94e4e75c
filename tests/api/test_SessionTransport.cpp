#include "ApiTestUtil.h"
#include "WireServers.h"
#include "support/LocalServer.h"
#include "support/RawServer.h"
#include "api/SessionTransport.h"

#include <QFile>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace {
LocalServer::Response jsonResponse(const QByteArray &body, int status = 200)
{
    return {status, body, {{"Content-Type", "application/json"}}};
}

// Listens, never accepts and never answers.
struct SilentServer {
    QTcpServer server;
    SilentServer()
    {
        server.setMaxPendingConnections(1);
        server.listen(QHostAddress::LocalHost, 0);
        server.pauseAccepting();
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(server.serverPort()));
    }
};

// `data` in the gzip format, or cut `cut` bytes short of its end.
QByteArray gzip(const QByteArray &data, qsizetype cut = 0)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out) - cut);
    deflateEnd(&stream);
    return out;
}

// A 200 head for `body` with the headers given.
QByteArray okReply(const QByteArray &headers, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + headers + "\r\n" + body;
}
QByteArray withLength(const QByteArray &headers, const QByteArray &body)
{
    return okReply(headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
}

// One call of each kind the program makes, with the crew header: a JSON GET, a JSON POST
// with a body and one without ("logout"), a list page, a multipart upload of `file`, and a
// download. Gives the reply's bytes (a JSON reply written out again; a list's record ids
// joined by commas), or none when the call failed.
std::optional<QByteArray> call(const TolvanAPI &api, const QString &kind,
                               const QByteArray &file = "%PDF")
{
    const HTTPHeaders crew{{"X-Tolvan-Team", "7"}};
    try {
        if (kind == QLatin1String("GET"))
            return awaitSync(api.request<JSONValue>("user", "GET", "tk", std::nullopt, {}, crew),
                             10000)
                .encode();
        if (kind == QLatin1String("POST"))
            return awaitSync(api.request<JSONValue>("gear/moves", "POST", "tk",
                                                    JSONValue::Object{{"item", JSONValue(4)}}, {},
                                                    crew),
                             10000)
                .encode();
        if (kind == QLatin1String("logout")) {
            awaitSync(api.request<EmptyReply>("logout", "POST", "tk", std::nullopt, {}, crew),
                      10000);
            return QByteArray();
        }
        if (kind == QLatin1String("list")) {
            QByteArrayList ids;
            for (const TolvanRecord &record : awaitSync(api.list("events", "tk", {}, crew), 10000))
                ids.append(QByteArray::number(record.id()));
            return ids.join(',');
        }
        if (kind == QLatin1String("upload"))
            return awaitSync(api.upload("photo", "POST", "tk", {},
                                        {{"file", {"a.pdf", "application/pdf", file}}}, crew),
                             10000)
                .encode();
        return awaitSync(api.download("sheet.pdf", "tk", {}, crew), 10000).data;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A transport that trusts the test authority, with this wait for data.
std::shared_ptr<SessionTransport> trusting(int waitMs = 5000)
{
    auto transport = std::make_shared<SessionTransport>(waitMs);
    transport->setAuthorities(authorityFile());
    return transport;
}

// A body each kind of call reads: a JSON object, a page of one record (id 1), a file.
const QByteArray anyCallBody = "{\"data\":[{\"id\":1}],\"meta\":{\"last_page\":1}}";

// A request as the transport takes it, to `url` + "x": a GET, or a POST of `body`.
HTTPRequest plainRequest(const QUrl &url, const QByteArray &body = {})
{
    HTTPRequest request;
    request.url = url.resolved(QUrl(QStringLiteral("x")));
    if (!body.isNull()) {
        request.method = "POST";
        request.body = body;
    }
    request.timeoutMs = 0;
    return request;
}

// The header names of a request as it went out, in order.
QByteArrayList headerNamesSent(const QByteArray &request)
{
    QByteArrayList names;
    const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
    const QByteArrayList lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        names.append(lines[i].left(lines[i].indexOf(':')));
    return names;
}
} // namespace

class SessionTransportTest : public QObject {
    Q_OBJECT

private slots:
    void headersAndBodyArriveAsSent()
    {
        LocalServer server;
        QVERIFY(server.isListening());
        server.on("/api/events/a b?/x",
                  [](const LocalServer::Request &) { return jsonResponse("{\"ok\":true}", 201); });
        auto transport = std::make_shared<SessionTransport>();
        TolvanAPI api(server.url("/api"), transport);
        const JSONValue reply = awaitSync(api.request<JSONValue>(
            "events/a b?/x", "PATCH", "secret", JSONValue::Object{{"name", JSONValue("Ada")}},
            {{"q", "a+b&c"}}, {{"X-Tolvan-Team", "7"}, {"Idempotency-Key", "K1"}}));
        QCOMPARE(reply["ok"], JSONValue(true));

        QCOMPARE(server.requests().size(), 1);
        const auto request = server.requests().first();
        QCOMPARE(request.method, QByteArray("PATCH"));
        QCOMPARE(request.path, QStringLiteral("/api/events/a b?/x"));
        QCOMPARE(request.query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("a+b&c"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Accept-Language"), QByteArray("en"));
        QCOMPARE(request.header("User-Agent"), QByteArray("TolvanOplo/0.5"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer secret"));
        QCOMPARE(request.header("X-Tolvan-Team"), QByteArray("7"));
        QCOMPARE(request.header("Idempotency-Key"), QByteArray("K1"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(JSONValue::decode(request.body),
                 JSONValue(JSONValue::Object{{"name", JSONValue("Ada")}}));
        QVERIFY(!request.hasHeader("Cookie"));
    }

    void redirectIsNotFollowed()
    {
        LocalServer server;
        server.on("/api/user", [](const LocalServer::Request &) {
            return LocalServer::Response{302, "", {{"Location", "/api/elsewhere"}}};
        });
        server.on("/api/moved", [](const LocalServer::Request &) {
            return LocalServer::Response{
                301,
                "{\"message\":\"Moved.\"}",
                {{"Location", "http://127.0.0.2/steal"}, {"Content-Type", "application/json"}}};
        });
        TolvanAPI api(server.url("/api/"), std::make_shared<SessionTransport>());
        QCOMPARE(
            apiError(api.request<JSONValue>("user", "GET", "tk")),
            APIError::server(QStringLiteral("Tolvan couldn\u2019t complete this request (302).")));
        QCOMPARE(apiError(api.request<JSONValue>("moved", "GET", "tk")),
                 APIError::server("Moved."));
        QCOMPARE(
            apiError(api.download("user", "tk")),
            APIError::server(QStringLiteral("Tolvan couldn\u2019t complete this request (302).")));
        QCOMPARE(server.requests().size(), 3); // never /api/elsewhere
    }

    void cookiesAreNeverSentBack()
    {
        LocalServer server;
        server.on("/api/login", [](const LocalServer::Request &) {
            LocalServer::Response response = jsonResponse("{}");
            response.headers.append(HTTPHeaders::value_type("Set-Cookie", "session=abc; Path=/"));
            return response;
        });
        server.on("/api/user",
                  [](const LocalServer::Request &) { return jsonResponse("{\"id\":1}"); });
        TolvanAPI api(server.url("/api/"), std::make_shared<SessionTransport>());
        awaitSync(api.request<EmptyReply>("login", "POST"));
        awaitSync(api.request<TolvanRecord>("user"));
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(!server.requests().at(1).hasHeader("Cookie"));
    }

    void statusesAndBodiesComeThrough()
    {
        LocalServer server;
        server.on("/api/missing", [](const LocalServer::Request &) {
            return jsonResponse("{\"message\":\"No such thing.\"}", 404);
        });
        server.on("/api/expired", [](const LocalServer::Request &) {
            // A challenge must not make the transport ask for or replay credentials.
            LocalServer::Response response =
                jsonResponse("{\"message\":\"Unauthenticated.\"}", 401);
            response.headers.append(
                HTTPHeaders::value_type("WWW-Authenticate", "Basic realm=\"x\""));
            return response;
        });
        server.on("/api/invalid", [](const LocalServer::Request &) {
            return jsonResponse("{\"errors\":{\"b\":[\"B.\"],\"a\":[\"A.\"]}}", 422);
        });
        server.on("/api/broken",
                  [](const LocalServer::Request &) { return jsonResponse("", 500); });
        server.on("/api/empty", [](const LocalServer::Request &) {
            return LocalServer::Response{204, "", {}};
        });
        // The network layer reports these as failures of its own; they are replies all the same.
        server.on("/api/proxy", [](const LocalServer::Request &) {
            LocalServer::Response response = jsonResponse("{\"message\":\"Sign in first.\"}", 407);
            response.headers.append(
                HTTPHeaders::value_type("Proxy-Authenticate", "Basic realm=\"x\""));
            return response;
        });
        server.on("/api/gone", [](const LocalServer::Request &) {
            return jsonResponse("{\"message\":\"Gone.\"}", 410);
        });
        server.on("/api/unimplemented", [](const LocalServer::Request &) {
            return jsonResponse("{\"message\":\"Not here.\"}", 501);
        });
        TolvanAPI api(server.url("/api/"), std::make_shared<SessionTransport>());
        QCOMPARE(apiError(api.request<JSONValue>("missing")), APIError::notFound("No such thing."));
        QCOMPARE(apiError(api.request<JSONValue>("expired", "GET", "tk")), APIError::expired());
        QCOMPARE(apiError(api.request<JSONValue>("invalid")), APIError::validation("A.\nB."));
        QCOMPARE(
            apiError(api.request<JSONValue>("broken")),
            APIError::server(QStringLiteral("Tolvan couldn\u2019t complete this request (500).")));
        awaitSync(api.request<EmptyReply>("empty", "DELETE"));
        QCOMPARE(apiError(api.request<JSONValue>("proxy", "GET", "tk")),
                 APIError::server("Sign in first."));
        QCOMPARE(apiError(api.download("proxy", "tk")), APIError::server("Sign in first."));
        QCOMPARE(apiError(api.request<JSONValue>("gone")), APIError::server("Gone."));
        QCOMPARE(apiError(api.request<JSONValue>("unimplemented")), APIError::server("Not here."));
    }

    void uploadAndDownloadOverTheWire()
    {
        LocalServer server;
        server.on("/api/files",
                  [](const LocalServer::Request &) { return jsonResponse("{\"id\":3}"); });
        server.on("/api/files/3", [](const LocalServer::Request &) {
            return LocalServer::Response{
                200,
                QByteArray("%PDF\0\1", 6),
                {{"Content-Type", "application/pdf"},
                 {"Content-Disposition", "attachment; filename=\"../Day sheet.pdf\""}}};
        });
        TolvanAPI api(server.url("/api/"), std::make_shared<SessionTransport>());
        const QByteArray bytes("a\0b\r\n--c", 8);
        const JSONValue reply =
            awaitSync(api.upload("files", "PUT", "tk", {{"title", JSONValue("T")}},
                                 {{"file", {"x.bin", "application/octet-stream", bytes}}}));
        QCOMPARE(reply["id"], JSONValue(3));
        const auto request = server.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(
            request.header("Content-Type").startsWith("multipart/form-data; boundary=TolvanOplo-"));
        QVERIFY(request.body.contains(bytes));
        QVERIFY(request.body.contains("name=\"_method\"\r\n\r\nPUT\r\n"));
        QVERIFY(!request.hasHeader("Cookie"));

        const DownloadedFile file = awaitSync(api.download("files/3", "tk"));
        QCOMPARE(file.data, QByteArray("%PDF\0\1", 6));
        QCOMPARE(file.filename, QStringLiteral("Day sheet.pdf"));

        // Neither transfer names the program or a language.
        QCOMPARE(server.requests().size(), 2);
        for (const LocalServer::Request &sent : server.requests()) {
            QVERIFY(!sent.hasHeader("User-Agent"));
            QVERIFY(!sent.hasHeader("Accept-Language"));
        }
    }

    void bodiesPastTheCapFail_data()
    {
        QTest::addColumn<bool>("announced"); // a Content-Length, or bytes until the close
        QTest::newRow("announced length") << true;
        QTest::newRow("streamed") << false;
    }
    void bodiesPastTheCapFail()
    {
        QFETCH(bool, announced);
        const QByteArray body(256 * 1024, 'x');
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, body, announced] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
                if (announced)
                    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
                socket->write(head + "\r\n" + body);
                socket->disconnectFromHost();
            });
        });
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort()));
        SessionTransport transport;
        HTTPRequest request;
        request.url = url;
        request.maxBodyBytes = 64 * 1024;
        QVERIFY_THROWS_EXCEPTION(ReplyTooLarge, awaitSync(transport.send(request)));
        // Within the cap the same reply arrives whole.
        request.maxBodyBytes = body.size();
        QCOMPARE(awaitSync(transport.send(request)).body.size(), body.size());
    }

    // A reply whose head cannot be read (a raw line feed inside a header's value, a line that
    // is no header) fails at once with the transport's error, not at the transfer deadline.
    void unreadableReplyFailsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("line feed in a file name")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n"
                          "Content-Disposition: attachment; filename=\"a\nb.pdf\"\r\n"
                          "Content-Length: 4\r\n\r\n%PDF");
        QTest::newRow("no status line") << QByteArray("%PDF-1.7\r\n\r\n");
    }
    void unreadableReplyFailsAtOnce()
    {
        QFETCH(QByteArray, head);
        RawServer server(head);
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(60000));
        // Well within the transfer deadline.
        QVERIFY_THROWS_EXCEPTION(TransportError, awaitSync(api.download("x", "tk"), 10000));
    }

    // A reply that has no body may come with no header at all: it is read, not refused.
    void bodilessReplyNeedsNoHeader_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        QTest::newRow("204") << QByteArray("DELETE")
                             << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204;
        QTest::newRow("304") << QByteArray("GET") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n")
                             << 304;
    }
    void bodilessReplyNeedsNoHeader()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        RawServer server(head);
        SessionTransport transport(60000);
        HTTPRequest request;
        request.url = server.url().resolved(QUrl(QStringLiteral("x")));
        request.method = method;
        const HTTPReply reply = awaitSync(transport.send(request, {}), 10000);
        QCOMPARE(reply.response.status, status);
        QVERIFY(reply.body.isEmpty());
    }

    // A success reply whose body did not arrive whole is the transport failing (the server may
    // have carried the request out): a JSON request is offline, and a download fails with the
    // transport's own error and hands back no file to save.
    void damagedSuccessReplyFails_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("code");
        const QByteArray json = "{\"id\":1,\"name\":\"Riverside\"}";
        const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
        const int unreadable = TransportError::Unreadable;
        const int closed = TransportError::Closed;
        QTest::newRow("broken gzip")
            << withLength("Content-Encoding: gzip\r\n", "not gzip at all") << false << unreadable;
        QTest::newRow("broken deflate")
            << withLength("Content-Encoding: deflate\r\n", "not deflate at all") << false
            << unreadable;
        QTest::newRow("gzip followed by junk")
            << withLength("Content-Encoding: gzip\r\n", gzip(json) + "junk") << false << unreadable;
        QTest::newRow("gzip cut before its trailer")
            << withLength("Content-Encoding: gzip\r\n", gzip(json, 8)) << false << unreadable;
        QTest::newRow("gzip cut inside the stream")
            << withLength("Content-Encoding: gzip\r\n", gzip(json, 20)) << false << unreadable;
        QTest::newRow("gzip stream ended by a close")
            << okReply("Content-Encoding: gzip\r\n", gzip(json, 8)) << true << unreadable;
        QTest::newRow("gzip under a short Content-Length")
            << okReply("Content-Encoding: gzip\r\nContent-Length: 12\r\n", gzip(json)) << false
            << unreadable;
        QTest::newRow("unknown coding")
            << withLength("Content-Encoding: br\r\n", json) << false << unreadable;
        QTest::newRow("gzip chunks, a bad size inside")
            << okReply("Content-Encoding: gzip\r\n" + chunked,
                       "a\r\n" + gzip(json).left(10) + "\r\nZZ\r\n" + gzip(json).mid(10) +
                           "\r\n0\r\n\r\n")
            << false << unreadable;
        // A coded stream is never empty: without a length to say so, an empty coded body was
        // cut.
        QTest::newRow("gzip chunks, first size broken")
            << okReply("Content-Encoding: gzip\r\n" + chunked,
                       "ZZ\r\n" + gzip(json) + "\r\n0\r\n\r\n")
            << true << unreadable;
        QTest::newRow("deflate chunks, first size missing")
            << okReply("Content-Encoding: deflate\r\n" + chunked,
                       "\r\n" + qCompress(json).mid(4) + "\r\n0\r\n\r\n")
            << true << unreadable;
        QTest::newRow("gzip chunks, empty")
            << okReply("Content-Encoding: gzip\r\n" + chunked, "0\r\n\r\n") << false << unreadable;
        QTest::newRow("gzip, no length, closed at once")
            << okReply("Content-Encoding: identity, gzip\r\n", {}) << true << unreadable;
        // Framing that leaves in doubt where the body ends: a transfer coding other than
        // chunked alone, with a length, or on HTTP/1.0.
        QTest::newRow("transfer coded gzip, chunked")
            << okReply("Transfer-Encoding: gzip, chunked\r\n",
                       QByteArray::number(gzip(json).size(), 16) + "\r\n" + gzip(json) +
                           "\r\n0\r\n\r\n")
            << true << unreadable;
        QTest::newRow("chunked twice")
            << okReply("Transfer-Encoding: chunked, chunked\r\n",
                       "26\r\n1b\r\n" + json + "\r\n0\r\n\r\n\r\n0\r\n\r\n")
            << true << unreadable;
        QTest::newRow("transfer coded gzip alone")
            << okReply("Transfer-Encoding: gzip\r\n", gzip(json)) << true << unreadable;
        QTest::newRow("chunked with a length of 0")
            << okReply(chunked + "Content-Length: 0\r\n", "1b\r\n" + json + "\r\n0\r\n\r\n")
            << false << unreadable;
        QTest::newRow("chunked with the right length")
            << okReply(chunked + "Content-Length: 27\r\n", "1b\r\n" + json + "\r\n0\r\n\r\n")
            << false << unreadable;
        QTest::newRow("chunked on HTTP/1.0")
            << "HTTP/1.0 200 OK\r\n" + chunked + "\r\n1b\r\n" + json + "\r\n0\r\n\r\n"
            << true << unreadable;
        // Head lines that libcurl reads otherwise than a reader that trims the name: white
        // space before the colon, a folded line, white space or a carriage return inside.
        const QByteArray chunks = "1b\r\n" + json + "\r\n0\r\n\r\n";
        QTest::newRow("white space before a colon, transfer coding")
            << okReply("Transfer-Encoding : chunked\r\n", chunks) << true << unreadable;
        QTest::newRow("white space before a colon, length")
            << okReply("Content-Length : 5\r\n", json) << true << unreadable;
        QTest::newRow("tab before a colon")
            << okReply("Content-Length\t: 27\r\n", json) << false << unreadable;
        QTest::newRow("folded line")
            << okReply("X-Tag: a\r\n Content-Length: 5\r\n", json) << true << unreadable;
        QTest::newRow("tab-folded line")
            << okReply("X-Tag: a\r\n\tb\r\nContent-Length: 27\r\n", json) << false << unreadable;
        QTest::newRow("white space inside a name")
            << okReply("Content Length: 27\r\n", json) << true << unreadable;
        QTest::newRow("carriage return inside a line")
            << okReply("Content-Length: 5\rX-Tag: a\r\n", json) << true << unreadable;
        QTest::newRow("line without a colon")
            << okReply("Content-Length 27\r\n", json) << true << unreadable;
        // A chunk size that cannot be read, first or later.
        const QByteArray rest = "\r\n" + json + "\r\n0\r\n\r\n";
        QTest::newRow("first size not hex") << okReply(chunked, "QQ" + rest) << true << unreadable;
        QTest::newRow("first size negative") << okReply(chunked, "-1" + rest) << true << unreadable;
        QTest::newRow("first size past 64 bits")
            << okReply(chunked, "10000000000000000" + rest) << true << unreadable;
        QTest::newRow("first size missing") << okReply(chunked, rest) << true << unreadable;
        QTest::newRow("second size not hex")
            << okReply(chunked,
                       "5\r\n" + json.left(5) + "\r\nQQ\r\n" + json.mid(5) + "\r\n0\r\n\r\n")
            << true << unreadable;
        // A head that never ends, and bodies that end before they say.
        QTest::newRow("status line, then a close")
            << QByteArray("HTTP/1.1 200 OK\r\n") << true << unreadable;
        QTest::newRow("head without its blank line")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n") << true << unreadable;
        QTest::newRow("declared body cut to nothing")
            << okReply("Content-Length: 27\r\n", {}) << true << closed;
        QTest::newRow("declared body cut short")
            << okReply("Content-Length: 27\r\n", json.left(9)) << true << closed;
        QTest::newRow("last chunk missing")
            << okReply(chunked, "1b\r\n" + json + "\r\n") << true << closed;
        // Lengths that disagree: the body may have been cut at either.
        QTest::newRow("two lengths, the shorter first")
            << okReply("Content-Length: 10\r\nContent-Length: 27\r\n", json) << true << unreadable;
        QTest::newRow("two lengths, the longer first")
            << okReply("Content-Length: 27\r\nContent-Length: 10\r\n", json) << false << unreadable;
        QTest::newRow("two lengths in one header")
            << okReply("Content-Length: 27, 10\r\n", json) << true << unreadable;
        QTest::newRow("a length that is no number")
            << okReply("Content-Length: 2x7\r\n", json) << true << unreadable;
        // The rest never comes: the wait for data ends it.
        QTest::newRow("declared body short, connection open")
            << okReply("Content-Length: 27\r\n", json.left(9)) << false
            << int(TransportError::TimedOut);
    }
    void damagedSuccessReplyFails()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, close);
        QFETCH(int, code);
        RawServer server(answer, close);
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(1000));
        QCOMPARE(apiError(api.request<JSONValue>("user", "GET", "tk")), APIError::offline());
        const auto error = awaitError<TransportError>(api.download("sheet.pdf", "tk"));
        QVERIFY(error);
        QCOMPARE(int(error->code()), code);
        QCOMPARE(error->message(),
                 code == TransportError::TimedOut
                     ? QStringLiteral("The request timed out.")
                     : QStringLiteral("The server\u2019s reply could not be read."));
        // An upload's reply is read the same way.
        const auto upload = awaitError<TransportError>(api.upload("photo", "POST", "tk", {}, {}));
        QVERIFY(upload);
        QCOMPARE(int(upload->code()), code);
    }

    // The transport reads the codings it asks for; sound replies and bodies declared empty
    // read as before.
    void soundRepliesRead_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        const QByteArray json = "{\"id\":1,\"name\":\"Riverside\"}";
        const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
        QTest::newRow("gzip") << withLength("Content-Encoding: gzip\r\n", gzip(json)) << json;
        QTest::newRow("two gzip members")
            << withLength("Content-Encoding: gzip\r\n", gzip("{\"id\":") + gzip("1}"))
            << QByteArray("{\"id\":1}");
        QTest::newRow("deflate") << withLength("Content-Encoding: deflate\r\n",
                                               qCompress(json).mid(4))
                                 << json;
        QTest::newRow("gzip in chunks")
            << okReply("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
                       "5\r\n" + gzip(json).left(5) + "\r\n" +
                           QByteArray::number(gzip(json).size() - 5, 16) + "\r\n" +
                           gzip(json).mid(5) + "\r\n0\r\n\r\n")
            << json;
        // An empty body sent in chunks, and a coded stream of nothing.
        QTest::newRow("chunked, empty") << okReply(chunked, "0\r\n\r\n") << QByteArray();
        QTest::newRow("chunked gzip of nothing")
            << okReply("Content-Encoding: gzip\r\n" + chunked,
                       QByteArray::number(gzip({}).size(), 16) + "\r\n" + gzip({}) +
                           "\r\n0\r\n\r\n")
            << QByteArray();
        QTest::newRow("two lengths alike")
            << okReply("Content-Length: 27\r\nContent-Length: 27\r\n", json) << json;
        QTest::newRow("chunked, any case")
            << okReply("Transfer-Encoding: Chunked\r\n", "1b\r\n" + json + "\r\n0\r\n\r\n") << json;
        QTest::newRow("chunked, empty, identity coding")
            << okReply("Content-Encoding: identity\r\n" + chunked, "0\r\n\r\n") << QByteArray();
        QTest::newRow("declared empty") << withLength({}, {}) << QByteArray();
        QTest::newRow("declared empty, coded")
            << withLength("Content-Encoding: gzip\r\n", {}) << QByteArray();
        QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << QByteArray();
        QTest::newRow("names of every token character, values with white space")
            << withLength("X-a_b.c!#$%&'*+^`|~9:\t spaced  value \r\nX-Empty:\r\n", json) << json;
    }
    void soundRepliesRead()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        RawServer server(answer);
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(60000));
        QCOMPARE(awaitSync(api.request<JSONValue>("user", "GET", "tk"), 10000),
                 body.isEmpty() ? JSONValue(JSONValue::Object{}) : JSONValue::decode(body));
        QCOMPARE(awaitSync(api.download("sheet.pdf", "tk"), 10000).data, body);
        // The failure table still reads a coded body.
        RawServer refused(
            "HTTP/1.1 422 Unprocessable\r\nContent-Encoding: gzip\r\nContent-Length: " +
            QByteArray::number(gzip("{\"message\":\"No.\"}").size()) + "\r\n\r\n" +
            gzip("{\"message\":\"No.\"}"));
        TolvanAPI refusing(refused.url(), std::make_shared<SessionTransport>(60000));
        QCOMPARE(apiError(refusing.request<JSONValue>("user")), APIError::validation("No."));
    }

    // What is left of a reply whose lengths disagree must not be read as the next reply on the
    // same connection.
    void nextReplyAfterDisagreeingLengths()
    {
        const QByteArray json = "{\"id\":1,\"name\":\"Riverside\"}";
        RawServer server(
            {okReply("Content-Length: 10\r\nContent-Length: 27\r\n", json), withLength({}, json)},
            false);
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(2000));
        QCOMPARE(apiError(api.request<JSONValue>("user", "GET", "tk")), APIError::offline());
        QCOMPARE(awaitSync(api.request<JSONValue>("user", "GET", "tk"), 10000),
                 JSONValue::decode(json));
    }

    // A failed status counts whatever became of its body: a 401 still ends the session.
    void damagedFailureKeepsItsStatus()
    {
        RawServer server("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
                         "Content-Encoding: gzip\r\nContent-Length: 7\r\n\r\nnot gzi",
                         false);
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(60000));
        QCOMPARE(apiError(api.request<JSONValue>("user", "GET", "tk")), APIError::expired());
        RawServer cut("HTTP/1.1 500 Oops\r\nContent-Length: 40\r\n\r\n{\"message\":", true);
        TolvanAPI cutAPI(cut.url(), std::make_shared<SessionTransport>(60000));
        QCOMPARE(
            apiError(cutAPI.request<JSONValue>("user")),
            APIError::server(QStringLiteral("Tolvan couldn\u2019t complete this request (500).")));
        RawServer damaged("HTTP/1.1 401 Unauthorized\r\nContent-Length : 3\r\n\r\n{}}", true);
        TolvanAPI damagedAPI(damaged.url(), std::make_shared<SessionTransport>(60000));
        QCOMPARE(apiError(damagedAPI.request<JSONValue>("user", "GET", "tk")), APIError::expired());
    }

    // A coded body is capped as it is undone, not only as it arrives.
    void codedBodyPastTheCapFails()
    {
        const QByteArray body = gzip(QByteArray(1 << 20, 'x'));
        RawServer server(withLength("Content-Encoding: gzip\r\n", body));
        SessionTransport transport(60000);
        HTTPRequest request;
        request.url = server.url();
        request.maxBodyBytes = 64 * 1024;
        QVERIFY(body.size() < request.maxBodyBytes);
        QVERIFY_THROWS_EXCEPTION(ReplyTooLarge, awaitSync(transport.send(request), 10000));
        request.maxBodyBytes = 1 << 20; // exactly the whole
        QCOMPARE(awaitSync(transport.send(request), 10000).body.size(), 1 << 20);
    }

    // A server that takes the request and never answers, and a head whose lines never end
    // (carriage returns alone), fail as a time-out when either limit passes: a JSON request is
    // offline, a download has the time-out's own words.
    void silentOrEndlessReplyTimesOut_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("requestDeadline"); // else the wait for data
        const QByteArray endless =
            "HTTP/1.1 200 OK\rContent-Type: application/pdf\rContent-Length: 4\r\r%PDF";
        QTest::newRow("silent, request deadline") << QByteArray() << true;
        QTest::newRow("silent, wait for data") << QByteArray() << false;
        QTest::newRow("endless head, request deadline") << endless << true;
        QTest::newRow("endless head, wait for data") << endless << false;
    }
    void silentOrEndlessReplyTimesOut()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, requestDeadline);
        RawServer server(answer);
        auto transport = std::make_shared<SessionTransport>(requestDeadline ? 60000 : 300);
        if (requestDeadline)
            transport->setRequestTimeoutCap(300);
        TolvanAPI api(server.url(), transport);
        const auto error = awaitError<TransportError>(api.download("x", "tk"));
        QVERIFY(error);
        QCOMPARE(error->code(), TransportError::TimedOut);
        QCOMPARE(error->message(), QStringLiteral("The request timed out."));
        QCOMPARE(apiError(api.request<JSONValue>("user", "GET", "tk")), APIError::offline());
    }

    // A reply that starts late, within the wait for data, arrives whole for requests, uploads
    // and downloads alike; the wait is 30 seconds unless set.
    void lateReplyWithinTheWaitArrives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("request") << QStringLiteral("request");
        QTest::newRow("upload") << QStringLiteral("upload");
        QTest::newRow("download") << QStringLiteral("download");
    }
    void lateReplyWithinTheWaitArrives()
    {
        QFETCH(QString, kind);
        QCOMPARE(SessionTransport().transferTimeoutMs(), 30000);
        const QByteArray json = "{\"id\":1}";
        RawServer server(withLength({}, json));
        server.setDelay(600);
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(900));
        if (kind == QLatin1String("request"))
            QCOMPARE(awaitSync(api.request<JSONValue>("user", "GET", "tk"), 10000),
                     JSONValue::decode(json));
        else if (kind == QLatin1String("upload"))
            QCOMPARE(awaitSync(api.upload("photo", "POST", "tk", {}, {}), 10000),
                     JSONValue::decode(json));
        else
            QCOMPARE(awaitSync(api.download("sheet.pdf", "tk"), 10000).data, json);
    }

    // The wait-for-data limit counts from the last data: a reply that trickles in for longer
    // than the limit, never pausing that long, arrives whole, whether its body or its head
    // drips (a head line's bytes count before the line is whole).
    void tricklingReplyOutlastsTheWaitLimit_data()
    {
        QTest::addColumn<bool>("headDrips");
        QTest::addColumn<int>("gapMs");
        QTest::newRow("body") << false << 100;
        QTest::newRow("head and body") << true << 40;
    }
    void tricklingReplyOutlastsTheWaitLimit()
    {
        QFETCH(bool, headDrips);
        QFETCH(int, gapMs);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QByteArray body(12, 'x');
        const QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        const QByteArray dripping = headDrips ? head + body : body;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                if (!headDrips)
                    socket->write(head);
                auto *drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, dripping] {
                    const qsizetype sent = drip->property("sent").toLongLong();
                    socket->write(dripping.mid(sent, 1));
                    drip->setProperty("sent", sent + 1);
                    if (sent + 1 == dripping.size())
                        drip->stop();
                });
                drip->start(gapMs);
            });
        });
        SessionTransport transport(400);
        HTTPRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort()));
        QCOMPARE(awaitSync(transport.send(request), 10000).body, body);
    }

    void serverThatNeverAnswersIsOffline()
    {
        SilentServer silent;
        QVERIFY(silent.server.isListening());
        // The wait for data ends the request.
        TolvanAPI idle(silent.url(), std::make_shared<SessionTransport>(200));
        QCOMPARE(apiError(idle.request<JSONValue>("user", "GET", "tk")), APIError::offline());
        // So does the whole-request limit.
        auto capped = std::make_shared<SessionTransport>();
        capped->setRequestTimeoutCap(200);
        TolvanAPI api(silent.url(), capped);
        QCOMPARE(apiError(api.request<JSONValue>("user", "GET", "tk")), APIError::offline());
        // Uploads and downloads hand on the transport's own error.
        const auto error = awaitError<TransportError>(api.download("x", "tk"));
        QVERIFY(error);
        QCOMPARE(error->code(), TransportError::TimedOut);
    }

    void untrustedCertificateIsRefused()
    {
        QFile certFile(QStringLiteral(OPLO_API_FIXTURES "/selfsigned-cert.pem"));
        QFile keyFile(QStringLiteral(OPLO_API_FIXTURES "/selfsigned-key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate cert(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        QVERIFY(!cert.isNull() && !key.isNull());
        QHttpServer server;
        int answered = 0;
        server.route("/api/user", [&answered] {
            ++answered;
            return QHttpServerResponse("application/json", "{\"id\":1}");
        });
        server.sslSetup(cert, key);
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        TolvanAPI api(QUrl(QStringLiteral("https://127.0.0.1:%1/api/").arg(port)),
                      std::make_shared<SessionTransport>());
        QCOMPARE(apiError(api.request<TolvanRecord>("user", "GET", "tk")), APIError::offline());
        try {
            awaitSync(api.download("user", "tk"));
            QFAIL("the download should fail");
        } catch (const TransportError &error) {
            QCOMPARE(error.code(), TransportError::TLSFailed);
            QCOMPARE(error.message(),
                     QStringLiteral("The secure connection to the server was refused: the "
                                    "server\u2019s certificate is self-signed, so this computer "
                                    "cannot trust it."));
        }
        QCOMPARE(answered, 0); // the token never went out

        // The server itself works: a client that ignores the error gets its answer.
        QNetworkAccessManager lax;
        QNetworkReply *reply = lax.get(
            QNetworkRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/api/user").arg(port))));
        connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(answered, 1);
        delete reply;
    }

    void refusedConnection()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        TolvanAPI api(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)),
                      std::make_shared<SessionTransport>());
        QCOMPARE(apiError(api.request<JSONValue>("user")), APIError::offline());
        try {
            awaitSync(api.upload("x", "POST", "t", {}, {}));
            QFAIL("the upload should fail");
        } catch (const TransportError &error) {
            QCOMPARE(error.code(), TransportError::ConnectionRefused);
            QVERIFY(!error.message().isEmpty());
        }
    }

    void cancellationEndsTheRequest()
    {
        SilentServer silent;
        TolvanAPI api(silent.url(), std::make_shared<SessionTransport>());
        CancellationSource source;
        QTimer::singleShot(50, [&] { source.cancel(); });
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 awaitSync(api.request<JSONValue>("user", "GET", "tk", std::nullopt,
                                                                  {}, {}, source.token())));
        // Uploads and downloads end the same way.
        CancellationSource second;
        QTimer::singleShot(50, [&] { second.cancel(); });
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 awaitSync(api.download("x", "tk", {}, {}, second.token())));
    }

    // A server that takes a request and closes without a word gets it once: on a fresh
    // connection, and after a reply that left a connection open (a write never goes on a
    // reused one; libcurl's start of a GET again on a new connection is stopped).
    void closedWithoutReplySentOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("afterKeptConnection");
        for (const char *kind : {"GET", "POST", "logout", "upload", "download"}) {
            QTest::addRow("%s, fresh connection", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, after a kept connection", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void closedWithoutReplySentOnce()
    {
        QFETCH(QString, kind);
        QFETCH(bool, afterKeptConnection);
        const int sent = 1;
        const QByteArray json = "{\"id\":1}";
        RawServer server(afterKeptConnection ? QList<QByteArray>{withLength({}, json), {}}
                                             : QList<QByteArray>{{}},
                         afterKeptConnection ? QList<bool>{false, true} : QList<bool>{true});
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(5000));
        if (afterKeptConnection)
            QCOMPARE(call(api, QStringLiteral("GET")), std::optional<QByteArray>(json));
        QCOMPARE(call(api, kind), std::nullopt);
        QCOMPARE(server.received().size(), int(afterKeptConnection) + sent);
    }

    // A server that reads a request on a reused connection and closes it, in any way, before
    // its reply gets it once: libcurl's start of it again on a new connection is stopped, and
    // the call fails as a lost reply does. Uploads never go on a reused connection.
    void closedOnAReusedConnectionSentOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("ending");
        const QList<QPair<const char *, QByteArray>> endings{
            {"closed at once", QByteArray()},
            {"closed after 200 ms", QByteArray(RawServer::pause) + RawServer::pause},
            {"closed after a partial status line", QByteArray("HTTP/1.1 2")},
            {"reset at once", QByteArray(RawServer::reset)},
            {"reset after 200 ms",
             QByteArray(RawServer::pause) + RawServer::pause + RawServer::reset},
        };
        for (const char *kind : {"GET", "list", "download", "upload"}) {
            for (const auto &[name, ending] : endings)
                QTest::addRow("%s, %s", kind, name) << QString::fromLatin1(kind) << ending;
        }
    }
    void closedOnAReusedConnectionSentOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, ending);
        const QByteArray json = "{\"id\":1}";
        RawServer server({withLength({}, json), ending}, QList<bool>{false, true});
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(5000));
        QCOMPARE(call(api, QStringLiteral("GET")), std::optional<QByteArray>(json));
        QCOMPARE(call(api, kind), std::nullopt);
        QCOMPARE(server.received().size(), 2);
    }

    // Bytes, or a close, that come on a connection while no request is on it answer nothing:
    // the next request goes on a fresh connection and reads its own reply, whenever they came
    // (with the reply, 100 ms or 300 ms after it) and whatever the next call is.
    void unaskedBytesEndTheConnection_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("unasked");
        QTest::addColumn<bool>("close"); // the server closes after them
        const QByteArray stray =
            withLength({}, "{\"data\":[{\"id\":666}],\"meta\":{\"last_page\":1}}");
        const QList<std::tuple<const char *, QByteArray, bool>> kinds{
            {"a second reply", stray, false},
            {"the tail of a longer body", "\"id\":666}" + stray, false},
            {"408 and a close",
             "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
             true},
            {"a close", QByteArray(), true},
        };
        const QList<QPair<const char *, QByteArray>> timings{
            {"with the reply", QByteArray()},
            {"100 ms later", QByteArray(RawServer::pause)},
            {"300 ms later", QByteArray(RawServer::pause) + RawServer::pause + RawServer::pause},
        };
        for (const char *call : {"GET", "list", "download", "upload"}) {
            for (const auto &[what, bytes, close] : kinds) {
                for (const auto &[when, wait] : timings)
                    QTest::addRow("%s, %s, %s", call, what, when)
                        << QString::fromLatin1(call) << wait + bytes << close;
            }
        }
    }
    void unaskedBytesEndTheConnection()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, unasked);
        QFETCH(bool, close);
        const QByteArray first = "{\"id\":1}";
        const QByteArray page = "{\"data\":[{\"id\":2}],\"meta\":{\"last_page\":1}}";
        RawServer server({withLength({}, first) + unasked, withLength({}, page)},
                         QList<bool>{close, false});
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(5000));
        QCOMPARE(call(api, QStringLiteral("GET")), std::optional<QByteArray>(first));
        QTRY_COMPARE(server.answered(), 1); // the unasked bytes are on their way
        const QByteArray expected = kind == QLatin1String("list") ? QByteArray("2")
                                    : kind == QLatin1String("download")
                                        ? page
                                        : JSONValue::decode(page).encode();
        QCOMPARE(call(api, kind), std::optional<QByteArray>(expected));
        QCOMPARE(server.received().size(), 2);
        // The connection the reply came on is kept: the list after it reuses it.
        QCOMPARE(call(api, QStringLiteral("list")), std::optional<QByteArray>("2"));
        QCOMPARE(server.received().size(), 3);
    }

    // Bytes past a reply's end never answer the next request, wherever they wait when it
    // goes: in the socket, already read into the TLS layer (they came in one record with the
    // body's end), or read by libcurl with the reply and dropped (after a chunked body's last
    // chunk, after a body declared empty). The connection is not used again.
    void bytesPastAReplyEndItsConnection_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("firstBody");
        const QByteArray json = "{\"id\":1}";
        const QByteArray stray =
            withLength({}, "{\"data\":[{\"id\":666}],\"meta\":{\"last_page\":1}}");
        const QByteArray record = ScriptServer::record;
        const QByteArray head = okReply("Content-Length: 8\r\n", {});
        const QByteArray chunked = okReply("Transfer-Encoding: chunked\r\n", {});
        const QList<std::tuple<const char *, QByteArray, QByteArray>> layouts{
            {"head, then the body and a reply in one record", head + record + json + stray, json},
            {"the body's start, then its end and a reply in one record",
             head + json.left(3) + record + json.mid(3) + stray, json},
            {"chunks, then the last chunk and a reply in one record",
             chunked + "8\r\n" + json + "\r\n" + record + "0\r\n\r\n" + stray, json},
            {"chunks and a reply in one record", chunked + "8\r\n" + json + "\r\n0\r\n\r\n" + stray,
             json},
            {"declared empty and a reply in one record", withLength({}, {}) + stray, "{}"},
            {"a reply in a record of its own, 100 ms later",
             withLength({}, json) + RawServer::pause + stray, json},
        };
        for (const bool tls : {false, true}) {
            for (const char *kind : {"GET", "list", "download"}) {
                for (const auto &[layout, answer, firstBody] : layouts)
                    QTest::addRow("%s, %s, %s", tls ? "HTTPS" : "HTTP", kind, layout)
                        << tls << QString::fromLatin1(kind) << answer << firstBody;
            }
        }
    }
    void bytesPastAReplyEndItsConnection()
    {
        QFETCH(bool, tls);
        QFETCH(QString, kind);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, firstBody);
        ScriptServer server(tls ? ScriptServer::Over::TLS : ScriptServer::Over::Plain,
                            {answer, withLength({}, anyCallBody)}, {false});
        TolvanAPI api(server.url(), trusting());
        QCOMPARE(call(api, QStringLiteral("GET")), std::optional<QByteArray>(firstBody));
        QTRY_COMPARE(server.answered(), 1); // the bytes past it are on their way
        const QByteArray own = kind == QLatin1String("list") ? QByteArray("1")
                               : kind == QLatin1String("download")
                                   ? anyCallBody
                                   : JSONValue::decode(anyCallBody).encode();
        QCOMPARE(call(api, kind), std::optional<QByteArray>(own));
        QCOMPARE(server.received().size(), 2);
        QCOMPARE(server.connections(), 2);
    }

    // A connection the server closed or reset while it was idle is found dead before the next
    // request goes (a reset socket has no peer address any more): the request goes once, on
    // a fresh connection, and reads its own reply.
    void closedOrResetWhileIdleGoesOnAFreshConnection_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("gapMs");
        const QByteArray pause = RawServer::pause;
        const QList<std::tuple<const char *, QByteArray, bool>> endings{
            {"reset with the reply", RawServer::reset, false},
            {"reset 100 ms after the reply", pause + RawServer::reset, false},
            {"reset 300 ms after the reply", pause + pause + pause + RawServer::reset, false},
            {"closed 100 ms after the reply", pause, true},
        };
        for (const bool tls : {false, true}) {
            for (const char *kind : {"GET", "list", "download"}) {
                for (const auto &[name, ending, close] : endings) {
                    for (const int gap : {20, 300})
                        QTest::addRow("%s, %s, %s, next %d ms later", tls ? "HTTPS" : "HTTP", kind,
                                      name, gap)
                            << tls << QString::fromLatin1(kind) << ending << close << gap;
                }
            }
        }
    }
    void closedOrResetWhileIdleGoesOnAFreshConnection()
    {
        QFETCH(bool, tls);
        QFETCH(QString, kind);
        QFETCH(QByteArray, ending);
        QFETCH(bool, close);
        QFETCH(int, gapMs);
        const QByteArray json = "{\"id\":1}";
        ScriptServer server(tls ? ScriptServer::Over::TLS : ScriptServer::Over::Plain,
                            {withLength({}, json) + ending, withLength({}, anyCallBody)},
                            {close, false});
        TolvanAPI api(server.url(), trusting());
        QCOMPARE(call(api, QStringLiteral("GET")), std::optional<QByteArray>(json));
        QTRY_COMPARE(server.answered(), 1);
        QTest::qWait(gapMs);
        QVERIFY(call(api, kind));
        QCOMPARE(server.received().size(), 2);
        QCOMPARE(server.connections(), 2);
    }

    // HTTP/2: a stream the server refused unprocessed (RST_STREAM REFUSED_STREAM, or above a
    // GOAWAY's last stream) goes again once, on a fresh connection, whether its own was fresh
    // or reused; a request that met any other failure after it went is never sent again.
    void http2RefusedStreamGoesAgainOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("move");        // H2Server::Move for the request's first arrival
        QTest::addColumn<bool>("reused");     // a GET went first on the connection
        QTest::addColumn<bool>("everyFirst"); // the move meets every connection's first stream
        QTest::addColumn<int>("arrivals");    // of the request
        QTest::addColumn<bool>("succeeds");
        using Move = H2Server::Move;
        const QList<std::tuple<const char *, Move, bool, int, bool>> cases{
            {"refused", Move::Refuse, false, 2, true},
            {"above a GOAWAY", Move::GoAway, false, 2, true},
            {"above a GOAWAY, then a close", Move::GoAwayAndClose, false, 2, true},
            {"reset as it came", Move::Reset, false, 1, false},
            {"closed as it came", Move::Close, false, 1, false},
            {"its stream reset otherwise", Move::ResetStream, false, 1, false},
            {"every first stream refused", Move::Refuse, true, 2, false},
        };
        for (const char *kind : {"GET", "POST", "list", "download", "upload"}) {
            for (const bool reused : {false, true}) {
                for (const auto &[name, move, everyFirst, arrivals, succeeds] : cases) {
                    if (reused && everyFirst)
                        continue;
                    QTest::addRow("%s, %s connection, %s", kind, reused ? "reused" : "fresh", name)
                        << QString::fromLatin1(kind) << int(move) << reused << everyFirst
                        << arrivals << succeeds;
                }
            }
        }
    }
    void http2RefusedStreamGoesAgainOnce()
    {
        QFETCH(QString, kind);
        QFETCH(int, move);
        QFETCH(bool, reused);
        QFETCH(bool, everyFirst);
        QFETCH(int, arrivals);
        QFETCH(bool, succeeds);
        const int first = reused ? 1 : 0; // the request's first arrival
        H2Server server(
            [=](const H2Server::Arrival &arrival) {
                const bool met = everyFirst ? arrival.onConnection == 0 : arrival.index == first;
                return met ? H2Server::Move(move) : H2Server::Move::Answer;
            },
            anyCallBody);
        TolvanAPI api(server.url(), trusting());
        if (reused)
            QVERIFY(call(api, QStringLiteral("GET")));
        QCOMPARE(call(api, kind).has_value(), succeeds);
        QCOMPARE(server.arrivals(), first + arrivals);
        // A refused request went again on a connection of its own.
        const bool sharesFirst =
            reused && kind != QLatin1String("POST") && kind != QLatin1String("upload");
        if (succeeds)
            QCOMPARE(server.connections(), first + (sharesFirst ? 0 : 1) + arrivals - 1);
    }

    // HTTP/2: a connection the server closed or reset while idle is found dead before the next
    // request goes: the request goes once, on a fresh connection.
    void http2ClosedOrResetWhileIdleGoesOnAFreshConnection_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reset"); // else a close
        for (const char *kind : {"GET", "list", "download"}) {
            QTest::addRow("%s, closed", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, reset", kind) << QString::fromLatin1(kind) << true;
        }
    }
    void http2ClosedOrResetWhileIdleGoesOnAFreshConnection()
    {
        QFETCH(QString, kind);
        QFETCH(bool, reset);
        H2Server server(
            [reset](const H2Server::Arrival &arrival) {
                if (arrival.index > 0)
                    return H2Server::Move::Answer;
                return reset ? H2Server::Move::AnswerAndReset : H2Server::Move::AnswerAndClose;
            },
            anyCallBody);
        TolvanAPI api(server.url(), trusting());
        QVERIFY(call(api, QStringLiteral("GET")));
        QTest::qWait(300);
        QVERIFY(call(api, kind));
        QCOMPARE(server.arrivals(), 2);
        QCOMPARE(server.connections(), 2);
    }

    // HTTP/2: only the request's own head and body restart its wait for data; the
    // connection's PINGs and another stream's body do not.
    void http2WaitIsTheRequestsOwn_data()
    {
        QTest::addColumn<bool>("pings"); // else another stream's body drips meanwhile
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("PINGs, GET") << true << QByteArray("GET");
        QTest::newRow("PINGs, upload") << true << QByteArray("POST");
        QTest::newRow("another stream's body, GET") << false << QByteArray("GET");
        QTest::newRow("another stream's body, upload") << false << QByteArray("POST");
    }
    void http2WaitIsTheRequestsOwn()
    {
        QFETCH(bool, pings);
        QFETCH(QByteArray, method);
        H2Server server(
            [](const H2Server::Arrival &arrival) {
                return arrival.index == 0 ? H2Server::Move::Stall : H2Server::Move::Drip;
            },
            QByteArray(30, 'x'));
        if (pings)
            server.setPingEveryMs(100);
        auto transport = trusting(600);
        auto stalled = transport->send(
            plainRequest(server.url(), method == "POST" ? QByteArray("%PDF") : QByteArray()));
        QTRY_COMPARE(server.arrivals(), 1);
        std::optional<QCoro::Task<HTTPReply>> dripping;
        if (!pings)
            dripping.emplace(transport->send(plainRequest(server.url())));
        const auto error = awaitError<TransportError>(std::move(stalled), 2500);
        QVERIFY(error);
        QCOMPARE(error->code(), TransportError::TimedOut);
        if (dripping) {
            QCOMPARE(server.connections(), 1); // the two streams shared it
            QCOMPARE(awaitSync(std::move(*dripping), 10000).body, QByteArray(30, 'x'));
        }
    }

    // A download or an upload has no limit on its whole exchange (a body runs as long as it
    // moves), but its reply's head must end within the head's limit after the request went.
    void transferHeadHasItsLimit_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("headDrips"); // else the body
        QTest::newRow("download, head drips") << false << true;
        QTest::newRow("download, body drips") << false << false;
        QTest::newRow("upload, head drips") << true << true;
        QTest::newRow("upload, body drips") << true << false;
    }
    void transferHeadHasItsLimit()
    {
        QFETCH(bool, upload);
        QFETCH(bool, headDrips);
        const QByteArray pause = RawServer::pause;
        QByteArray answer = "HTTP/1.1 200 OK\r\n";
        if (headDrips) {
            for (int i = 0; i < 10; ++i)
                answer += pause + "X-Drip: " + QByteArray::number(i) + "\r\n";
            answer += "Content-Length: 2\r\n\r\n{}";
        } else {
            answer += "Content-Length: 10\r\n\r\n";
            for (int i = 0; i < 10; ++i)
                answer += pause + QByteArray::number(i);
        }
        RawServer server(answer);
        SessionTransport transport(400);
        HTTPRequest request =
            plainRequest(server.url(), upload ? QByteArray(1 << 20, 'u') : QByteArray());
        request.headTimeoutMs = 600;
        if (headDrips) {
            const auto error = awaitError<TransportError>(transport.send(request), 5000);
            QVERIFY(error);
            QCOMPARE(error->code(), TransportError::TimedOut);
        } else {
            QCOMPARE(awaitSync(transport.send(request), 5000).body, QByteArray("0123456789"));
        }
    }

    // A certificate from a trusted authority for another name is refused in the transport's
    // own words, before anything is sent.
    void certificateForAnotherAddress()
    {
        ScriptServer elsewhere(ScriptServer::Over::TLS, {withLength({}, "{}")}, {false},
                               Certificate::Elsewhere);
        TolvanAPI api(elsewhere.url(), trusting());
        const auto error = awaitError<TransportError>(api.download("x", "tk"));
        QVERIFY(error);
        QCOMPARE(error->code(), TransportError::TLSFailed);
        QCOMPARE(error->message(),
                 QStringLiteral("The secure connection to the server was refused: the "
                                "server\u2019s certificate is for another address."));
        QCOMPARE(elsewhere.received().size(), 0);
        // The same authority's certificate for this address is taken.
        ScriptServer loopback(ScriptServer::Over::TLS, {withLength({}, "{}")}, {false});
        QCOMPARE(call(TolvanAPI(loopback.url(), trusting()), QStringLiteral("download")),
                 std::optional<QByteArray>("{}"));
    }

    // By hand, over HTTPS through nginx (scripts/try-tls, which tells how): after a call that
    // leaves its connection open, a server that closes on reading the next call gets that call
    // once (the log counts it), and a list's pages share one connection.
    void overTLSThroughNginx()
    {
        const QByteArrayList bases = qgetenv("OPLO_TRY_TLS").split(' ');
        if (bases.first().isEmpty())
            QSKIP("set OPLO_TRY_TLS to the base addresses scripts/try-tls serves");
        const QByteArray page = "{\"data\":[{\"id\":1}],\"meta\":{\"last_page\":5}}";
        for (const QByteArray &base : bases) {
            auto transport = std::make_shared<SessionTransport>(5000);
            TolvanAPI open(QUrl(QString::fromLatin1(base + "try-tls/open/")), transport);
            TolvanAPI closing(QUrl(QString::fromLatin1(base + "try-tls/close/")), transport);
            QCOMPARE(call(open, QStringLiteral("list")), std::optional<QByteArray>("1,1,1,1,1"));
            for (const char *kind : {"GET", "list", "download"}) {
                QVERIFY(call(open, QStringLiteral("GET")));
                QCOMPARE(call(closing, QString::fromLatin1(kind)), std::nullopt);
            }
            QCOMPARE(call(open, QStringLiteral("download")), std::optional<QByteArray>(page));
        }
    }

    // Each failure of an upload or a download in the program's own words, never libcurl's; an
    // upload that failed after it went out whole may have been saved, and says so.
    void transportFailuresInOwnWords_data()
    {
        QTest::addColumn<QByteArray>("answer"); // "refused": nothing listens
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("uploadWentOut");
        QTest::newRow("connection refused")
            << QByteArray("refused") << false
            << QStringLiteral("The server refused the connection. Check the server address, or "
                              "try again later.")
            << false;
        QTest::newRow("closed without a reply")
            << QByteArray() << true
            << QStringLiteral("The connection was closed before the reply came.") << true;
        QTest::newRow("reset without a reply")
            << QByteArray(RawServer::reset) << false
            << QStringLiteral("The connection was broken before the reply came.") << true;
        QTest::newRow("reset mid-head")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") + RawServer::pause + RawServer::reset
            << false << QStringLiteral("The connection was broken before the reply came.") << true;
        QTest::newRow("no answer")
            << QByteArray() << false << QStringLiteral("The request timed out.") << true;
        QTest::newRow("reply unreadable")
            << QByteArray("%PDF-1.7\r\n\r\n") << true
            << QStringLiteral("The server\u2019s reply could not be read.") << true;
    }
    void transportFailuresInOwnWords()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, close);
        QFETCH(QString, message);
        QFETCH(bool, uploadWentOut);
        std::optional<RawServer> server;
        QUrl url;
        if (answer == "refused") {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
        } else {
            server.emplace(answer, close);
            url = server->url();
        }
        TolvanAPI api(url, std::make_shared<SessionTransport>(500));
        const auto download = awaitError<TransportError>(api.download("sheet.pdf", "tk"));
        QVERIFY(download);
        QCOMPARE(download->message(), message);
        const auto upload = awaitError<TransportError>(api.upload(
            "photo", "POST", "tk", {}, {{"file", {"a.pdf", "application/pdf", "%PDF"}}}));
        QVERIFY(upload);
        QCOMPARE(upload->message(),
                 uploadWentOut ? message + QStringLiteral(" The upload may have been saved; check "
                                                          "the list before sending it again.")
                               : message);
        // JSON requests keep their one offline text.
        QCOMPARE(apiError(api.request<JSONValue>("user", "GET", "tk")), APIError::offline());
    }

    void hostNotFoundAndHeadTooLargeInOwnWords()
    {
        TolvanAPI nowhere(QUrl(QStringLiteral("https://tolvan.invalid/api/")),
                          std::make_shared<SessionTransport>(5000));
        const auto error = awaitError<TransportError>(nowhere.download("x", "tk"), 10000);
        QVERIFY(error);
        QCOMPARE(error->code(), TransportError::HostNotFound);
        QCOMPARE(error->message(), QStringLiteral("The server\u2019s name could not be found. "
                                                  "Check your connection and the server address."));
        // A head line of a megabyte, past libcurl's limit, cannot be read: the transport's own
        // words, and a JSON request is offline.
        RawServer huge("HTTP/1.1 200 OK\r\nX-Big: " + QByteArray(1 << 20, 'a') +
                       "\r\nContent-Length: 2\r\n\r\n{}");
        TolvanAPI api(huge.url(), std::make_shared<SessionTransport>(5000));
        const auto unreadable = awaitError<TransportError>(api.download("x", "tk"));
        QVERIFY(unreadable);
        QCOMPARE(unreadable->code(), TransportError::Unreadable);
        QCOMPARE(unreadable->message(),
                 QStringLiteral("The server\u2019s reply could not be read."));
        QCOMPARE(apiError(api.request<JSONValue>("user", "GET", "tk")), APIError::offline());
    }

    // Interim replies are passed over, however many and however late the final one comes;
    // the next request on the connection reads its own reply.
    void interimRepliesPassedOver_data()
    {
        QTest::addColumn<QByteArray>("interim");
        QTest::newRow("100") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
        QTest::newRow("102") << QByteArray("HTTP/1.1 102 Processing\r\n\r\n");
        QTest::newRow("103") << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n");
        QTest::newRow("199") << QByteArray("HTTP/1.1 199 Whatever\r\n\r\n");
        QTest::newRow("several") << QByteArray("HTTP/1.1 102 Processing\r\n\r\n") +
                                        RawServer::pause +
                                        "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n";
    }
    void interimRepliesPassedOver()
    {
        QFETCH(QByteArray, interim);
        const QByteArray first = "{\"id\":1}";
        const QByteArray second = "{\"id\":2}";
        RawServer server(
            {interim + RawServer::pause + withLength({}, first), withLength({}, second)}, false);
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(5000));
        QCOMPARE(call(api, QStringLiteral("GET")), std::optional<QByteArray>(first));
        QCOMPARE(call(api, QStringLiteral("download")), std::optional<QByteArray>(second));
        QCOMPARE(server.received().size(), 2);
    }

    // Bytes past a reply's end are never read as the next reply: after a reply that has no
    // body the connection is closed; after a length shorter than what came, libcurl closes it.
    void strayBytesNeverReadAsTheNextReply_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        const QByteArray stray = withLength({}, "{\"id\":666}");
        QTest::newRow("204, then a reply")
            << "HTTP/1.1 204 No Content\r\n\r\n" + stray << QByteArray("{}");
        QTest::newRow("204, then a reply later")
            << "HTTP/1.1 204 No Content\r\n\r\n" + QByteArray(RawServer::pause) + stray
            << QByteArray("{}");
        QTest::newRow("304 with a length, then a reply")
            << "HTTP/1.1 304 Not Modified\r\nContent-Length: 4\r\n\r\n" + stray << QByteArray();
        QTest::newRow("short length, then a reply")
            << okReply("Content-Length: 8\r\n", "{\"id\":1}" + stray) << QByteArray("{\"id\":1}");
    }
    void strayBytesNeverReadAsTheNextReply()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        const QByteArray second = "{\"id\":2}";
        RawServer server({answer, withLength({}, second)}, false);
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(5000));
        if (answer.startsWith("HTTP/1.1 304"))
            QCOMPARE(apiError(api.request<JSONValue>("user", "GET", "tk")),
                     APIError::server(
                         QStringLiteral("Tolvan couldn\u2019t complete this request (304).")));
        else
            QCOMPARE(call(api, QStringLiteral("GET")), std::optional<QByteArray>(body));
        QTest::qWait(200); // the late bytes are there before the next request
        QCOMPARE(call(api, QStringLiteral("GET")), std::optional<QByteArray>(second));
        QCOMPARE(server.received().size(), 2);
    }

    // Exactly the headers each kind of call sends, in order: the program's, the caller's, and
    // of libcurl's own only the host, the codings it reads and the body's length; no
    // "Expect" on a large body, no form type on a POST, no "Accept: */*".
    void headersOfEachCall_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("names");
        QTest::newRow("GET") << QStringLiteral("GET")
                             << QByteArray("Host,Accept,Accept-Language,User-Agent,Authorization,"
                                           "X-Tolvan-Team,Accept-Encoding");
        QTest::newRow("POST") << QStringLiteral("POST")
                              << QByteArray("Host,Accept,Accept-Language,User-Agent,Authorization,"
                                            "X-Tolvan-Team,Content-Type,Accept-Encoding,"
                                            "Content-Length");
        QTest::newRow("POST without a body")
            << QStringLiteral("logout")
            << QByteArray("Host,Accept,Accept-Language,User-Agent,Authorization,X-Tolvan-Team,"
                          "Accept-Encoding,Content-Length");
        QTest::newRow("upload") << QStringLiteral("upload")
                                << QByteArray("Host,Content-Type,Accept,Authorization,"
                                              "X-Tolvan-Team,Accept-Encoding,Content-Length");
        QTest::newRow("download") << QStringLiteral("download")
                                  << QByteArray("Host,Authorization,Accept,X-Tolvan-Team,"
                                                "Accept-Encoding");
    }
    void headersOfEachCall()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, names);
        RawServer server(withLength({}, "{}"));
        TolvanAPI api(server.url(), std::make_shared<SessionTransport>(5000));
        // Two megabytes: past the size at which libcurl would ask to continue.
        QVERIFY(call(api, kind, QByteArray(2 << 20, 'x')));
        QCOMPARE(server.received().size(), 1);
        QCOMPARE(headerNamesSent(server.received().first()).join(','), names);
        if (kind == QLatin1String("logout"))
            QVERIFY(server.received().first().contains("\r\nContent-Length: 0\r\n"));
    }

    // The caller resumes from the event loop, outside libcurl: a caller that sends its next
    // request at once, from where it resumed, gets it through (libcurl refuses a handle added
    // from inside its own work), and so does a request made meanwhile.
    void resumesFromTheEventLoop()
    {
        LocalServer server;
        server.on("/api/user",
                  [](const LocalServer::Request &) { return jsonResponse("{\"id\":1}"); });
        TolvanAPI api(server.url("/api/"), std::make_shared<SessionTransport>());
        auto chain = [](TolvanAPI client) -> QCoro::Task<int> {
            int read = 0;
            for (int i = 0; i < 3; ++i)
                read += int((co_await client.request<TolvanRecord>("user")).id());
            co_return read;
        };
        auto first = chain(api);
        auto second = chain(api);
        QCOMPARE(awaitSync(std::move(first), 10000), 3);
        QCOMPARE(awaitSync(std::move(second), 10000), 3);
        QCOMPARE(server.requests().size(), 6);
    }
};

QObject *makeSessionTransportTest()
{
    return new SessionTransportTest;
}

#include "test_SessionTransport.moc"
