/*
 * Checks TolvanAPI by running it over a ScriptedTransport that records every request and answers
 * from queued replies (enqueue, taken in order) or from routes keyed by method and path (on). Each
 * test builds a fresh ScriptedAPI, calls request, list, upload or download, then inspects the
 * recorded requests or the APIError that the call ended with. Data-driven tests pair a _data table
 * with a function that fetches one row at a time. There is no main here; makeTolvanAPITest hands
 * out an instance.
 */
#include "ApiTestUtil.h"

#include <QUrlQuery>

#include <cmath>
#include <limits>

using Kind = APIError::Kind;

// Covers base-address and path checks, URL, query and header building, status-to-error mapping,
// reply decoding, transport failures and cancellation.
class TolvanAPITest : public QObject {
    Q_OBJECT

private slots:
    void baseAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("stored"); // empty: refused

        // An accepted address is stored with its path ending in a slash; an empty path becomes
        // "/".
        QTest::newRow("https path gets slash") << "https://tolvan.test/api"
                                               << "https://tolvan.test/api/";
        QTest::newRow("https with slash kept") << "https://tolvan.test/api/"
                                               << "https://tolvan.test/api/";
        QTest::newRow("https no path") << "https://tolvan.test"
                                       << "https://tolvan.test/";
        QTest::newRow("http localhost port") << "http://localhost:8000/api"
                                             << "http://localhost:8000/api/";
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1/"
                                        << "http://127.0.0.1/";
        QTest::newRow("http ::1") << "http://[::1]:9000"
                                  << "http://[::1]:9000/";
        QTest::newRow("http other host") << "http://tolvan.test/api"
                                         << "";
        // The host must equal a loopback name exactly; a name that merely starts with "localhost"
        // is refused.
        QTest::newRow("http lookalike host") << "http://localhost.evil.test/"
                                             << "";
        QTest::newRow("user") << "https://me@tolvan.test/"
                              << "";
        QTest::newRow("user and password") << "https://me:pw@tolvan.test/"
                                           << "";
        QTest::newRow("query") << "https://tolvan.test/api?x=1"
                               << "";
        // Even an empty "?" is refused, so the mere presence of a query counts, not its content.
        QTest::newRow("empty query") << "https://tolvan.test/api?"
                                     << "";
        QTest::newRow("fragment") << "https://tolvan.test/api#top"
                                  << "";
        QTest::newRow("no host") << "https:///api"
                                 << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("relative") << "api/"
                                  << "";
        QTest::newRow("ftp") << "ftp://tolvan.test/"
                             << "";
    }
    void baseAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, stored);
        // The transport is only needed to build the API; no request is sent.
        auto transport = std::make_shared<ScriptedTransport>();
        try {
            // A refused address makes the constructor throw, which jumps to the catch.
            TolvanAPI api(QUrl(address), transport);
            QCOMPARE(api.baseURL().toString(), stored);
        } catch (const APIError &error) {
            QVERIFY2(stored.isEmpty(), "refused an address that is fine");
            // Every refusal is the same invalidConfiguration error, whatever the reason.
            QCOMPARE(error, APIError::invalidConfiguration());
        }
    }

    void pathGuard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "events" << false;
        QTest::newRow("segments") << "events/12/schedules" << false;
        // A single dot is allowed, and ".." is refused only as a whole segment, not inside a name.
        QTest::newRow("one dot") << "events/./12" << false;
        QTest::newRow("dots inside") << "events/a..b/x.." << false;
        QTest::newRow("leading slash") << "/events" << true;
        QTest::newRow("scheme") << "https://evil.test/x" << true;
        // "://" is refused anywhere in the path, even after a "?".
        QTest::newRow("scheme inside") << "events?u=http://x" << true;
        QTest::newRow("dot dot") << "events/../users" << true;
        QTest::newRow("dot dot last") << "events/.." << true;
        // Empty segments between slashes do not hide a ".." segment.
        QTest::newRow("dot dot with empty parts") << "events//..//x" << true;
        // A backslash is refused on its own, with or without dots.
        QTest::newRow("backslash steps") << "events/..\\..\\admin" << true;
        QTest::newRow("backslash alone") << "events/a\\b" << true;
        // Escapes are decoded before the check, in either letter case, so %2e%2E counts as "..".
        QTest::newRow("encoded dot dot") << "events/%2e%2E/users" << true;
        QTest::newRow("encoded slash") << "events/..%2f" << true;
        QTest::newRow("encoded backslash") << "events/x%5Cy" << true;
        // %2e decodes to one dot, which is allowed, while %25 is an escaped percent sign and is
        // kept.
        QTest::newRow("encoded dot alone") << "events/%2e/12" << false;
        QTest::newRow("percent kept") << "events/100%25" << false;
    }
    void pathGuard()
    {
        QFETCH(QString, path);
        QFETCH(bool, refused);
        ScriptedAPI s;
        // The route is registered even for refused rows, so a path that slipped past the guard
        // would succeed and be caught by the request count.
        s.transport->on("GET", path, ScriptedTransport::json("{}"));
        if (refused) {
            // A refused path fails before any request reaches the transport.
            QCOMPARE(apiError(s.api.request<JSONValue>(path)), APIError::invalidConfiguration());
            QVERIFY2(s.transport->requests().isEmpty(), "a refused path reached the transport");
        } else {
            awaitSync(s.api.request<JSONValue>(path));
            // An accepted path produces exactly one request.
            QCOMPARE(s.transport->requests().size(), 1);
        }
        // The same guard for lists, uploads and downloads.
        if (refused) {
            // The list, upload and download calls use the same guard and also send nothing.
            QCOMPARE(apiError(s.api.list(path, "t")), APIError::invalidConfiguration());
            QCOMPARE(apiError(s.api.upload(path, "POST", "t", {}, {})),
                     APIError::invalidConfiguration());
            QCOMPARE(apiError(s.api.download(path, "t")), APIError::invalidConfiguration());
            QVERIFY(s.transport->requests().isEmpty());
        }
    }

    void addressIsBuiltFromEncodedSegments_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("encodedPath");
        QTest::addColumn<QString>("decodedRelative");
        // The base path "/api/" comes from the address ScriptedAPI uses; the relative path is
        // added after it one encoded segment at a time.
        QTest::newRow("nested") << "events/12/schedules"
                                << "/api/events/12/schedules"
                                << "events/12/schedules";
        // "?" and "#" are encoded as %3F and %23, so they stay in the path instead of opening a
        // query or fragment, which the hasQuery/hasFragment checks confirm.
        QTest::newRow("question mark stays in path") << "search/a?b"
                                                     << "/api/search/a%3Fb"
                                                     << "search/a?b";
        QTest::newRow("hash stays in path") << "notes/#1"
                                            << "/api/notes/%231"
                                            << "notes/#1";
        // A percent sign is literal text, so "%25" is encoded again to "%2525" rather than read as
        // an escape.
        QTest::newRow("percent is literal") << "files/100%25"
                                            << "/api/files/100%2525"
                                            << "files/100%25";
        QTest::newRow("space") << "a b"
                               << "/api/a%20b"
                               << "a b";
        // "@" is encoded, so it cannot turn the text before it into user info and the host stays
        // tolvan.test.
        QTest::newRow("at sign cannot make a host") << "@evil.test"
                                                    << "/api/%40evil.test"
                                                    << "@evil.test";
    }
    void addressIsBuiltFromEncodedSegments()
    {
        QFETCH(QString, path);
        QFETCH(QString, encodedPath);
        QFETCH(QString, decodedRelative);
        ScriptedAPI s;
        s.transport->enqueue(ScriptedTransport::json("{}"));
        awaitSync(s.api.request<JSONValue>(path));
        const QUrl url = s.transport->last().url;
        QCOMPARE(url.host(), QStringLiteral("tolvan.test"));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(QUrl::FullyEncoded), encodedPath);
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());
        // The transport also records the relative path in decoded form, as the caller wrote it.
        QCOMPARE(s.transport->last().path, decodedRelative);
    }

    void queryItemsInOrderAndEncoded()
    {
        ScriptedAPI s;
        s.transport->enqueue(ScriptedTransport::json("{}"));
        s.transport->enqueue(ScriptedTransport::json("{}"));
        // An empty query adds no "?" at all.
        awaitSync(s.api.request<JSONValue>("events", "GET", std::nullopt, std::nullopt, {}));
        QVERIFY(!s.transport->last().url.toString().contains(QLatin1Char('?')));

        // Items keep their given order (z before a, not sorted); an item with no value is sent as
        // a bare key.
        const URLQuery query{{"z", "1"}, {"a", "x+y & z=w"}, {"flag", std::nullopt}};
        awaitSync(s.api.request<JSONValue>("events", "GET", std::nullopt, std::nullopt, query));
        const QUrl url = s.transport->last().url;
        // "+", "&" and "=" are percent-encoded so the value cannot be read as a space or split
        // into extra items; spaces become %20.
        QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("z=1&a=x%2By%20%26%20z%3Dw&flag"));
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        // Decoding yields exactly three items, and the second comes back unchanged.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[1].second, QStringLiteral("x+y & z=w"));
    }

    void headersInOrder_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<HTTPHeaders>("caller");
        QTest::addColumn<HTTPHeaders>("expected");

        // Every request starts with these three headers in this order.
        const HTTPHeaders fixed{{"Accept", "application/json"},
                                {"Accept-Language", "en"},
                                {"User-Agent", "TolvanOplo/0.5"}};
        // With no token, no Authorization header is sent at all.
        QTest::newRow("no token, no Authorization")
            << std::optional<QString>() << false << HTTPHeaders{} << fixed;
        HTTPHeaders withToken = fixed;
        withToken.append(HTTPHeaders::value_type("Authorization", "Bearer abc"));
        QTest::newRow("token") << std::optional<QString>("abc") << false << HTTPHeaders{}
                               << withToken;
        HTTPHeaders empty = fixed;
        empty.append(HTTPHeaders::value_type("Authorization", "Bearer "));
        // An empty token still sends "Bearer ": whether the optional holds a value decides, not
        // its content.
        QTest::newRow("empty token")
            << std::optional<QString>("") << false << HTTPHeaders{} << empty;
        HTTPHeaders crew = withToken;
        crew.append(HTTPHeaders::value_type("X-Tolvan-Team", "7"));
        // Caller headers are appended after the fixed headers and Authorization.
        QTest::newRow("caller header after the fixed ones")
            << std::optional<QString>("abc") << false << HTTPHeaders{{"X-Tolvan-Team", "7"}}
            << crew;
        HTTPHeaders accept = withToken;
        // A caller header whose name matches a fixed header ignoring case replaces it in place at
        // index 0, keeping the caller's spelling.
        accept[0] = {"accept", "application/pdf"};
        QTest::newRow("caller Accept wins") << std::optional<QString>("abc") << false
                                            << HTTPHeaders{{"accept", "application/pdf"}} << accept;
        HTTPHeaders contentType = fixed;
        contentType.append(HTTPHeaders::value_type("Content-Type", "text/plain"));
        // Without a body, a caller Content-Type is passed through.
        QTest::newRow("caller Content-Type without body")
            << std::optional<QString>() << false << HTTPHeaders{{"Content-Type", "text/plain"}}
            << contentType;
        HTTPHeaders bodyType = fixed;
        bodyType.append(HTTPHeaders::value_type("Content-Type", "application/json"));
        // With a JSON body, Content-Type becomes application/json and the caller's value is
        // dropped.
        QTest::newRow("body replaces caller Content-Type")
            << std::optional<QString>() << true << HTTPHeaders{{"Content-Type", "text/plain"}}
            << bodyType;
    }
    void headersInOrder()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(bool, withBody);
        QFETCH(HTTPHeaders, caller);
        QFETCH(HTTPHeaders, expected);
        ScriptedAPI s;
        s.transport->enqueue(ScriptedTransport::json("{}"));
        std::optional<JSONValue::Object> body;
        if (withBody)
            body = JSONValue::Object{{"name", JSONValue("Ada")}};
        awaitSync(s.api.request<JSONValue>("events", "POST", token, body, {}, caller));
        const auto request = s.transport->last();
        QCOMPARE(request.headers, expected);
        QCOMPARE(request.method, QByteArray("POST"));
        // Every request carries a 60-second timeout.
        QCOMPARE(request.timeoutMs, 60000);
        if (withBody)
            QCOMPARE(request.json(), JSONValue(JSONValue::Object{{"name", JSONValue("Ada")}}));
        else
            QVERIFY(!request.body.has_value());
    }

    void bodyThatCannotBeEncodedIsNotSent()
    {
        ScriptedAPI s;
        // NaN has no JSON form, so encoding throws EncodingError before anything is sent.
        const JSONValue::Object body{{"n", JSONValue(std::numeric_limits<double>::quiet_NaN())}};
        QVERIFY_THROWS_EXCEPTION(EncodingError,
                                 awaitSync(s.api.request<JSONValue>("x", "POST", "t", body)));
        QVERIFY(s.transport->requests().isEmpty());
    }

    void statusTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<APIError::Kind>("kind");
        QTest::addColumn<QString>("message");

        // The fallback names the status, for example "… request (403)." for 403.
        const auto fallback = [](int status) {
            return QStringLiteral("Tolvan couldn\u2019t complete this request (%1).").arg(status);
        };
        // 401 always means expired whatever the body says; expired has no payload, so the empty
        // message is never compared.
        QTest::newRow("401 any body")
            << 401 << QByteArray("{\"message\":\"nope\"}") << Kind::expired << QString();
        QTest::newRow("403 message") << 403 << QByteArray("{\"message\":\"Owners only.\"}")
                                     << Kind::refused << "Owners only.";
        QTest::newRow("403 empty body") << 403 << QByteArray() << Kind::refused << fallback(403);
        // An empty string message is kept as is; only a missing, null or non-string message, or a
        // body that is not JSON, falls back.
        QTest::newRow("403 empty message kept")
            << 403 << QByteArray("{\"message\":\"\"}") << Kind::refused << "";
        QTest::newRow("404") << 404 << QByteArray("{\"message\":\"Gone.\"}") << Kind::notFound
                             << "Gone.";
        QTest::newRow("404 html") << 404 << QByteArray("<html>") << Kind::notFound << fallback(404);
        QTest::newRow("500 null message")
            << 500 << QByteArray("{\"message\":null}") << Kind::server << fallback(500);
        QTest::newRow("500 message of another type")
            << 500 << QByteArray("{\"message\":5}") << Kind::server << fallback(500);
        QTest::newRow("503") << 503 << QByteArray("{\"message\":\"Down.\"}") << Kind::server
                             << "Down.";
        // Other client errors without their own kind are reported as server errors.
        QTest::newRow("400") << 400 << QByteArray() << Kind::server << fallback(400);
        QTest::newRow("405") << 405 << QByteArray() << Kind::server << fallback(405);
        QTest::newRow("421") << 421 << QByteArray() << Kind::server << fallback(421);
        QTest::newRow("423") << 423 << QByteArray() << Kind::server << fallback(423);
        QTest::newRow("429") << 429 << QByteArray("{\"message\":\"Slow down.\"}") << Kind::server
                             << "Slow down.";
        // Redirects and 304 are not success either; a usable message is still taken from the body.
        QTest::newRow("302 not followed") << 302 << QByteArray() << Kind::server << fallback(302);
        QTest::newRow("304") << 304 << QByteArray("{\"message\":\"m\"}") << Kind::server << "m";
        // 199 is below the 2xx range and fails like any other.
        QTest::newRow("199") << 199 << QByteArray() << Kind::server << fallback(199);
        // Validation messages are joined with newlines, keys in sorted order and each key's
        // messages in their given order, so date comes before name.
        QTest::newRow("422 errors by key")
            << 422
            << QByteArray(
                   "{\"message\":\"Invalid.\",\"errors\":{\"name\":[\"Name is "
                   "required.\"],\"date\":[\"Date is required.\",\"Date must be a date.\"]}}")
            << Kind::validation << "Date is required.\nDate must be a date.\nName is required.";
        // Keys sort by character code, so "B" comes before "a", and "a" before "ab": "0\n1\n2".
        QTest::newRow("422 prefix key first")
            << 422 << QByteArray("{\"errors\":{\"ab\":[\"2\"],\"a\":[\"1\"],\"B\":[\"0\"]}}")
            << Kind::validation << "0\n1\n2";
        // With no usable errors, the top-level message is used.
        QTest::newRow("422 empty errors")
            << 422 << QByteArray("{\"message\":\"Invalid.\",\"errors\":{}}") << Kind::validation
            << "Invalid.";
        QTest::newRow("422 empty lists, no message")
            << 422 << QByteArray("{\"errors\":{\"a\":[]}}") << Kind::validation << fallback(422);
        // When errors is not an object, the fallback is used even though a message is present.
        QTest::newRow("422 errors of another type")
            << 422 << QByteArray("{\"message\":\"Invalid.\",\"errors\":[\"x\"]}")
            << Kind::validation << fallback(422);
        QTest::newRow("422 no body") << 422 << QByteArray() << Kind::validation << fallback(422);
    }
    void statusTable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(APIError::Kind, kind);
        QFETCH(QString, message);
        ScriptedAPI s;
        // The GET route also answers the download call below; upload needs its own POST route.
        s.transport->on("GET", "events", ScriptedTransport::status(status, body));
        const APIError error = apiError(s.api.request<JSONValue>("events"));
        QCOMPARE(error.kind(), kind);
        // Only errors that carry a payload have a message from the table to compare.
        if (error.hasPayload())
            QCOMPARE(error.errorDescription(), message);
        // Uploads and downloads read failures the same way.
        QCOMPARE(apiError(s.api.download("events", "t")), error);
        s.transport->on("POST", "events", ScriptedTransport::status(status, body));
        QCOMPARE(apiError(s.api.upload("events", "POST", "t", {}, {})), error);
    }

    void successStatusesPass()
    {
        ScriptedAPI s;
        // Any status from 200 to 299 counts as success, including 201 and 299.
        s.transport->enqueue(ScriptedTransport::json("{\"ok\":true}", 201));
        s.transport->enqueue(ScriptedTransport::json("{\"ok\":true}", 299));
        QCOMPARE(awaitSync(s.api.request<JSONValue>("a"))["ok"], JSONValue(true));
        QCOMPARE(awaitSync(s.api.request<JSONValue>("a"))["ok"], JSONValue(true));
    }

    void messagesOfEveryCase()
    {
        QCOMPARE(
            APIError::invalidConfiguration().errorDescription(),
            QStringLiteral(
                "The Tolvan server address is invalid. Use HTTPS, or localhost for development."));
        QCOMPARE(APIError::invalidResponse().errorDescription(),
                 QStringLiteral("Tolvan returned an unexpected response. Try refreshing."));
        QCOMPARE(APIError::expired().errorDescription(),
                 QStringLiteral("Your session has expired. Sign in to Tolvan again."));
        QCOMPARE(
            APIError::offline().errorDescription(),
            QStringLiteral("Couldn\u2019t reach Tolvan. Check your connection and try again."));
        QCOMPARE(APIError::changedCrew().errorDescription(),
                 QStringLiteral(
                     "Your active crew changed in Tolvan. Refresh before saving this change."));
        QCOMPARE(
            APIError::tooManyPages().errorDescription(),
            QStringLiteral(
                "This list is too large to load in one request. Narrow the search and try again."));
        QCOMPARE(APIError::refused("No.").errorDescription(), QStringLiteral("No."));
        // what() returns the same text as the description, in UTF-8.
        QCOMPARE(QString::fromUtf8(APIError::offline().what()),
                 APIError::offline().errorDescription());
        // Equality compares both kind and payload, so equal text of another kind differs.
        QVERIFY(APIError::server("a") != APIError::server("b"));
        QVERIFY(APIError::server("a") != APIError::refused("a"));
        QVERIFY(APIError::expired() == APIError::expired());
    }

    void replyDecoding()
    {
        ScriptedAPI s;
        auto &t = *s.transport;
        // Empty success bodies.
        t.enqueue(ScriptedTransport::status(204));
        awaitSync(s.api.request<EmptyReply>("logout", "POST"));
        t.enqueue(ScriptedTransport::status(204));
        QCOMPARE(awaitSync(s.api.request<JSONValue>("x")), JSONValue(JSONValue::Object{}));
        t.enqueue(ScriptedTransport::status(204));
        QCOMPARE(apiError(s.api.request<TolvanRecord>("user")), APIError::invalidResponse());
        // EmptyReply reads any JSON, but not a body that is not JSON.
        for (const char *body : {"[1]", "null", "3", "\"x\""}) {
            t.enqueue(ScriptedTransport::json(QByteArray(body)));
            awaitSync(s.api.request<EmptyReply>("logout", "POST"));
        }
        t.enqueue(ScriptedTransport::status(200, "<html></html>"));
        QCOMPARE(apiError(s.api.request<EmptyReply>("logout", "POST")),
                 APIError::invalidResponse());
        // Optional replies.
        t.enqueue(ScriptedTransport::json(QByteArray("null")));
        QVERIFY(
            !awaitSync(s.api.request<std::optional<JSONValue>>("oplo/capabilities")).has_value());
        t.enqueue(ScriptedTransport::status(200));
        QCOMPARE(awaitSync(s.api.request<std::optional<JSONValue>>("oplo/capabilities")),
                 std::optional<JSONValue>(JSONValue(JSONValue::Object{})));
        t.enqueue(ScriptedTransport::json(QByteArray("null")));
        QVERIFY(!awaitSync(s.api.request<std::optional<EmptyReply>>("logout", "POST")).has_value());
        // HTML with 200, and texts that only look like JSON (a raw control character, an
        // unknown escape, a bare point).
        for (const char *body : {"<!doctype html><p>hi</p>", "{\"a\":\"b\tc\"}",
                                 "{\"a\":\"\\x41\"}", "{\"a\":1.}", "[.5]"}) {
            t.enqueue(ScriptedTransport::status(200, body));
            QCOMPARE(apiError(s.api.request<JSONValue>("x")), APIError::invalidResponse());
        }
        // Not an HTTP reply.
        t.enqueue(ScriptedTransport::notHTTP("{}"));
        QCOMPARE(apiError(s.api.request<JSONValue>("x")), APIError::invalidResponse());
    }

    void typedReplies()
    {
        ScriptedAPI s;
        auto &t = *s.transport;
        // Unknown fields are ignored and a null current_team_id becomes an empty optional.
        t.enqueue(ScriptedTransport::json(
            QByteArray("{\"token\":\"tk\",\"id\":4,\"name\":\"Ada\",\"email\":\"a@x\",\"current_"
                       "team_id\":null,\"extra\":1}")));
        const LoginReply login = awaitSync(s.api.request<LoginReply>("login", "POST"));
        QCOMPARE(login.token, QStringLiteral("tk"));
        QCOMPARE(login.id, 4);
        QVERIFY(!login.current_team_id);
        t.enqueue(ScriptedTransport::json(QByteArray("{\"token\":\"tk\",\"id\":4,\"name\":\"Ada\","
                                                     "\"email\":\"a@x\",\"current_team_id\":9}")));
        QCOMPARE(awaitSync(s.api.request<LoginReply>("login", "POST")).current_team_id, 9);
        // A numeric field sent as a string is not coerced, and a missing token field is rejected.
        t.enqueue(ScriptedTransport::json(
            QByteArray("{\"token\":\"tk\",\"id\":\"4\",\"name\":\"Ada\",\"email\":\"a@x\"}")));
        QCOMPARE(apiError(s.api.request<LoginReply>("login", "POST")), APIError::invalidResponse());
        t.enqueue(
            ScriptedTransport::json(QByteArray("{\"id\":4,\"name\":\"Ada\",\"email\":\"a@x\"}")));
        QCOMPARE(apiError(s.api.request<LoginReply>("login", "POST")), APIError::invalidResponse());

        // Every member must have an id; one bad member fails the whole reply.
        t.enqueue(ScriptedTransport::json(
            QByteArray("{\"crew\":{\"id\":3},\"members\":[{\"id\":1},{\"id\":2}]}")));
        const CrewReply crew = awaitSync(s.api.request<CrewReply>("crew"));
        QCOMPARE(crew.crew.id(), 3);
        QCOMPARE(crew.members.size(), 2);
        t.enqueue(ScriptedTransport::json(
            QByteArray("{\"crew\":{\"id\":3},\"members\":[{\"name\":\"no id\"}]}")));
        QCOMPARE(apiError(s.api.request<CrewReply>("crew")), APIError::invalidResponse());

        // Resource takes its record from the "data" wrapper.
        t.enqueue(ScriptedTransport::json(QByteArray("{\"data\":{\"id\":8,\"name\":\"Tour\"}}")));
        QCOMPARE(awaitSync(s.api.request<Resource>("tours/8", "PUT")).data.id(), 8);
        t.enqueue(ScriptedTransport::json(QByteArray("[{\"id\":1},{\"id\":2}]")));
        QCOMPARE(awaitSync(s.api.request<QList<TolvanRecord>>("list-user-teams")).size(), 2);
        // A record whose id is 0 is rejected.
        t.enqueue(ScriptedTransport::json(QByteArray("{\"id\":0}")));
        QCOMPARE(apiError(s.api.request<TolvanRecord>("user")), APIError::invalidResponse());
    }

    void transportFailures()
    {
        ScriptedAPI s;
        auto &t = *s.transport;
        // A default failure, a closed connection and an unrelated exception all become offline.
        t.enqueue(ScriptedTransport::failure());
        QCOMPARE(apiError(s.api.request<JSONValue>("x")), APIError::offline());
        t.enqueue(ScriptedTransport::failure(std::make_exception_ptr(
            TransportError(TransportError::Closed, "The connection was closed."))));
        QCOMPARE(apiError(s.api.request<JSONValue>("x")), APIError::offline());
        t.enqueue(ScriptedTransport::failure(std::make_exception_ptr(std::runtime_error("odd"))));
        QCOMPARE(apiError(s.api.request<JSONValue>("x")), APIError::offline());
        // Cancellation is the only transport failure that passes through unchanged.
        t.enqueue(ScriptedTransport::failure(std::make_exception_ptr(CancellationError())));
        QVERIFY_THROWS_EXCEPTION(CancellationError, awaitSync(s.api.request<JSONValue>("x")));
    }

    void cancellingAHeldRequest()
    {
        ScriptedAPI s;
        // A held reply is not delivered until released or cancelled.
        s.transport->on("GET", "events", ScriptedTransport::json("{}").held());
        CancellationSource source;
        auto task =
            s.api.request<JSONValue>("events", "GET", "t", std::nullopt, {}, {}, source.token());
        // Waiting until the request is held makes sure it reached the transport before the cancel.
        QVERIFY(s.transport->waitForHeld(1));
        source.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, awaitSync(std::move(task)));
        // Cancelling also drops the held reply, so nothing is left waiting.
        QCOMPARE(s.transport->heldCount(), 0);
    }

    // Replies may come back in another order than the requests went out.
    void heldRepliesAnswerInReleaseOrder()
    {
        ScriptedAPI s;
        s.transport->on("GET", "a", ScriptedTransport::json("{\"n\":\"a\"}").held());
        s.transport->on("GET", "b", ScriptedTransport::json("{\"n\":\"b\"}").held());
        QStringList order;
        // The coroutine captures s and order by reference, so both tasks must finish before this
        // function returns.
        auto run = [&](QString path) -> QCoro::Task<> {
            const JSONValue v = co_await s.api.request<JSONValue>(path);
            order.append(v["n"].stringValue());
        };
        auto a = run("a");
        auto b = run("b");
        // Both requests must be held before either is released.
        QVERIFY(s.transport->waitForHeld(2));
        // release reports whether a held reply matched the method and path.
        QVERIFY(s.transport->release("GET", "b"));
        awaitSync(std::move(b));
        // b finishes first while a is still held, which shows replies are matched to their own
        // requests.
        QCOMPARE(order, QStringList{"b"});
        s.transport->releaseAll();
        awaitSync(std::move(a));
        QCOMPARE(order, (QStringList{"b", "a"}));
    }
};

// Returns a new object with no parent; the caller owns it and must delete it.
QObject *makeTolvanAPITest()
{
    return new TolvanAPITest;
}

#include "test_TolvanAPI.moc"
