// Replies built to hurt: keys and values that are long runs of combining marks must cost about
// what ordinary records of the same size cost, and a value tree over a 10 MB reply must open at
// once.

#include "BenchTiming.h"
#include "core/JSONValue.h"
#include "ui/ValueTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

constexpr int rounds = 5;

JSONValue ordinaryRecord(int i)
{
    return JSONValue(JSONValue::Object{
        {"id", i + 1},
        {"name", QStringLiteral("Show %1 at the Caf\u00e9 Olympia").arg(i)},
        {"type", "event"},
        {"event_start",
         QStringLiteral("2025-03-%1 19:30:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))},
        {"timezone", "Europe/Paris"},
        {"location", QStringLiteral("Hall %1").arg(i % 9)},
        {"is_active", i % 3 != 0},
        {"capacity", 1200 + i % 500},
        {"notes",
         QStringLiteral("Load-in via the rear dock. Parking for two trucks; curfew 23:00.")},
    });
}

// Records until the encoded array reaches `bytes`.
QByteArray arrayOf(qsizetype bytes, const std::function<JSONValue(int)> &make)
{
    JSONValue::Array array;
    qsizetype size = 2;
    for (int i = 0; size < bytes; ++i) {
        const JSONValue record = make(i);
        size += record.encode().size() + 1;
        array.append(record);
    }
    return JSONValue(array).encode();
}

// Marks of two classes interleaved, so canonical ordering has real work to do.
JSONValue hostileRecord(int i)
{
    const QString marks = QStringLiteral("\u0301\u0323\u0308\u0316").repeated(1000);
    return JSONValue(JSONValue::Object{
        {QStringLiteral("k%1").arg(i) + marks, QStringLiteral("v") + marks},
        {QStringLiteral("a") + marks, QStringLiteral("o") + marks},
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    size_t sink = 0;

    const QByteArray ordinary = arrayOf(1 << 20, ordinaryRecord);
    const QByteArray hostile = arrayOf(1 << 20, hostileRecord);
    const JSONValue ordinaryValue = JSONValue::decode(ordinary);
    const JSONValue hostileValue = JSONValue::decode(hostile);

    const double decodeOrdinary = BenchTiming::bestOf(
        rounds, [&] { sink += JSONValue::decode(ordinary).type() == JSONValue::Type::Array; });
    const double decodeHostile = BenchTiming::bestOf(
        rounds, [&] { sink += JSONValue::decode(hostile).type() == JSONValue::Type::Array; });
    const double hashOrdinary = BenchTiming::bestOf(rounds, [&] { sink += qHash(ordinaryValue); });
    const double hashHostile = BenchTiming::bestOf(rounds, [&] { sink += qHash(hostileValue); });
    const double compareHostile =
        BenchTiming::bestOf(rounds, [&] { sink += hostileValue == JSONValue::decode(hostile); });

    out << QStringLiteral("1 MB replies: ordinary %1 KiB, combining marks %2 KiB\n")
               .arg(ordinary.size() / 1024)
               .arg(hostile.size() / 1024);
    out << QStringLiteral("decode: ordinary %1 ms, marks %2 ms, ratio %3 (goal <= 3)\n")
               .arg(decodeOrdinary, 0, 'f', 2)
               .arg(decodeHostile, 0, 'f', 2)
               .arg(decodeHostile / decodeOrdinary, 0, 'f', 2);
    out << QStringLiteral("hash:   ordinary %1 ms, marks %2 ms, ratio %3 (goal <= 3)\n")
               .arg(hashOrdinary, 0, 'f', 2)
               .arg(hashHostile, 0, 'f', 2)
               .arg(hashHostile / hashOrdinary, 0, 'f', 2);
    out << QStringLiteral("decode and compare, marks: %1 ms\n").arg(compareHostile, 0, 'f', 2);

    const QByteArray big = arrayOf(10 << 20, ordinaryRecord);
    const JSONValue bigValue = JSONValue::decode(big);
    const double openTree = BenchTiming::bestOf(rounds, [&] {
        ValueTreeView tree(bigValue);
        sink += tree.shownCount();
    });
    const double openWrapped = BenchTiming::bestOf(rounds, [&] {
        ValueTreeView tree(JSONValue(JSONValue::Object{{"data", bigValue}}));
        sink += tree.shownCount();
    });
    out << QStringLiteral("value tree over a %1 MiB reply: array at the top %2 ms, "
                          "under \"data\" %3 ms (goal < 100)\n")
               .arg(big.size() / double(1 << 20), 0, 'f', 1)
               .arg(openTree, 0, 'f', 2)
               .arg(openWrapped, 0, 'f', 2);
    out << "(checksum " << sink % 1000 << ")\n";
    return 0;
}
