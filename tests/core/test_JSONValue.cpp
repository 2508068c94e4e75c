/*
 * Unit tests for JSONValue and its decoders. They cover parsing each JSON type and refusing
 * malformed bodies; the text, integer and display conversions; element and record extraction;
 * dotted-path reads and writes through at, put and putOrAppend; and the Object type, which must
 * behave like a sorted QMap. Other slots check value semantics: copies, and shared decoded blocks,
 * never see another holder's writes, even across threads. The rest check equality: canonically
 * equal strings and both zeros compare and hash equal, isSameAs tells code units apart, and
 * sameAsWritten tells numbers apart by their written digits. Each data slot feeds the test slot of
 * the same name.
 */
#include "core/JSONDecoding.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using Type = JSONValue::Type;
// Registering these types lets QTest columns and QFETCH carry Type and the two optionals.
Q_DECLARE_METATYPE(JSONValue::Type)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// Shorthand for decoding a literal in a test; a malformed literal throws DecodingError, as
// refusesMalformed shows.
JSONValue J(const char *json)
{
    return JSONValue::decode(QByteArray(json));
}
// Empty optionals, used as the expected result wherever text() or integer() must give nothing.
const std::optional<QString> none;
const std::optional<qint64> noInteger;
} // namespace

class JSONValueTest : public QObject {
    Q_OBJECT

private slots:
    void decodesEachCase()
    {
        // The elements come back in array order, so each index lines up with the expected type in
        // the list below.
        const auto elements = J(R"([1, true, "1", null, {}, []])").elements();
        const QList<Type> expected{Type::Number, Type::Bool,   Type::String,
                                   Type::Null,   Type::Object, Type::Array};
        QCOMPARE(elements.size(), expected.size());
        for (qsizetype i = 0; i < elements.size(); ++i)
            QCOMPARE(elements[i].type(), expected[i]);
        // The number 1 differs both from true and from the string "1", so equality looks at the
        // type and not just a loose value.
        QVERIFY(elements[0] != elements[1]);
        QVERIFY(elements[0] != elements[2]);
    }

    void namesEachType()
    {
        const auto elements = J(R"(["s", 1, true, {}, [], null])").elements();
        const QStringList expected{"a string",  "a number", "a boolean",
                                   "an object", "an array", "null"};
        QCOMPARE(elements.size(), expected.size());
        for (qsizetype i = 0; i < elements.size(); ++i)
            QCOMPARE(elements[i].typeName(), expected[i]);
        // Only a string takes the caller's name.
        QCOMPARE(J(R"("s")").typeName(QStringLiteral("text")), QStringLiteral("text"));
        // A number ignores the name it is given and keeps its own type name.
        QCOMPARE(J("1").typeName(QStringLiteral("text")), QStringLiteral("a number"));
    }

    void decodesTopLevel_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<JSONValue>("expected");
        // decode accepts any JSON value at the top level, including a scalar, with whitespace
        // around it; null decodes to a default-constructed JSONValue.
        QTest::newRow("null") << QByteArray("null") << JSONValue();
        QTest::newRow("null with blanks") << QByteArray(" \n null \n") << JSONValue();
        QTest::newRow("number") << QByteArray("42") << JSONValue(42);
        QTest::newRow("string") << QByteArray("\"x\"") << JSONValue("x");
        QTest::newRow("bool") << QByteArray("false") << JSONValue(false);
        QTest::newRow("object") << QByteArray("{\"a\": [1]}")
                                << JSONValue(JSONValue::Object{{"a", JSONValue::Array{1}}});
        QTest::newRow("array") << QByteArray("[]") << JSONValue(JSONValue::Array{});
    }
    void decodesTopLevel()
    {
        QFETCH(QByteArray, body);
        QFETCH(JSONValue, expected);
        QCOMPARE(JSONValue::decode(body), expected);
    }

    void refusesMalformed_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Each row must throw DecodingError: an empty or blank body, text after a complete value,
        // an unclosed array, a misspelt literal, and a body that is not JSON.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("blank") << QByteArray("  ");
        QTest::newRow("two scalars") << QByteArray("1,2");
        QTest::newRow("two scalars with blank") << QByteArray("1 2");
        // Wrapped in brackets this text would read as a valid array; on its own it has text after
        // the first value and must be refused.
        QTest::newRow("smuggled bracket") << QByteArray("1],[2");
        QTest::newRow("unclosed") << QByteArray("[1");
        QTest::newRow("bare word") << QByteArray("nul");
        QTest::newRow("html") << QByteArray("<html></html>");
    }
    void refusesMalformed()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONValue::decode(body));
    }

    void text_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        // text() writes a whole double without a fraction (3.0 becomes "3"), writes negative zero
        // as "0", keeps -2^63 in full digits and switches to exponent form only for a large
        // magnitude such as 1e20.
        QTest::newRow("3") << JSONValue(3) << std::optional<QString>("3");
        QTest::newRow("3.0") << J("3.0") << std::optional<QString>("3");
        QTest::newRow("-0.0") << JSONValue(-0.0) << std::optional<QString>("0");
        QTest::newRow("-0 decoded") << J("-0.0") << std::optional<QString>("0");
        QTest::newRow("2.5") << JSONValue(2.5) << std::optional<QString>("2.5");
        QTest::newRow("0.1") << J("0.1") << std::optional<QString>("0.1");
        QTest::newRow("million") << J("1e6") << std::optional<QString>("1000000");
        QTest::newRow("-42") << J("-42") << std::optional<QString>("-42");
        QTest::newRow("-2^63") << JSONValue(-9223372036854775808.0)
                               << std::optional<QString>("-9223372036854775808");
        QTest::newRow("1e20") << J("1e20") << std::optional<QString>("1e+20");
        // Only strings and numbers have a text; bool, null, object and array give an empty
        // optional, while an empty string gives an empty text.
        QTest::newRow("true") << JSONValue(true) << none;
        QTest::newRow("null") << JSONValue() << none;
        QTest::newRow("object") << J("{}") << none;
        QTest::newRow("array") << J("[1]") << none;
        QTest::newRow("empty string") << JSONValue("") << std::optional<QString>("");
    }
    void text()
    {
        QFETCH(JSONValue, value);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(value.text(), expected);
    }

    void beyondTwoTo63HasNoInteger()
    {
        // Each body lies outside qint64: the first is 2^63, the second is larger, and -1e19 is
        // below -2^63. integer() is therefore empty, yet text() still has no decimal point.
        for (const char *body : {"9223372036854775808", "12345678901234567890", "-1e19"}) {
            const JSONValue value = J(body);
            QVERIFY2(value.isNumber(), body);
            QCOMPARE(value.integer(), noInteger);
            const QString text = *value.text();
            QVERIFY2(!text.contains(u'.'), qPrintable(text));
            // Shortest text that reads back as the same double.
            QCOMPARE(text.toDouble(), value.numberValue());
        }
    }

    void integer_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<std::optional<qint64>>("expected");
        // For strings, integer() accepts an optional sign followed by ASCII digits, leading zeros
        // included, within qint64 range.
        QTest::newRow("text 12") << JSONValue("12") << std::optional<qint64>(12);
        QTest::newRow("text +12") << JSONValue("+12") << std::optional<qint64>(12);
        QTest::newRow("text -12") << JSONValue("-12") << std::optional<qint64>(-12);
        QTest::newRow("text 012") << JSONValue("012") << std::optional<qint64>(12);
        QTest::newRow("text max") << JSONValue("9223372036854775807")
                                  << std::optional<qint64>(std::numeric_limits<qint64>::max());
        QTest::newRow("text min") << JSONValue("-9223372036854775808")
                                  << std::optional<qint64>(std::numeric_limits<qint64>::min());
        // Whitespace, a fraction, an exponent, a doubled sign, a bare sign, a fullwidth digit or a
        // value past qint64 all give nothing.
        QTest::newRow("text empty") << JSONValue("") << noInteger;
        QTest::newRow("text +") << JSONValue("+") << noInteger;
        QTest::newRow("text -") << JSONValue("-") << noInteger;
        QTest::newRow("text 1 2") << JSONValue("1 2") << noInteger;
        QTest::newRow("text leading space") << JSONValue(" 12") << noInteger;
        QTest::newRow("text 12.0") << JSONValue("12.0") << noInteger;
        QTest::newRow("text 1e3") << JSONValue("1e3") << noInteger;
        QTest::newRow("text +-1") << JSONValue("+-1") << noInteger;
        // One past qint64's maximum gives nothing rather than wrapping around.
        QTest::newRow("text 2^63") << JSONValue("9223372036854775808") << noInteger;
        QTest::newRow("text fullwidth digit") << JSONValue(QStringLiteral("\uFF11")) << noInteger;
        // For numbers, a whole value in range converts (12.0 becomes 12); a fraction does not.
        QTest::newRow("number 12.0") << J("12.0") << std::optional<qint64>(12);
        QTest::newRow("number -7") << JSONValue(-7) << std::optional<qint64>(-7);
        QTest::newRow("number 12.5") << JSONValue(12.5) << noInteger;
        // 2^63 is exactly representable as a double but lies one past qint64's maximum, so no
        // integer exists.
        QTest::newRow("number 2^63") << JSONValue(9223372036854775808.0) << noInteger;
        QTest::newRow("true") << JSONValue(true) << noInteger;
        QTest::newRow("null") << JSONValue() << noInteger;
    }
    void integer()
    {
        QFETCH(JSONValue, value);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(value.integer(), expected);
    }

    void display_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << JSONValue() << QStringLiteral("\u2014");
        QTest::newRow("false") << JSONValue(false) << QStringLiteral("No");
        QTest::newRow("true") << JSONValue(true) << QStringLiteral("Yes");
        QTest::newRow("number") << J("4.0") << QStringLiteral("4");
        // An array joins each element's display with ", ", so its null element shows the dash; an
        // empty array gives an empty text.
        QTest::newRow("array") << J(R"([1, "a", null])") << QStringLiteral("1, a, \u2014");
        QTest::newRow("empty array") << J("[]") << QString();
        // An object shows "name" first, then "title", then "text", taking only a member that is a
        // string or a number.
        QTest::newRow("name before title") << J(R"({"title": "A", "name": "B"})") << "B";
        QTest::newRow("bool name passed over") << J(R"({"name": true, "title": "T"})") << "T";
        QTest::newRow("number title") << J(R"({"name": null, "title": 12.0})") << "12";
        QTest::newRow("text last") << J(R"({"text": "t", "other": "o"})") << "t";
        // An empty string name is still taken, so the result is empty rather than "T".
        QTest::newRow("empty name taken") << J(R"({"name": "", "title": "T"})") << QString();
        // With no usable name, title or text member, an object shows its member count followed by
        // "details".
        QTest::newRow("two members") << J(R"({"x": 1, "y": 2})") << "2 details";
        // The only member is an object, which is passed over like the bool name above, so the
        // count fallback gives "1 details".
        QTest::newRow("one member") << J(R"({"name": {}})") << "1 details";
        QTest::newRow("empty object") << J("{}") << "0 details";
    }
    void display()
    {
        QFETCH(JSONValue, value);
        QFETCH(QString, expected);
        QCOMPARE(value.display(), expected);
    }

    void elements_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<JSONValue>("expected");
        // elements() returns an array's items as they stand.
        QTest::newRow("array") << J(R"([3, "a"])") << J(R"([3, "a"])");
        // An object's values come out ordered by their keys read as numbers, giving 1, 2, 10 and
        // not the string order 1, 10, 2.
        QTest::newRow("numeric keys")
            << J(R"({"2": "two", "10": "ten", "1": "one"})") << J(R"(["one", "two", "ten"])");
        // Non-numeric keys still contribute values; here -1 comes before "x".
        QTest::newRow("negative before text")
            << J(R"({"x": "x", "-1": "minus"})") << J(R"(["minus", "x"])");
        // A string or null has no elements, so the result is an empty list.
        QTest::newRow("string") << JSONValue("abc") << J("[]");
        QTest::newRow("null") << JSONValue() << J("[]");
    }
    void elements()
    {
        QFETCH(JSONValue, value);
        QFETCH(JSONValue, expected);
        QCOMPARE(JSONValue(value.elements()), expected);
    }

    void records()
    {
        // records() keeps only the object elements, dropping 5 and "x", and so yields two records.
        const auto records = J(R"([{"id": 1}, 5, {"name": "n"}, "x"])").records();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].id(), 1);
        // The second record has no "id" member, and its id() reads 0.
        QCOMPARE(records[1].id(), 0);
        QCOMPARE(records[1].text("name"), QStringLiteral("n"));
        QVERIFY(J("{}").records().isEmpty());
    }

    // The members' list must behave as the map it replaces: same order, same values after any
    // mix of writes, and a copy that never sees the original's later writes.
    void objectActsAsASortedMap()
    {
        QMap<QString, JSONValue> expected;
        JSONValue::Object object;
        // A fixed linear congruential sequence makes the 2000 steps repeatable. Keys are drawn
        // from k0 to k39, so they collide often: inserts hit existing keys, and removals hit both
        // present and missing keys.
        quint32 seed = 7;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        JSONValue::Object snapshot;
        QMap<QString, JSONValue> expectedSnapshot;
        for (int step = 0; step < 2000; ++step) {
            const QString key = QStringLiteral("k%1").arg(next() % 40);
            // Insertion takes two of the five cases, so the object grows enough for removals to
            // find members.
            switch (next() % 5) {
            case 0:
            case 1:
                object.insert(key, JSONValue(step));
                expected.insert(key, JSONValue(step));
                break;
            case 2:
                // remove returns a count that must match QMap's, so removing a missing key has to
                // give 0 just as the map does.
                QCOMPARE(object.remove(key), expected.remove(key));
                break;
            case 3:
                object[key] = JSONValue(QString::number(step));
                expected[key] = JSONValue(QString::number(step));
                break;
            case 4:
                // take returns the removed value, or a null value when the key is missing, and
                // both containers must agree.
                QCOMPARE(object.take(key), expected.take(key));
                break;
            }
            // The copy taken at step 1000 must not see any of the next 999 writes to object; check
            // verifies it against the map copied at the same moment.
            if (step == 1000) {
                snapshot = object;
                expectedSnapshot = expected;
            }
        }
        const auto check = [](const JSONValue::Object &object,
                              const QMap<QString, JSONValue> &map) {
            QCOMPARE(object.keys(), map.keys());
            QCOMPARE(object.values(), map.values());
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                QCOMPARE(object.value(it.key()), it.value());
                QVERIFY(object.contains(it.key()));
            }
            // next() % 40 yields at most 39, so k40 never exists; value() of a missing key must
            // return null.
            QVERIFY(!object.contains(QStringLiteral("k40")));
            QVERIFY(object.value(QStringLiteral("k40")).isNull());
        };
        check(object, expected);
        check(snapshot, expectedSnapshot);

        // A repeated key keeps the last value, in a literal and in members in any order.
        const JSONValue::Object literal{{"b", 1}, {"a", 2}, {"b", 3}};
        // Keys come out sorted, and the later b = 3 replaces b = 1 instead of adding a second
        // member.
        QCOMPARE(literal.keys(), (QStringList{"a", "b"}));
        QCOMPARE(literal.value("b"), JSONValue(3));
        // fromMembers applies the same rules to an unsorted member list that contains a repeat.
        const auto fromMembers = JSONValue::Object::fromMembers(
            {{QStringLiteral("c"), 1}, {QStringLiteral("a"), 2}, {QStringLiteral("c"), 3}});
        QCOMPARE(fromMembers, (JSONValue::Object{{"a", 2}, {"c", 3}}));
    }

    // The subscript of an object being written hands out no reference into its members: a
    // member copied under a new key, which moves or reallocates every member, arrives whole.
    void subscriptCopiesAMemberWhole()
    {
        // Several sizes are tried, so the new keys land in objects of differing capacity.
        for (int count : {1, 2, 3, 4, 6, 9, 13, 100}) {
            JSONValue::Object object;
            // The keys are zero-padded to three digits (k000, k001, ...), so "a" sorts before all
            // of them and "zz" after all of them.
            for (int i = 0; i < count; ++i)
                object.insert(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')),
                              JSONValue(QString(40, QLatin1Char(char('a' + i % 26)))));
            const JSONValue first = object.value("k000");
            object["a"] = object["k000"]; // before every member
            object["zz"] = object["a"];   // after every member
            QCOMPARE(object.value("a"), first);
            QCOMPARE(object.value("zz"), first);
            // Two new keys are added to count members, so the object grows by exactly two; the
            // null read below must not add a third.
            QCOMPARE(object.size(), count + 2);
            // Reading a missing member adds none.
            QVERIFY(JSONValue(object["none"]).isNull());
            QVERIFY(!object.contains("none"));
        }
    }

    void memberSubscript()
    {
        const JSONValue object = J(R"({"a": 1})");
        // Subscripting a const value finds a member; a missing key, or any key on an array, gives
        // null rather than failing.
        QCOMPARE(object["a"], JSONValue(1));
        QVERIFY(object["b"].isNull());
        QVERIFY(J("[1]")["a"].isNull());
        QVERIFY(object.contains("a"));
        QVERIFY(!object.contains("b"));

        // Literal keys are found among neighbours, prefixes and keys beyond Latin-1
        // (surrogates included), in a value and in a record alike.
        const JSONValue mixed = J(R"({"i": 1, "id": 2, "ida": 3, "iD": 4, "\u00e9": 5,
                                      "\u03a9": 6, "\ud83d\ude00": 7, "~": 8, "": 9})");
        // A TolvanRecord built from the same object must find the same members through its own
        // subscript.
        const TolvanRecord record(mixed.objectValue());
        const QList<std::pair<const char *, int>> present{{"i", 1},  {"id", 2}, {"ida", 3},
                                                          {"iD", 4}, {"~", 8},  {"", 9}};
        for (const auto &[key, value] : present) {
            QCOMPARE(mixed[key], JSONValue(value));
            QCOMPARE(record[key], JSONValue(value));
        }
        QCOMPARE(mixed["\u00e9"], JSONValue(5));
        for (const char *missing : {"h", "idb", "ia", "j", "\u00ea", "zz"}) {
            QVERIFY2(mixed[missing].isNull(), missing);
            QVERIFY2(record[missing].isNull(), missing);
        }
        // id() reads the "id" member (2), not "iD" (4) or "i" (1).
        QCOMPARE(record.id(), 2);
    }

    void at_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<QString>("path");
        QTest::addColumn<JSONValue>("expected");
        const JSONValue nested = J(R"({"a": [{"b": 7}], "s": "text"})");
        // at() splits the path on dots and skips empty parts, so "" and ".." name the value
        // itself.
        QTest::newRow("empty path") << nested << "" << nested;
        QTest::newRow("dots only") << nested << ".." << nested;
        QTest::newRow("a.0.b") << nested << "a.0.b" << JSONValue(7);
        // ".a..0.b." reduces to a.0.b, and "+0" is read as index 0.
        QTest::newRow("extra dots") << nested << ".a..0.b." << JSONValue(7);
        QTest::newRow("a.+0.b") << nested << "a.+0.b" << JSONValue(7);
        // An index past the end, a negative index, a path through a string and any step after a
        // missing key all give null.
        QTest::newRow("past the end") << nested << "a.1" << JSONValue();
        QTest::newRow("negative index") << nested << "a.-1" << JSONValue();
        QTest::newRow("through a string") << nested << "s.b" << JSONValue();
        QTest::newRow("missing then more") << nested << "x.y.z" << JSONValue();
    }
    void at()
    {
        QFETCH(JSONValue, value);
        QFETCH(QString, path);
        QFETCH(JSONValue, expected);
        QCOMPARE(value.at(path), expected);
    }

    void put_data()
    {
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<QString>("path");
        QTest::addColumn<JSONValue>("newValue");
        QTest::addColumn<JSONValue>("expected");
        const JSONValue list = J(R"({"list": ["a", "b"], "keep": true})");
        QTest::newRow("creates intermediates")
            << JSONValue() << "a.b.c" << JSONValue(1) << J(R"({"a": {"b": {"c": 1}}})");
        QTest::newRow("replaces element")
            << list << "list.0" << JSONValue(1) << J(R"({"list": [1, "b"], "keep": true})");
        // Index 2 is one past the end of a two-element list, so put replaces the list with an
        // object holding key "2" instead of appending to it.
        QTest::newRow("index past end")
            << list << "list.2" << JSONValue(1) << J(R"({"list": {"2": 1}, "keep": true})");
        QTest::newRow("into element")
            << J(R"([{"x": 1}, 2])") << "0.y" << JSONValue("v") << J(R"([{"x": 1, "y": "v"}, 2])");
        // A scalar element on the path is replaced by an object that holds the new member.
        QTest::newRow("through element scalar")
            << J(R"([1, 2])") << "1.y" << JSONValue("v") << J(R"([1, {"y": "v"}])");
        // An empty path names the whole value, which is replaced outright.
        QTest::newRow("empty path") << list << "" << JSONValue(5) << JSONValue(5);
        // A key that is not a number turns an array into an object, and the array's elements are
        // lost.
        QTest::newRow("key on array") << J("[1, 2]") << "a" << JSONValue(1) << J(R"({"a": 1})");
        QTest::newRow("through scalar")
            << J(R"({"a": "s"})") << "a.b" << JSONValue(true) << J(R"({"a": {"b": true}})");
        // Writing under a key into a number replaces the number with an object; a null new value
        // still creates the member.
        QTest::newRow("on a number") << JSONValue(3) << "x" << JSONValue() << J(R"({"x": null})");
        QTest::newRow("replaces member")
            << J(R"({"a": {"b": 1}, "c": 2})") << "a" << JSONValue(0) << J(R"({"a": 0, "c": 2})");
        // Empty parts are skipped, just as at() skips them, so "a..b." writes to a.b.
        QTest::newRow("dotted with empty parts")
            << JSONValue() << "a..b." << JSONValue(1) << J(R"({"a": {"b": 1}})");
    }
    void put()
    {
        QFETCH(JSONValue, value);
        QFETCH(QString, path);
        QFETCH(JSONValue, newValue);
        QFETCH(JSONValue, expected);
        const JSONValue before = value;
        JSONValue copy = value;
        // Writes go to a copy, so the untouched original can be compared afterwards.
        copy.put(path, newValue);
        QCOMPARE(copy, expected);
        QCOMPARE(value, before); // a value type: the original is untouched
    }

    // Writes change the lists and objects a value alone holds in place, and copy those it
    // shares: every other holder of them, at any depth, keeps what it had.
    void putsLeaveEveryOtherHolderAlone()
    {
        JSONValue value = J(R"({"rows": [{"n": "a"}, {"n": "b"}], "form": {"x": 1}})");
        const JSONValue whole = value;
        // Each of these holds part of the value before the writes, at a different depth; all must
        // keep their old contents afterwards.
        const JSONValue rows = value["rows"];
        const JSONValue::Array rowList = value["rows"].arrayValue();
        const JSONValue firstRow = value.at("rows.0");
        const JSONValue form = value["form"];
        QVERIFY(value.put("rows.0.n", JSONValue("A")));
        QVERIFY(value.put("rows.1.n", JSONValue("B")));
        QVERIFY(value.put("form.y", JSONValue(2)));
        // Index 2 equals the list's size, so putOrAppend appends the row instead of turning the
        // list into an object.
        QVERIFY(value.putOrAppend("rows.2", J(R"({"n": "c"})")));
        QCOMPARE(value,
                 J(R"({"rows": [{"n": "A"}, {"n": "B"}, {"n": "c"}], "form": {"x": 1, "y": 2}})"));
        // Only a last part appends; through a place past the end a list becomes an object, as
        // with `put`.
        QVERIFY(value.putOrAppend("rows.3.n", JSONValue("d")));
        // The three earlier rows are gone: the list was replaced by an object that holds only key
        // "3".
        QCOMPARE(value.at("rows"), J(R"({"3": {"n": "d"}})"));
        QCOMPARE(whole, J(R"({"rows": [{"n": "a"}, {"n": "b"}], "form": {"x": 1}})"));
        QCOMPARE(rows, J(R"([{"n": "a"}, {"n": "b"}])"));
        QCOMPARE(JSONValue(rowList), rows);
        QCOMPARE(firstRow, J(R"({"n": "a"})"));
        QCOMPARE(form, J(R"({"x": 1})"));

        JSONValue list = J(R"({"rows": [1]})");
        const JSONValue held = list;
        // Index 1 and then index 2 each equal the current size, so both append; index 0 lies
        // inside the list and replaces the 1.
        QVERIFY(list.putOrAppend("rows.1", JSONValue(2)));
        QVERIFY(list.putOrAppend("rows.2", JSONValue(3)));
        QVERIFY(list.putOrAppend("rows.0", JSONValue(0)));
        QCOMPARE(list, J(R"({"rows": [0, 2, 3]})"));
        QCOMPARE(held, J(R"({"rows": [1]})"));
        JSONValue empty = J(R"({"rows": []})");
        // In an empty list, index 0 equals the size, so the value is appended.
        QVERIFY(empty.putOrAppend("rows.0", JSONValue(1)));
        QCOMPARE(empty, J(R"({"rows": [1]})"));
    }

    void putWithPartOfItself()
    {
        JSONValue value = J(R"({"a": {"b": 1}})");
        // The argument is read out of the very value being written; the new member must be the old
        // {"b": 1}, not a copy that already contains "c".
        value.put("a.c", value["a"]);
        QCOMPARE(value, J(R"({"a": {"b": 1, "c": {"b": 1}}})"));
    }

    void canonicallyEquivalentStrings()
    {
        const JSONValue composed(QStringLiteral("Caf\u00e9"));
        const JSONValue decomposed(QStringLiteral("Cafe\u0301"));
        // Equality compares strings in canonical form, so precomposed é and e followed by a
        // combining acute are equal, and their hashes must agree.
        QCOMPARE(composed, decomposed);
        QCOMPARE(qHash(composed), qHash(decomposed));
        // Without the mark the text is different, so the values differ.
        QVERIFY(JSONValue(QStringLiteral("Cafe")) != decomposed);

        // Keys too: either spelling finds the one member.
        const JSONValue object = JSONValue::decode("{\"Cafe\\u0301\": 1}");
        QCOMPARE(object[QStringLiteral("Caf\u00e9")], JSONValue(1));
        QCOMPARE(object.at(QStringLiteral("Caf\u00e9")), JSONValue(1));
        const JSONValue other(JSONValue::Object{{QStringLiteral("Caf\u00e9"), 1}});
        QCOMPARE(object, other);
        QCOMPARE(qHash(object), qHash(other));

        // Telling a change apart goes by code units: another spelling is a change, at any depth.
        QVERIFY(!composed.isSameAs(decomposed));
        QVERIFY(composed.isSameAs(JSONValue(QStringLiteral("Caf\u00e9"))));
        JSONValue nested = J(R"({"a": [1, {"b": "x"}], "c": null})");
        QVERIFY(nested.isSameAs(J(R"({"a": [1, {"b": "x"}], "c": null})")));
        JSONValue respelled = nested;
        respelled.put(QStringLiteral("a.1.b"), composed);
        nested.put(QStringLiteral("a.1.b"), decomposed);
        // == ignores the respelling deep in the tree, while isSameAs notices it.
        QCOMPARE(nested, respelled);
        QVERIFY(!nested.isSameAs(respelled));
        // isSameAs also tells apart arrays of different length and objects with different keys.
        QVERIFY(!J("[1, 2]").isSameAs(J("[1, 2, 3]")));
        QVERIFY(!J(R"({"a": 1})").isSameAs(J(R"({"b": 1})")));
    }

    void equalityAndHash()
    {
        const JSONValue ab = J(R"({"a": 1, "b": [true, null]})");
        JSONValue ba;
        // The members are put in the opposite order to the literal, and the equality and hash of
        // objects must not depend on that order.
        ba.put("b", J("[true, null]"));
        ba.put("a", 1);
        QCOMPARE(ab, ba);
        QCOMPARE(qHash(ab), qHash(ba));
        // The seeded hash must agree as well, here with seed 7.
        QCOMPARE(qHash(ab, 7), qHash(ba, 7));

        // 0.0 and -0.0 compare equal and hash equal.
        QCOMPARE(JSONValue(0.0), JSONValue(-0.0));
        QCOMPARE(qHash(JSONValue(0.0)), qHash(JSONValue(-0.0)));
        const JSONValue nan(std::numeric_limits<double>::quiet_NaN());
        // NaN is unequal to itself, as with plain doubles.
        QVERIFY(nan != nan);

        // Values of different types never compare equal, even when they look alike, such as null
        // and the empty string.
        QVERIFY(JSONValue(1) != JSONValue("1"));
        QVERIFY(JSONValue(1) != JSONValue(true));
        QVERIFY(JSONValue() != JSONValue(""));
        QVERIFY(J("[1, 2]") != J("[2, 1]"));
        QVERIFY(J(R"({"a": 1})") != J(R"({"a": 1, "b": 1})"));
        QVERIFY(J(R"({"a": 1})") != J(R"({"b": 1})"));
        // Arrays hash by element order; this pair is asserted to differ.
        QVERIFY(qHash(J("[1, 2]")) != qHash(J("[2, 1]")));
    }

    // Records are told apart by numbers as written: `sameAsWritten` is `==` but for numbers a
    // double rounds, at any depth, and its hash agrees with it.
    void sameAsWritten_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("equal"); // as `==` has them
        // The double rounds 1234567890123456789 to 1234567890123456768, so == holds while
        // sameAsWritten does not.
        QTest::newRow("ids one double holds") << QByteArray("1234567890123456789")
                                              << QByteArray("1234567890123456768") << false << true;
        QTest::newRow("a tiny fraction")
            << QByteArray("123.00000000000000001") << QByteArray("123") << false << true;
        // 1e-400 underflows to zero, so it equals 0 as a double, yet its digits mark it as a
        // different number.
        QTest::newRow("too small and zero")
            << QByteArray("1e-400") << QByteArray("0") << false << true;
        QTest::newRow("too small, two signs")
            << QByteArray("1e-400") << QByteArray("-1e-400") << false << true;
        // 1e-400 and 10.0e-401 name the same number, so sameAsWritten compares the numbers written
        // and not their spelling.
        QTest::newRow("too small, written two ways")
            << QByteArray("1e-400") << QByteArray("10.0e-401") << true << true;
        QTest::newRow("digits kept, written two ways")
            << QByteArray("1234567890123456789") << QByteArray("1234567890123456789.000") << true
            << true;
        QTest::newRow("100 and 100.0") << QByteArray("100") << QByteArray("100.0") << true << true;
        QTest::newRow("-0 and 0") << QByteArray("-0") << QByteArray("0") << true << true;
        // 1e21 and its full digits are the same number, so nothing tells them apart.
        QTest::newRow("1e21 and its digits")
            << QByteArray("1e21") << QByteArray("1000000000000000000000") << true << true;
        QTest::newRow("nested in a list in an object")
            << QByteArray(R"({"a": [1, {"id": 1234567890123456789}]})")
            << QByteArray(R"({"a": [1, {"id": 1234567890123456768}]})") << false << true;
        QTest::newRow("nested, the same digits")
            << QByteArray(R"({"a": [1, {"id": 1234567890123456789}]})")
            << QByteArray(R"({"a": [1.0, {"id": 1234567890123456789}]})") << true << true;
        // Strings still compare canonically under sameAsWritten.
        QTest::newRow("texts canonically")
            << QByteArray(R"("Jos\u00e9")") << QByteArray(R"("Jose\u0301")") << true << true;
        QTest::newRow("a number is no text")
            << QByteArray("7") << QByteArray(R"("7")") << false << false;
    }
    void sameAsWritten()
    {
        // Both directions are checked, so the relation must be symmetric.
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QFETCH(bool, equal);
        const JSONValue x = JSONValue::decode(a);
        const JSONValue y = JSONValue::decode(b);
        QCOMPARE(x.sameAsWritten(y), same);
        QCOMPARE(y.sameAsWritten(x), same);
        QCOMPARE(x == y, equal);
        // Where sameAsWritten holds, the hashes must agree; for these rows, where only == holds,
        // the hashes are also asserted to differ.
        if (same)
            QCOMPARE(qHashAsWritten(x, 7), qHashAsWritten(y, 7));
        else if (equal)
            QVERIFY(qHashAsWritten(x, 7) != qHashAsWritten(y, 7));
    }

    // A number a double cannot give back keeps its digits wherever the value goes (copied,
    // put into another value, encoded); it compares and displays as its double.
    void numbersKeepTheirDigits_data()
    {
        // "kept" tells whether writtenNumber() is set, that is, whether the value carries digits
        // of its own besides its double.
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<std::optional<qint64>>("integer");
        QTest::addColumn<QString>("display");
        const std::optional<qint64> none;
        // 1234567890123456789 is past 2^53, so its double is 1234567890123456768; encode and
        // integer() use the kept digits, while display uses the double.
        QTest::newRow("id past 2^53")
            << QByteArray("1234567890123456789") << true << QByteArray("1234567890123456789")
            << std::optional<qint64>(1234567890123456789) << QStringLiteral("1234567890123456768");
        QTest::newRow("negative, odd")
            << QByteArray("-9007199254740993") << true << QByteArray("-9007199254740993")
            << std::optional<qint64>(-9007199254740993) << QStringLiteral("-9007199254740992");
        // 2^63 fits no qint64, so integer() is empty, and display shows the double's shortest
        // text, 9223372036854776000.
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << true
                              << QByteArray("9223372036854775808") << none
                              << QStringLiteral("9223372036854776000");
        QTest::newRow("beyond 64 bits") << QByteArray("123456789012345678901234") << true
                                        << QByteArray("123456789012345678901234") << none
                                        << QStringLiteral("1.2345678901234569e+23");
        // Past 2^52 a double has no halves, so 4503599627370497.5 rounds to 4503599627370498 for
        // display; its digits stay for encoding.
        QTest::newRow("half past 2^52")
            << QByteArray("4503599627370497.5") << true << QByteArray("4503599627370497.5") << none
            << QStringLiteral("4503599627370498");
        QTest::newRow("tiny fraction")
            << QByteArray("123.00000000000000001") << true << QByteArray("123.00000000000000001")
            << none << QStringLiteral("123");
        // The fraction is all zeros, so integer() still gives the whole value, while encode keeps
        // ".000" as written.
        QTest::newRow("whole, written with a fraction")
            << QByteArray("1234567890123456789.000") << true
            << QByteArray("1234567890123456789.000") << std::optional<qint64>(1234567890123456789)
            << QStringLiteral("1234567890123456768");
        // What the double gives back is sent as the double's text, as before.
        QTest::newRow("2^53") << QByteArray("9007199254740992") << false
                              << QByteArray("9007199254740992")
                              << std::optional<qint64>(9007199254740992)
                              << QStringLiteral("9007199254740992");
        // Seventeen digits that the double reproduces are not kept; the double's own text is
        // enough.
        QTest::newRow("seventeen digits a double gives back")
            << QByteArray("48.85661000000001") << false << QByteArray("48.85661000000001") << none
            << QStringLiteral("48.85661000000001");
        // The trailing zeros are dropped, because the double's text 2.5 gives back the same
        // number.
        QTest::newRow("written longer, same number")
            << QByteArray("2.50000000000000000000") << false << QByteArray("2.5") << none
            << QStringLiteral("2.5");
        QTest::newRow("1e21") << QByteArray("1e21") << false << QByteArray("1e+21") << none
                              << QStringLiteral("1e+21");
        // Too small for a double: its digits, over a zero of its sign.
        QTest::newRow("too small")
            << QByteArray("1e-400") << true << QByteArray("1e-400") << none << QStringLiteral("0");
        QTest::newRow("too small, negative")
            << QByteArray("-1e-400") << true << QByteArray("-1e-400") << none
            << QStringLiteral("0");
        // A fraction with 400 zeros before 25 is below the double's range, so it is kept and
        // displays as 0.
        QTest::newRow("too small, in plain digits")
            << "0." + QByteArray(400, '0') + "25" << true << "0." + QByteArray(400, '0') + "25"
            << none << QStringLiteral("0");
        QTest::newRow("too small, a whole number's digits")
            << QByteArray("100e-402") << true << QByteArray("100e-402") << none
            << QStringLiteral("0");
        // A zero is a zero however written, its sign included: it goes back as 0.
        QTest::newRow("-0") << QByteArray("-0") << false << QByteArray("0")
                            << std::optional<qint64>(0) << QStringLiteral("0");
        // A negative zero with a large negative exponent is still zero, so nothing is kept and it
        // encodes as 0.
        QTest::newRow("zero with an exponent")
            << QByteArray("-0.000e-999") << false << QByteArray("0") << std::optional<qint64>(0)
            << QStringLiteral("0");
    }
    void numbersKeepTheirDigits()
    {
        QFETCH(QByteArray, written);
        QFETCH(bool, kept);
        QFETCH(QByteArray, encoded);
        QFETCH(std::optional<qint64>, integer);
        QFETCH(QString, display);
        // Read alone, in a list, as a member, and through every reader.
        const JSONValue alone = JSONValue::decode(written);
        const JSONValue inList = JSONValue::decode("[" + written + "]").elements().value(0);
        const JSONValue member = JSONValue::decode("{\"id\": " + written + "}")["id"];
        // decodeCareful reads the same body, for comparison with the other readers.
        const auto careful = JSONDecoding::decodeCareful("[" + written + "]").elements().value(0);
        // The one-pass reader leaves integers past 64 bits to the careful one.
        const auto onePass = JSONDecoding::decodeInOnePass("[" + written + "]")
                                 .value_or(JSONValue::Array{careful})
                                 .elements()
                                 .value(0);
        // fromNumberText parses the bare number text without any surrounding JSON.
        const auto fromText = JSONValue::fromNumberText(std::string_view(written));
        QVERIFY(fromText);
        // reader counts through the six values, so a failure message tells which one went wrong.
        int reader = 0;
        for (const JSONValue &value : {alone, inList, member, careful, onePass, *fromText}) {
            QVERIFY2(value.isNumber(), qPrintable(QString::number(reader++)));
            QVERIFY2(value.writtenNumber().has_value() == kept,
                     qPrintable(QString::number(reader)));
            QCOMPARE(value.writtenNumber().has_value(), kept);
            QCOMPARE(value.encode(), encoded);
            QCOMPARE(value.integer(), integer);
            QCOMPARE(value.display(), display);
            // Compared and hashed as its double.
            QCOMPARE(value, JSONValue(value.numberValue()));
            QCOMPARE(qHash(value, 7), qHash(JSONValue(value.numberValue()), 7));
        }
        // Wherever it travels.
        JSONValue state = JSONValue::decode(R"({"rows": [{"n": "a"}]})");
        state.put(QStringLiteral("rows.0.id"), member);
        const JSONValue copy = state;
        // The object encodes with its keys sorted, "id" before "n", and the number appears with
        // the digits it was given.
        QCOMPARE(copy.encode(), QByteArray(R"({"rows":[{"id":)" + encoded + R"(,"n":"a"}]})"));
        // Decoding the encoded copy and encoding it again gives the same bytes, so the kept digits
        // survive a round trip.
        QCOMPARE(JSONValue::decode(copy.encode()).encode(), copy.encode());
        QCOMPARE(JSONValue(JSONValue::Array{member}).encode(), "[" + encoded + "]");
        // A value with other digits is the same number but not the same value as written.
        QCOMPARE(member.isSameAs(JSONValue(member.numberValue())), !kept);
    }

    // An integer made in code is as exact as one read.
    void integersPastTwoTo53()
    {
        // The values cover the qint64 extremes, a negative number past 2^53 and 2^53 itself; each
        // must encode with exact digits and survive toJson followed by fromJson.
        for (const qint64 n : {qint64(1234567890123456789), qint64(-9007199254740993),
                               std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::min(), qint64(9007199254740992)}) {
            const JSONValue value(n);
            QCOMPARE(value.integer(), std::optional<qint64>(n));
            QCOMPARE(value.encode(), QByteArray::number(n));
            QCOMPARE(JSONValue::fromJson(value.toJson()).encode(), QByteArray::number(n));
        }
        // A QJsonValue built from a qint64 must come back with every digit.
        QCOMPARE(JSONValue::fromJson(QJsonValue(qint64(1234567890123456789))).encode(),
                 QByteArray("1234567890123456789"));
        // fromNumberText returns an empty optional for a leading zero, a trailing dot, a value
        // past the double's range and a leading space.
        QVERIFY(!JSONValue::fromNumberText("01"));
        QVERIFY(!JSONValue::fromNumberText("1."));
        QVERIFY(!JSONValue::fromNumberText("1e400"));
        QVERIFY(!JSONValue::fromNumberText(" 1"));
    }

    void encodes()
    {
        // The string holds an escaped quote, backslash and newline, the control character U+0001
        // and a literal é; the number list holds 3.0, -0, a fraction and a large exponent.
        const JSONValue value =
            JSONValue::decode("{\"s\": \"q\\\"\\\\\\n\\u0001\u00e9\", "
                              "\"n\": [3.0, -0, 2.5, 1e300], \"b\": false, \"z\": null}");
        const QByteArray encoded = value.encode();
        QCOMPARE(JSONValue::decode(encoded), value);
        // 3.0 encodes as 3 and -0 as 0, so the list begins "[3,0,2.5,".
        QVERIFY2(encoded.contains("[3,0,2.5,"), encoded.constData());
        QCOMPARE(JSONValue("x").encode(), QByteArray("\"x\""));
        QCOMPARE(JSONValue().encode(), QByteArray("null"));
        QCOMPARE(JSONValue(12).encode(), QByteArray("12"));
        // The default of true passed to toBool means a missing member would fail the check, so "b"
        // must be there and false.
        QCOMPARE(value.toJson().toObject().value("b").toBool(true), false);
    }

    // Decoded objects are shared blocks: a copy written to (every kind of write, with keys and
    // values taken from the object itself) becomes its own, and the original stays as read.
    void decodedObjectsCopiedAndChanged_data()
    {
        // Each row runs one of the two readers over the same body.
        QTest::addColumn<bool>("onePass");
        QTest::newRow("simdjson reader") << false;
        QTest::newRow("one-pass reader") << true;
    }
    void decodedObjectsCopiedAndChanged()
    {
        QFETCH(bool, onePass);
        const QString longKey(100000, u'k');
        // The body has an empty object, an object whose "a" key is repeated ("x", then "y"), and
        // an object with a 100000-character key.
        const QByteArray json =
            "[{}, {\"b\": 1, \"a\": \"x\", \"B\": 2, \"A\": [3], \"a\": \"y\"}, "
            "{\"" +
            longKey.toLatin1() + "\": 4, \"c\": {\"d\": 5}}]";
        const std::optional<JSONValue> read =
            onePass ? JSONDecoding::decodeInOnePass(json) : JSONDecoding::decodeIndexed(json);
        QVERIFY(read);
        const JSONValue decoded = *read;
        const QByteArray asRead = decoded.encode();
        // Each object encodes with its keys in code-unit order, uppercase before lowercase, and
        // the repeated "a" keeps its last value, "y".
        QCOMPARE(asRead, "[{},{\"A\":[3],\"B\":2,\"a\":\"y\",\"b\":1},{\"c\":{\"d\":5},\"" +
                             longKey.toLatin1() + "\":4}]");

        // Each object is copied out of the decoded value and then written to; the decoded value
        // must stay as read.
        JSONValue::Object empty = decoded.at("0").objectValue();
        empty.insert("z", 1);
        empty["y"] = JSONValue("two");
        QCOMPARE(empty.keys(), (QStringList{"y", "z"}));

        JSONValue::Object cased = decoded.at("1").objectValue();
        QCOMPARE(cased.keys(), (QStringList{"A", "B", "a", "b"}));
        // The value inserted under "aa" is read from the very object being written.
        cased.insert("aa", cased["a"]);
        // Both arguments point into the object: the first member's key ("A") and the value of "b"
        // (1), so "A" becomes 1.
        cased.insert(cased.constBegin().key(), *cased.constFind("b")); // its own key and value
        // Erasing through an iterator removes "B".
        cased.erase(cased.constFind("B"));
        QCOMPARE(cased.take("a"), JSONValue("y"));
        QCOMPARE(cased.remove("b"), 1);
        // Writing through the range-for changes each remaining value in place: "A" becomes "1!"
        // and "aa" becomes "y!".
        for (JSONValue &value : cased)
            value = JSONValue(value.display() + "!");
        QCOMPARE(JSONValue(cased).encode(), QByteArray(R"({"A":"1!","aa":"y!"})"));

        JSONValue::Object wide = decoded.at("2").objectValue();
        QCOMPARE(wide.value(longKey), JSONValue(4));
        // The long key's value is copied under a new key that sorts after it, and the old key is
        // then removed; "c" still sorts first.
        wide[longKey + "+"] = wide.value(longKey);
        wide.remove(longKey);
        QCOMPARE(wide.keys(), (QStringList{"c", longKey + "+"}));
        // put on a copy of the whole decoded value reaches a nested object without changing
        // decoded.
        JSONValue changed = decoded;
        QVERIFY(changed.put("2.c.d", 6));
        QCOMPARE(changed.at("2.c.d"), JSONValue(6));

        QCOMPARE(decoded.encode(), asRead);
    }

    // Texts are held in one of two forms, whatever their origin: each reads back as it was.
    void textsOfEveryOrigin_data()
    {
        QTest::addColumn<QString>("text");
        // fromRawData wraps this static buffer without copying it; 19 is the text's length in
        // UTF-16 units.
        static const char16_t raw[] = u"raw data, not owned";
        // Removing the first 90000 units leaves 10000, and the first of them is then set to 'y'.
        QString farIntoItsBlock(100000, u'x');
        farIntoItsBlock.remove(0, 90000);
        farIntoItsBlock[0] = u'y';
        QTest::newRow("null") << QString();
        QTest::newRow("empty") << QString::fromLatin1("");
        QTest::newRow("literal") << QStringLiteral("a literal");
        QTest::newRow("raw data") << QString::fromRawData(reinterpret_cast<const QChar *>(raw), 19);
        QTest::newRow("far into its block") << farIntoItsBlock;
        // The text is taken out of a decoded array rather than built directly.
        QTest::newRow("decoded slice") << J(R"(["a", "\u00e9 b"])").at("1").stringValue();
        QTest::newRow("long") << QString(300000, u'\u00e9');
    }
    void textsOfEveryOrigin()
    {
        QFETCH(QString, text);
        const JSONValue value(text);
        QVERIFY(value.isString());
        QCOMPARE(value.stringValue(), text);
        // A null QString must stay null, and an empty one must stay non-null.
        QCOMPARE(value.stringValue().isNull(), text.isNull());
        JSONValue copy = value;
        QCOMPARE(copy, value);
        QCOMPARE(qHash(copy), qHash(value));
        // Replacing the copy must not change the text the original holds.
        copy = JSONValue(1);
        QCOMPARE(value.stringValue(), text);
        QCOMPARE(JSONValue::decode(value.encode()), value);
        QCOMPARE(*value.text(), text);
    }

    // Copies of one decoded value are read, copied and written to on several threads at once.
    void sharedBetweenThreads()
    {
        const JSONValue shared = J(R"([{"id": 1, "name": "Caf\u00e9", "tags": ["a", "b"]},
                                       {"id": 2, "name": "Hall", "tags": []}])");
        const QByteArray asRead = shared.encode();
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        for (int t = 0; t < 4; ++t) {
            // Each thread captures its own t and works on fresh copies of shared, reading from all
            // threads at once.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i) {
                    JSONValue copy = shared;
                    // i % 2 alternates between the two records, so on odd rounds record 1 is
                    // written into slot 0.
                    JSONValue::Object record = copy.at(QString::number(i % 2)).objectValue();
                    record.insert("seen", t);
                    record["name"] = JSONValue(record.value("name").stringValue() + "!");
                    // The copy's slot 0 must hold this thread's mark, and shared must still lack
                    // "seen"; any miss is counted atomically.
                    copy.put("0", JSONValue(record));
                    if (copy.at("0.seen") != JSONValue(t) || !shared.at("0.seen").isNull())
                        ++wrong;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
        // After every thread has joined, shared must still encode exactly as it was read.
        QCOMPARE(shared.encode(), asRead);
    }

    void nonFiniteNumbersRefuseToEncode()
    {
        for (double bad :
             {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity()}) {
            JSONValue nested;
            // The first put builds nested objects along a.0; the second replaces "a" with a list
            // holding the non-finite number, so it sits two levels down.
            nested.put("a.0", JSONValue::Array{});
            nested.put("a", JSONValue::Array{JSONValue(bad)});
            // encode and toJson both throw EncodingError for NaN and both infinities, whether the
            // number stands alone or is nested.
            QVERIFY_THROWS_EXCEPTION(EncodingError, JSONValue(bad).encode());
            QVERIFY_THROWS_EXCEPTION(EncodingError, nested.encode());
            QVERIFY_THROWS_EXCEPTION(EncodingError, nested.toJson());
        }
    }
};

QObject *makeJSONValueTest()
{
    // The caller owns the returned object.
    return new JSONValueTest;
}

#include "test_JSONValue.moc"
