/*
 * Builds a margin-free row pairing a symbol's pixmap label with the caller's text label, which is
 * moved into the row and takes the spare width.
 */
#include "ui/SymbolLabel.h"

#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace SymbolLabel {

QWidget *row(const QString &symbol, QLabel *text, int symbolSize, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setAccessibleName(symbol);
    icon->setPixmap(symbolIcon(symbol).pixmap(symbolSize, symbolSize));
    // The label is at least one text line tall: a 16-pixel symbol beside 20-pixel text gets a
    // 16×20 label.
    icon->setFixedSize(symbolSize, std::max(symbolSize, text->fontMetrics().height()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

} // namespace SymbolLabel
