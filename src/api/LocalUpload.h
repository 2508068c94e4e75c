#pragma once

#include <QByteArray>
#include <QString>

// A file to upload, read whole into memory.
struct LocalUpload {
    QString name;     // sent as the part's file name
    QString mimeType; // the part's Content-Type
    QByteArray data;

    bool operator==(const LocalUpload &other) const = default;
};
