/*
 * Builds the single error type of server work and the text the user sees for it. The constructor
 * fixes the message once into m_what, so what() returns bytes the object itself holds. Payload
 * kinds (refused, notFound, validation, server) show the server's text. The other kinds map to
 * fixed sentences. Equality and toString go by kind, plus the payload for payload kinds only.
 */
#include "api/APIError.h"

#include <cstring>

APIError::APIError(Kind kind, const QString &payload) : m_kind(kind), m_payload(payload)
{
    m_what = errorDescription().toUtf8();
}

bool APIError::isRefusal() const
{
    switch (m_kind) {
    case Kind::refused:
    case Kind::notFound:
    case Kind::validation:
        return true;
    case Kind::server:
        // For server errors the status decides. For example, 404 or 422 counts as a refusal, while
        // 401, 408, 429, any 5xx and a status of 0 do not.
        return m_status >= 400 && m_status <= 499 && m_status != 401 && m_status != 408 &&
               m_status != 429;
    default:
        return false;
    }
}

bool APIError::hasPayload() const
{
    switch (m_kind) {
    case Kind::refused:
    case Kind::notFound:
    case Kind::validation:
    case Kind::server:
        return true;
    default:
        return false;
    }
}

QString APIError::errorDescription() const
{
    switch (m_kind) {
    case Kind::refused:
    case Kind::notFound:
    case Kind::validation:
    case Kind::server:
        return m_payload;
    case Kind::invalidConfiguration:
        return QStringLiteral(
            "The Tolvan server address is invalid. Use HTTPS, or localhost for development.");
    case Kind::invalidResponse:
        return QStringLiteral("Tolvan returned an unexpected response. Try refreshing.");
    case Kind::expired:
        return QStringLiteral("Your session has expired. Sign in to Tolvan again.");
    case Kind::offline:
        return QStringLiteral("Couldn\u2019t reach Tolvan. Check your connection and try again.");
    case Kind::changedCrew:
        return QStringLiteral(
            "Your active crew changed in Tolvan. Refresh before saving this change.");
    case Kind::tooManyPages:
        return QStringLiteral(
            "This list is too large to load in one request. Narrow the search and try again.");
    }
    return {};
}

bool APIError::operator==(const APIError &other) const
{
    // Status takes no part here, so server("x") with status 404 equals server("x") with status
    // 500.
    return m_kind == other.m_kind && (!hasPayload() || m_payload == other.m_payload);
}

char *toString(const APIError &error)
{
    // Indexed by the enum's numeric value, so this list must follow Kind's declaration order.
    static const char *names[] = {
        "refused",         "notFound", "validation", "server",      "invalidConfiguration",
        "invalidResponse", "expired",  "offline",    "changedCrew", "tooManyPages"};
    QByteArray text = QByteArray("APIError.") + names[int(error.kind())];
    if (error.hasPayload())
        text += "(\"" + error.payload().toUtf8() + "\")";
    // A new[] buffer with the terminating NUL copied too; QTest frees it with delete[].
    char *out = new char[text.size() + 1];
    std::memcpy(out, text.constData(), size_t(text.size()) + 1);
    return out;
}
