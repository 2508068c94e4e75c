/*
 * Checks TolvanRecord, a wrapper around a JSON object whose helpers turn loose members into an id,
 * text, flags, a kind label, a time zone and a start time. decode is the strict path: it throws
 * DecodingError unless the value is an object with a positive whole-number id. The constructor
 * used by wrap takes any object and reports id() 0 when no id is usable. Records are built either
 * from JSON text or by inserting members into fields directly.
 */
#include "core/TolvanRecord.h"

#include <QTest>

#include <algorithm>

namespace {
// J parses JSON text. wrap passes the result to the non-throwing constructor, so callers give it
// object text.
JSONValue J(const char *json)
{
    return JSONValue::decode(QByteArray(json));
}
TolvanRecord wrap(const char *json)
{
    return TolvanRecord(J(json).objectValue());
}
} // namespace

class TolvanRecordTest : public QObject {
    Q_OBJECT

private slots:
    void decodesIdentifier_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("expected"); // 0: decoding fails
        // An id may be a number, a whole-valued float such as 7.0, or digit text with leading
        // zeros; each decodes to 7. Long digit text keeps its exact 64-bit value.
        QTest::newRow("number") << QByteArray(R"({"id": 7})") << qint64(7);
        QTest::newRow("text") << QByteArray(R"({"id": "7"})") << qint64(7);
        QTest::newRow("7.0") << QByteArray(R"({"id": 7.0})") << qint64(7);
        QTest::newRow("text with zeros") << QByteArray(R"({"id": "007"})") << qint64(7);
        QTest::newRow("large") << QByteArray(R"({"id": "9007199254740993"})")
                               << qint64(9007199254740993);
        // Zero, negatives, fractions, booleans, null, text with non-digits and an absent member
        // all fail with the same error.
        QTest::newRow("0") << QByteArray(R"({"id": 0})") << qint64(0);
        QTest::newRow("-3") << QByteArray(R"({"id": -3})") << qint64(0);
        QTest::newRow("7.5") << QByteArray(R"({"id": 7.5})") << qint64(0);
        QTest::newRow("true") << QByteArray(R"({"id": true})") << qint64(0);
        QTest::newRow("null") << QByteArray(R"({"id": null})") << qint64(0);
        QTest::newRow("7a") << QByteArray(R"({"id": "7a"})") << qint64(0);
        QTest::newRow("missing") << QByteArray(R"({"name": "x"})") << qint64(0);
    }
    void decodesIdentifier()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, expected);
        const JSONValue value = JSONValue::decode(body);
        // A successful decode keeps the whole JSON value unchanged next to the parsed id.
        if (expected > 0) {
            const TolvanRecord record = TolvanRecord::decode(value);
            QCOMPARE(record.id(), expected);
            QCOMPARE(record.value(), value);
            return;
        }
        try {
            // The second argument is the coding path, which is copied into the error unchanged.
            TolvanRecord::decode(value, QStringLiteral("data.3"));
            QFAIL("decoded a record without a usable identifier");
        } catch (const DecodingError &error) {
            QCOMPARE(error.description(), QStringLiteral("Missing record identifier"));
            QCOMPARE(error.codingPath(), QStringLiteral("data.3"));
        }
    }

    void refusesNonObject()
    {
        // Arrays (even of records), numbers, null and strings are refused. The error text names
        // the kind found, here a string.
        for (const char *body : {"[{\"id\": 1}]", "1", "null", "\"x\""})
            QVERIFY_THROWS_EXCEPTION(DecodingError, TolvanRecord::decode(J(body)));
        try {
            TolvanRecord::decode(J("\"x\""));
            QFAIL("decoded a string as a record");
        } catch (const DecodingError &error) {
            QCOMPARE(
                error.description(),
                QStringLiteral("Expected to decode a record object but found a string instead."));
        }
    }

    void wrappedRecordsNeedNoIdentifier()
    {
        QCOMPARE(wrap(R"({"name": "x"})").id(), 0);
        const TolvanRecord parent = wrap(R"({"id": 1, "people": [{"id": 2}, 3, {"name": "n"}]})");
        // records keeps only the object elements of an array member, here the one with id 2 and
        // the one with name n, and drops the bare 3. A non-array member such as id, or an absent
        // key, yields an empty list.
        const auto people = parent.records("people");
        QCOMPARE(people.size(), 2);
        QCOMPARE(people[0].id(), 2);
        QCOMPARE(people[1].id(), 0);
        QVERIFY(parent.records("id").isEmpty());
        QVERIFY(parent.records("missing").isEmpty());
    }

    void text_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // A number comes out without a trailing .0 (12.0 gives 12), and an empty string is
        // returned as is rather than the fallback. false, null, objects and absent keys give the
        // fallback.
        QTest::newRow("number 12.0") << "n"
                                     << "12";
        QTest::newRow("string") << "s"
                                << "hello";
        QTest::newRow("empty string") << "e"
                                      << "";
        QTest::newRow("false") << "b"
                               << "fallback";
        QTest::newRow("null") << "z"
                              << "fallback";
        QTest::newRow("object") << "o"
                                << "fallback";
        QTest::newRow("missing") << "missing"
                                 << "fallback";
    }
    void text()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const TolvanRecord record =
            wrap(R"({"n": 12.0, "s": "hello", "e": "", "b": false, "z": null, "o": {}})");
        QCOMPARE(record.text(key, QStringLiteral("fallback")), expected);
    }

    void flag_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<bool>("expected");
        // Only the value one counts as true: the boolean true, the number 1 or 1.0, or the text 1
        // or +1. 2, the text true, null and an absent member are false.
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("1.0") << QByteArray("1.0") << true;
        QTest::newRow("text 1") << QByteArray("\"1\"") << true;
        QTest::newRow("text +1") << QByteArray("\"+1\"") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("2") << QByteArray("2") << false;
        QTest::newRow("text true") << QByteArray("\"true\"") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }
    void flag()
    {
        QFETCH(QByteArray, member);
        QFETCH(bool, expected);
        TolvanRecord record;
        if (!member.isEmpty())
            record.fields.insert("is_active", JSONValue::decode(member));
        QCOMPARE(record.flag("is_active"), expected);
    }

    void kindLabel_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("expected");
        // Known lowercase type values get fixed labels: event becomes Show, and rehersal and
        // rehearsal both become Rehearsal. Other text, including Event, is title-cased word by
        // word, keeping tabs, newlines and double spaces and casing accented letters too.
        QTest::newRow("event") << QByteArray("\"event\"") << "Show";
        QTest::newRow("rehersal") << QByteArray("\"rehersal\"") << "Rehearsal";
        QTest::newRow("rehearsal") << QByteArray("\"rehearsal\"") << "Rehearsal";
        QTest::newRow("travel") << QByteArray("\"travel\"") << "Travel";
        QTest::newRow("internal") << QByteArray("\"internal\"") << "Internal";
        QTest::newRow("Event") << QByteArray("\"Event\"") << "Event";
        QTest::newRow("DAY OFF") << QByteArray("\"DAY OFF\"") << "Day Off";
        QTest::newRow("tabs and lines") << QByteArray("\"a\\tbB\\ncc  dD\"") << "A\tBb\nCc  Dd";
        QTest::newRow("accented") << QByteArray("\"\xc3\xa9t\xc3\x89 off\"")
                                  << QStringLiteral("\u00c9t\u00e9 Off");
        // A number is shown as its text, and a missing type gives an empty label.
        QTest::newRow("number") << QByteArray("3") << "3";
        QTest::newRow("missing") << QByteArray() << "";
    }
    void kindLabel()
    {
        QFETCH(QByteArray, type);
        QFETCH(QString, expected);
        TolvanRecord record;
        if (!type.isEmpty())
            record.fields.insert("type", JSONValue::decode(type));
        QCOMPARE(record.kindLabel(), expected);
    }

    void timezone_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QByteArray>("expected");
        // Names the time zone database knows are used as given, including backward links such as
        // Asia/Calcutta. Paths, POSIX rules, folder names, offset names, localtime, empty text,
        // numbers and a missing member fall back to America/Santo_Domingo.
        QTest::newRow("Paris") << QByteArray("\"Europe/Paris\"") << QByteArray("Europe/Paris");
        QTest::newRow("UTC") << QByteArray("\"UTC\"") << QByteArray("UTC");
        QTest::newRow("unknown") << QByteArray("\"Mars/Olympus\"")
                                 << QByteArray("America/Santo_Domingo");
        QTest::newRow("path") << QByteArray("\"../../../etc/localtime\"")
                              << QByteArray("America/Santo_Domingo");
        QTest::newRow("backward link")
            << QByteArray("\"Asia/Calcutta\"") << QByteArray("Asia/Calcutta");
        QTest::newRow("POSIX rule")
            << QByteArray("\"ABC3\"") << QByteArray("America/Santo_Domingo");
        QTest::newRow("database folder")
            << QByteArray("\"Europe\"") << QByteArray("America/Santo_Domingo");
        QTest::newRow("offset name")
            << QByteArray("\"UTC+05\"") << QByteArray("America/Santo_Domingo");
        QTest::newRow("machine zone")
            << QByteArray("\"localtime\"") << QByteArray("America/Santo_Domingo");
        QTest::newRow("empty") << QByteArray("\"\"") << QByteArray("America/Santo_Domingo");
        QTest::newRow("number") << QByteArray("5") << QByteArray("America/Santo_Domingo");
        QTest::newRow("missing") << QByteArray() << QByteArray("America/Santo_Domingo");
    }
    void timezone()
    {
        QFETCH(QByteArray, member);
        QFETCH(QByteArray, expected);
        TolvanRecord record;
        if (!member.isEmpty())
            record.fields.insert("timezone", JSONValue::decode(member));
        QCOMPARE(record.timezone().id(), expected);
    }

    void startReadsTheRecordZone()
    {
        const TolvanRecord event = wrap(
            R"({"id": 1, "event_start": "2025-07-04 20:00:00", "timezone": "America/New_York"})");
        // event_start is read as local time in the record's zone: 20:00 on 4 July in New York,
        // four hours behind UTC in summer, is 00:00 UTC on 5 July.
        QCOMPARE(event.start(), QDateTime(QDate(2025, 7, 5), QTime(0, 0), QTimeZone::utc()));
    }

    void eventsWithoutStartSortLast()
    {
        QList<TolvanRecord> events{
            wrap(R"({"id": 1})"),
            wrap(R"({"id": 2, "event_start": "9999-12-31 23:59:59"})"),
            wrap(R"({"id": 3, "event_start": "not a date"})"),
            wrap(R"({"id": 4, "event_start": "2025-01-01"})"),
        };
        // Date-only text such as 2025-01-01 still parses. Record 1's missing start becomes
        // farFuture, which sorts after 31 December 9999. stable_sort keeps 1 ahead of 3 when their
        // starts compare equal.
        std::stable_sort(events.begin(), events.end(),
                         [](const auto &a, const auto &b) { return a.start() < b.start(); });
        QCOMPARE(events[0].id(), 4);
        QCOMPARE(events[1].id(), 2);
        QCOMPARE(events[2].id(), 1);
        QCOMPARE(events[3].id(), 3);
        QCOMPARE(events[2].start(), TolvanRecord::farFuture());
    }

    void equalityCoversEveryField()
    {
        const TolvanRecord a = wrap(R"({"id": 1, "name": "A"})");
        TolvanRecord b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // Changing only name makes the records unequal while id() stays the same, so equality
        // compares every field.
        b.fields.insert("name", "B");
        QVERIFY(a != b);
        QCOMPARE(a.id(), b.id());
    }

    void encodesAllMembers()
    {
        const JSONValue value = J(R"({"id": "3", "nested": {"x": [1, null]}})");
        const TolvanRecord record = TolvanRecord::decode(value);
        // Encoding and decoding again gives back the original value, with the id still the text 3
        // and the nested null kept.
        QCOMPARE(JSONValue::decode(record.value().encode()), value);
    }
};

// Builds the test object on the heap and returns it as a plain QObject pointer.
QObject *makeTolvanRecordTest()
{
    return new TolvanRecordTest;
}

#include "test_TolvanRecord.moc"
