#include "core/JSONDecoding.h"
#include "core/TextNormalization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether [p, end) is one JSON number.
bool isNumber(const char *p, const char *end)
{
    if (p < end && *p == '-')
        ++p;
    if (p < end && *p == '0')
        ++p;
    else if (p < end && isDigit(*p))
        while (p < end && isDigit(*p))
            ++p;
    else
        return false;
    if (p < end && *p == '.') {
        if (++p == end || !isDigit(*p))
            return false;
        while (p < end && isDigit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        if (++p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return false;
        while (p < end && isDigit(*p))
            ++p;
    }
    return p == end;
}

// The error of a text that is not JSON, in the Qt reader's words.
DecodingError notJSON(const QString &what, qsizetype offset)
{
    return DecodingError(QStringLiteral("The given data was not valid JSON: %1 at offset %2.")
                             .arg(what)
                             .arg(offset));
}

// Reads text the Qt reader has already accepted. The Qt reader's own objects keep their
// members in key order only, and which of two keys equal once composed wins must follow the
// order in which they were written, as it does in the fast reader. It checks only what the Qt
// reader lets through and JSON does not: a raw control character in a string, an escape of
// any other letter (read as the letter) and a number with a bare point ("1.", ".5").
class AcceptedTextReader {
public:
    explicit AcceptedTextReader(const QByteArray &json)
        : m_start(json.constData()), m_p(m_start), m_end(json.constData() + json.size())
    {
    }

    JSONValue value()
    {
        skipSpace();
        switch (*m_p) {
        case '{':
            return object();
        case '[':
            return array();
        case '"':
            return JSONValue(string());
        case 't':
            m_p += 4;
            return JSONValue(true);
        case 'f':
            m_p += 5;
            return JSONValue(false);
        case 'n':
            m_p += 4;
            return {};
        default:
            return number();
        }
    }

private:
    void skipSpace() { m_p = JSONDecoding::skipSpace(m_p, m_end); }

    // Whether the container goes on after a member; steps over the ',' or the closing mark.
    bool next()
    {
        skipSpace();
        return *m_p++ == ',';
    }

    bool empty(char close)
    {
        skipSpace();
        if (*m_p != close)
            return false;
        ++m_p;
        return true;
    }

    JSONValue array()
    {
        ++m_p;
        JSONValue::Array array;
        if (!empty(']')) {
            do
                array.append(value());
            while (next());
        }
        return JSONValue(array);
    }

    JSONValue object()
    {
        ++m_p;
        QList<JSONMember> members;
        if (!empty('}')) {
            do {
                skipSpace();
                QString key = string();
                if (!TextNormalization::isTriviallyNormalized(key))
                    key = TextNormalization::nfc(key);
                skipSpace();
                ++m_p; // ':'
                members.append(JSONMember{std::move(key), value()});
            } while (next());
        }
        return JSONDecodingAccess::objectOfMembers(std::move(members));
    }

    // As the Qt reader reads it: each \u escape is one UTF-16 code unit, paired or not.
    QString string()
    {
        ++m_p;
        QString text;
        const char *run = m_p;
        const auto flush = [&] {
            if (m_p != run)
                text += JSONDecoding::fromCheckedUtf8(run, m_p - run);
        };
        while (*m_p != '"') {
            if (*m_p != '\\') {
                if (static_cast<unsigned char>(*m_p) < 0x20)
                    refuse(QStringLiteral("unescaped control character"));
                ++m_p;
                continue;
            }
            flush();
            const char escape = m_p[1];
            m_p += 2;
            switch (escape) {
            case 'b':
                text += u'\b';
                break;
            case 'f':
                text += u'\f';
                break;
            case 'n':
                text += u'\n';
                break;
            case 'r':
                text += u'\r';
                break;
            case 't':
                text += u'\t';
                break;
            case 'u':
                text += QChar(char16_t(QByteArray::fromRawData(m_p, 4).toUShort(nullptr, 16)));
                m_p += 4;
                break;
            case '"':
            case '\\':
            case '/':
                text += QLatin1Char(escape);
                break;
            default:
                m_p -= 2;
                refuse(QJsonParseError::IllegalEscapeSequence);
            }
            run = m_p;
        }
        flush();
        ++m_p;
        return text;
    }

    // An integer that fits 64 bits is read as one, then widened, as the Qt reader does; digits
    // that double does not give back are kept as written.
    JSONValue number()
    {
        const char *start = m_p;
        const double value = nearest();
        return JSONDecoding::number(std::string_view(start, size_t(m_p - start)), value);
    }

    double nearest()
    {
        const char *start = m_p;
        bool integral = true;
        for (; m_p < m_end; ++m_p) {
            const char c = *m_p;
            if (c == '.' || c == 'e' || c == 'E')
                integral = false;
            else if (!((c >= '0' && c <= '9') || c == '-' || c == '+'))
                break;
        }
        if (!isNumber(start, m_p)) {
            m_p = start;
            refuse(QJsonParseError::IllegalNumber);
        }
        const QByteArray text = QByteArray::fromRawData(start, m_p - start);
        bool ok = false;
        if (integral) {
            const qlonglong whole = text.toLongLong(&ok);
            if (ok)
                return double(whole);
        }
        // Too small for a double: a zero of its sign.
        const double value = text.toDouble();
        return value == 0 && text.startsWith('-') ? -0.0 : value;
    }

    // Fails as the Qt reader fails, at the current offset.
    [[noreturn]] void refuse(const QString &what) const { throw notJSON(what, m_p - m_start); }
    [[noreturn]] void refuse(QJsonParseError::ParseError error) const
    {
        QJsonParseError named{};
        named.error = error;
        refuse(named.errorString());
    }

    const char *m_start;
    const char *m_p;
    const char *m_end;
};

// Whether the number [p, end) is too small for a double: a digit other than 0 before its
// exponent, and yet it reads as zero.
bool underflows(const char *p, const char *end)
{
    const char *mantissaEnd = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
    if (std::none_of(p, mantissaEnd, [](char c) { return c >= '1' && c <= '9'; }))
        return false;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(std::string(p, end).c_str(), nullptr, cLocale) == 0;
}

// The fast readers read a number too small for a double (keeping its digits), as JSON allows;
// the Qt reader refuses the whole text. For its check, each such number outside strings is
// written over with a zero, padded with spaces so every offset stays. Whether there was one.
bool zeroUnderflows(QByteArray &json)
{
    bool changed = false;
    char *p = json.data();
    char *const end = p + json.size();
    while (p < end) {
        if (*p == '"') {
            ++p;
            while (p < end && *p != '"')
                p += *p == '\\' && end - p > 1 ? 2 : 1;
            if (p < end)
                ++p;
        } else if (*p == '-' || isDigit(*p)) {
            char *start = p;
            while (p < end &&
                   (isDigit(*p) || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E'))
                ++p;
            if (isNumber(start, p) && underflows(start, p)) {
                // Every such number is longer than "-0.0": its exponent or its zeros say so.
                const std::string_view zero = *start == '-' ? "-0.0" : "0";
                std::fill(std::copy(zero.begin(), zero.end(), start), p, ' ');
                changed = true;
            }
        } else {
            ++p;
        }
    }
    return changed;
}

} // namespace

JSONValue JSONDecoding::decodeCareful(const QByteArray &json)
{
    // The Qt reader gives the messages and offsets of errors. It only takes an object or an
    // array at the top, so anything else is checked as the single element of an array around it.
    const char *end = json.constData() + json.size();
    const char *first = JSONDecoding::skipSpace(json.constData(), end);
    const bool container = first < end && (*first == '{' || *first == '[');

    const auto check = [container](const QByteArray &text, QJsonParseError &error) {
        return QJsonDocument::fromJson(container ? text : '[' + text + ']', &error);
    };
    QJsonParseError error{};
    QJsonDocument document = check(json, error);
    if (error.error == QJsonParseError::IllegalNumber) {
        // Checked with its numbers too small for a double zeroed; read as written.
        QByteArray zeroed = json;
        if (zeroUnderflows(zeroed))
            document = check(zeroed, error);
    }
    if (error.error != QJsonParseError::NoError)
        throw notJSON(error.errorString(), container ? error.offset : qMax(0, error.offset - 1));
    if (!container && document.array().size() != 1)
        throw DecodingError(
            QStringLiteral("The given data was not valid JSON: expected one value."));
    return AcceptedTextReader(json).value();
}
