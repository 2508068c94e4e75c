/*
 * Drives TolvanAPI's paged lists, multipart uploads and downloads through scripted transports, and
 * checks both the requests they send and how they read the replies. Most tests build a
 * ScriptedAPI, queue canned replies on its transport with once, on or enqueue, wait for an API
 * task with awaitSync or apiError, and then inspect the recorded requests. Each data-driven test
 * pairs a _data function that fills columns with a test that fetches one row at a time. boundaryOf
 * recovers the multipart boundary so that expected bodies can be rebuilt byte for byte, and
 * KeepingTransport records raw HTTPRequest values so their time limits can be read.
 */
#include "ApiTestUtil.h"

#include <QRegularExpression>

namespace {
// A page of `count` records starting at id `first`, with `tail` added to the object.
QByteArray page(int first, int count, const QByteArray &tail)
{
    QByteArrayList records;
    for (int i = 0; i < count; ++i)
        records.append("{\"id\":" + QByteArray::number(first + i) + "}");
    QByteArray body = "{\"data\":[" + records.join(',') + "]";
    // With an empty tail no comma is added, so page(1, 0, "") gives {"data":[]} and page(3, 2,
    // "x") gives {"data":[{"id":3},{"id":4}],x}.
    if (!tail.isEmpty())
        body += "," + tail;
    return body + "}";
}

// Returns the text after the multipart prefix of Content-Type. It returns an empty string when the
// header is absent or names another type, and the rebuilt expected body then fails to match.
QString boundaryOf(const ScriptedTransport::Request &request)
{
    const QByteArray type = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    return type.startsWith(prefix) ? QString::fromUtf8(type.mid(prefix.size())) : QString();
}
// Keeps every request it is handed and answers each with an empty JSON object.
struct KeepingTransport : HTTPTransport {
    // Copies of each request, in the order they were sent. limitsOfEachCall reads them as
    // download, upload, JSON request.
    QList<HTTPRequest> sent;
    QCoro::Task<HTTPReply> send(HTTPRequest request, CancellationToken) override
    {
        sent.append(request);
        // A 200 reply with an empty object lets all three calls in limitsOfEachCall complete, so
        // the test reaches its checks.
        HTTPReply reply;
        reply.response.status = 200;
        reply.body = "{}";
        co_return reply;
    }
};
} // namespace

class TransfersTest : public QObject {
    Q_OBJECT

private slots:
    // A file may take minutes: uploads and downloads have no limit on the whole exchange, only
    // on the wait for data and, from the request's going out, on the head (60 s); a JSON
    // request has its 60 s for the whole.
    void limitsOfEachCall()
    {
        // The API and the test share this transport, so the test can still read sent after the
        // calls.
        auto keeping = std::make_shared<KeepingTransport>();
        TolvanAPI api(QUrl(QStringLiteral("https://tolvan.test/api/")), keeping);
        awaitSync(api.download("sheet.pdf", "tk"));
        awaitSync(api.upload("photo", "POST", "tk", {}, {}));
        awaitSync(api.request<JSONValue>("user"));
        QCOMPARE(keeping->sent.size(), 3);
        // Entries 0 and 1 are the download and the upload. A timeoutMs of 0 leaves the whole
        // exchange unlimited, while the head still has 60000 ms.
        for (int i : {0, 1}) {
            QCOMPARE(keeping->sent[i].timeoutMs, 0);
            QCOMPARE(keeping->sent[i].headTimeoutMs, 60000);
        }
        // The JSON request has the opposite pair: 60000 ms for the whole exchange and no separate
        // head limit.
        QCOMPARE(keeping->sent[2].timeoutMs, 60000);
        QCOMPARE(keeping->sent[2].headTimeoutMs, 0);
    }

    // ---- paged lists ----

    void listEndRules_data()
    {
        // pages are served one per GET in order, requests is the expected number of GETs, and
        // records is how many rows the list returns.
        QTest::addColumn<QByteArrayList>("pages");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("records");

        QTest::newRow("meta last_page 1")
            << QByteArrayList{page(1, 2, "\"meta\":{\"last_page\":1}")} << 1 << 2;
        QTest::newRow("meta last_page 3")
            << QByteArrayList{page(1, 2, "\"meta\":{\"last_page\":3}"),
                              page(3, 2, "\"meta\":{\"last_page\":3}"),
                              page(5, 1, "\"meta\":{\"last_page\":3}")}
            << 3 << 5;
        // When meta.last_page is present, next_page_url is not followed, so a single request ends
        // the list.
        QTest::newRow("meta beats next links")
            << QByteArrayList{page(1, 1, "\"meta\":{\"last_page\":1},\"next_page_url\":\"x\"")} << 1
            << 1;
        QTest::newRow("top-level last_page 2")
            << QByteArrayList{page(1, 1, "\"last_page\":2"), page(2, 1, "\"last_page\":2")} << 2
            << 2;
        // last_page 0 is below the first page, so the list ends after one request.
        QTest::newRow("last_page 0 ends after one")
            << QByteArrayList{page(1, 1, "\"last_page\":0")} << 1 << 1;
        // Without meta or last_page, a null links.next and no next_page_url end the list.
        QTest::newRow("links next null, no next_page_url")
            << QByteArrayList{page(1, 1, "\"links\":{\"next\":null}")} << 1 << 1;
        // next_page_url leads on even when links.next is null. The second page's null
        // next_page_url then ends the list.
        QTest::newRow("next_page_url leads on")
            << QByteArrayList{page(1, 1,
                                   "\"links\":{\"next\":null},\"next_page_url\":\"https://x/"
                                   "?page=2\""),
                              page(2, 1, "\"next_page_url\":null")}
            << 2 << 2;
        // The second page has no paging keys at all, so the list stops there.
        QTest::newRow("links next leads on")
            << QByteArrayList{page(1, 1, "\"links\":{\"next\":\"n\"}"), page(2, 1, "")} << 2 << 2;
        // links given as an array is not read as an object. Paging ends instead of the page
        // failing.
        QTest::newRow("unreadable links count as absent")
            << QByteArrayList{page(1, 1, "\"links\":[1,2]")} << 1 << 1;
        // The empty first page still leads to page 2 because meta says 2 pages, so the total is 0
        // + 1 = 1 record.
        QTest::newRow("empty data does not end by itself")
            << QByteArrayList{page(1, 0, "\"meta\":{\"last_page\":2}"),
                              page(1, 1, "\"meta\":{\"last_page\":2}")}
            << 2 << 1;
    }
    void listEndRules()
    {
        QFETCH(QByteArrayList, pages);
        QFETCH(int, requests);
        QFETCH(int, records);
        ScriptedAPI s;
        // Each body is queued once and in order, so the nth GET gets the nth page. The final check
        // expects that no request went unmatched.
        for (const QByteArray &body : pages)
            s.transport->once("GET", "events", ScriptedTransport::json(body));
        const auto list =
            awaitSync(s.api.list("events", "tk", {{"search", "x"}}, {{"X-Tolvan-Team", "4"}}));
        QCOMPARE(list.size(), records);
        const auto sent = s.transport->requests("GET", "events");
        QCOMPARE(sent.size(), requests);
        // Every page, not only the first, must carry page first (numbered from 1), the caller's
        // search second, the bearer token and the caller's team header.
        for (int i = 0; i < sent.size(); ++i) {
            const auto items = sent[i].queryItems();
            QCOMPARE(items.size(), 2);
            QCOMPARE(items[0], (QPair<QString, QString>("page", QString::number(i + 1))));
            QCOMPARE(items[1], (QPair<QString, QString>("search", "x")));
            QCOMPARE(sent[i].header("Authorization"), QByteArray("Bearer tk"));
            QCOMPARE(sent[i].header("X-Tolvan-Team"), QByteArray("4"));
        }
        QVERIFY(s.transport->unmatched().isEmpty());
    }

    void listPageCap_data()
    {
        // The same one-row page claims lastPage pages. Because on() answers every GET, the list
        // keeps asking until it reaches its page cap.
        QTest::addColumn<int>("lastPage");
        QTest::newRow("100 pages succeed") << 100;
        QTest::newRow("101 pages fail") << 101;
    }
    void listPageCap()
    {
        QFETCH(int, lastPage);
        ScriptedAPI s;
        s.transport->on(
            "GET", "events",
            ScriptedTransport::json(
                page(1, 1, "\"meta\":{\"last_page\":" + QByteArray::number(lastPage) + "}")));
        if (lastPage <= 100) {
            QCOMPARE(awaitSync(s.api.list("events", "t")).size(), 100);
        } else {
            // With 101 pages the whole list fails with tooManyPages, and the rows from the first
            // 100 pages are not returned.
            QCOMPARE(apiError(s.api.list("events", "t")), APIError::tooManyPages());
        }
        // Both rows stop at exactly 100 GETs, so the failing case gives up before asking for page
        // 101.
        QCOMPARE(s.transport->count("GET", "events"), 100);
    }

    void listFailures()
    {
        ScriptedAPI s;
        auto &t = *s.transport;
        // A failure on a later page ends the list with that failure.
        t.once("GET", "events", ScriptedTransport::json(page(1, 1, "\"meta\":{\"last_page\":2}")));
        t.once("GET", "events", ScriptedTransport::status(500, "{\"message\":\"Boom\"}"));
        QCOMPARE(apiError(s.api.list("events", "t")), APIError::server("Boom"));
        // A bad "meta" fails the whole page.
        t.once("GET", "events",
               ScriptedTransport::json(page(1, 1, "\"meta\":{\"last_page\":\"2\"}")));
        QCOMPARE(apiError(s.api.list("events", "t")), APIError::invalidResponse());
        // meta given as an array rather than an object.
        t.once("GET", "events", ScriptedTransport::json(page(1, 1, "\"meta\":[]")));
        QCOMPARE(apiError(s.api.list("events", "t")), APIError::invalidResponse());
        // A record without an id fails the page.
        t.once("GET", "events",
               ScriptedTransport::json(QByteArray("{\"data\":[{\"name\":\"x\"}]}")));
        QCOMPARE(apiError(s.api.list("events", "t")), APIError::invalidResponse());
        // A transport failure during a list is reported as offline. Uploads and downloads below
        // let TransportError through instead.
        t.once("GET", "events", ScriptedTransport::failure());
        QCOMPARE(apiError(s.api.list("events", "t")), APIError::offline());
    }

    void listCancellation()
    {
        ScriptedAPI s;
        // This reply stands for every GET and claims 3 pages. It is only used once the held reply
        // below has been consumed.
        s.transport->on("GET", "events",
                        ScriptedTransport::json(page(1, 1, "\"meta\":{\"last_page\":3}")));
        {
            // Already cancelled: no page is asked for.
            CancellationSource source;
            source.cancel();
            QVERIFY_THROWS_EXCEPTION(CancellationError,
                                     awaitSync(s.api.list("events", "t", {}, {}, source.token())));
            QCOMPARE(s.transport->count("GET", "events"), 0);
        }
        {
            // Cancelled while a page is on its way: the list ends there.
            CancellationSource source;
            // held() keeps this reply undelivered, so the list is still waiting on page 1 when the
            // token is cancelled.
            s.transport->once(
                "GET", "events",
                ScriptedTransport::json(page(1, 1, "\"meta\":{\"last_page\":3}")).held());
            auto task = s.api.list("events", "t", {}, {}, source.token());
            // Used here to wait until the first GET has gone out and its reply is being held.
            QVERIFY(s.transport->waitForHeld(1));
            source.cancel();
            QVERIFY_THROWS_EXCEPTION(CancellationError, awaitSync(std::move(task)));
            // Only page 1 was asked for. Cancellation ends the list even though the held reply was
            // never released.
            QCOMPARE(s.transport->count("GET", "events"), 1);
        }
    }

    // Pages go one at a time: the next is asked for only after the one before it has been
    // read, so a list that shrank meanwhile costs no page past its new end.
    void listReadsPagesInSequence_data()
    {
        // second is the body served for page 2, and gets is how many GETs the list should make.
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("records"); // -1: the list fails
        QTest::addColumn<int>("gets");
        QTest::newRow("three pages") << page(2, 1, "\"meta\":{\"last_page\":3}") << 3 << 3;
        // Page 2 now says there are 2 pages, so the third queued reply is never asked for.
        QTest::newRow("shrank to two") << page(2, 1, "\"meta\":{\"last_page\":2}") << 2 << 2;
        // A record without an id fails page 2, so page 3 is not asked for either.
        QTest::newRow("second page fails")
            << QByteArray("{\"data\":[{\"name\":\"x\"}]}") << -1 << 2;
    }
    void listReadsPagesInSequence()
    {
        QFETCH(QByteArray, second);
        QFETCH(int, records);
        QFETCH(int, gets);
        ScriptedAPI s;
        auto &t = *s.transport;
        // All three replies are held, so each GET waits until the loop releases it.
        t.once("GET", "events",
               ScriptedTransport::json(page(1, 1, "\"meta\":{\"last_page\":3}")).held());
        t.once("GET", "events", ScriptedTransport::json(second).held());
        t.once("GET", "events",
               ScriptedTransport::json(page(3, 1, "\"meta\":{\"last_page\":3}")).held());
        auto task = s.api.list("events", "t");
        for (int sent = 1; sent <= gets; ++sent) {
            QVERIFY(t.waitForHeld(1));
            // Nothing else went out while this page is on its way.
            QTest::qWait(20);
            QCOMPARE(t.heldCount(), 1);
            QCOMPARE(t.count("GET", "events"), sent);
            // The newest request asks for page number sent, so the pages go out as 1, 2, 3.
            QCOMPARE(t.last().queryValue(QStringLiteral("page")), QString::number(sent));
            // Releasing lets the list read this page and only then decide whether to ask for the
            // next one.
            QVERIFY(t.releaseNext());
        }
        if (records < 0)
            QCOMPARE(apiError(std::move(task)), APIError::invalidResponse());
        else
            QCOMPARE(awaitSync(std::move(task)).size(), records);
        // Once the task has finished, the count still equals gets, so no request went out after
        // the last release.
        QCOMPARE(t.count("GET", "events"), gets);
    }

    // ---- multipart upload ----

    void uploadFieldFlattening_data()
    {
        QTest::addColumn<QByteArray>("fieldsJson");
        QTest::addColumn<QStringList>("parts"); // name=value, in order

        // An array flattens to name[index] parts.
        QTest::newRow("array") << QByteArray("{\"tags\":[\"a\",\"b\"]}")
                               << QStringList{"tags[0]=a", "tags[1]=b"};
        // An empty array is sent as the literal text [] under the bare name. An empty object adds
        // no part at all.
        QTest::newRow("empty array") << QByteArray("{\"tags\":[]}") << QStringList{"tags=[]"};
        QTest::newRow("empty object") << QByteArray("{\"meta\":{}}") << QStringList{};
        // Object keys nest as name[key] and come out sorted, so city comes before zip even though
        // zip is listed first.
        QTest::newRow("object") << QByteArray("{\"address\":{\"zip\":\"1\",\"city\":\"Oslo\"}}")
                                << QStringList{"address[city]=Oslo", "address[zip]=1"};
        // Brackets stack at each level of nesting, and true is written as 1.
        QTest::newRow("nested") << QByteArray("{\"a\":[{\"b\":[true]}]}")
                                << QStringList{"a[0][b][0]=1"};
        // true becomes 1, false 0 and null empty, while numbers and strings are written as given.
        // Parts come out sorted by name.
        QTest::newRow("scalars")
            << QByteArray("{\"t\":true,\"f\":false,\"n\":null,\"i\":3,\"d\":2.5,\"s\":\"x y\"}")
            << QStringList{"d=2.5", "f=0", "i=3", "n=", "s=x y", "t=1"};
        // Keys sort by code unit: the digit 1, then upper-case B, then underscore, then lower-case
        // a and b.
        QTest::newRow("plain key order")
            << QByteArray("{\"b\":\"1\",\"_x\":\"2\",\"B\":\"3\",\"1\":\"4\",\"a\":\"5\"}")
            << QStringList{"1=4", "B=3", "_x=2", "a=5", "b=1"};
        // A double quote in a field name becomes an underscore, while a quote in the value is
        // kept.
        QTest::newRow("quote in name")
            << QByteArray("{\"na\\\"me\":\"v\\\"al\"}") << QStringList{"na_me=v\"al"};
        // CR and LF are dropped from keys at every level, not replaced with anything.
        QTest::newRow("line breaks in key removed")
            << QByteArray("{\"a\\r\\nb\":{\"c\\nd\":\"1\"}}") << QStringList{"ab[cd]=1"};
    }
    void uploadFieldFlattening()
    {
        QFETCH(QByteArray, fieldsJson);
        QFETCH(QStringList, parts);
        ScriptedAPI s;
        s.transport->enqueue(ScriptedTransport::json("{}"));
        awaitSync(
            s.api.upload("events", "POST", "t", JSONValue::decode(fieldsJson).objectValue(), {}));
        const auto request = s.transport->last();
        const QString boundary = boundaryOf(request);
        QByteArray expected;
        for (const QString &part : parts) {
            // Splitting at the first = gives name n with an empty value for the "n=" entry.
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            expected += "--" + boundary.toUtf8() + "\r\nContent-Disposition: form-data; name=\"" +
                        part.left(eq).toUtf8() + "\"\r\n\r\n" + part.mid(eq + 1).toUtf8() + "\r\n";
        }
        // The body always ends with the closing boundary line, even when no parts precede it.
        expected += "--" + boundary.toUtf8() + "--\r\n";
        QCOMPARE(*request.body, expected);
    }

    void uploadLayoutAndHeaders()
    {
        ScriptedAPI s;
        s.transport->enqueue(ScriptedTransport::json("{\"id\":5}"));
        // QMap orders the files by key, so doc is written before photo. The binary content is
        // given an explicit length so its embedded NUL byte is kept.
        const QMap<QString, LocalUpload> files{
            {"photo", {"me \"x\"\n.png", "image/png", QByteArray("\x89PNG\r\n\0", 7)}},
            {"doc", {"a.pdf", "application/pdf", "%PDF"}},
        };
        const JSONValue reply = awaitSync(
            s.api.upload("user/photo", "PUT", "tk", JSONValue::Object{{"name", JSONValue("Ada")}},
                         files, {{"Idempotency-Key", "K"}, {"accept", "text/plain"}}));
        QCOMPARE(reply["id"], JSONValue(5));

        const auto request = s.transport->last();
        // A PUT upload still goes out as POST, and the real method travels as the _method form
        // field at the start of the body.
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("user/photo"));
        QCOMPARE(request.timeoutMs, 0); // large files: only the wait for more data is capped
        QVERIFY(!request.url.hasQuery());
        const QString boundary = boundaryOf(request);
        // The boundary must be TolvanOplo- followed by upper-case hex in 8-4-4-4-12 groups. On a
        // mismatch the boundary is printed.
        QVERIFY2(QRegularExpression(
                     "^TolvanOplo-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                     .match(boundary)
                     .hasMatch(),
                 qPrintable(boundary));
        // The caller's lower-case accept takes the place of the default Accept and keeps its
        // spelling. header("Accept") still finds it, so header lookup ignores case.
        QCOMPARE(headerNames(request.headers),
                 QByteArray("Content-Type,accept,Authorization,Idempotency-Key"));
        QCOMPARE(request.header("Accept"), QByteArray("text/plain"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tk"));

        const QByteArray b = boundary.toUtf8();
        // Order: _method, then the fields, then the files by name. Each file part adds filename
        // and Content-Type, and photo's name me "x" plus a line break becomes me _x_.png.
        const QByteArray expected =
            "--" + b + "\r\nContent-Disposition: form-data; name=\"_method\"\r\n\r\nPUT\r\n" +
            "--" + b + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nAda\r\n" + "--" +
            b + "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"a.pdf\"\r\n" +
            "Content-Type: application/pdf\r\n\r\n%PDF\r\n" + "--" + b +
            "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"me _x_.png\"\r\n" +
            "Content-Type: image/png\r\n\r\n" + QByteArray("\x89PNG\r\n\0", 7) + "\r\n" + "--" + b +
            "--\r\n";
        QCOMPARE(*request.body, expected);
    }

    void uploadMethodField()
    {
        ScriptedAPI s;
        s.transport->on("POST", "x", ScriptedTransport::json("{}"));
        // With method POST, a _method field supplied by the caller is kept.
        awaitSync(s.api.upload("x", "POST", "t", {{"_method", JSONValue("PATCH")}}, {}));
        QVERIFY(s.transport->last().body->contains("PATCH")); // a caller's own field survives
        // Lower-case post does not match POST, so _method is set to post, which replaces the
        // caller's PATCH.
        awaitSync(s.api.upload("x", "post", "t", {{"_method", JSONValue("PATCH")}}, {}));
        QVERIFY(s.transport->last().body->contains("\r\n\r\npost\r\n")); // case counts: replaced
        QVERIFY(!s.transport->last().body->contains("PATCH"));
        // A POST without its own _method field gets no _method part at all.
        awaitSync(s.api.upload("x", "POST", "t", {}, {}));
        QVERIFY(!s.transport->last().body->contains("_method"));
    }

    void uploadFileFieldNamesAreCleaned()
    {
        ScriptedAPI s;
        s.transport->enqueue(ScriptedTransport::json("{}"));
        // The quote in the field name becomes an underscore and its CR LF is dropped. CR LF is
        // also dropped from the content type, so the extra text stays inside one header line.
        awaitSync(s.api.upload("x", "POST", "t", {},
                               {{"f\"\r\nX-Injected: 1", {"a.txt", "text/plain\r\nX: y", "hi"}}}));
        const QByteArray body = *s.transport->last().body;
        QVERIFY2(
            body.contains(
                "name=\"f_X-Injected: 1\"; filename=\"a.txt\"\r\nContent-Type: text/plainX: y\r\n"),
            body.constData());
    }

    void emptyUploadIsTheClosingLine()
    {
        ScriptedAPI s;
        s.transport->enqueue(ScriptedTransport::json("{}"));
        awaitSync(s.api.upload("x", "POST", "t", {}, {}));
        const auto request = s.transport->last();
        // With no fields and no files, the body is only the closing boundary line.
        QCOMPARE(*request.body, "--" + boundaryOf(request).toUtf8() + "--\r\n");
    }

    void uploadReplies()
    {
        ScriptedAPI s;
        auto &t = *s.transport;
        // A 200 reply with no body reads as an empty object.
        t.enqueue(ScriptedTransport::status(200));
        QCOMPARE(awaitSync(s.api.upload("x", "POST", "t", {}, {})), JSONValue(JSONValue::Object{}));
        // Each of these bodies is rejected by the JSON reader and its DecodingError passes
        // through: markup, a raw tab inside a string, a \x escape, and a number ending in a dot.
        for (const char *body : {"<html>", "{\"a\":\"b\tc\"}", "{\"a\":\"\\x41\"}", "[1.]"}) {
            t.enqueue(ScriptedTransport::status(200, body));
            QVERIFY_THROWS_EXCEPTION(DecodingError,
                                     awaitSync(s.api.upload("x", "POST", "t", {}, {})));
        }
        // A reply that is not HTTP becomes invalidResponse.
        t.enqueue(ScriptedTransport::notHTTP("{}"));
        QCOMPARE(apiError(s.api.upload("x", "POST", "t", {}, {})), APIError::invalidResponse());
        // Transport failures pass unchanged: not offline.
        t.enqueue(ScriptedTransport::failure());
        QVERIFY_THROWS_EXCEPTION(TransportError, awaitSync(s.api.upload("x", "POST", "t", {}, {})));
        // A cancellation raised by the transport reaches the caller as CancellationError.
        t.enqueue(ScriptedTransport::failure(std::make_exception_ptr(CancellationError())));
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 awaitSync(s.api.upload("x", "POST", "t", {}, {})));
    }

    // ---- downloads ----

    void downloadRequestAndBody()
    {
        ScriptedAPI s;
        // A 200 with no body gives empty data. The filename is taken from the last segment of the
        // path, receipt.
        s.transport->enqueue(ScriptedTransport::status(200));
        const DownloadedFile file = awaitSync(s.api.download(
            "expenses/3/receipt", "tk", {{"format", "pdf"}}, {{"X-Tolvan-Team", "9"}}));
        QCOMPARE(file.data, QByteArray());
        QVERIFY(file.data.isEmpty());
        QCOMPARE(file.filename, QStringLiteral("receipt"));
        const auto request = s.transport->last();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.timeoutMs, 0);
        // Download headers come in this order: Authorization, then Accept, then the caller's own
        // headers.
        QCOMPARE(headerNames(request.headers), QByteArray("Authorization,Accept,X-Tolvan-Team"));
        QCOMPARE(request.queryValue("format"), QStringLiteral("pdf"));
        // A download GET carries no body at all, not an empty one.
        QVERIFY(!request.body);

        // As with uploads, a transport failure passes through as TransportError rather than
        // offline.
        s.transport->enqueue(ScriptedTransport::failure());
        QVERIFY_THROWS_EXCEPTION(TransportError, awaitSync(s.api.download("x", "t")));
        s.transport->enqueue(ScriptedTransport::notHTTP());
        QCOMPARE(apiError(s.api.download("x", "t")), APIError::invalidResponse());
        // The bytes come back unchanged, including the NUL, which is kept by giving the length
        // explicitly.
        s.transport->enqueue(ScriptedTransport::status(200, QByteArray("\0\1\2", 3)));
        QCOMPARE(awaitSync(s.api.download("x", "t")).data, QByteArray("\0\1\2", 3));
    }

    void downloadFilename_data()
    {
        // A null value means no Content-Disposition header is added. The isNull check in
        // downloadFilename relies on this.
        QTest::addColumn<QByteArray>("disposition"); // null: no header
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("filename");

        QTest::newRow("quoted") << QByteArray("attachment; filename=\"Day sheet.pdf\"") << "x/pdf"
                                << "Day sheet.pdf";
        QTest::newRow("token") << QByteArray("attachment; filename=report.xlsx") << "x/export"
                               << "report.xlsx";
        // When both are present, filename* is preferred, and its percent-escaped UTF-8 is decoded.
        QTest::newRow("ext wins")
            << QByteArray(
                   "attachment; filename=\"plain.pdf\"; filename*=UTF-8''R%C3%A9sum%C3%A9.pdf")
            << "x"
            << "Résumé.pdf";
        // A Latin-1 charset is also accepted, and the language tag between the quotes is ignored.
        QTest::newRow("ext latin1")
            << QByteArray("attachment; filename*=iso-8859-1'en'%E9t%E9.txt") << "x"
            << "été.txt";
        // An unsupported charset makes filename* unusable, so the plain filename is used.
        QTest::newRow("bad ext falls back to filename")
            << QByteArray("attachment; filename*=KOI8-R''x.txt; filename=\"y.txt\"") << "x"
            << "y.txt";
        QTest::newRow("escaped quote") << QByteArray("attachment; filename=\"a\\\"b.pdf\"") << "x"
                                       << "a\"b.pdf";
        QTest::newRow("semicolon in quotes")
            << QByteArray("attachment; filename=\"a;b.pdf\"") << "x"
            << "a;b.pdf";
        // Only the last path segment is kept, for both / and backslash separators, including
        // separators that were percent-encoded in filename*.
        QTest::newRow("unix path") << QByteArray("attachment; filename=\"../../etc/passwd\"") << "x"
                                   << "passwd";
        QTest::newRow("windows path")
            << QByteArray("attachment; filename=\"C:\\\\Users\\\\x\\\\evil.exe\"") << "x"
            << "evil.exe";
        QTest::newRow("encoded path in ext")
            << QByteArray("attachment; filename*=UTF-8''..%2F..%2Fbashrc") << "x"
            << "bashrc";
        // Leading dots are stripped, so a name cannot stay hidden.
        QTest::newRow("leading dots") << QByteArray("attachment; filename=\"..hidden\"") << "x"
                                      << "hidden";
        // Control characters are removed, including line feed, bell and delete.
        QTest::newRow("control characters")
            << QByteArray("attachment; filename*=UTF-8''a%0Ab%07c%7F.pdf") << "x"
            << "abc.pdf";
        // A name that is empty after cleaning falls back to the last segment of the request path.
        QTest::newRow("only dots falls to address")
            << QByteArray("attachment; filename=\"...\"") << "sheets/5/pdf"
            << "pdf";
        QTest::newRow("trailing slash falls to address")
            << QByteArray("attachment; filename=\"dir/\"") << "files/summary.csv"
            << "summary.csv";
        QTest::newRow("inline without name") << QByteArray("inline") << "files/summary.csv"
                                             << "summary.csv";
        QTest::newRow("no header, address name") << QByteArray() << "sheets/5/export"
                                                 << "export";
        // sheets/ ends in an empty segment and sheets/. in a dot-only one, so both fall through to
        // the fixed default name.
        QTest::newRow("no name anywhere") << QByteArray() << "sheets/"
                                          << "Tolvan-export.pdf";
        QTest::newRow("dot-only address") << QByteArray() << "sheets/."
                                          << "Tolvan-export.pdf";
        // Spaces mixed in with the leading dots are stripped as well, so a name of only dots and
        // spaces falls back to the path.
        QTest::newRow("space between dots")
            << QByteArray("attachment; filename=\". ..\"") << "sheets/5/pdf"
            << "pdf";
        QTest::newRow("space then hidden name")
            << QByteArray("attachment; filename=\". .bashrc\"") << "x"
            << "bashrc";
        // A no-break space counts as a space here too, so the hidden name still loses its leading
        // dots.
        QTest::newRow("no-break space then hidden name")
            << QByteArray("attachment; filename*=UTF-8''.%C2%A0.bashrc") << "x"
            << "bashrc";
        // Unicode spaces are trimmed from both ends.
        QTest::newRow("ideographic spaces trimmed")
            << QByteArray("attachment; filename*=UTF-8''%E3%80%80a.pdf%E3%80%80") << "x"
            << "a.pdf";
        // Line and paragraph separators are removed like control characters.
        QTest::newRow("line and paragraph separators")
            << QByteArray("attachment; filename*=UTF-8''a%E2%80%A8b%E2%80%A9.pdf") << "x"
            << "ab.pdf";
        // Each é is 2 UTF-8 bytes, so 125 of them give 250 bytes, and .pdf brings the total to
        // 254. The cut keeps the extension and stays within maxFilenameBytes.
        QTest::newRow("long name cut keeping extension")
            << QByteArray("attachment; filename*=UTF-8''") + QByteArray("%C3%A9").repeated(200) +
                   ".pdf"
            << "x" << QString(QChar(0xe9)).repeated(125) + ".pdf";
        // Each character outside the BMP is 4 UTF-8 bytes and a surrogate pair in QString. Here 1
        // + 63 × 4 = 253 bytes, and the cut lands between whole characters.
        QTest::newRow("long name cut between surrogates never")
            << QByteArray("attachment; filename*=UTF-8''a") +
                   QByteArray("%F0%9F%8E%B8").repeated(70)
            << "x" << QStringLiteral("a") + QStringLiteral("\U0001F3B8").repeated(63);
        // The filename parameter name is matched regardless of case.
        QTest::newRow("upper-case parameter name")
            << QByteArray("attachment; FILENAME=\"X.pdf\"") << "x"
            << "X.pdf";
    }
    void downloadFilename()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QString, path);
        QFETCH(QString, filename);
        ScriptedAPI s;
        auto reply = ScriptedTransport::status(200, "bytes");
        if (!disposition.isNull())
            reply = reply.withHeader("Content-Disposition", disposition);
        s.transport->enqueue(reply);
        const QString got = awaitSync(s.api.download(path, "t")).filename;
        QCOMPARE(got, filename);
        // Whatever the source of the name, its UTF-8 form must fit within maxFilenameBytes.
        QVERIFY(got.toUtf8().size() <= TolvanAPI::maxFilenameBytes);
    }

    void oversizedRepliesFailAsInvalid()
    {
        ScriptedAPI s;
        auto &t = *s.transport;
        // The transport reports an oversized reply by failing with ReplyTooLarge. Each call needs
        // a fresh failure.
        const auto tooLarge = [] {
            return ScriptedTransport::failure(std::make_exception_ptr(ReplyTooLarge()));
        };
        t.enqueue(tooLarge());
        // For a JSON request this becomes invalidResponse, and the request had been capped at
        // maxJSONBytes.
        QCOMPARE(apiError(s.api.request<JSONValue>("x")), APIError::invalidResponse());
        QCOMPARE(t.last().maxBodyBytes, TolvanAPI::maxJSONBytes);
        t.enqueue(tooLarge());
        QCOMPARE(apiError(s.api.list("x", "t")), APIError::invalidResponse());
        t.enqueue(tooLarge());
        // The upload went out whole: it may have been saved.
        const auto upload = awaitError<TransportError>(s.api.upload("x", "POST", "t", {}, {}));
        QVERIFY(upload);
        QCOMPARE(upload->message(),
                 QStringLiteral("The server\u2019s reply is too large to read. The upload may have "
                                "been saved; check the list before sending it again."));
        QCOMPARE(t.last().maxBodyBytes, TolvanAPI::maxJSONBytes);
        t.enqueue(tooLarge());
        QCOMPARE(apiError(s.api.download("x", "t")), APIError::invalidResponse());
        // A download is capped at maxDownloadBytes rather than at the JSON limit.
        QCOMPARE(t.last().maxBodyBytes, TolvanAPI::maxDownloadBytes);
    }
};

// Returns a new test object that has no parent, so whoever receives it is responsible for deleting
// it.
QObject *makeTransfersTest()
{
    return new TransfersTest;
}

#include "test_Transfers.moc"
