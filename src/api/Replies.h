#pragma once

// Reply types of fixed shape. Each decodes from a JSONValue and throws DecodingError when a
// required member is missing or has another type; unlisted members are ignored.

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QList>
#include <QString>

#include <optional>

struct LoginReply {
    QString token;
    qint64 id = 0;
    QString name;
    QString email;
    std::optional<qint64> current_team_id; // absent or null: none

    static LoginReply decode(const JSONValue &value);
};

struct CrewReply {
    TolvanRecord crew;
    QList<TolvanRecord> members;

    static CrewReply decode(const JSONValue &value);
};

// {"data": record}: the reply of the fixed-editor save.
struct Resource {
    TolvanRecord data;

    static Resource decode(const JSONValue &value);
};
using DataReply = Resource;

// One page of a paged list.
struct Page {
    struct Meta {
        qint64 lastPage = 0;
    };
    struct Links {
        std::optional<QString> next;
    };

    QList<TolvanRecord> data;
    std::optional<Meta> meta;
    std::optional<Links> links;
    std::optional<qint64> lastPage;
    std::optional<QString> nextPageURL;

    static Page decode(const JSONValue &value);
    // Whether page number `page` was the last one.
    bool isLastPage(qint64 page) const;
};

// Any well-formed JSON.
struct EmptyReply {
    static EmptyReply decode(const JSONValue &) { return {}; }
};

// How `TolvanAPI::request<T>` turns a decoded body into T.
template <typename T> struct ReplyDecoder {
    static T decode(const JSONValue &value) { return T::decode(value); }
};
template <> struct ReplyDecoder<JSONValue> {
    static JSONValue decode(const JSONValue &value) { return value; }
};
template <> struct ReplyDecoder<TolvanRecord> {
    static TolvanRecord decode(const JSONValue &value) { return TolvanRecord::decode(value); }
};
template <> struct ReplyDecoder<QList<TolvanRecord>> {
    static QList<TolvanRecord> decode(const JSONValue &value);
};
// An optional reply: JSON null gives none, anything else decodes as T.
template <typename T> struct ReplyDecoder<std::optional<T>> {
    static std::optional<T> decode(const JSONValue &value)
    {
        if (value.isNull())
            return std::nullopt;
        return ReplyDecoder<T>::decode(value);
    }
};
