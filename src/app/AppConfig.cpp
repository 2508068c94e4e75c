#include "app/AppConfig.h"

#include "core/ResourceFolder.h"
#include "store/OploStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstdio>
#include <optional>

namespace {

// The members of the file, empty when it is missing. A file that is there but cannot be read
// as JSON is said on the terminal, naming it, and gives no object at all: a typo must not
// send the program quietly to another server.
std::optional<QJsonObject> readInfo(const QString &path, bool report = true)
{
    if (path.isEmpty() || !QFile::exists(path))
        return QJsonObject();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (report)
            std::fprintf(stderr, "tolvan-oplo: cannot read %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        if (report)
            std::fprintf(stderr, "tolvan-oplo: %s is not valid JSON (%s at offset %d)\n",
                     qPrintable(path), qPrintable(error.errorString()), error.offset);
        return std::nullopt;
    }
    return document.isObject() ? document.object() : QJsonObject();
}

QString infoPath()
{
    return ResourceFolder::file(QStringLiteral("Info.json"));
}

} // namespace

namespace AppConfig {

QString defaultBaseAddress()
{
    // One built-in address for the whole program: the store falls back to the same one.
    return OploStore::defaultBaseURL().toString();
}

QString baseAddressText(const QString &infoJsonPath)
{
    const std::optional<QJsonObject> info = readInfo(infoJsonPath);
    if (!info)
        return QString(); // an address the client refuses
    const QJsonValue value = info->value(QStringLiteral("TolvanAPIBaseURL"));
    return value.isString() ? value.toString() : defaultBaseAddress();
}

QString baseAddressText()
{
    return baseAddressText(infoPath());
}

QString versionText(const QString &infoJsonPath)
{
    // Said once, when the address is read.
    const QJsonValue value = readInfo(infoJsonPath, false)
                                 .value_or(QJsonObject())
                                 .value(QStringLiteral("CFBundleShortVersionString"));
    return value.isString() ? value.toString() : QStringLiteral("0.5.0");
}

QString versionText()
{
    return versionText(infoPath());
}

bool previewRequested(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--preview"), Qt::CaseSensitive);
}

Startup startup(const QString &baseAddress, const QStringList &arguments,
                const TransportFactory &makeTransport)
{
    Startup result;
    result.preview = previewRequested(arguments);
    const QUrl url(baseAddress, QUrl::StrictMode);
    if (!baseAddress.isEmpty() && url.isValid()) {
        try {
            result.api.emplace(url, makeTransport());
        } catch (const APIError &) {
            result.api.reset(); // refused: the store falls back to the built-in address
        }
    }
    if (!result.api)
        result.configurationError = APIError::invalidConfiguration().errorDescription();
    return result;
}

} // namespace AppConfig
