#include "core/JSONDecoding.h"
#include "core/TextNormalization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Reads text the Qt reader has already accepted, so it checks nothing. The Qt reader's own
// objects keep their members in key order only, and which of two keys equal once composed
// wins must follow the order in which they were written, as it does in the fast reader.
class AcceptedTextReader {
public:
    explicit AcceptedTextReader(const QByteArray &json)
        : m_p(json.constData()), m_end(json.constData() + json.size())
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
            return JSONValue(number());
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
            default: // '"', '\\', '/'
                text += QLatin1Char(escape);
            }
            run = m_p;
        }
        flush();
        ++m_p;
        return text;
    }

    // An integer that fits 64 bits is read as one, then widened, as the Qt reader does.
    double number()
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
        const QByteArray text = QByteArray::fromRawData(start, m_p - start);
        bool ok = false;
        if (integral) {
            const qlonglong whole = text.toLongLong(&ok);
            if (ok)
                return double(whole);
        }
        return text.toDouble();
    }

    const char *m_p;
    const char *m_end;
};

} // namespace

JSONValue JSONDecoding::decodeCareful(const QByteArray &json)
{
    // The Qt reader gives the messages and offsets of errors. It only takes an object or an
    // array at the top, so anything else is checked as the single element of an array around it.
    const char *end = json.constData() + json.size();
    const char *first = JSONDecoding::skipSpace(json.constData(), end);
    const bool container = first < end && (*first == '{' || *first == '[');

    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(container ? json : '[' + json + ']', &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("The given data was not valid JSON: %1 at offset %2.")
                                .arg(error.errorString())
                                .arg(container ? error.offset : qMax(0, error.offset - 1)));
    if (!container && document.array().size() != 1)
        throw DecodingError(
            QStringLiteral("The given data was not valid JSON: expected one value."));
    return AcceptedTextReader(json).value();
}
