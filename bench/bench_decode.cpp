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

// Also written into the reply's meta as per_page and total; the records-a-second figure and the
// microseconds-a-record figure both divide by it.
constexpr int recordCount = 10000;
// Odd, so the median, taken as the element at index size / 2 after sorting, is the single middle
// round: index 10 of 21.
constexpr int rounds = 21;
// The key of member i is "k" followed by i * 7919 % 1000000. 7919 has no factor 2 or 5, so this
// maps 0..999999 onto itself: every key appears once, in scrambled order (i = 1 gives k7919, i = 2
// gives k15838).
constexpr int wideMembers = 1000000;

// Fields cycle with i so records differ without randomness. For i = 13 the date is 2025-02-14
// (month 13 % 12 + 1, day 13 % 28 + 1), the type is types[3] and the zone is zones[1]. The name
// and notes carry a newline and characters beyond ASCII, so string escapes are part of every
// decode.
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
    // The object keeps all twenty-one members, including a null "pivot" and a one-element "tags"
    // array, so each record mixes every JSON kind.
    return JSONValue(record);
}

// One page holding every record under "data". The meta and links members imitate a paged API
// reply, with null next and prev.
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
    // Encoded once; every reader in main parses these same bytes, so their times compare directly.
    return reply.encode();
}

} // namespace

// The shipped catalogue's tape at start-up: replayed whole, or refused when damaged at no
// more cost than a glance, whatever the damaged file's size.
void catalogueTape(QTextStream &out)
{
    // The resource folder is joined to the file name by string-literal concatenation at compile
    // time.
    QFile source(QStringLiteral(OPLO_BENCH_RESOURCES "/TolvanCatalog.json"));
    QTemporaryDir folder;
    // Without the catalogue or a temporary folder, one line is printed and the tape section is
    // skipped; main still prints its checksum afterwards.
    if (!source.open(QIODevice::ReadOnly) || !folder.isValid()) {
        out << "catalogue tape: no catalogue\n";
        return;
    }
    const QByteArray json = source.readAll();
    const QByteArray tape = ResourceCatalog::tapeOf(json);
    QByteArray flipped = tape;
    // Flips bit 0x20 of the byte one third of the way in; a 3000-byte tape has byte 1000 changed.
    flipped[tape.size() / 3] = char(flipped.at(tape.size() / 3) ^ 0x20);
    // The count of definitions made huge, under a checksum made right for it.
    quint32 answers = 0;
    // Word 7 (bytes 28 to 31) is read in native byte order and used as a count of words at the
    // tape's end.
    std::memcpy(&answers, tape.constData() + 7 * 4, 4);
    QByteArray huge = tape;
    const quint32 count = 0x7fffffff;
    // The word (answers - 2) from the end is overwritten. With a 1000-word tape and answers = 100,
    // word 902 (byte 3608) becomes 0x7fffffff.
    std::memcpy(huge.data() + (tape.size() / 4 - answers + 2) * 4, &count, 4);
    huge = ResourceCatalog::sealedTape(huge);
    // The third element is the size the written file is extended to; 0 leaves it as written. Only
    // the first case is expected to replay.
    const QList<std::tuple<const char *, QByteArray, qint64>> cases{
        {"replayed", tape, 0},
        {"refused, a bit flipped", flipped, 0},
        {"refused, cut short", tape.chopped(40), 0},
        {"refused, a huge count", huge, 0},
        {"refused, grown to 64 MB", tape, 64 << 20},
    };
    out << QStringLiteral("catalogue tape (%1 KiB for a %2 KiB catalogue), 21 rounds:\n")
               .arg(tape.size() / 1024)
               .arg(json.size() / 1024);
    for (const auto &[name, contents, grownTo] : cases) {
        // Spaces become dashes, so "refused, a bit flipped" is written as
        // "refused,-a-bit-flipped".
        const QString fileName = folder.filePath(QString::fromLatin1(name).replace(u' ', u'-'));
        QFile file(fileName);
        // Any failure to write or extend a file ends the whole section with no further output.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
            (grownTo > 0 && !file.resize(grownTo)))
            return;
        file.close();
        std::vector<double> times;
        bool replayed = false;
        // Fixed at 21, matching the "21 rounds" printed above.
        for (int round = 0; round < 21; ++round) {
            QElapsedTimer timer;
            timer.start();
            // Only the last round's outcome is kept for the verdict.
            replayed = ResourceCatalog::fromTapeFile(fileName, json).has_value();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        // The expected outcome is a replay only for the unchanged tape at its own size. A match
        // prints nothing after a replay and the goal after a refusal; a mismatch prints WRONG with
        // what actually happened.
        out << QStringLiteral("  %1: %2%3\n")
                   .arg(QLatin1String(name), -26)
                   .arg(BenchTiming::figure(times, 3))
                   .arg(replayed == (grownTo == 0 && contents == tape)
                            ? (replayed ? QString() : QStringLiteral(" (goal < 5 ms)"))
                            : QStringLiteral(" WRONG: %1").arg(replayed ? "accepted" : "refused"));
    }
    // For comparison, decoding the catalogue from JSON over 7 rounds.
    out << QStringLiteral("  the JSON read instead: %1\n")
               .arg(BenchTiming::figure(
                   BenchTiming::roundsOf(7, [&] { ResourceCatalog::decode(json); }), 3));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QByteArray bytes = pagedReply();
    // Each work adds its result into sink, and sink is printed at the end, so every result is
    // used.
    qsizetype sink = 0;

    // Reused across rounds, so buffer allocation after the first round is not timed.
    simdjson::dom::parser parser;
    QList<TolvanRecord> records;
    // With `paths`, each record gets its coding path up front; the page reader spells it out
    // only for an error.
    const auto decodeRecords = [&](bool paths) {
        const JSONValue reply = JSONValue::decode(bytes);
        const JSONValue data = reply["data"];
        // The reply built by pagedReply always has an array under "data".
        const JSONValue::Array *array = data.arrayPointer();
        records.clear();
        records.reserve(array->size());
        for (qsizetype i = 0; i < array->size(); ++i)
            records.append(
                paths ? TolvanRecord::decode(array->at(i), QStringLiteral("data.%1").arg(i))
                      : TolvanRecord::decode(array->at(i)));
        // Leaves records holding the last decode, which is what the encode and read timings use.
        sink += records.size();
    };
    // Every reader in turn, round after round, so each ratio to Qt's parse is taken within
    // one round.
    const auto times = BenchTiming::interleaved(
        rounds,
        {[&] { sink += QJsonDocument::fromJson(bytes).object().size(); },
         [&] {
             simdjson::dom::element document;
             // The true argument lets simdjson copy the bytes into a padded buffer, since a
             // QByteArray lacks the padding it needs. get returns an error code, zero on success.
             if (!parser.parse(bytes.constData(), size_t(bytes.size()), true).get(document))
                 sink += document.is_object();
         },
         [&] { sink += JSONValue::decode(bytes).isObject(); },
         [&] { sink += JSONDecoding::decodeCareful(bytes).isObject(); },
         [&] { sink += JSONDecoding::decodeIndexed(bytes)->isObject(); },
         [&] { sink += JSONDecoding::decodeInOnePass(bytes)->isObject(); },
         [&] { decodeRecords(true); }, [&] { decodeRecords(false); }});
    // The indexes follow the order of the lambdas above: 0 is Qt's parse, 7 is the record decode
    // without paths.
    const std::vector<double> &floor = times[0];
    const std::vector<double> &pageReader = times[7];

    // One object of a million members, each key met once.
    std::string wideText = "{";
    for (int i = 0; i < wideMembers; ++i)
        wideText += (i ? ",\"k" : "\"k") + std::to_string(qint64(i) * 7919 % wideMembers) + "\":1";
    wideText += '}';
    const QByteArray wide(wideText.data(), qsizetype(wideText.size()));
    // Only 3 rounds at this size. Index 0 is Qt, 1 is JSONValue::decode, 2 is the careful reader.
    const auto wideTimes = BenchTiming::interleaved(
        3, {[&] { sink += QJsonDocument::fromJson(wide).object().size(); },
            [&] { sink += JSONValue::decode(wide).objectPointer()->size(); },
            [&] { sink += JSONDecoding::decodeCareful(wide).objectPointer()->size(); }});

    // records holds the result of the last interleaved round, decodeRecords(false), since it runs
    // last in each round.
    const std::vector<double> encode = BenchTiming::roundsOf(rounds, [&] {
        JSONValue::Array array;
        for (const TolvanRecord &record : records)
            array.append(record.value());
        sink += JSONValue(array).encode().size();
    });

    const std::vector<double> read = BenchTiming::roundsOf(rounds, [&] {
        for (const TolvanRecord &record : records) {
            sink += record.id() + record.text("name").size() + record.flag("is_active") +
                    record.kindLabel().size();
            sink += record.start().isValid();
        }
    });

    // Prints the median and best milliseconds and the median and best round-by-round ratio to the
    // floor, with the label left-aligned in 34 columns.
    const auto line = [&](const char *what, const std::vector<double> &ms) {
        out << QStringLiteral("%1 %2 ms %3 ms  %4x %5x\n")
                   .arg(QLatin1String(what), -34)
                   .arg(BenchTiming::median(ms), 8, 'f', 2)
                   .arg(BenchTiming::best(ms), 8, 'f', 2)
                   .arg(BenchTiming::median(BenchTiming::ratios(ms, floor)), 5, 'f', 2)
                   .arg(BenchTiming::best(BenchTiming::ratios(ms, floor)), 5, 'f', 2);
    };
    out << "reply: " << recordCount << " event records, " << bytes.size() / 1024 << " KiB, "
        << rounds << " rounds, every reader in turn in each\n";
    out << "side by side, ratio to QJsonDocument::fromJson on the same bytes in the same round:\n";
    out << QStringLiteral("%1   median     best  median  best\n").arg(QString(), -34);
    line("QJsonDocument::fromJson", floor);
    line("simdjson parse (reused parser)", times[1]);
    line("JSONValue::decode", times[2]);
    line("careful reader (Qt check + ours)", times[3]);
    line("simdjson reader (replies < 4 MiB)", times[4]);
    line("one-pass reader (4 MiB and more)", times[5]);
    line("decode into TolvanRecords", times[6]);
    line("same, paths only for errors", pageReader);
    const double pageRatio = BenchTiming::median(BenchTiming::ratios(pageReader, floor));
    // Records a second is 10000 / (median ms / 1000); a 20 ms median gives 500000.
    out << QStringLiteral("page read (records, paths only for errors): %1, %2 records/s "
                          "(median); %3x Qt's parse (median of the rounds' ratios, best %4; "
                          "goal <= 0.5x)%5\n")
               .arg(BenchTiming::figure(pageReader))
               .arg(recordCount / (BenchTiming::median(pageReader) / 1000), 0, 'f', 0)
               .arg(pageRatio, 0, 'f', 2)
               .arg(BenchTiming::best(BenchTiming::ratios(pageReader, floor)), 0, 'f', 2)
               .arg(pageRatio <= 0.5 ? "" : " OVER the goal");
    // Printed in a different order from the indexes: JSONValue, careful, then Qt.
    out << QStringLiteral(
               "one object of %1 members, median of 3 (best):   JSONValue::decode %2, careful "
               "reader %3, QJsonDocument::fromJson %4\n")
               .arg(wideMembers)
               .arg(BenchTiming::figure(wideTimes[1], 0))
               .arg(BenchTiming::figure(wideTimes[2], 0))
               .arg(BenchTiming::figure(wideTimes[0], 0));
    out << QStringLiteral("encode the records again:        %1\n").arg(BenchTiming::figure(encode));
    // Median milliseconds × 1000 / 10000 records; a 5 ms median gives 0.50 us a record.
    out << QStringLiteral("id, name, flag, kind, start:     %1 (%2 us a record, median)\n")
               .arg(BenchTiming::figure(read))
               .arg(BenchTiming::median(read) * 1000 / recordCount, 0, 'f', 2);
    catalogueTape(out);
    out << "(checksum " << sink << ")\n";
    return 0;
}
