#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace QRCodeImage {
// The QR code of the text's UTF-8 bytes (byte mode), each module `scale` pixels square, with
// the standard four-module quiet zone; none when the text cannot be encoded.
std::optional<QImage> make(const QString &text, int scale = 6);
} // namespace QRCodeImage
