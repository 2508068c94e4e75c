#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QFont;
class QLabel;
class QWidget;

// Text from the server or the user on a widget: always plain (no rich text, no mnemonic, so
// "Gear & load checks" shows its "&"), and capped before layout, because a label lays out a
// long run of combining marks so slowly that one reply could freeze the window.
namespace PlainText {

// The most characters a label, button or cell lays out.
constexpr qsizetype maxShown = 10000;

// `text` cut to `maxShown` characters (never inside a surrogate pair), ending with "…" when cut.
QString capped(const QString &text);
// `text` capped, with "&" doubled so a button, menu item or buddied label shows it as written.
QString mnemonicFree(const QString &text);

// Puts `text` on a label as plain text. A label with a buddy reads "&" as a mnemonic, so its
// "&" is doubled; set the buddy before the text.
void set(QLabel *label, const QString &text);
// Puts `text` on a button, check box or switch, "&" shown as written.
void set(QAbstractButton *button, const QString &text);

// A plain-text label showing `text`.
QLabel *label(const QString &text, QWidget *parent = nullptr);

// `text` capped, line breaks read as spaces, wrapped at `width` onto at most `maxLines` lines,
// the last elided when the text goes on; `cut` (when given) tells whether anything was left
// out. For rows that paint their own text.
QStringList wrapped(const QString &text, const QFont &font, int width, int maxLines,
                    bool *cut = nullptr);

} // namespace PlainText
