#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The icon theme's symbolic files as the build found them: for every theme name the symbol
// table asks for, the sizes the theme has it in and its folder, and the masks (the files'
// alpha) of the small sizes painted in lists, rows and buttons. tools/symbol_atlas.cpp writes
// it at build time and the program carries it as the resource `resourcePath`, so the symbols
// of its first frame are drawn without a file looked for or decoded. Used only while the theme
// in use is the one the build read; anything it lacks is read from the theme's files.
//
// Reading it indexes its names only: a mask stays in the atlas's bytes (the program's own
// memory) until it is drawn.
struct SymbolAtlas {
    struct Entry {
        QString folder;    // "actions", "status", ...
        quint32 sizes = 0; // bit i: the theme has the file at `SymbolAtlas::sizes[i]`
        QList<std::pair<int, qsizetype>> masks; // side in pixels, where its mask starts
    };

    static constexpr int largestKept = 32; // masks are kept up to this side
    static constexpr const char *resourcePath = ":/oplo/SymbolAtlas.bin";

    QString theme;    // the theme's name, as QIcon::themeName() gives it
    QString themeDir; // the folder the theme was found in
    QList<int> sizes; // the theme's square sizes, ascending
    QHash<QString, Entry> entries;
    QByteArray bytes; // the atlas as written, which the masks lie in

    // The mask of `entry` at `side` (Format_Alpha8), null when the atlas does not keep it.
    QImage mask(const Entry &entry, int side) const;

    // The atlas of the theme installed now (the build's tool).
    static SymbolAtlas ofInstalledTheme();
    // None when `bytes` is not an atlas whole.
    static std::optional<SymbolAtlas> read(const QByteArray &bytes);
    // The program's own, read once from its resource; none without one.
    static const SymbolAtlas *built();
};
