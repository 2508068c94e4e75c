#pragma once

#include <QIcon>
#include <QString>

// The icon that stands for one of the symbol names the program uses ("calendar", "lock",
// "arrow.clockwise", a catalogue definition's symbol, ...): a freedesktop theme icon where one
// fits, else a standard style icon, else an empty icon.
QIcon symbolIcon(const QString &symbol);
// Whether the symbol table has an entry for `symbol` (whatever the installed theme holds).
bool knowsSymbol(const QString &symbol);
