#pragma once

// The program's widget style: the platform's own, with one mend. A button that opens a menu
// draws its arrow at its trailing edge, and its title is centred clear of that arrow (the
// plain style centres the title across the arrow, which then covers the last letter). The
// edges of text fields, buttons, choices, check boxes and spin boxes read at 3:1 on their fill
// and the page (the plain style's outline is a shade of the window, about 2:1). Dialogs and
// sheets are given the screen's available width as their widest. No push button is a default
// or auto-default one but those marked through DefaultAction.
class QStyle;

namespace AppStyle {
// A new instance of the style (the caller owns it).
QStyle *create();
// Sets the style and the palette (TextColors::programPalette) for the whole application and
// starts the kit's focus mark (FocusRing), Tab rules (KeyRules) and the windows' fit to their
// screen (ScreenFit);
// call once, after the QApplication exists.
void install();
} // namespace AppStyle
