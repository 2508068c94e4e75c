// Usage: brand_tile <Brand.png> <BrandTile.bin>. Draws the sidebar's brand tile from the
// shipped image as the program would, and writes it with the image's bytes; the program
// carries it as a resource and draws its first frame's tile from it while "Brand.png" is
// that image (app/BrandMark.h).
#include "app/BrandMark.h"

#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: brand_tile <png> <tile>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QByteArray bytes = BrandMark::prepare(QString::fromLocal8Bit(argv[1]));
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "brand_tile: cannot read %s\n", argv[1]);
        return 1;
    }
    QSaveFile target(QString::fromLocal8Bit(argv[2]));
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() ||
        !target.commit()) {
        std::fprintf(stderr, "brand_tile: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
