/*
 * Decodes fixed-shape JSON replies member by member, throwing DecodingError with a dotted path to
 * the failing value. Helpers check a value's type and build the path with join. Required members
 * must be present, while optional ones give none when their value reads as null. Page keeps
 * whichever paging shape the reply used, and isLastPage decides from them where a list ends.
 */
#include "api/Replies.h"

#include <cmath>

namespace {

QString join(const QString &path, const QString &key)
{
    // Builds error paths such as "members.3" or "meta.last_page"; an empty path stands for the top
    // level.
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

void requireObject(const JSONValue &value, const QString &path)
{
    if (!value.isObject())
        throw DecodingError(QStringLiteral("Expected an object"), path);
}

JSONValue required(const JSONValue &object, const QString &key, const QString &path)
{
    if (!object.contains(key))
        throw DecodingError(QStringLiteral("Missing member \"%1\"").arg(key), path);
    return object[key];
}

QString textValue(const JSONValue &value, const QString &path)
{
    if (!value.isString())
        throw DecodingError(QStringLiteral("Expected text"), path);
    return value.stringValue();
}

// A JSON number without a fraction that fits in 64 bits (a text of digits is not one).
qint64 integerValue(const JSONValue &value, const QString &path)
{
    if (value.isNumber()) {
        const double n = value.numberValue();
        // Accepts only whole finite numbers within about ±9.2e18, inside qint64's range, so the
        // cast cannot overflow. For example, 3.0 passes, while 3.5 and 1e19 fail.
        if (std::isfinite(n) && std::trunc(n) == n && n >= -9.2e18 && n <= 9.2e18)
            return qint64(n);
    }
    throw DecodingError(QStringLiteral("Expected an integer"), path);
}

std::optional<qint64> optionalInteger(const JSONValue &object, const QString &key,
                                      const QString &path)
{
    const JSONValue value = object[key];
    if (value.isNull())
        return std::nullopt;
    return integerValue(value, join(path, key));
}

std::optional<QString> optionalText(const JSONValue &object, const QString &key,
                                    const QString &path)
{
    const JSONValue value = object[key];
    if (value.isNull())
        return std::nullopt;
    return textValue(value, join(path, key));
}

QList<TolvanRecord> recordList(const JSONValue &value, const QString &path)
{
    if (!value.isArray())
        throw DecodingError(QStringLiteral("Expected an array"), path);
    QList<TolvanRecord> records;
    const JSONValue::Array &elements = *value.arrayPointer();
    records.reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // The path is spelled out only for the error: a page holds many records.
        try {
            // On failure the record's description is kept, but the path it reported is replaced by
            // the element's, such as "data.2".
            records.append(TolvanRecord::decode(elements[i]));
        } catch (const DecodingError &error) {
            throw DecodingError(error.description(), join(path, QString::number(i)));
        }
    }
    return records;
}

} // namespace

LoginReply LoginReply::decode(const JSONValue &value)
{
    requireObject(value, {});
    LoginReply reply;
    // Presence is checked at the top level and the type under the member's name. A missing token
    // therefore reports an empty path, and a non-text token reports "token".
    reply.token = textValue(required(value, QStringLiteral("token"), {}), QStringLiteral("token"));
    reply.id = integerValue(required(value, QStringLiteral("id"), {}), QStringLiteral("id"));
    reply.name = textValue(required(value, QStringLiteral("name"), {}), QStringLiteral("name"));
    reply.email = textValue(required(value, QStringLiteral("email"), {}), QStringLiteral("email"));
    // Missing or null gives none; a present value that is not an integer still fails.
    reply.current_team_id = optionalInteger(value, QStringLiteral("current_team_id"), {});
    return reply;
}

CrewReply CrewReply::decode(const JSONValue &value)
{
    requireObject(value, {});
    CrewReply reply;
    reply.crew =
        TolvanRecord::decode(required(value, QStringLiteral("crew"), {}), QStringLiteral("crew"));
    reply.members =
        recordList(required(value, QStringLiteral("members"), {}), QStringLiteral("members"));
    return reply;
}

Resource Resource::decode(const JSONValue &value)
{
    requireObject(value, {});
    return Resource{
        TolvanRecord::decode(required(value, QStringLiteral("data"), {}), QStringLiteral("data"))};
}

Page Page::decode(const JSONValue &value)
{
    requireObject(value, {});
    Page page;
    page.data = recordList(required(value, QStringLiteral("data"), {}), QStringLiteral("data"));

    // A present "meta" must be right: it decides where the list ends.
    const JSONValue meta = value[QStringLiteral("meta")];
    if (!meta.isNull()) {
        requireObject(meta, QStringLiteral("meta"));
        // Once meta is present, last_page inside it is required. A meta without it fails with
        // "Missing member" at the path meta.
        page.meta =
            Meta{integerValue(required(meta, QStringLiteral("last_page"), QStringLiteral("meta")),
                              QStringLiteral("meta.last_page"))};
    }

    // "links" is read leniently: anything unexpected counts as absent.
    const JSONValue links = value[QStringLiteral("links")];
    // A next that is text or null sets links; any other next, or a links that is not an object,
    // leaves links unset.
    if (links.isObject()) {
        const JSONValue next = links[QStringLiteral("next")];
        if (next.isString())
            page.links = Links{next.stringValue()};
        else if (next.isNull())
            page.links = Links{std::nullopt};
    }

    // Unlike links, a present non-null value of the wrong type here throws.
    page.lastPage = optionalInteger(value, QStringLiteral("last_page"), {});
    page.nextPageURL = optionalText(value, QStringLiteral("next_page_url"), {});
    return page;
}

bool Page::isLastPage(qint64 page) const
{
    // Shapes are tried in order: meta, then the flat last_page, then the next links. For example,
    // meta.last_page 3 and page 3 gives true even when a next link is present.
    if (meta)
        return page >= meta->lastPage;
    if (lastPage)
        return page >= *lastPage;
    const bool hasNext = links && links->next.has_value();
    // With no page count, the list ends when neither links.next nor next_page_url holds text, so a
    // page with no paging members counts as the last.
    return !hasNext && !nextPageURL.has_value();
}

QList<TolvanRecord> ReplyDecoder<QList<TolvanRecord>>::decode(const JSONValue &value)
{
    // A bare top-level array; a failing element's path is just its index, such as "0".
    return recordList(value, {});
}
