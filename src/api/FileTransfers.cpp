#include "api/FileTransfers.h"

#include "api/APIError.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace FileTransfers {

QString mimeTypeForName(const QString &fileName)
{
    static const QMimeDatabase database;
    // The extension alone decides: not the content, and not whole-name patterns such as
    // "README*" or "Makefile".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName.size() - 1)
        return QStringLiteral("application/octet-stream");
    const QList<QMimeType> types =
        database.mimeTypesForFileName(QStringLiteral("file") + fileName.mid(dot));
    for (const QMimeType &type : types) {
        if (type.isValid() && !type.isDefault())
            return type.name();
    }
    return QStringLiteral("application/octet-stream");
}

LocalUpload loadUpload(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FileError(
            QStringLiteral("The file \u201c%1\u201d doesn\u2019t exist.").arg(info.fileName()));
    // Devices, pipes and folders have no size to check and could be read forever.
    if (!info.isFile())
        throw FileError(
            QStringLiteral("\u201c%1\u201d isn\u2019t a regular file.").arg(info.fileName()));
    if (info.size() > maxUploadBytes)
        throw APIError::validation(QStringLiteral("Choose a file of 100 MB or less."));

    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString());
    // The file may grow between the size check and the read: read at most one byte more
    // than the limit and refuse when that byte is there.
    const QByteArray data = file.read(maxUploadBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(file.errorString());
    if (data.size() > maxUploadBytes)
        throw APIError::validation(QStringLiteral("Choose a file of 100 MB or less."));

    return LocalUpload{info.fileName(), mimeTypeForName(info.fileName()), data};
}

std::optional<LocalUpload> chooseFile(FileChooser &chooser)
{
    const std::optional<QString> path = chooser.choosePath();
    if (!path || path->isEmpty())
        return std::nullopt;
    return loadUpload(*path);
}

} // namespace FileTransfers
