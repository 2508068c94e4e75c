#pragma once

#include <QList>

class QBoxLayout;
class QLabel;
class QLayout;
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
// Rows that seldom show together (an error row, a notice row) stacked in one strip that keeps
// the tallest row's room while all are hidden, so a row appearing moves nothing below.
QWidget *messageStrip(const QList<QWidget *> &rows, QWidget *parent, int spacing = 0);
// For a page whose lines are an item of its column: they stand one spacing under `header` (a
// widget or layout of `column`) and one over what follows, and move the page down while they
// show; showing nothing, they take no room and no spacing. Their own vertical stack (through
// a fence or a container of one item) takes the column's spacing, so each shown line stands
// as an item of the column. Next after the header for Tab.
void spacedUnder(QBoxLayout *column, QWidget *header, QWidget *lines);
void spacedUnder(QBoxLayout *column, QLayout *header, QWidget *lines);
// The same for lines that are the next item of `column`, wherever it stands (a page whose
// messages come before its header). With `roomKept`, lines that keep their room while hidden
// (a `WorkflowStatus`) keep it in the column too, so a busy sign or a one-line message coming
// and going on every step moves nothing under it.
void spaced(QBoxLayout *column, QWidget *lines, bool roomKept = false);
// The same for a page whose lines come first, over its header: they sit in the top margin of
// `column`, which one line fits, and come before everything else in reading order.
void atTop(QBoxLayout *column, QWidget *lines);
// A page's failure line, its notice and its busy sign, stacked in that order, as one widget
// for spacedUnder: hidden lines take no room, and the box keeps one line's.
QWidget *messageBox(QLabel *error, QWidget *busy, QLabel *notice, QWidget *parent);
} // namespace ScrollPage
