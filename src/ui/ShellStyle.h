#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QFrame;
class QLabel;
class QPalette;
class QWidget;

// Small look helpers shared by the shell's own screens.
namespace ShellStyle {

// A font of the given pixel size and weight (the screens are laid out in points at 1:1).
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
// The text styles the screens name.
QFont callout(QFont::Weight weight = QFont::Normal); // 12
QFont caption(QFont::Weight weight = QFont::Normal); // 10
QFont headline();                                    // 13 semibold
QFont title3();                                      // 15
QFont largeTitle();                                  // 26 bold
// `font` for amounts, whose digits stand in columns: itself when its digits share one width
// (most text faces), else the system's fixed-pitch face at its size.
QFont monospacedDigits(const QFont &font);

// Secondary (dimmed) text colour for a label, readable on its page and fields.
void makeSecondary(QWidget *widget);
// A thin horizontal rule between parts of a page.
QFrame *divider(QWidget *parent);
// A label that shows information inside a control: it keeps its colours while the control is
// disabled (the crew's name in a crew picker that cannot be used now).
void readsWhenDisabled(QWidget *widget);
// Paints a widget's text (label, field or button title) in `color`.
void paintText(QWidget *widget, const QColor &color);
// The one red of failures and of destructive actions, readable on `palette`'s page and fields.
QColor errorColor(const QPalette &palette);
// Paints a widget's text in that red.
void makeError(QWidget *widget);
// A button whose action destroys something: its title in that red.
void makeDestructive(QAbstractButton *button);
// The main button of a page or sheet: filled with the accent colour, a dark title on it
// (ProminentButton: 4.5:1 at least; hover, pressed, focused and disabled are its shades).
void makeProminent(QAbstractButton *button);
// A status, notice or error line (or a busy sign) that never moves the controls around it:
// its room (a text line's at least) stays while it is hidden or empty.
void keepRoom(QWidget *line);
// A failure's text in place: plain, red, wrapped and selectable so it can be copied.
QLabel *errorLabel(QWidget *parent = nullptr, const QString &objectName = {});
// A whole page that waits: a busy bar over one line of `text`, both centred. The line is the
// page's only label.
QWidget *busyPage(const QString &text, QWidget *parent);
// A plain-text label (server or fixed text never goes through rich text).
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
// A label that shows one link; activating it opens the address if it is http or https.
QLabel *linkLabel(const QString &text, QWidget *parent = nullptr);
void setLinkTarget(QLabel *label, const QString &text, const QString &url);

} // namespace ShellStyle
