#pragma once

#include <QImage>
#include <QString>

// A PNG file read with libpng's own simple reader, as ARGB32; null when the file is missing,
// is not a PNG, or is wider or taller than `largestSide`. QImageReader, even told the format,
// first reads the description of every image plugin installed, which costs more before the
// first frame than all the program's own images.
QImage readPngFile(const QString &path, int largestSide = 4096);
