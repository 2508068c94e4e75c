#include "core/JSONDecoding.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

#include <cmath>
#include <cstdlib>

namespace {

// JSON's grammar as RFC 8259 writes it, apart from the readers, with their one limit: a number
// beyond a double's range is refused. A \u escape may name a lone surrogate.
class Grammar {
public:
    static bool accepts(const QByteArray &text)
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(text); // decoding is lazy: this runs it
        if (utf8.hasError())
            return false;
        Grammar grammar(text);
        return grammar.value() && grammar.atEnd();
    }

private:
    explicit Grammar(const QByteArray &text) : m_p(text.constData()), m_end(m_p + text.size()) {}

    void space() { m_p = JSONDecoding::skipSpace(m_p, m_end); }
    bool atEnd()
    {
        space();
        return m_p == m_end;
    }
    bool take(char c)
    {
        space();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    bool word(std::string_view w)
    {
        if (size_t(m_end - m_p) < w.size() || std::string_view(m_p, w.size()) != w)
            return false;
        m_p += w.size();
        return true;
    }
    bool digits()
    {
        const char *start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool value()
    {
        space();
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            ++m_p;
            if (take('}'))
                return true;
            do {
                if (!take('"') || !string() || !take(':') || !value())
                    return false;
            } while (take(','));
            return take('}');
        case '[':
            ++m_p;
            if (take(']'))
                return true;
            do {
                if (!value())
                    return false;
            } while (take(','));
            return take(']');
        case '"':
            ++m_p;
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    // After the opening quote.
    bool string()
    {
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p++);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (m_p == m_end)
                return false;
            const char escape = *m_p++;
            if (escape == 'u') {
                for (int i = 0; i < 4; ++i, ++m_p) {
                    if (m_p == m_end || !std::isxdigit(static_cast<unsigned char>(*m_p)))
                        return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }

    bool number()
    {
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (m_p == m_end || *m_p < '1' || *m_p > '9' || !digits())
            return false;
        if (m_p < m_end && *m_p == '.' && (++m_p, !digits()))
            return false;
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return std::isfinite(std::strtod(std::string(start, m_p).c_str(), nullptr));
    }

    const char *m_p;
    const char *m_end;
};

} // namespace

// The fast reader must read every text exactly as the careful one does, or leave it to it.
class DecoderParityTest : public QObject {
    Q_OBJECT

    static void compareReaders(const QByteArray &json)
    {
        std::optional<JSONValue> careful;
        try {
            careful = JSONDecoding::decodeCareful(json);
        } catch (const DecodingError &) {
        }
        // Both fast readers, whatever the size, and they take the same texts: what one refuses
        // the careful reader decides, so the other must leave it to it too.
        const std::optional<JSONValue> indexed = JSONDecoding::decodeIndexed(json);
        const std::optional<JSONValue> onePass = JSONDecoding::decodeInOnePass(json);
        QCOMPARE(onePass.has_value(), indexed.has_value());
        for (const auto &fast : {indexed, onePass}) {
            if (fast) {
                QVERIFY2(careful, "a fast reader took a text the careful one refuses");
                QCOMPARE(*fast, *careful);
                QCOMPARE(fast->encode(), careful->encode()); // the very code units
            }
        }
        // What decode answers is one of the two, and fails only where the careful one does.
        try {
            const JSONValue decoded = JSONValue::decode(json);
            QVERIFY(careful);
            QCOMPARE(decoded.encode(), careful->encode());
        } catch (const DecodingError &) {
            QVERIFY(!careful);
        }
    }

private slots:
    void oddTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        const auto nest = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
        QTest::newRow("lone high surrogate") << QByteArray(R"(["\ud800"])") << true;
        QTest::newRow("lone low surrogate in a key") << QByteArray(R"({"\udc00": 1})") << true;
        QTest::newRow("surrogate pair") << QByteArray(R"("\ud83c\udfb8")") << true;
        QTest::newRow("integer beyond 64 bits") << QByteArray("[18446744073709551617]") << true;
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << true;
        QTest::newRow("beyond 2^53")
            << QByteArray("[9007199254740993, -9223372036854775808]") << true;
        QTest::newRow("minus zero") << QByteArray("[-0, -0.0]") << true;
        QTest::newRow("overflow") << QByteArray("[1e400]") << false;
        QTest::newRow("fractions") << QByteArray("[0.1, 2.5e-3, 1E2, 123456.789e10]") << true;
        QTest::newRow("digits a double cannot give back")
            << QByteArray("[1234567890123456789, 4503599627370497.5, 123.00000000000000001, "
                          "9223372036854775808, -18446744073709551615, 4.9e-324, "
                          "9.22337203685477e18, {\"id\": 12345678901234567.0e2}]")
            << true;
        QTest::newRow("long digits a double gives back")
            << QByteArray("[48.85661000000001, 2.50000000000000000000, 9007199254740992, "
                          "0.30000000000000004]")
            << true;
        // `depth` objects, the innermost holding `inner` (nothing when empty).
        const auto nestObjects = [](int depth, const QByteArray &inner) {
            return QByteArray("{\"a\":").repeated(depth - 1) + "{" + inner + "}" +
                   QByteArray(depth - 1, '}');
        };
        QTest::newRow("nesting within the limit") << nest(1000) << true;
        QTest::newRow("nesting at the limit") << nest(1024) << true;
        QTest::newRow("nesting past the limit") << nest(1025) << false;
        // simdjson counts a scalar one level below its container: a container at the limit may
        // only be empty for the fast readers (the careful reader takes the rest).
        QTest::newRow("a scalar at the limit")
            << QByteArray(1024, '[') + "1" + QByteArray(1024, ']') << true;
        QTest::newRow("a scalar within the limit")
            << QByteArray(1023, '[') + "1" + QByteArray(1023, ']') << true;
        QTest::newRow("objects at the limit") << nestObjects(1024, {}) << true;
        QTest::newRow("objects at the limit, a member inside")
            << nestObjects(1024, "\"b\":null") << true;
        QTest::newRow("objects past the limit") << nestObjects(1025, {}) << false;
        QTest::newRow("nesting far past the limit") << nest(100000) << false;
        QTest::newRow("duplicate keys") << QByteArray(R"({"a": 1, "b": 2, "a": 3})") << true;
        QTest::newRow("keys equal once composed")
            << QByteArray("{\"e\xcc\x81\": 1, \"\xc3\xa9\": 2}") << true;
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{}") << false;
        QTest::newRow("trailing garbage") << QByteArray("{} x") << false;
        QTest::newRow("two values") << QByteArray("1 2") << false;
        QTest::newRow("top-level number") << QByteArray(" 12.5 ") << true;
        QTest::newRow("top-level string") << QByteArray("\"x\"") << true;
        QTest::newRow("top-level literals") << QByteArray("null") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("only spaces") << QByteArray(" \n") << false;
        QTest::newRow("control character in text") << QByteArray("[\"a\tb\"]") << false;
        QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\"]") << false;
        QTest::newRow("escapes") << QByteArray("[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u00e9\"]")
                                 << true;
        QTest::newRow("control characters in text") << QByteArray("[\"\x01\x1f\"]") << false;
        QTest::newRow("control character after an escape") << QByteArray("[\"\\n\x01\"]") << false;
        QTest::newRow("control character in a key") << QByteArray("{\"a\x01\": 1}") << false;
        QTest::newRow("control character deep in a long text")
            << QByteArray("[\"abcdefghijklmnopq\x7frstu\x1fvwxyz \xc3\xa9\xc3\xa9\xc3\xa9\"]")
            << false;
        // Which reader takes each part must not change the answer for the whole.
        QTest::newRow("lone surrogate beside an underflow")
            << QByteArray("[\"\\udc00\", 1e-400, -1e-400]") << true;
        QTest::newRow("control character beside an underflow")
            << QByteArray("[\"\x01\", 1e-400, -1e-400]") << false;
        QTest::newRow("lone surrogate beside an underflow without an exponent")
            << "[\"\\ud800\", 0." + QByteArray(400, '0') + "1, -0." + QByteArray(400, '0') + "1]"
            << true;
        QTest::newRow("underflow in a string stays text")
            << QByteArray("[\"1e-400\", \"\\\"\", 1e-400, \"\\ud800\"]") << true;
        QTest::newRow("underflow beside an overflow")
            << QByteArray("[1e-400, \"\\ud800\", 1e400]") << false;
        QTest::newRow("underflow, then malformed")
            << QByteArray("[1e-400, \"\\ud800\", 01]") << false;
        QTest::newRow("a 20-digit integer beyond 64 bits")
            << QByteArray("[99999999999999999999]") << true;
        QTest::newRow("smallest integer beyond 64 bits")
            << QByteArray("[-9223372036854775809]") << true;
        QTest::newRow("subnormal and edge doubles")
            << QByteArray("[4.9e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -0e5]")
            << true;
        QTest::newRow("unicode escapes, upper case")
            << QByteArray("[\"\\u00E9\\uD83C\\uDFB8\\u20ac\"]") << true;
        QTest::newRow("every space") << QByteArray(" \t\r\n[ 1 ,\n{ \"a\" : [ ] } ]\r\n") << true;
        // A high surrogate before an escape that is not a low one is two units, as a lone one.
        QTest::newRow("high surrogate, then a letter")
            << QByteArray("[\"\\ud83c\\u0041\"]") << true;
        // Replies this large are read in one pass, or by the careful reader when it refuses.
        const QByteArray text =
            QByteArray("\xc3\xa9 \\u00e9\\n").repeated(JSONDecoding::onePassBytes / 8);
        QTest::newRow("a large reply") << "[{\"t\":\"" + text + "\"},1]" << true;
        QTest::newRow("a large reply, a lone surrogate at its end")
            << "[\"" + text + "\",\"\\ud800\"]" << true;
        // Records of one reply are put in key order once per shape; these change the shape
        // under the same keys.
        QTest::newRow("one key set in other orders")
            << QByteArray(R"([{"b":1,"a":2,"c":3},{"b":4,"a":5,"c":6},{"c":7,"a":8,"b":9}])")
            << true;
        QTest::newRow("a shape again with a repeated key")
            << QByteArray(R"([{"b":1,"a":2},{"b":1,"a":2,"b":3},{"a":1,"a":2},{"a":3,"a":4}])")
            << true;
        QTest::newRow("keys equal once composed, composed one first")
            << QByteArray(R"({"\u00e9": 1, "e\u0301": 2})") << true;
        QTest::newRow("keys equal once composed, beside a lone surrogate")
            << QByteArray(R"([{"\u00e9": 1, "e\u0301": 2}, "\ud800"])") << true;
        QTest::newRow("keys composed alike, twice")
            << QByteArray("[{\"e\xcc\x81\":1,\"\xc3\xa9\":2},{\"e\xcc\x81\":3,\"\xc3\xa9\":4}]")
            << true;
        QTest::newRow("shapes within shapes")
            << QByteArray(
                   R"([{"x":{"b":1,"a":2},"y":[{"b":3,"a":4}]},{"y":[{"a":5}],"x":{"a":6,"b":7}}])")
            << true;
        QTest::newRow("long shared values")
            << QByteArray(
                   R"([{"k": "event"}, {"k": "event"}, {"k": "a much longer text than twenty-four bytes"}])")
            << true;
        // Keys that records repeat are kept for good, up to a bound; past it they are made
        // for each reply. Here more repeated keys than the bound, two records to each set.
        QByteArray manyKeys = "[";
        for (int set = 0; set < 125; ++set) {
            QByteArray record = "{";
            for (int k = 0; k < 40; ++k)
                record += (k ? ",\"k" : "\"k") + QByteArray::number(set * 40 + k) +
                          "\":" + QByteArray::number(k);
            record += '}';
            manyKeys += (set ? "," : "") + record + ',' + record;
        }
        QTest::newRow("more repeated keys than are kept") << manyKeys + ']' << true;
        // Longer values are slices of shared blocks of text.
        QTest::newRow("values filling text blocks")
            << ("[" +
                QByteArray("\"\xef\xbb\xbf byte order mark first, \xf0\x9f\x8e\xb8 and \xc3\xa9\",")
                    .repeated(2000) +
                "\"" + QByteArray(70000, 'x') + "\"]")
            << true;
    }
    void oddTexts()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        compareReaders(json);
        if (QTest::currentTestFailed())
            return;
        const auto decoded = [](const QByteArray &text) -> std::optional<QByteArray> {
            try {
                return JSONValue::decode(text).encode();
            } catch (const DecodingError &) {
                return std::nullopt;
            }
        };
        const std::optional<QByteArray> small = decoded(json);
        QCOMPARE(small.has_value(), valid);
        // The same text padded past the size read in one pass decodes alike.
        QCOMPARE(decoded(json + QByteArray(JSONDecoding::onePassBytes, ' ')), small);
    }

    // What JSON does not allow, each reader refuses on its own, whichever of them would read the
    // rest: among them what the Qt reader takes and the careful reader must refuse itself.
    void malformedRefusedByEveryReader_data()
    {
        QTest::addColumn<QByteArray>("json");
        const QByteArrayList malformed = {
            // What the Qt reader lets through.
            "[\"a\tb\"]", QByteArray("[\"\0\"]", 5), "[\"\x1f\"]", "{\"a\x01\": 1}",
            "[\"\\n\x01\"]", "[\"\\ud800\x01\"]", "[\"\\x41\"]", "[\"\\'\"]", "[\"\\U0041\"]",
            "[\"\\0\"]", "{\"\\a\": 1}", "[1.]", "[.5]", "[-.5]", "[1.e5]", "1.", ".5",
            "[\"\\ud800\", 1.]", "[18446744073709551617, .5]",
            // What every reader refused already.
            "[1,]", "{\"a\":1,}", "[01]", "[-01]", "[-]", "[1e]", "[1e+]", "[+1]", "[0x10]",
            "[tru]", "[nul]", "[falsey]", "[True]", "[1 2]", "{\"a\" 1}", "{1:2}", "{\"a\":}",
            "[,1]", "[\"a]", "[\"\\u12\"]", "[\"\\u12g4\"]", "[\"\\", "[", "{", "]", "}",
            "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]", "[\"\xf4\x90\x80\x80\"]", "[1]]", "{\"a\":1}{}",
            "[NaN]", "[Infinity]", "[-1e400]", "[\f1]", "[\v1]", "\xef\xbb\xbf[1]"};
        for (const QByteArray &bad : malformed)
            QTest::newRow(bad.toPercentEncoding(" []{}\",:.+-\\").constData()) << bad;
    }
    void malformedRefusedByEveryReader()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!JSONDecoding::decodeIndexed(json));
        QVERIFY(!JSONDecoding::decodeInOnePass(json));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONDecoding::decodeCareful(json));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONValue::decode(json));
        QVERIFY_THROWS_EXCEPTION(
            DecodingError, JSONValue::decode(json + QByteArray(JSONDecoding::onePassBytes, ' ')));
    }

    // The careful reader's own refusals say what and where, as the Qt reader's do.
    void carefulRefusalsSayWhatAndWhere_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        const QString notJSON =
            QStringLiteral("The given data was not valid JSON: %1 at offset %2.");
        QTest::newRow("control character")
            << QByteArray("{\"a\": \"b\nc\"}") << notJSON.arg("unescaped control character").arg(8);
        QTest::newRow("unknown escape")
            << QByteArray("[\"\\x41\"]") << notJSON.arg("invalid escape sequence").arg(2);
        QTest::newRow("bare point")
            << QByteArray("[0, 1.]") << notJSON.arg("illegal number").arg(4);
        QTest::newRow("top-level bare point")
            << QByteArray(" .5") << notJSON.arg("illegal number").arg(1);
    }
    void carefulRefusalsSayWhatAndWhere()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        try {
            JSONDecoding::decodeCareful(json);
            QFAIL("the text was taken");
        } catch (const DecodingError &error) {
            QCOMPARE(error.description(), message);
        }
    }

    // A number too small for a double is valid JSON and keeps its digits over a zero of its
    // sign, whichever reader reads it (the Qt reader alone refuses it), beside text the
    // careful reader alone takes too.
    void underflowKeepsItsDigits()
    {
        for (const QByteArray &json :
             {QByteArray("[-1e-400, 1e-400]"), QByteArray("[-1e-400, 1e-400, \"\\ud800\"]")}) {
            const auto onePass = JSONDecoding::decodeInOnePass(json);
            const auto indexed = JSONDecoding::decodeIndexed(json);
            const bool fast = !json.contains("ud800");
            QCOMPARE(onePass.has_value(), fast);
            QCOMPARE(indexed.has_value(), fast);
            for (const JSONValue &value :
                 {JSONValue::decode(json), onePass.value_or(JSONValue::decode(json)),
                  indexed.value_or(JSONValue::decode(json)), JSONDecoding::decodeCareful(json)}) {
                QCOMPARE(value.at("0").writtenNumber(), std::optional(QByteArray("-1e-400")));
                QCOMPARE(value.at("1").writtenNumber(), std::optional(QByteArray("1e-400")));
                QVERIFY(std::signbit(value.at("0").numberValue()));
                QVERIFY(!std::signbit(value.at("1").numberValue()));
                QCOMPARE(value.at("0").numberValue(), 0.0);
                QVERIFY(value.encode().startsWith("[-1e-400,1e-400"));
            }
        }
    }

    // Of keys spelled apart but equal once composed, the last written wins, whichever reader
    // reads the reply: a lone surrogate anywhere sends it all to the careful one.
    void composedEqualKeysKeepTheLastWritten_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("last");
        const QString key = QStringLiteral("\u00e9");
        const QString inArray = QStringLiteral("0.\u00e9");
        QTest::newRow("composed first")
            << QByteArray(R"({"\u00e9": 1, "e\u0301": 2})") << key << 2.0;
        QTest::newRow("decomposed first")
            << QByteArray(R"({"e\u0301": 1, "\u00e9": 2})") << key << 2.0;
        QTest::newRow("careful, composed first")
            << QByteArray(R"([{"\u00e9": 1, "e\u0301": 2}, "\ud800"])") << inArray << 2.0;
        QTest::newRow("careful, decomposed first")
            << QByteArray(R"([{"e\u0301": 1, "\u00e9": 2}, "\ud800"])") << inArray << 2.0;
        QTest::newRow("careful, four spellings")
            << QByteArray("[{\"\xc3\xa9\": 1, \"e\xcc\x81\": 2, \"\\u00e9\": 3, \"e\\u0301\": 4}, "
                          "[18446744073709551617]]")
            << inArray << 4.0;
    }
    void composedEqualKeysKeepTheLastWritten()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QFETCH(double, last);
        QCOMPARE(JSONValue::decode(json).at(path), JSONValue(last));
        QCOMPARE(JSONDecoding::decodeCareful(json).at(path), JSONValue(last));
    }

    // Texts made by changing sound ones a byte at a time, from a fixed seed: every reader
    // agrees with the others, and decode takes exactly what JSON's grammar takes.
    void generatedTextsReadAlike()
    {
        const QByteArrayList seeds = {
            "{\"id\": 12, \"name\": \"Caf\\u00e9 \\\"Olympia\\\"\", \"tags\": [1, -2.5e3, true, "
            "null]}",
            "[{\"a\": 0.5, \"b\": \"\\ud83c\\udfb8\\n\"}, {\"c\": [], \"d\": {}}, -0, 1E2]",
            "[\"\xc3\xa9\\/\\t\", 18446744073709551616, 9007199254740993, \"\\udc00x\"]",
        };
        const QByteArray bytes = "\"\\/.-+0195eEux,:[]{} \t\n\x01\x1f\xc3\xa9"
                                 "atrn";
        QRandomGenerator random(62);
        int taken = 0;
        for (int i = 0; i < 4000; ++i) {
            QByteArray text = seeds[i % seeds.size()];
            for (int changes = 1 + int(random.bounded(3)); changes > 0; --changes) {
                const qsizetype at = random.bounded(text.size());
                const char byte = bytes[random.bounded(bytes.size())];
                switch (random.bounded(3)) {
                case 0:
                    text.insert(at, byte);
                    break;
                case 1:
                    text[at] = byte;
                    break;
                default:
                    text.remove(at, 1);
                }
            }
            compareReaders(text);
            if (QTest::currentTestFailed())
                QFAIL(text.toPercentEncoding().constData());
            bool decodes = true;
            try {
                JSONValue::decode(text);
            } catch (const DecodingError &) {
                decodes = false;
            }
            if (decodes != Grammar::accepts(text))
                QFAIL(qPrintable((decodes ? "taken: " : "refused: ") + text.toPercentEncoding()));
            taken += decodes;
        }
        QVERIFY(taken > 100); // the run reaches texts that decode as well as ones that do not
    }

    void everyFixture()
    {
        int files = 0;
        for (const char *folder : {"/tests", "/resources"}) {
            QDirIterator it(QStringLiteral(OPLO_SOURCE_DIR) + QLatin1String(folder),
                            {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                compareReaders(file.readAll());
                if (QTest::currentTestFailed())
                    qWarning() << "in" << file.fileName();
                ++files;
            }
        }
        QVERIFY(files > 0);
    }
};

QObject *makeDecoderParityTest()
{
    return new DecoderParityTest;
}

#include "test_DecoderParity.moc"
