#pragma once

#include <QColor>
#include <QStyle>

class QAbstractButton;
class QWidget;
class QPalette;

// The look of a page's or sheet's main button: filled with the accent, its title dark enough
// to read on it (white on this accent reaches only 3.56:1). Hover, pressed, focused and
// disabled are shades of the same fill; the button draws no focus ring of the style's own.
namespace ProminentButton {

struct Colors {
    QColor fill;
    QColor border;
    QColor text;
};

// The colours of a prominent button in `state` (State_Enabled, State_MouseOver,
// State_Sunken, State_HasFocus) over `palette` (the disabled fill leans to its Button).
Colors colors(const QPalette &palette, QStyle::State state);
// Paints `button` in that look from now on (once per button).
void install(QAbstractButton *button);
// Whether `widget` is a button painted in that look.
bool isProminent(const QWidget *widget);

} // namespace ProminentButton
