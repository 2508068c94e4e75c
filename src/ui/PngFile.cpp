/*
 * Reads a PNG through libpng's simplified API straight into an ARGB32 QImage's buffer. A missing
 * or unreadable file, an empty image, a side over largestSide or a failed allocation gives a null
 * image.
 */
#include "ui/PngFile.h"

#include <QFile>

#include <png.h>

QImage readPngFile(const QString &path, int largestSide)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, QFile::encodeName(path).constData()))
        return {}; // libpng has let go of everything
    // The sides come from the header alone, so with the default 4096 a 5000-pixel-wide file
    // returns null before any pixel buffer is allocated.
    if (image.width == 0 || image.height == 0 || image.width > png_uint_32(largestSide) ||
        image.height > png_uint_32(largestSide)) {
        png_image_free(&image);
        return {};
    }
    // ARGB32 is 0xAARRGGBB per pixel, in this machine's byte order.
    image.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage pixels(int(image.width), int(image.height), QImage::Format_ARGB32);
    if (pixels.isNull()) {
        png_image_free(&image);
        return {};
    }
    // The stride given is the QImage's own bytesPerLine, so libpng writes rows with the padding
    // QImage expects.
    if (!png_image_finish_read(&image, nullptr, pixels.bits(), png_int_32(pixels.bytesPerLine()),
                               nullptr))
        return {};
    return pixels;
}
