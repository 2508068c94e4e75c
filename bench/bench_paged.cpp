// Reads a list of 100 pages of 100 records from a loopback server through TolvanAPI::list,
// and the same 100 pages with bare libcurl GETs (the floor: the library the transport is built
// on, one handle, blocking, on a thread of its own) and with bare QNetworkAccessManager GETs,
// and prints the rates. All go one page after the other: the list asks for the next page once
// it has read the one before.

#include "BenchTiming.h"
#include "api/SessionTransport.h"
#include "api/TolvanAPI.h"
#include "support/AwaitSync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>

#include <curl/curl.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {
constexpr int pages = 100;
constexpr int perPage = 100;
constexpr int rounds = 15;

QByteArray pageBody(int page)
{
    QByteArray body = "{\"data\":[";
    for (int i = 0; i < perPage; ++i) {
        const int id = (page - 1) * perPage + i + 1;
        if (i)
            body += ',';
        body +=
            "{\"id\":" + QByteArray::number(id) + ",\"name\":\"Show " + QByteArray::number(id) +
            "\",\"event_start\":\"2026-05-01 19:30:00\",\"venue_id\":12,\"status\":\"confirmed\","
            "\"notes\":\"Load in by the side door; parking behind the hall.\"}";
    }
    body += "],\"meta\":{\"current_page\":" + QByteArray::number(page) +
            ",\"last_page\":" + QByteArray::number(pages) + "}}";
    return body;
}

size_t countBytes(char *, size_t size, size_t count, void *total)
{
    *static_cast<qsizetype *>(total) += qsizetype(size * count);
    return size * count;
}

// The pages with one libcurl handle (its connection kept), each GET blocking until its body is
// in. The server answers from this thread's event loop, so the GETs run on a thread of their
// own while the loop turns. Gives the bytes read, 0 on a failure.
qsizetype bareCurlPages(const QUrl &base)
{
    qsizetype bytes = 0;
    bool failed = false;
    QEventLoop loop;
    std::thread client([&] {
        CURL *easy = curl_easy_init();
        curl_slist *headers = nullptr;
        headers = curl_slist_append(headers, "Accept: application/json");
        headers = curl_slist_append(headers, "Authorization: Bearer token");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &countBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        for (int page = 1; page <= pages && !failed; ++page) {
            const QByteArray url =
                base.resolved(QUrl("events")).toEncoded() + "?page=" + QByteArray::number(page);
            curl_easy_setopt(easy, CURLOPT_URL, url.constData());
            failed = curl_easy_perform(easy) != CURLE_OK;
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return failed ? 0 : bytes;
}

} // namespace

using BenchTiming::median;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    std::vector<QByteArray> bodies;
    for (int page = 1; page <= pages; ++page)
        bodies.push_back(pageBody(page));

    QHttpServer server;
    server.route("/api/events", [&bodies](const QHttpServerRequest &request) {
        const int page = std::clamp(request.query().queryItemValue("page").toInt(), 1, pages);
        return QHttpServerResponse("application/json", bodies[size_t(page - 1)]);
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (!port) {
        out << "bench_paged: cannot listen on 127.0.0.1\n";
        return 1;
    }
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/api/").arg(port));

    auto transport = std::make_shared<SessionTransport>();
    TolvanAPI api(base, transport);
    QNetworkAccessManager bare;

    std::vector<double> ours;
    std::vector<double> plain;
    std::vector<double> curled;
    std::vector<double> carried;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto records = awaitSync(api.list("events", "token"), 60000);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (records.size() != pages * perPage) {
            out << "bench_paged: read " << records.size() << " records, expected "
                << pages * perPage << "\n";
            return 1;
        }

        timer.restart();
        qsizetype bytes = 0;
        for (int page = 1; page <= pages; ++page) {
            QUrl url = base.resolved(QUrl("events"));
            url.setQuery(QStringLiteral("page=%1").arg(page));
            QNetworkRequest request(url);
            request.setRawHeader("Accept", "application/json");
            request.setRawHeader("Authorization", "Bearer token");
            QNetworkReply *reply = bare.get(request);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            bytes += reply->readAll().size();
            reply->deleteLater();
        }
        plain.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (bytes == 0)
            return 1;

        timer.restart();
        if (bareCurlPages(base) == 0) {
            out << "bench_paged: the bare libcurl GETs failed\n";
            return 1;
        }
        curled.push_back(double(timer.nsecsElapsed()) / 1e6);

        // The same pages through our transport alone, without decoding.
        timer.restart();
        for (int page = 1; page <= pages; ++page) {
            HTTPRequest request;
            request.url = base.resolved(QUrl("events"));
            request.url.setQuery(QStringLiteral("page=%1").arg(page));
            request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer token"}};
            bytes += awaitSync(transport->send(std::move(request), {}), 60000).body.size();
        }
        carried.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // Where the difference goes: decoding the same bodies without any network.
    std::vector<double> decoding;
    std::vector<double> parsing;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        std::vector<JSONValue> values;
        for (const QByteArray &body : bodies)
            values.push_back(JSONValue::decode(body));
        parsing.push_back(double(timer.nsecsElapsed()) / 1e6);
        qsizetype decoded = 0;
        for (const JSONValue &value : values)
            decoded += Page::decode(value).data.size();
        decoding.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (decoded != pages * perPage)
            return 1;
    }

    // The ratio is taken round by round: each round reads the list through our API and then
    // the same pages with bare GETs, so both meet the same neighbours.
    const std::vector<double> ratios = BenchTiming::ratios(ours, plain);
    const std::vector<double> floorRatios = BenchTiming::ratios(ours, curled);
    const double records = pages * perPage;
    out << "bench_paged: " << pages << " pages x " << perPage << " records, " << rounds
        << " rounds, medians (best in brackets)\n";
    out << QStringLiteral("  TolvanAPI::list      %1  %2 records/s\n")
               .arg(BenchTiming::figure(ours, 1))
               .arg(records / (median(ours) / 1000.0), 0, 'f', 0);
    out << QStringLiteral("  bare QNAM GETs       %1  %2 records/s (bytes only, no decoding)\n")
               .arg(BenchTiming::figure(plain, 1))
               .arg(records / (median(plain) / 1000.0), 0, 'f', 0);
    out << QStringLiteral("  bare libcurl GETs    %1  %2 records/s (bytes only, the floor)\n")
               .arg(BenchTiming::figure(curled, 1))
               .arg(records / (median(curled) / 1000.0), 0, 'f', 0);
    out << QStringLiteral("  transport alone      %1  (our GETs, bytes only)\n")
               .arg(BenchTiming::figure(carried, 1));
    out << QStringLiteral("  ratio list / bare    %1, round by round (goal <= 1.1x)%2\n")
               .arg(BenchTiming::ratioFigure(ratios))
               .arg(median(ratios) <= 1.1 ? "" : " OVER the goal");
    out << QStringLiteral("  ratio list / libcurl %1, round by round (the floor)\n")
               .arg(BenchTiming::ratioFigure(floorRatios));
    out << QStringLiteral("  decoding alone       %1  (of which JSONValue::decode %2; no network)\n")
               .arg(BenchTiming::figure(decoding, 1))
               .arg(BenchTiming::figure(parsing, 1));
    return 0;
}
