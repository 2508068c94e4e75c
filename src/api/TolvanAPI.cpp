/*
 * Builds the service's requests and turns the replies into JSON, record lists, files or APIError
 * values. The base address is checked once at construction. Each request address is then built
 * under it by addressFor and refused if it leaves it, before a bearer token is attached. sendJSON,
 * upload and download hand a request to the transport and pass the reply through checkStatus,
 * which maps a status outside 200-299 to an APIError through statusKind and the server's failure
 * envelope. The coroutines copy the object's context first, and list pages through sendJSON-style
 * requests.
 */
#include "api/TolvanAPI.h"

#include <QUuid>

namespace {

const QString fallbackFilename = QStringLiteral("Tolvan-export.pdf");

// Plain http is allowed only for these exact host texts; any other host must use https.
bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
           host == QLatin1String("::1");
}

// Example: "a b/c" becomes "a%20b%2Fc", so a slash inside one segment never starts another.
QByteArray encodeComponent(const QString &text)
{
    // Everything but the unreserved characters, so "/", "?", "#", "&", "=", "+" and "%" in a
    // segment or a query value arrive as the caller wrote them.
    return QUrl::toPercentEncoding(text);
}

// The failure envelope of a failed reply; none when the body is not one.
struct FailureEnvelope {
    // Set only from a string "message"; a null one leaves it unset, and any other type rejects the
    // whole envelope.
    std::optional<QString> message;
    // Field name to its messages, kept only when "errors" is an object whose every member is an
    // array of strings.
    std::optional<QMap<QString, QStringList>> errors;
};

// One wrong type anywhere gives none rather than a partial envelope, e.g. {"message":5} or
// {"errors":{"a":"x"}}, so statusKind falls back to its own text.
std::optional<FailureEnvelope> readEnvelope(const QByteArray &body)
{
    JSONValue value;
    try {
        value = JSONValue::decode(body);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
    // A body that decodes to an array, string or number is not an envelope.
    if (!value.isObject())
        return std::nullopt;
    FailureEnvelope envelope;
    const JSONValue message = value[QStringLiteral("message")];
    if (message.isString())
        envelope.message = message.stringValue();
    else if (!message.isNull())
        return std::nullopt;
    const JSONValue errors = value[QStringLiteral("errors")];
    if (errors.isObject()) {
        QMap<QString, QStringList> map;
        const JSONValue::Object members = errors.objectValue();
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            if (!it.value().isArray())
                return std::nullopt;
            QStringList messages;
            for (const JSONValue &element : it.value().arrayValue()) {
                if (!element.isString())
                    return std::nullopt;
                messages.append(element.stringValue());
            }
            map.insert(it.key(), messages);
        }
        envelope.errors = map;
    } else if (!errors.isNull()) {
        return std::nullopt;
    }
    return envelope;
}

// A quote would end the quoted name early and CR or LF would end the header line, so a"b with a
// line break becomes a_b.
QByteArray cleanPartName(QString name)
{
    name.replace(QLatin1Char('"'), QLatin1Char('_'));
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    return name.toUtf8();
}

// The value goes in raw, not escaped; only the name is cleaned.
void writeTextPart(QByteArray &out, const QByteArray &boundary, const QString &name,
                   const QByteArray &value)
{
    out += "--" + boundary + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + cleanPartName(name) + "\"\r\n\r\n";
    out += value;
    out += "\r\n";
}

// Flattens nested JSON into bracketed field names: {"tags":["x","y"]} gives tags[0]=x and
// tags[1]=y, and {"a":{"b":true}} gives a[b]=1.
void writeField(QByteArray &out, const QByteArray &boundary, const QString &name,
                const JSONValue &value)
{
    switch (value.type()) {
    case JSONValue::Type::Array: {
        const JSONValue::Array elements = value.arrayValue();
        // Without this, an empty array would write no part at all; an empty object still writes
        // none.
        if (elements.isEmpty()) {
            writeTextPart(out, boundary, name, "[]");
            return;
        }
        for (qsizetype i = 0; i < elements.size(); ++i)
            writeField(out, boundary,
                       name + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'),
                       elements[i]);
        return;
    }
    case JSONValue::Type::Object: {
        // QMap iterates in key order: the same plain order as the top-level fields.
        const JSONValue::Object members = value.objectValue();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            writeField(out, boundary, name + QLatin1Char('[') + it.key() + QLatin1Char(']'),
                       it.value());
        return;
    }
    case JSONValue::Type::Bool:
        // Booleans go as 1 and 0, not as true and false.
        writeTextPart(out, boundary, name, value.boolValue() ? "1" : "0");
        return;
    case JSONValue::Type::Null:
        // A null sends the part with an empty value instead of leaving the field out.
        writeTextPart(out, boundary, name, {});
        return;
    case JSONValue::Type::String:
    case JSONValue::Type::Number:
        // When text() gives nothing, the part is sent with an empty value.
        writeTextPart(out, boundary, name, value.text().value_or(QString()).toUtf8());
        return;
    }
}

// Parameters of a Content-Disposition value, names lower-cased, quoted strings unquoted.
QMap<QByteArray, QByteArray> dispositionParameters(const QByteArray &header)
{
    // Scanning starts after the first ';', so the disposition type itself is skipped. Example:
    // attachment; filename="a \"b\".pdf"; size=3 gives filename → a "b".pdf and size → 3.
    QMap<QByteArray, QByteArray> parameters;
    qsizetype i = header.indexOf(';');
    while (i >= 0 && i < header.size()) {
        ++i; // past ';'
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t'))
            ++i;
        const qsizetype eq = header.indexOf('=', i);
        const qsizetype semi = header.indexOf(';', i);
        // A segment with no '=' before the next ';' is skipped. With no '=' left at all, i becomes
        // -1 or the next ';' and the scan moves on or ends.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            i = semi;
            continue;
        }
        // Names are lower-cased, so FILENAME* and filename* find the same entry.
        const QByteArray name = header.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < header.size() && (header[i] == ' ' || header[i] == '\t'))
            ++i;
        QByteArray value;
        // Inside quotes a backslash takes the next byte literally. An unclosed quote runs to the
        // end of the header, and the scan then resumes at the next ';' after the closing quote.
        if (i < header.size() && header[i] == '"') {
            ++i;
            while (i < header.size() && header[i] != '"') {
                if (header[i] == '\\' && i + 1 < header.size())
                    ++i;
                value += header[i];
                ++i;
            }
            i = header.indexOf(';', i);
        } else {
            const qsizetype end = header.indexOf(';', i);
            // With no further ';', the value is the rest of the header.
            value = header.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        // When a name repeats, its first value wins.
        if (!parameters.contains(name))
            parameters.insert(name, value);
    }
    return parameters;
}

// RFC 8187 ext-value: charset'language'percent-encoded.
std::optional<QString> decodeExtValue(const QByteArray &value)
{
    // Example: UTF-8'en'a%20b.pdf has charset utf-8 and language en, which is skipped, and decodes
    // to "a b.pdf".
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    // Fewer than two single quotes means the value is not an ext-value.
    if (second < 0)
        return std::nullopt;
    const QByteArray charset = value.left(first).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
    if (charset == "utf-8")
        return QString::fromUtf8(bytes);
    if (charset == "iso-8859-1")
        return QString::fromLatin1(bytes);
    // Any other charset is refused, and suggestedFilename then tries the plain filename parameter.
    return std::nullopt;
}

// A reply that is not HTTP, or whose status is outside 200-299, fails here.
void checkStatus(const HTTPReply &reply)
{
    if (!reply.response.isHTTP())
        throw APIError::invalidResponse();
    const int status = reply.response.status;
    if (status < 200 || status > 299)
        throw TolvanAPI::statusError(status, reply.body);
}

// 401 ignores the body. For other statuses, the envelope's message is the text when there is one;
// otherwise a generic text names the status, e.g. "(500)".
APIError statusKind(int status, const QByteArray &body)
{
    const std::optional<FailureEnvelope> envelope = readEnvelope(body);
    const QString failureMessage =
        envelope && envelope->message
            ? *envelope->message
            : QStringLiteral("Tolvan couldn\u2019t complete this request (%1).").arg(status);
    switch (status) {
    case 401:
        return APIError::expired();
    case 403:
        return APIError::refused(failureMessage);
    case 404:
        return APIError::notFound(failureMessage);
    // Field messages are joined in key order: {"errors":{"b":["x"],"a":["y","z"]}} gives
    // "y\nz\nx".
    case 422: {
        QStringList messages;
        if (envelope && envelope->errors) {
            // QMap yields the keys in plain (code unit) order.
            for (const QStringList &entry : *envelope->errors)
                messages += entry;
        }
        const QString text = messages.join(QLatin1Char('\n'));
        // A 422 without field messages falls back to the envelope's message or the generic text.
        return APIError::validation(text.isEmpty() ? failureMessage : text);
    }
    // Every other status outside 200-299, a 3xx reply included, becomes a server error.
    default:
        return APIError::server(failureMessage);
    }
}

// Sends `request`. A reply past its cap is an unexpected response; every other failure passes
// on as it comes (a body that broke off on the way is the transport's failure).
QCoro::Task<HTTPReply> receive(std::shared_ptr<HTTPTransport> transport, HTTPRequest request,
                               CancellationToken cancel)
{
    bool tooLarge = false;
    HTTPReply reply;
    try {
        reply = co_await transport->send(std::move(request), cancel);
    } catch (const ReplyTooLarge &) {
        tooLarge = true;
    }
    if (tooLarge)
        throw APIError::invalidResponse();
    co_return reply;
}

} // namespace

// A bad base address throws invalidConfiguration here, before any request can be made.
TolvanAPI::TolvanAPI(const QUrl &baseURL, std::shared_ptr<HTTPTransport> transport)
    : m_baseURL(validatedBaseURL(baseURL)), m_transport(std::move(transport))
{
}

QUrl TolvanAPI::validatedBaseURL(const QUrl &address)
{
    if (!address.isValid() || address.isRelative() || address.host().isEmpty())
        throw APIError::invalidConfiguration();
    if (!address.userName().isEmpty() || !address.password().isEmpty() ||
        !address.userInfo().isEmpty() || address.hasQuery() || address.hasFragment())
        throw APIError::invalidConfiguration();
    const QString scheme = address.scheme();
    if (!(scheme == QLatin1String("https") ||
          (scheme == QLatin1String("http") && isLoopbackHost(address.host()))))
        throw APIError::invalidConfiguration();
    QUrl base = address;
    const QString path = base.path(QUrl::FullyEncoded);
    // The trailing slash lets addressFor test containment with startsWith: "/api/" is not a prefix
    // of "/apix/…", while "/api" would be.
    if (!path.endsWith(QLatin1Char('/')))
        base.setPath(path + QLatin1Char('/'), QUrl::TolerantMode);
    return base;
}

// Refuses scheme-like and absolute paths, and any segment that is .. or holds a backslash, either
// as written or after percent-decoding: a/%2E%2E/b fails as .., and a%2Fb fails because it decodes
// to a/b.
void TolvanAPI::checkPath(const QString &path)
{
    if (path.contains(QLatin1String("://")) || path.startsWith(QLatin1Char('/')))
        throw APIError::invalidConfiguration();
    // Empty segments, as in a//b, pass this check, and addressFor keeps them.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        if (segment == QLatin1String("..") || segment.contains(QLatin1Char('\\')))
            throw APIError::invalidConfiguration();
        const QByteArray decoded = QByteArray::fromPercentEncoding(segment.toUtf8());
        if (decoded == ".." || decoded.contains('/') || decoded.contains('\\'))
            throw APIError::invalidConfiguration();
    }
}

// addressFor does not call checkPath, so this is the form that checks both.
QUrl TolvanAPI::address(const QString &path, const URLQuery &query) const
{
    checkPath(path);
    return addressFor(m_baseURL, path, query);
}

// Each segment is percent-encoded and appended to the base path. Base /api/, path "items/a b" and
// query {q: "x&y"} give /api/items/a%20b?q=x%26y. An item with no value adds its name alone.
QUrl TolvanAPI::addressFor(const QUrl &baseURL, const QString &path, const URLQuery &query)
{
    QByteArray encodedPath = baseURL.path(QUrl::FullyEncoded).toUtf8();
    const QStringList segments = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            encodedPath += '/';
        encodedPath += encodeComponent(segments[i]);
    }

    QUrl url = baseURL;
    url.setPath(QString::fromLatin1(encodedPath), QUrl::StrictMode);
    if (!query.isEmpty()) {
        QByteArray encodedQuery;
        for (const URLQueryItem &item : query) {
            if (!encodedQuery.isEmpty())
                encodedQuery += '&';
            encodedQuery += encodeComponent(item.name);
            if (item.value)
                encodedQuery += '=' + encodeComponent(*item.value);
        }
        url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);
    }

    // The token goes only to the base address: check the result before anyone attaches it.
    const QString basePath = baseURL.path(QUrl::FullyEncoded);
    // Both the raw path and the path with dot segments resolved must stay under the base path.
    // Scheme, host and port must also be unchanged, or no address is returned.
    const QUrl normalized = url.adjusted(QUrl::NormalizePathSegments);
    if (!url.isValid() || url.scheme() != baseURL.scheme() || url.host() != baseURL.host() ||
        url.port() != baseURL.port() || !url.userInfo().isEmpty() ||
        !url.path(QUrl::FullyEncoded).startsWith(basePath) ||
        !normalized.path(QUrl::FullyEncoded).startsWith(basePath))
        throw APIError::invalidConfiguration();
    return url;
}

APIError TolvanAPI::statusError(int status, const QByteArray &body)
{
    // The status is attached to whichever error statusKind chose.
    return statusKind(status, body).withStatus(status);
}

// The base address and transport come from `context`, and every other input is taken by value.
QCoro::Task<JSONValue> TolvanAPI::sendJSON(Context context, QString path, QString method,
                                           std::optional<QString> token,
                                           std::optional<JSONValue::Object> body, URLQuery query,
                                           HTTPHeaders headers, CancellationToken cancel)
{
    checkPath(path);
    HTTPRequest request;
    request.url = addressFor(context.baseURL, path, query);
    request.method = method.toUtf8();
    request.timeoutMs = timeoutMs;
    HTTPHeader::set(request.headers, "Accept", "application/json");
    // The program's language and name go on JSON requests only, not on uploads and downloads.
    HTTPHeader::set(request.headers, "Accept-Language", "en");
    HTTPHeader::set(request.headers, "User-Agent", "TolvanOplo/0.5");
    if (token)
        HTTPHeader::set(request.headers, "Authorization", "Bearer " + token->toUtf8());
    for (const auto &header : headers)
        HTTPHeader::set(request.headers, header.first, header.second);
    // A larger reply makes receive throw invalidResponse, which passes through below unchanged.
    request.maxBodyBytes = maxJSONBytes;
    if (body) {
        request.body = JSONValue(*body).encode(); // EncodingError reaches the caller as it is
        HTTPHeader::set(request.headers, "Content-Type", "application/json");
    }

    HTTPReply reply;
    bool cancelled = false;
    bool failed = false;
    try {
        reply = co_await receive(context.transport, std::move(request), cancel);
    } catch (const CancellationError &) {
        cancelled = true;
    } catch (const APIError &) {
        throw;
    } catch (...) {
        // Any other failure, transport errors included, becomes offline, and its own message is
        // not kept.
        failed = true;
    }
    if (cancelled)
        throw CancellationError();
    if (failed)
        throw APIError::offline();

    checkStatus(reply);
    try {
        // An empty body, as from a 204 reply, reads as an empty object.
        co_return JSONValue::decode(reply.body.isEmpty() ? QByteArray("{}") : reply.body);
    } catch (const DecodingError &) {
        throw APIError::invalidResponse();
    }
}

QCoro::Task<QList<TolvanRecord>> TolvanAPI::list(QString path, QString token, URLQuery query,
                                                 HTTPHeaders headers,
                                                 CancellationToken cancel) const
{
    // Copies, not `this`: the call may outlive the object it was made on.
    const Context ctx = context();
    // One page at a time: the next is asked for only once this one is read, so a list that
    // shrank meanwhile is never asked for a page past its end.
    QList<TolvanRecord> records;
    // Pages count from 1. After page maxPages, a reply that is still not the last throws
    // tooManyPages instead of asking for more.
    for (qint64 page = 1;; ++page) {
        // Checked before each page, so a cancellation between pages stops before the next request
        // goes out.
        cancel.throwIfCancelled();
        // The page item comes first, followed by the caller's own items in their order.
        URLQuery pageQuery{{QStringLiteral("page"), QString::number(page)}};
        pageQuery += query;
        Page reply = co_await requestImpl<Page>(ctx, path, QStringLiteral("GET"), token,
                                                std::nullopt, pageQuery, headers, cancel);
        // Read before reply.data is moved out.
        const bool last = reply.isLastPage(page);
        records += std::move(reply.data);
        if (last)
            co_return records;
        if (page >= maxPages)
            throw APIError::tooManyPages();
    }
}

// Writes the fields in key order, then the files in key order, then the closing delimiter. The
// data is not scanned for the boundary; upload makes a new boundary from a UUID for each call.
QByteArray TolvanAPI::multipartBody(const QString &boundary, const JSONValue::Object &fields,
                                    const QMap<QString, LocalUpload> &files)
{
    const QByteArray b = boundary.toUtf8();
    QByteArray out;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        writeField(out, b, it.key(), it.value());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QString mimeType = it.value().mimeType;
        // A line break in the type would start a new header line in the part.
        mimeType.remove(QLatin1Char('\r'));
        mimeType.remove(QLatin1Char('\n'));
        out += "--" + b + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + cleanPartName(it.key()) +
               "\"; filename=\"" + cleanPartName(it.value().name) + "\"\r\n";
        out += "Content-Type: " + mimeType.toUtf8() + "\r\n\r\n";
        out += it.value().data;
        out += "\r\n";
    }
    // The closing delimiter is the boundary with a trailing "--".
    out += "--" + b + "--\r\n";
    return out;
}

QCoro::Task<JSONValue> TolvanAPI::upload(QString path, QString method, QString token,
                                         JSONValue::Object fields, QMap<QString, LocalUpload> files,
                                         HTTPHeaders headers, CancellationToken cancel) const
{
    const Context ctx = context();
    checkPath(path);
    const QString boundary = QStringLiteral("TolvanOplo-") +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The request always goes as POST, and any other method is named in a _method field, replacing
    // one the caller set.
    if (method != QLatin1String("POST"))
        fields.insert(QStringLiteral("_method"), JSONValue(method));

    HTTPRequest request;
    request.url = addressFor(ctx.baseURL, path, {});
    request.method = "POST";
    // A 100 MB file may take minutes: the body has only the wait for data, the head the
    // request's interval after the request went out.
    request.timeoutMs = 0;
    request.headTimeoutMs = timeoutMs;
    request.body = multipartBody(boundary, fields, files);
    HTTPHeader::set(request.headers, "Content-Type",
                    "multipart/form-data; boundary=" + boundary.toUtf8());
    HTTPHeader::set(request.headers, "Accept", "application/json");
    HTTPHeader::set(request.headers, "Authorization", "Bearer " + token.toUtf8());
    for (const auto &header : headers)
        HTTPHeader::set(request.headers, header.first, header.second);

    request.maxBodyBytes = maxJSONBytes;
    // A transport failure reaches the caller in the transport's words. One that came after the
    // whole upload went out, or a reply too large to read, says that the upload may have been
    // saved, so that it is not sent twice unseen.
    HTTPReply reply;
    std::optional<TransportError> afterSending;
    try {
        // Unlike sendJSON, this path does not go through receive: cancellation and transport
        // failures reach the caller unmapped.
        reply = co_await ctx.transport->send(std::move(request), cancel);
    } catch (const TransportError &error) {
        // A failure before the whole request went out passes on unchanged.
        if (!error.requestSent())
            throw;
        afterSending = error;
    } catch (const ReplyTooLarge &) {
        // A reply too large to read means the request reached the server, so it is handled like a
        // failure after sending.
        afterSending =
            TransportError(TransportError::Unreadable,
                           QStringLiteral("The server\u2019s reply is too large to read."), true);
    }
    // The error code is kept and the warning is appended to the transport's message.
    if (afterSending)
        throw TransportError(afterSending->code(),
                             afterSending->message() +
                                 QStringLiteral(" The upload may have been saved; check the list "
                                                "before sending it again."),
                             true);
    checkStatus(reply);
    // A body that is not JSON fails with the reader's own DecodingError.
    co_return JSONValue::decode(reply.body.isEmpty() ? QByteArray("{}") : reply.body);
}

// Unlike sendJSON, a transport failure is not turned into offline, and the body is capped at
// maxDownloadBytes rather than maxJSONBytes.
QCoro::Task<DownloadedFile> TolvanAPI::download(QString path, QString token, URLQuery query,
                                                HTTPHeaders headers, CancellationToken cancel) const
{
    const Context ctx = context();
    checkPath(path);
    HTTPRequest request;
    request.url = addressFor(ctx.baseURL, path, query);
    request.method = "GET";
    // A 100 MB file may take minutes: the body has only the wait for data, the head the
    // request's interval after the request went out.
    request.timeoutMs = 0;
    request.headTimeoutMs = timeoutMs;
    HTTPHeader::set(request.headers, "Authorization", "Bearer " + token.toUtf8());
    HTTPHeader::set(request.headers, "Accept", "application/json");
    for (const auto &header : headers)
        HTTPHeader::set(request.headers, header.first, header.second);

    request.maxBodyBytes = maxDownloadBytes;
    // Copied before the request is moved into receive; it is the filename's last fallback.
    const QUrl url = request.url;
    // A transport failure reaches the caller as it is.
    const HTTPReply reply = co_await receive(ctx.transport, std::move(request), cancel);
    checkStatus(reply);
    co_return DownloadedFile{reply.body, suggestedFilename(reply.response, url)};
}

// Keeps only the text after the last / or \, drops control and format characters and line or
// paragraph separators, then strips outer spaces and leading dots. Example: "dir/. .x" becomes
// "x".
QString TolvanAPI::safeFilename(const QString &name)
{
    QString last = name;
    const qsizetype cut =
        std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        last = last.mid(cut + 1);
    QString cleaned;
    cleaned.reserve(last.size());
    for (const QChar c : last) {
        const ushort u = c.unicode();
        const QChar::Category category = c.category();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            continue;
        cleaned += c;
    }
    // Spaces and dots at the front uncover one another (". .x"), so strip until nothing changes;
    // trimmed() knows every Unicode space.
    for (QString previous; previous != cleaned;) {
        previous = cleaned;
        cleaned = cleaned.trimmed();
        qsizetype dots = 0;
        while (dots < cleaned.size() && cleaned[dots] == QLatin1Char('.'))
            ++dots;
        cleaned.remove(0, dots);
    }
    // The limit is on UTF-8 bytes, not characters.
    if (cleaned.toUtf8().size() <= maxFilenameBytes)
        return cleaned;

    // Too long for the file system: shorten the stem at a character boundary, keep a short
    // extension.
    const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
    // The extension runs from the last dot. One over 32 bytes is dropped, and the whole name is
    // then cut as the stem.
    QString extension = dot > 0 ? cleaned.mid(dot) : QString();
    if (extension.toUtf8().size() > 32)
        extension.clear();
    QString stem = extension.isEmpty() ? cleaned : cleaned.left(dot);
    const qsizetype room = maxFilenameBytes - extension.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype keep = 0;
    // Walks by code point, so a surrogate pair is never split. It stops at the first character
    // whose UTF-8 bytes would pass `room`: a long "aaa…a.pdf" keeps maxFilenameBytes minus 4 bytes
    // of a's, then .pdf.
    while (keep < stem.size()) {
        const bool pair = stem[keep].isHighSurrogate() && keep + 1 < stem.size() &&
                          stem[keep + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype size = stem.mid(keep, units).toUtf8().size();
        if (bytes + size > room)
            break;
        bytes += size;
        keep += units;
    }
    stem.truncate(keep);
    // The cut can leave spaces at the end of the stem, and trimming removes them.
    return stem.trimmed() + extension;
}

// Tries filename* when it decodes, then the plain filename read as UTF-8, then the last segment of
// the request path, then the fixed fallback. A candidate that cleans to nothing is skipped.
// Example: filename*=UTF-8''a%20b.pdf beside filename="x.pdf" gives "a b.pdf".
QString TolvanAPI::suggestedFilename(const HTTPResponse &response, const QUrl &requestURL)
{
    const QByteArray disposition = response.header("Content-Disposition");
    if (!disposition.isNull()) {
        const auto parameters = dispositionParameters(disposition);
        if (parameters.contains("filename*")) {
            if (const auto decoded = decodeExtValue(parameters.value("filename*"))) {
                const QString name = safeFilename(*decoded);
                if (!name.isEmpty())
                    return name;
            }
        }
        if (parameters.contains("filename")) {
            const QString name = safeFilename(QString::fromUtf8(parameters.value("filename")));
            if (!name.isEmpty())
                return name;
        }
    }
    // A path ending in '/' has no last segment, so it gives the fallback name.
    const QString fromAddress = safeFilename(requestURL.fileName(QUrl::FullyDecoded));
    return fromAddress.isEmpty() ? fallbackFilename : fromAddress;
}
