#include "app/AppConfig.h"

#include "core/ResourceFolder.h"
#include "store/OploStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject readInfo(const QString &path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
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
    const QJsonValue value = readInfo(infoJsonPath).value(QStringLiteral("TolvanAPIBaseURL"));
    return value.isString() ? value.toString() : defaultBaseAddress();
}

QString baseAddressText()
{
    return baseAddressText(infoPath());
}

QString versionText(const QString &infoJsonPath)
{
    const QJsonValue value =
        readInfo(infoJsonPath).value(QStringLiteral("CFBundleShortVersionString"));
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
