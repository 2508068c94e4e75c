#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace SymbolLabel {

// A row of a symbol and `text` beside it (top-aligned, so it stays by the first line of wrapped
// text); the row's visibility is the caller's.
QWidget *row(const QString &symbol, QLabel *text, int symbolSize, QWidget *parent);

} // namespace SymbolLabel
