/*
 * Draws a QR code for a string with libqrencode: the text's UTF-8 bytes are encoded at
 * error-correction level M, and each dark module is painted as a black square, scale pixels on a
 * side, on white. A four-module margin surrounds the code.
 */
#include "settings/QRCodeImage.h"

#include <qrencode.h>

#include <QPainter>

#include <memory>

namespace QRCodeImage {

std::optional<QImage> make(const QString &text, int scale)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || scale < 1)
        return std::nullopt;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    const int quiet = 4;
    // A 21-module code at scale 6 gives 21 + 8 = 29 modules, which is a 174-pixel square.
    const int modules = code->width + 2 * quiet;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.drawRect((x + quiet) * scale, (y + quiet) * scale, scale, scale);
    painter.end();
    // The buffer held the authenticator secret: wipe it before it goes back to the heap.
    std::fill(code->data, code->data + code->width * code->width, 0);
    return image;
}

} // namespace QRCodeImage
