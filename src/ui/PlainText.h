#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QFont;
class QFontMetrics;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QVariant;
class QWidget;

// Text from the server or the user on a widget: always plain (no rich text, no mnemonic, so
// "Gear & load checks" shows its "&"), and shaped before layout so that no reply can freeze or
// widen the window: cut to `maxShown` characters, each run of combining marks cut to
// `maxMarks` after its base (a label lays a long run out so slowly that one reply could freeze
// the window), and, where text wraps, long words given places to break; line breaks show as
// written wherever text may take more than one line. Only what is laid out changes; the text
// itself is kept whole by whoever holds it.
namespace PlainText {

// The most characters a label, button or cell lays out.
constexpr qsizetype maxShown = 10000;
// The most line breaks a wrapped label shows as written; later ones show as spaces (a text of
// more lines is read as a document).
constexpr int maxLabelLines = 200;
// The most characters of a text read as a document (`PlainTextView`).
constexpr qsizetype maxDocument = 100000;
// The most combining marks shown after one base character (the stream-safe text limit).
constexpr int maxMarks = 30;
// A word longer than this may break anywhere when it does not fit its line.
constexpr int maxWord = 24;
// The most characters of a message some sheets show on a line of their own: each name of a
// list of names (half of it), the signature sheet's error line (a quarter).
constexpr qsizetype maxMessage = 2000;
// The most characters a tooltip or a window title shows.
constexpr qsizetype maxTip = 1000;
// The most characters a buddy label's name or a choice of the kit's own choice models shows
// (each is as wide as its text). Titles of buttons, menu items, group boxes and combo boxes
// are bounded by their width instead (`maxButton`).
constexpr qsizetype maxItem = 100;
// The widest a button's title is laid out, in average characters (elided beyond).
constexpr int maxButton = 60;

// `text` with each run of combining marks cut to `maxMarks` and cut to `maxShown` characters
// (never inside a surrogate pair), ending with "…" when cut. `text` itself (shared) when
// nothing needs cutting.
QString capped(const QString &text, qsizetype limit = maxShown);
// `text` on one line capped to `maxItem`, with "&" doubled so a button or buddied label shows
// it as written.
QString mnemonicFree(const QString &text);
// `text` capped, with a zero-width break opportunity every `maxWord` characters of a run
// without one (no-break spaces, hyphens, slashes and joiners do not end a run), so wrapped
// text never needs more width than a short word; every line break shown as one line feed, runs
// of them included.
QString breakable(const QString &text, qsizetype limit = maxShown);
// Whether a line may break at `c` as a space: a space, but none of the no-break spaces (U+00A0,
// U+2007, U+202F), which glue their neighbours.
bool isBreakingSpace(char32_t c);
// Whether `text` breaks a line anywhere (a line feed, a carriage return, a separator).
bool hasLineBreak(const QString &text);
// `text` as a document shows it: capped to `maxDocument`, and a vertical tab, form feed or
// next-line character as a line feed (the document breaks its lines at the others itself).
// Long words are the document's to break as it wraps: nothing is put into the text.
QString document(const QString &text);
// `text` capped, each run of line breaks shown as one space: a name, a title or a choice on
// one line.
QString oneLine(const QString &text, qsizetype limit = maxShown);
// `text` capped and elided to `width` on one line; only as much of it as `width` can hold is
// laid out.
QString elided(const QString &text, const QFontMetrics &metrics, int width);
// `text` as one choice of a combo box: capped to `maxItem`, on one line.
QString item(const QString &text);
// A tooltip showing `text` as written (a tooltip reads tags as rich text otherwise), capped
// to `maxTip`, its long words breakable.
QString tip(const QString &text);

// Puts `text` on a label as plain text (breakable when the label wraps). A label with a buddy
// reads "&" as a mnemonic, so its "&" is doubled; set the buddy before the text.
void set(QLabel *label, const QString &text);
// Puts `text` on a button, check box or switch, "&" shown as written, elided beyond
// `maxButton` average characters.
void set(QAbstractButton *button, const QString &text);
// `text` as a window's title, capped to `maxTip`, "[*]" shown as written.
void setWindowTitle(QWidget *window, const QString &text);
// `text` as a widget's tooltip (see `tip`).
void setToolTip(QWidget *widget, const QString &text);

// Widgets that show a title of one line: each takes the text as written ("&" shown, never a
// mnemonic; line breaks as spaces), elided to `maxButton` average characters of its font (only
// what that width holds is laid out), so no name makes it wider than a dialog's row. Messages and
// confirmations are `ConfirmationDialog`s.
// A menu item titled `text`.
QAction *addAction(QMenu *menu, const QString &text);
// A check box or radio button titled `text`.
QCheckBox *checkBox(const QString &text, QWidget *parent);
QRadioButton *radioButton(const QString &text, QWidget *parent);
// A group box titled `text`; its whole title is its tooltip when it is cut.
QGroupBox *groupBox(const QString &text, QWidget *parent);
void setTitle(QGroupBox *box, const QString &text);
// A choice of a combo box showing `text`.
void addItem(QComboBox *combo, const QString &text, const QVariant &data);
void setItemText(QComboBox *combo, int index, const QString &text);

// A plain-text label showing `text` (a `PlainLabel`: elided on one line, breakable wrapped).
QLabel *label(const QString &text, QWidget *parent = nullptr);

// `text` capped, line breaks read as spaces, wrapped at `width` onto at most `maxLines` lines,
// the last elided when the text goes on; `cut` (when given) tells whether anything was left
// out. For rows that paint their own text.
QStringList wrapped(const QString &text, const QFont &font, int width, int maxLines,
                    bool *cut = nullptr);

} // namespace PlainText
