#pragma once

class QLayout;
class QLineEdit;
class QWidget;

namespace LayoutTools {
// Empties a layout: deletes its widgets, its child layouts (and their widgets) and spacers.
// A child layout is its own layout item, so it is deleted once and never read afterwards.
void clear(QLayout *layout);
// A field for a number or a short code: `width` wide (0: as wide as its layout gives, at least
// its text), and wider whenever its text needs it, so a digit is never cut off. Past
// `textCap` pixels of text it scrolls as any field does.
void fitToText(QLineEdit *edit, int width = 0);
int textWidthNeeded(const QLineEdit *edit);
// Shows (or hides) a widget, giving one that comes into sight the width its parent's layout
// holds first. A widget lays out its children at the size it has as it is shown, which for a
// new one is a placeholder and for a hidden one is stale: its wrapped texts would be laid out
// at that width, then again at the real one.
void setShown(QWidget *widget, bool shown);
constexpr int textCap = 320;
} // namespace LayoutTools
