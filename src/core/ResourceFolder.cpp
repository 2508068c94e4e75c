/*
 * Finds the folder of the program's own files. An override set through `setOverride` wins;
 * otherwise the first existing folder among two paths relative to the executable is used. `file`
 * joins a name onto that folder and gives empty text when no folder was found.
 */
#include "core/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// Empty until `setOverride` is called; passing empty text turns the override off again.
QString &overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

namespace ResourceFolder {

QString path()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        appDir + QStringLiteral("/resources"),
        appDir + QStringLiteral("/../share/tolvan-oplo"),
    };
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString file(const QString &name)
{
    const QString folder = path();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

void setOverride(const QString &folder)
{
    overrideFolder() = folder;
}

} // namespace ResourceFolder
