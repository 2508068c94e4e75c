#pragma once

#include <QList>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ScrollPage {
// Fills `owner` with a frameless, vertically scrolling area and returns the page widget inside
// it, which the caller lays out. Every workspace page scrolls the same way.
QWidget *install(QWidget *owner);
// The usual workspace page: a scrolling page holding one column at the leading edge, at most
// `maxWidth` wide, with `margin` on every side and `spacing` between rows, aligned to the top.
// Returns the column's layout (its parentWidget() is the column).
QVBoxLayout *installColumn(QWidget *owner, int maxWidth, int margin = 28, int spacing = 22);
// Scrolls the page holding `widget` so that it is in view once laid out: a result that lands
// off screen is brought to the user.
void reveal(QWidget *widget);
// A page's failure line and, below it, its busy sign beside its notice line, close together
// and with their room kept (ShellStyle::keepRoom): the layout to add as one item of the page.
QVBoxLayout *messageLines(QLabel *error, QWidget *busy, QLabel *notice);
// Rows that seldom show together (an error row, a notice row) stacked in one strip that keeps
// the tallest row's room while all are hidden, so a row appearing moves nothing below.
QWidget *messageStrip(const QList<QWidget *> &rows, QWidget *parent, int spacing = 0);
} // namespace ScrollPage
