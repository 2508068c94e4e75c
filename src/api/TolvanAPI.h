#pragma once

#include "api/APIError.h"
#include "api/DownloadedFile.h"
#include "api/HTTPTransport.h"
#include "api/LocalUpload.h"
#include "api/Replies.h"
#include "core/Async.h"
#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// One query item; a missing value is sent as the bare name.
struct URLQueryItem {
    QString name;
    std::optional<QString> value;

    bool operator==(const URLQueryItem &other) const = default;
};
using URLQuery = QList<URLQueryItem>;

// The only code that talks to the service. A value: copies share the transport, nothing else.
// Every failure it reports is an APIError, except a cancellation (CancellationError) and,
// for uploads and downloads, the transport's own error.
class TolvanAPI {
public:
    // Throws APIError::invalidConfiguration when the address is refused.
    TolvanAPI(const QUrl &baseURL, std::shared_ptr<HTTPTransport> transport);

    // https, or http for localhost / 127.0.0.1 / ::1 only; a host; no user, password, query
    // or fragment. Returns the address ending in "/", else throws invalidConfiguration.
    static QUrl validatedBaseURL(const QUrl &address);

    QUrl baseURL() const { return m_baseURL; }
    std::shared_ptr<HTTPTransport> transport() const { return m_transport; }

    // One JSON request. T is JSONValue, std::optional<JSONValue>, TolvanRecord,
    // QList<TolvanRecord>, Resource, LoginReply, EmptyReply, std::optional<EmptyReply>,
    // CrewReply or Page. Without a token no Authorization header is sent; caller headers win
    // over the fixed ones, except Content-Type when a body is sent.
    template <typename T>
    QCoro::Task<T> request(QString path, QString method = QStringLiteral("GET"),
                           std::optional<QString> token = std::nullopt,
                           std::optional<JSONValue::Object> body = std::nullopt,
                           URLQuery query = {}, HTTPHeaders headers = {},
                           CancellationToken cancel = {}) const
    {
        return requestImpl<T>(context(), std::move(path), std::move(method), std::move(token),
                              std::move(body), std::move(query), std::move(headers),
                              std::move(cancel));
    }

    // Every record of a paged list, page after page ("page" first in the query, then the
    // caller's items), at most 100 pages (else tooManyPages).
    QCoro::Task<QList<TolvanRecord>> list(QString path, QString token, URLQuery query = {},
                                          HTTPHeaders headers = {},
                                          CancellationToken cancel = {}) const;

    // A multipart/form-data POST (a method other than "POST" travels as the "_method" field).
    // Returns the reply body as JSON (an empty body reads as an empty object).
    QCoro::Task<JSONValue> upload(QString path, QString method, QString token,
                                  JSONValue::Object fields, QMap<QString, LocalUpload> files,
                                  HTTPHeaders headers = {}, CancellationToken cancel = {}) const;

    // A file's bytes and a safe suggested name.
    QCoro::Task<DownloadedFile> download(QString path, QString token, URLQuery query = {},
                                         HTTPHeaders headers = {},
                                         CancellationToken cancel = {}) const;

    // Building blocks, public so they can be tested on their own.

    // Throws invalidConfiguration for a path with "://", a leading "/" or a ".." segment, and
    // for a segment that holds a backslash or that, decoded once more, spells ".." or holds a
    // separator (servers that decode twice or take "\\" for "/" would read those as steps).
    static void checkPath(const QString &path);
    // The base address with the path's segments appended (percent-encoded) and the query;
    // throws invalidConfiguration when the result would leave the base address.
    QUrl address(const QString &path, const URLQuery &query = {}) const;
    // The error for a status outside 200-299 (JSON requests, uploads and downloads alike).
    static APIError statusError(int status, const QByteArray &body);
    static QByteArray multipartBody(const QString &boundary, const JSONValue::Object &fields,
                                    const QMap<QString, LocalUpload> &files);
    // The last path component of the reply's Content-Disposition name, else of the request
    // address, else "Tolvan-export.pdf".
    static QString suggestedFilename(const HTTPResponse &response, const QUrl &requestURL);
    // A server-suggested name reduced to a safe last path component: no folders, control or
    // format characters, surrounding spaces or leading dots, at most 255 bytes of UTF-8
    // (extension kept); empty when nothing is left.
    static QString safeFilename(const QString &name);

    static constexpr int timeoutMs = 60000;
    static constexpr int maxPages = 100;
    static constexpr qint64 maxJSONBytes = qint64(256) << 20;
    static constexpr qint64 maxDownloadBytes = qint64(2) << 30;
    static constexpr qsizetype maxFilenameBytes = 255;

private:
    struct Context {
        QUrl baseURL;
        std::shared_ptr<HTTPTransport> transport;
    };
    Context context() const { return {m_baseURL, m_transport}; }

    // The JSON request core: sends, maps failures, returns the success body as JSON.
    static QCoro::Task<JSONValue> sendJSON(Context context, QString path, QString method,
                                           std::optional<QString> token,
                                           std::optional<JSONValue::Object> body, URLQuery query,
                                           HTTPHeaders headers, CancellationToken cancel);

    template <typename T>
    static QCoro::Task<T> requestImpl(Context context, QString path, QString method,
                                      std::optional<QString> token,
                                      std::optional<JSONValue::Object> body, URLQuery query,
                                      HTTPHeaders headers, CancellationToken cancel)
    {
        const JSONValue value = co_await sendJSON(
            std::move(context), std::move(path), std::move(method), std::move(token),
            std::move(body), std::move(query), std::move(headers), std::move(cancel));
        co_return decodeOrThrow<T>(value);
    }

    template <typename T> static T decodeOrThrow(const JSONValue &value)
    {
        try {
            return ReplyDecoder<T>::decode(value);
        } catch (const DecodingError &) {
            throw APIError::invalidResponse();
        }
    }

    static QUrl addressFor(const QUrl &baseURL, const QString &path, const URLQuery &query);

    QUrl m_baseURL;
    std::shared_ptr<HTTPTransport> m_transport;
};
