#pragma once

#include "api/TolvanAPI.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the program reads at start-up: the API base address from the resource folder's
// "Info.json", the program's version, and whether the launch arguments ask for preview mode.
namespace AppConfig {

// The address used when "Info.json" has no text under "TolvanAPIBaseURL".
QString defaultBaseAddress();

// The text under "TolvanAPIBaseURL" in the given Info.json file, used unchanged (even when
// empty). A missing file, a missing key or a value of another type gives the built-in default
// address. A file that is there but cannot be read as JSON gives the empty text, which the
// client refuses (the configuration message, sign-in refused), and says why on stderr.
QString baseAddressText(const QString &infoJsonPath);
// The same, from the resource folder in use.
QString baseAddressText();

// "CFBundleShortVersionString" from Info.json when it is text, else "0.5.0".
QString versionText(const QString &infoJsonPath);
QString versionText();

// Preview mode is on when one argument is exactly "--preview" (case-sensitive, whole element).
bool previewRequested(const QStringList &arguments);

// What the program starts with: the client for the configured address (none when the address
// cannot be parsed or is refused, with the configuration message), and the preview flag.
struct Startup {
    std::optional<TolvanAPI> api;
    std::optional<QString> configurationError;
    bool preview = false;
};
using TransportFactory = std::function<std::shared_ptr<HTTPTransport>()>;
Startup startup(const QString &baseAddress, const QStringList &arguments,
                const TransportFactory &makeTransport);

} // namespace AppConfig
