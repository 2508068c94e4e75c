#pragma once

#include <QByteArray>
#include <QString>

// A file fetched from the server: its bytes as received and a safe suggested name (a last
// path component, never empty).
struct DownloadedFile {
    QByteArray data;
    QString filename;

    bool operator==(const DownloadedFile &other) const = default;
};
