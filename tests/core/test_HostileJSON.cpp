/*
 * Tests JSONValue and TextNormalization against input a server might send to break them. Lone
 * UTF-16 surrogates must survive decoding and encoding unchanged. The nfc path must agree with
 * Qt's NFC, both on chosen cases and on seeded random mixtures. Canonically equal strings carrying
 * thousands of marks must compare, hash and look up alike, and a path with too many parts must be
 * refused without touching the value. Each data slot feeds rows to the slot of the same name
 * without the _data suffix, and makeHostileJSONTest hands a new instance to the runner.
 */
#include "core/JSONValue.h"
#include "core/TextNormalization.h"

#include <QRandomGenerator>
#include <QTest>

// Replies a server should never send but might: odd text, huge runs of combining marks,
// paths and nesting deep enough to exhaust the stack.
class HostileJSONTest : public QObject {
    Q_OBJECT

private slots:
    void loneSurrogatesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("high alone") << QByteArray(R"("\ud800")") << QByteArray(R"("\ud800")");
        QTest::newRow("low inside text")
            << QByteArray(R"("a\udc00b")") << QByteArray(R"("a\udc00b")");
        QTest::newRow("high at the end") << QByteArray(R"("x\udbff")") << QByteArray(R"("x\udbff")");
        QTest::newRow("low before high")
            << QByteArray(R"("\udc00\ud800")") << QByteArray(R"("\udc00\ud800")");
        // The key form also shows that encode drops the blank after the colon, so the expected
        // bytes differ from the input.
        QTest::newRow("in a key") << QByteArray(R"({"k\ud800": 1})")
                                  << QByteArray(R"({"k\ud800":1})");
        // A matched high and low pair is one real character, so encode leaves the escape form and
        // writes its four UTF-8 bytes instead.
        QTest::newRow("a real pair stays UTF-8")
            << QByteArray(R"("\ud83c\udfb8")") << QByteArray("\"\xf0\x9f\x8e\xb8\"");
    }

    void loneSurrogatesRoundTrip()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, encoded);
        // First the input is checked against the expected bytes, then encode's own output is
        // decoded and encoded again, so a second pass may not replace or drop a lone surrogate
        // either.
        const JSONValue value = JSONValue::decode(json);
        QCOMPARE(value.encode(), encoded);
        const JSONValue again = JSONValue::decode(value.encode());
        QCOMPARE(again.encode(), encoded);
        if (value.isString()) // the very code units, not only an equivalent text
            QCOMPARE(again.stringValue(), value.stringValue());
    }

    // The linear path must agree with Qt's normaliser wherever Qt is still fast enough to ask.
    void normalizationAgreesWithQt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("compose") << QStringLiteral("Cafe\u0301");
        QTest::newRow("reorder then compose") << QStringLiteral("o\u0302\u0323");
        QTest::newRow("blocked by same class") << QStringLiteral("a\u0301\u0301\u0301");
        QTest::newRow("mark first") << QStringLiteral("\u0301a\u0301");
        QTest::newRow("hangul LV+T") << QStringLiteral("\u1100\u1161\u11a8 \uac00\u11a8");
        QTest::newRow("singletons") << QStringLiteral("\u212b\u2126\u0340");
        QTest::newRow("non-starter decomposition") << QStringLiteral("a\u0344\u0315\u0300");
        QTest::newRow("composition exclusion") << QStringLiteral("\u0915\u093c\u0958");
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001D157\U0001D165\U0001D15E");
        // D800 and DC00 are kept apart by a mark, so they never form a pair; the row checks that
        // both normalisers pass unpaired code units through the marks the same way.
        QTest::newRow("lone surrogates") << QStringLiteral("a\u0301") + QChar(0xD800) +
                                                QStringLiteral("\u0301") + QChar(0xDC00);
        QTest::newRow("precomposed kept") << QStringLiteral("\u00e9\u1ec7\u00c5\u0327");
    }

    void normalizationAgreesWithQt()
    {
        QFETCH(QString, text);
        // The call with 0 as its second argument and the call with the default must both equal
        // Qt's NFC result, so whichever path each one takes is checked.
        QCOMPARE(TextNormalization::nfc(text, 0), text.normalized(QString::NormalizationForm_C));
        QCOMPARE(TextNormalization::nfc(text), text.normalized(QString::NormalizationForm_C));
    }

    void normalizationAgreesWithQtOnMixtures()
    {
        // Starters, marks of several classes, Hangul jamo and precomposed letters, shuffled.
        const char16_t pool[] = {u'a', u'e', u'o', u'A', u' ', 0x0300, 0x0301, 0x0302, 0x0308,
                                 0x0315, 0x0323, 0x0327, 0x0345, 0x05b0, 0x1100, 0x1161,
                                 0x11a8, 0xac00, 0x00e9, 0x1ea1, 0x212b, 0x0344, 0x093c};
        // A fixed seed of 42 makes the 400 rounds repeatable, so a failing mixture comes back on
        // every run.
        QRandomGenerator random(42);
        for (int round = 0; round < 400; ++round) {
            QString text;
            // bounded(40) returns 0 to 39, so each text has 1 to 40 code units.
            const int length = 1 + random.bounded(40);
            for (int i = 0; i < length; ++i)
                text += QChar(pool[random.bounded(int(std::size(pool)))]);
            QCOMPARE(TextNormalization::nfc(text, 0),
                     text.normalized(QString::NormalizationForm_C));
        }
    }

    void longMarkRunsStayCanonical()
    {
        // Marks of two classes, interleaved in one spelling and grouped in the other: the same
        // text canonically, as key and as value.
        const QString interleaved = QStringLiteral("a") + QStringLiteral("\u0301\u0323").repeated(5000);
        // U+0323 has combining class 220 and U+0301 has class 230, so canonical ordering moves
        // every 0323 ahead of every 0301; the interleaved text therefore normalises to this
        // grouped form.
        const QString grouped = QStringLiteral("a") + QStringLiteral("\u0323").repeated(5000) +
                                QStringLiteral("\u0301").repeated(5000);
        QCOMPARE(JSONValue(interleaved), JSONValue(grouped));
        // Equal values must hash equal, or a hash keyed on JSONValue would miss one spelling.
        QCOMPARE(qHash(JSONValue(interleaved)), qHash(JSONValue(grouped)));
        const JSONValue object(JSONValue::Object{{interleaved, 1}});
        // The member was inserted under the interleaved spelling, and the grouped spelling has to
        // find it.
        QCOMPARE(object[grouped], JSONValue(1));
        QCOMPARE(JSONValue::decode(object.encode()), object);
        // One extra mark gives a different canonical text, so equality is not satisfied by a
        // shared prefix.
        QVERIFY(JSONValue(interleaved) != JSONValue(grouped + QStringLiteral("\u0301")));
    }

    void deepPathsAreRefused()
    {
        JSONValue value(JSONValue::Object{{"keep", 1}});
        const JSONValue before = value;
        // "a." repeated 50000 times plus "b" makes 50001 parts; put returns false, and the value
        // must still equal its earlier copy, so a refused put changes nothing.
        QVERIFY(!value.put(QStringLiteral("a.").repeated(50000) + QStringLiteral("b"), 1));
        QCOMPARE(value, before);
        // maxPathParts copies of "a." plus "b" make maxPathParts + 1 parts, one past the limit,
        // and this is refused too.
        QVERIFY(!value.put(QStringLiteral("a.").repeated(JSONValue::maxPathParts) + "b", 1));
        QCOMPARE(value, before);

        // maxPathParts - 1 copies of "a." plus "b" make exactly maxPathParts parts, the deepest
        // path put accepts.
        const QString deepest = QStringLiteral("a.").repeated(JSONValue::maxPathParts - 1) + "b";
        QVERIFY(value.put(deepest, 2));
        QCOMPARE(value.at(deepest), JSONValue(2));
        // The deep write creates its own chain of objects, and the existing member "keep" survives
        // it.
        QCOMPARE(value["keep"], JSONValue(1));
    }
};

QObject *makeHostileJSONTest()
{
    // The caller owns the returned object.
    return new HostileJSONTest;
}

#include "test_HostileJSON.moc"
