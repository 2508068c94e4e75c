#pragma once

#include <QColor>
#include <QList>
#include <QPalette>

#include <initializer_list>

// The colours text is drawn in, each chosen against the fill it lies on so that it reads at
// 4.5:1 or better (WCAG 2 for text) in light and dark palettes alike. One choice holds for the
// whole program: a selection is the accent under dark text, as on prominent buttons.
namespace TextColors {

// The least contrast any text is given.
constexpr double minimumContrast = 4.5;
// The least contrast of what is not text: a control's boundary against its fill and the page,
// the focus ring against every fill it is drawn on (WCAG 2 for non-text).
constexpr double boundaryContrast = 3.0;

// WCAG 2 contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor &a, const QColor &b);
// `a` mixed with `b` by `share` (0 gives a, 1 gives b), opaque.
QColor mix(const QColor &a, const QColor &b, double share);
// `color`, or the nearest shade of it toward black or white (whichever side the fills leave
// more room on) that reads at `ratio` on every one of `fills`, with a little to spare for
// antialiased strokes.
QColor readable(const QColor &color, std::initializer_list<QColor> fills,
                double ratio = minimumContrast);

// `text` dimmed toward `fill` for a second line, still readable on it.
QColor dimmed(const QColor &text, const QColor &fill);

// The dark title on the accent fill (prominent buttons, selected rows).
QColor onAccent();
// The accent as text on a page or field: links and the chosen tab's label.
QColor accentText(const QPalette &palette);
// Dimmed text (subtitles, notes, the footer) on a page, a field or a tile.
QColor secondary(const QPalette &palette);
// Dimmed text on another fill: a tinted band.
QColor secondaryOn(const QPalette &palette, const QColor &fill);
// The opaque fill of a filled tile (Home's quick tasks), at rest or pressed.
QColor tile(const QPalette &palette, bool pressed = false);
// A value shown in a control that cannot be changed now (a disabled field): dimmed, and still
// readable on the disabled field and on the page. The program palette's disabled text.
QColor disabledValue(const QPalette &palette);
// The kit's focus ring on `fill`: the accent where it shows (3:1), else a shade of it that does
// (a darker one on an accent row or a tinted band).
QColor focusRing(const QColor &fill);
// A field's placeholder, and group headers drawn in its tone.
QColor placeholder(const QPalette &palette);
// Status words: done or shown ("Visible to crew"), a caution, a failure.
QColor success(const QPalette &palette);
QColor warning(const QPalette &palette);
QColor error(const QPalette &palette);

// A row's two inks: its title and its dimmed second line, on the row's own fill (the selection
// when `selected`, else the view's base).
struct RowInk {
    QColor title;
    QColor secondary;
};
RowInk row(const QPalette &palette, bool selected, QPalette::ColorGroup group = QPalette::Active);

// `base` with the program's roles: the selection in the accent under dark text, links,
// placeholders readable where they are drawn. Every window takes it (AppStyle), so popups,
// dialogs and sheets select as the main window's lists do.
QPalette programPalette(const QPalette &base);

} // namespace TextColors
