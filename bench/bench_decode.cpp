// Decoding a large paged reply into records: how many records a second, and how far we are
// from the bare JSON reader on the same bytes (the floor: we cannot be faster than it).

#include "BenchTiming.h"
#include "catalog/ResourceCatalog.h"
#include "core/JSONDecoding.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <functional>
#include <string>

namespace {

constexpr int recordCount = 10000;
constexpr int rounds = 7;
constexpr int wideMembers = 1000000;

JSONValue eventRecord(int i)
{
    static const char *const zones[] = {"Europe/Paris", "America/New_York", "Asia/Tokyo",
                                        "America/Santo_Domingo"};
    static const char *const types[] = {"event", "rehersal", "travel", "internal", "day off"};
    const QString day = QStringLiteral("2025-%1-%2")
                            .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                            .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    JSONValue::Object tag{{"id", i % 7 + 1}, {"name", QStringLiteral("Tag %1").arg(i % 7)}};
    JSONValue::Object record{
        {"id", i + 1},
        {"team_id", 3},
        {"tour_id", i % 40 + 1},
        {"name", QStringLiteral("Show %1 at the Caf\u00e9 Olympia").arg(i)},
        {"type", types[i % 5]},
        {"event_start", day + QStringLiteral(" 19:30:00")},
        {"event_end", day + QStringLiteral(" 23:00:00")},
        {"timezone", zones[i % 4]},
        {"location", QStringLiteral("Hall %1").arg(i % 9)},
        {"address_address", QStringLiteral("%1 Boulevard des Capucines").arg(i % 200)},
        {"city", "Paris"},
        {"is_active", i % 3 != 0},
        {"capacity", 1200 + i % 500},
        {"fee", QStringLiteral("%1.50").arg(1000 + i)},
        {"lat", 48.8566 + i * 1e-5},
        {"lng", 2.3522 - i * 1e-5},
        {"notes", QStringLiteral("Load-in via the rear dock.\nParking for two trucks; "
                                 "curfew 23:00. \u201cQuiet\u201d after 22:30.")},
        {"tags", JSONValue::Array{JSONValue(tag)}},
        {"pivot", JSONValue()},
        {"created_at", QStringLiteral("2024-11-02T10:15:00.000000Z")},
        {"updated_at", QStringLiteral("2025-01-09T08:00:12.000000Z")},
    };
    return JSONValue(record);
}

QByteArray pagedReply()
{
    JSONValue::Array data;
    data.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i)
        data.append(eventRecord(i));
    const JSONValue reply(JSONValue::Object{
        {"data", data},
        {"meta", JSONValue::Object{{"current_page", 1},
                                   {"last_page", 1},
                                   {"per_page", recordCount},
                                   {"total", recordCount}}},
        {"links", JSONValue::Object{{"first", "https://example.test/api/events?page=1"},
                                    {"last", "https://example.test/api/events?page=1"},
                                    {"next", JSONValue()},
                                    {"prev", JSONValue()}}},
    });
    return reply.encode();
}

} // namespace

// The shipped catalogue's tape at start-up: replayed whole, or refused when damaged at no
// more cost than a glance, whatever the damaged file's size.
void catalogueTape(QTextStream &out)
{
    QFile source(QStringLiteral(OPLO_BENCH_RESOURCES "/TolvanCatalog.json"));
    QTemporaryDir folder;
    if (!source.open(QIODevice::ReadOnly) || !folder.isValid()) {
        out << "catalogue tape: no catalogue\n";
        return;
    }
    const QByteArray json = source.readAll();
    const QByteArray tape = ResourceCatalog::tapeOf(json);
    QByteArray flipped = tape;
    flipped[tape.size() / 3] = char(flipped.at(tape.size() / 3) ^ 0x20);
    // The count of definitions made huge, under a checksum made right for it.
    quint32 answers = 0;
    std::memcpy(&answers, tape.constData() + 7 * 4, 4);
    QByteArray huge = tape;
    const quint32 count = 0x7fffffff;
    std::memcpy(huge.data() + (tape.size() / 4 - answers + 2) * 4, &count, 4);
    huge = ResourceCatalog::sealedTape(huge);
    const QList<std::tuple<const char *, QByteArray, qint64>> cases{
        {"replayed", tape, 0},
        {"refused, a bit flipped", flipped, 0},
        {"refused, cut short", tape.chopped(40), 0},
        {"refused, a huge count", huge, 0},
        {"refused, grown to 64 MB", tape, 64 << 20},
    };
    out << QStringLiteral("catalogue tape (%1 KiB for a %2 KiB catalogue), median of 21:\n")
               .arg(tape.size() / 1024)
               .arg(json.size() / 1024);
    for (const auto &[name, contents, grownTo] : cases) {
        const QString fileName = folder.filePath(QString::fromLatin1(name).replace(u' ', u'-'));
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
            (grownTo > 0 && !file.resize(grownTo)))
            return;
        file.close();
        std::vector<double> times;
        bool replayed = false;
        for (int round = 0; round < 21; ++round) {
            QElapsedTimer timer;
            timer.start();
            replayed = ResourceCatalog::fromTapeFile(fileName, json).has_value();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        out << QStringLiteral("  %1: %2 ms%3\n")
                   .arg(QLatin1String(name), -26)
                   .arg(BenchTiming::median(times), 0, 'f', 3)
                   .arg(replayed == (grownTo == 0 && contents == tape)
                            ? (replayed ? QString() : QStringLiteral(" (goal < 5 ms)"))
                            : QStringLiteral(" WRONG: %1").arg(replayed ? "accepted" : "refused"));
    }
    const double jsonMs = BenchTiming::bestOf(7, [&] { ResourceCatalog::decode(json); });
    out << QStringLiteral("  the JSON read instead: %1 ms\n").arg(jsonMs, 0, 'f', 3);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QByteArray bytes = pagedReply();
    qsizetype sink = 0;

    const double floorMs = BenchTiming::bestOf(rounds, [&] {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        sink += document.object().size();
    });

    simdjson::dom::parser parser;
    const double simdjsonMs = BenchTiming::bestOf(rounds, [&] {
        simdjson::dom::element document;
        if (!parser.parse(bytes.constData(), size_t(bytes.size()), true).get(document))
            sink += document.is_object();
    });
    const double valueMs =
        BenchTiming::bestOf(rounds, [&] { sink += JSONValue::decode(bytes).isObject(); });
    const double carefulMs =
        BenchTiming::bestOf(rounds, [&] { sink += JSONDecoding::decodeCareful(bytes).isObject(); });
    const double indexedMs = BenchTiming::bestOf(
        rounds, [&] { sink += JSONDecoding::decodeIndexed(bytes)->isObject(); });
    const double onePassMs = BenchTiming::bestOf(
        rounds, [&] { sink += JSONDecoding::decodeInOnePass(bytes)->isObject(); });

    QList<TolvanRecord> records;
    // With `paths`, each record gets its coding path up front; the page reader spells it out
    // only for an error.
    const auto decodeRecords = [&](bool paths) {
        const JSONValue reply = JSONValue::decode(bytes);
        const JSONValue data = reply["data"];
        const JSONValue::Array *array = data.arrayPointer();
        records.clear();
        records.reserve(array->size());
        for (qsizetype i = 0; i < array->size(); ++i)
            records.append(
                paths ? TolvanRecord::decode(array->at(i), QStringLiteral("data.%1").arg(i))
                      : TolvanRecord::decode(array->at(i)));
        sink += records.size();
    };
    const double decodeMs = BenchTiming::bestOf(rounds, [&] { decodeRecords(true); });
    const double pageReaderMs = BenchTiming::bestOf(rounds, [&] { decodeRecords(false); });

    // One object of a million members, each key met once.
    std::string wideText = "{";
    for (int i = 0; i < wideMembers; ++i)
        wideText += (i ? ",\"k" : "\"k") + std::to_string(qint64(i) * 7919 % wideMembers) + "\":1";
    wideText += '}';
    const QByteArray wide(wideText.data(), qsizetype(wideText.size()));
    const double wideQtMs =
        BenchTiming::bestOf(3, [&] { sink += QJsonDocument::fromJson(wide).object().size(); });
    const double wideMs =
        BenchTiming::bestOf(3, [&] { sink += JSONValue::decode(wide).objectPointer()->size(); });
    const double wideCarefulMs = BenchTiming::bestOf(
        3, [&] { sink += JSONDecoding::decodeCareful(wide).objectPointer()->size(); });

    const double encodeMs = BenchTiming::bestOf(rounds, [&] {
        JSONValue::Array array;
        for (const TolvanRecord &record : records)
            array.append(record.value());
        sink += JSONValue(array).encode().size();
    });

    const double readMs = BenchTiming::bestOf(rounds, [&] {
        for (const TolvanRecord &record : records) {
            sink += record.id() + record.text("name").size() + record.flag("is_active") +
                    record.kindLabel().size();
            sink += record.start().isValid();
        }
    });

    const auto line = [&](const char *what, double ms) {
        out << QStringLiteral("%1 %2 ms  %3x\n")
                   .arg(QLatin1String(what), -34)
                   .arg(ms, 8, 'f', 2)
                   .arg(ms / floorMs, 0, 'f', 2);
    };
    out << "side by side, ratio to QJsonDocument::fromJson on the same bytes:\n";
    line("QJsonDocument::fromJson", floorMs);
    line("simdjson parse (reused parser)", simdjsonMs);
    line("JSONValue::decode", valueMs);
    line("careful reader (Qt check + ours)", carefulMs);
    line("simdjson reader (replies < 4 MiB)", indexedMs);
    line("one-pass reader (4 MiB and more)", onePassMs);
    line("decode into TolvanRecords", decodeMs);
    line("same, paths only for errors", pageReaderMs);
    line("encode", encodeMs);
    out << "reply: " << recordCount << " event records, " << bytes.size() / 1024 << " KiB\n";
    out << QStringLiteral("QJsonDocument::fromJson (floor): %1 ms\n").arg(floorMs, 0, 'f', 2);
    out << QStringLiteral("decode into TolvanRecords:       %1 ms, %2 records/s, %3x the floor\n")
               .arg(decodeMs, 0, 'f', 2)
               .arg(recordCount / (decodeMs / 1000), 0, 'f', 0)
               .arg(decodeMs / floorMs, 0, 'f', 2);
    out << QStringLiteral("same, paths only for errors:     %1 ms, %2x the floor\n")
               .arg(pageReaderMs, 0, 'f', 2)
               .arg(pageReaderMs / floorMs, 0, 'f', 2);
    out << QStringLiteral(
               "one object of %1 members:   JSONValue::decode %2 ms, careful reader %3 ms, "
               "QJsonDocument::fromJson %4 ms\n")
               .arg(wideMembers)
               .arg(wideMs, 0, 'f', 0)
               .arg(wideCarefulMs, 0, 'f', 0)
               .arg(wideQtMs, 0, 'f', 0);
    out << QStringLiteral("encode the records again:        %1 ms\n").arg(encodeMs, 0, 'f', 2);
    out << QStringLiteral("id, name, flag, kind, start:     %1 ms (%2 us a record)\n")
               .arg(readMs, 0, 'f', 2)
               .arg(readMs * 1000 / recordCount, 0, 'f', 2);
    catalogueTape(out);
    out << "(checksum " << sink << ")\n";
    return 0;
}
