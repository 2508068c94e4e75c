// Usage: symbol_atlas <SymbolAtlas.bin>. Finds the icon theme's symbolic files for every name
// the symbol table asks for, as the program would, and writes their sizes, folders and small
// masks, which the program carries as a resource instead of looking for and decoding them at
// start-up. Without a theme installed the atlas is empty and the program reads the files.
#include "ui/SymbolAtlas.h"

#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: symbol_atlas <atlas>\n");
        return 2;
    }
    // The theme is found as on a display without a desktop session.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Read back as it is made: an atlas the program would refuse fails the build here.
    const SymbolAtlas atlas = SymbolAtlas::ofInstalledTheme();
    const QByteArray &bytes = atlas.bytes;
    // Written whole and then renamed: a running build never sees half an atlas.
    QSaveFile target(QString::fromLocal8Bit(argv[1]));
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() ||
        !target.commit()) {
        std::fprintf(stderr, "symbol_atlas: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("symbol_atlas: %lld names of theme %s, %lld bytes\n",
                static_cast<long long>(atlas.entries.size()), qPrintable(atlas.theme),
                static_cast<long long>(bytes.size()));
    return 0;
}
