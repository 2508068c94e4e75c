#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The icon that stands for one of the symbol names the program uses ("calendar", "lock",
// "arrow.clockwise", a catalogue definition's symbol, ...): a freedesktop theme icon where one
// fits, else a standard style icon, else an empty icon.
QIcon symbolIcon(const QString &symbol);
// The symbol at `size` pixels (or the theme's nearest smaller file) in one colour, its alpha
// times the symbol's coverage; kept per symbol, size and colour. Null when nothing stands for
// the symbol.
QPixmap symbolPixmap(const QString &symbol, int size, const QColor &color);
// Whether the symbol table has an entry for `symbol` (whatever the installed theme holds).
bool knowsSymbol(const QString &symbol);
