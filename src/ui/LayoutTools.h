#pragma once

class QLayout;
class QLineEdit;

namespace LayoutTools {
// Empties a layout: deletes its widgets, its child layouts (and their widgets) and spacers.
// A child layout is its own layout item, so it is deleted once and never read afterwards.
void clear(QLayout *layout);
// A field for a number or a short code: `width` wide (0: as wide as its layout gives, at least
// its text), and wider whenever its text needs it, so a digit is never cut off. Past
// `textCap` pixels of text it scrolls as any field does.
void fitToText(QLineEdit *edit, int width = 0);
int textWidthNeeded(const QLineEdit *edit);
constexpr int textCap = 320;
} // namespace LayoutTools
