#pragma once

#include "api/LocalUpload.h"

#include <QString>

#include <exception>
#include <optional>

// A local file could not be read; the message is the system's.
class FileError : public std::exception {
public:
    explicit FileError(const QString &message) : m_message(message), m_what(message.toUtf8()) {}
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Asks the user for one file to upload. The widget implementation is an open-file dialog;
// tests script the answer.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file's path, or none when the user cancelled.
    virtual std::optional<QString> choosePath() = 0;
};

namespace FileTransfers {
inline constexpr qint64 maxUploadBytes = 100 * 1024 * 1024;

// Lets the user choose a file and reads it whole. None when cancelled. Throws
// APIError::validation ("Choose a file of 100 MB or less.") for a larger file and FileError
// for one that cannot be read or is not a regular file.
std::optional<LocalUpload> chooseFile(FileChooser &chooser);
inline std::optional<LocalUpload> chooseFile(FileChooser &&chooser)
{
    return chooseFile(chooser);
}

// Reads the file at `path` as an upload: name = its file name, MIME type from the extension
// (else "application/octet-stream"). Throws as chooseFile.
LocalUpload loadUpload(const QString &path);

QString mimeTypeForName(const QString &fileName);
} // namespace FileTransfers
