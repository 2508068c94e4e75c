#pragma once

class QScrollArea;
class QWidget;

namespace ScrollPage {
// Fills `owner` with a frameless, vertically scrolling area and returns the page widget inside
// it, which the caller lays out. Every workspace page scrolls the same way.
QWidget *install(QWidget *owner);
} // namespace ScrollPage
