#include "ui/PlainText.h"

#include "ui/PlainLabel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace PlainText {

namespace {

constexpr QChar ellipsis(0x2026);
constexpr QChar breakHere(0x200B); // zero width space: a break opportunity, nothing drawn

bool isMark(char32_t c)
{
    if (c < 0x300)
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// The code point at `i` and its length in code units.
char32_t pointAt(const QChar *text, qsizetype size, qsizetype i, qsizetype *length)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(unit, text[i + 1].unicode());
    }
    *length = 1;
    return unit;
}

// A character after which a line ends.
bool isLineBreak(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// How many characters past `maxWord` a break waits for a joined sequence to end.
constexpr int maxJoined = 8;

// Whether `text` can be shown as it is: short enough, and no run of marks beyond the limit.
bool fitsAsIs(const QString &text, qsizetype limit)
{
    if (text.size() > limit)
        return false;
    const QChar *data = text.constData();
    int run = 0;
    for (qsizetype i = 0, length = 1; i < text.size(); i += length) {
        run = isMark(pointAt(data, text.size(), i, &length)) ? run + 1 : 0;
        if (run > maxMarks)
            return false;
    }
    return true;
}

} // namespace

QString capped(const QString &text, qsizetype limit)
{
    if (fitsAsIs(text, limit))
        return text;
    // Marks beyond the limit are skipped, not shown; reading stops well before a huge text's
    // end, which could otherwise be all skipped marks.
    const QChar *data = text.constData();
    const qsizetype readable = std::min(text.size(), 64 * limit);
    QString shown;
    shown.reserve(std::min(text.size(), limit));
    int run = 0;
    qsizetype i = 0;
    for (qsizetype length = 1; i < readable; i += length) {
        run = isMark(pointAt(data, text.size(), i, &length)) ? run + 1 : 0;
        if (run > maxMarks)
            continue;
        if (shown.size() + length > limit - 1)
            break;
        shown.append(data + i, length);
    }
    if (i < text.size())
        shown.append(ellipsis);
    return shown;
}

QString mnemonicFree(const QString &text)
{
    QString out = oneLine(text, maxItem);
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString breakable(const QString &text, qsizetype limit)
{
    const QString shown = capped(text, limit);
    const QChar *data = shown.constData();
    const qsizetype size = shown.size();
    // Breaks go before the base character that would make a run without a break opportunity
    // longer than `maxWord`, never between a base and its marks. A run ends only where a line
    // may break whatever surrounds it (a breaking space, a line break): the line breaker keeps
    // "1-1-1" or "1/1/1" whole, and no-break spaces and joiners glue their neighbours.
    // Inside a joined sequence a break waits a few characters for the sequence's end.
    QString out;
    bool copying = false;
    const auto copyFrom = [&](qsizetype i) {
        if (copying)
            return;
        out.reserve(size + size / maxWord + 1);
        out.append(data, i);
        copying = true;
    };
    int letters = 0;
    bool joined = false;
    for (qsizetype i = 0, length = 1; i < size; i += length) {
        const char32_t c = pointAt(data, size, i, &length);
        if (isLineBreak(c)) {
            // Every line break shows as written, each as one line feed ("\r\n" is one break).
            letters = 0;
            joined = false;
            if (c == u'\n') {
                if (copying)
                    out.append(QLatin1Char('\n'));
                continue;
            }
            copyFrom(i);
            if (!(c == u'\r' && i + 1 < size && data[i + 1] == u'\n'))
                out.append(QLatin1Char('\n'));
            continue;
        }
        if (isBreakingSpace(c) || c == breakHere.unicode()) {
            letters = 0;
        } else if (!isMark(c) && c != 0x200D) {
            if (letters >= maxWord && (!joined || letters >= maxWord + maxJoined)) {
                copyFrom(i);
                out.append(breakHere);
                letters = 0;
            }
            ++letters;
        }
        joined = c == 0x200D || (joined && isMark(c));
        if (copying)
            out.append(data + i, length);
    }
    return copying ? out : shown;
}

bool isBreakingSpace(char32_t c)
{
    return QChar::isSpace(c) && c != 0xA0 && c != 0x2007 && c != 0x202F;
}

bool hasLineBreak(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return isLineBreak(c.unicode()); });
}

QString document(const QString &text)
{
    QString shown = capped(text, maxDocument);
    // Only a text holding one of the rarer line breaks needs a copy.
    const auto rare = [](QChar c) { return c == u'\v' || c == u'\f' || c == QChar(0x85); };
    if (std::any_of(shown.cbegin(), shown.cend(), rare))
        std::replace_if(shown.begin(), shown.end(), rare, QChar(u'\n'));
    return shown;
}

QString oneLine(const QString &text, qsizetype limit)
{
    const QString shown = capped(text, limit);
    const QChar *data = shown.constData();
    const qsizetype size = shown.size();
    qsizetype first = 0;
    while (first < size && !isLineBreak(data[first].unicode()))
        ++first;
    if (first == size)
        return shown;
    // A run of line breaks shows as one space.
    QString out(data, first);
    out.reserve(size);
    for (qsizetype i = first; i < size; ++i) {
        if (!isLineBreak(data[i].unicode()))
            out.append(data[i]);
        else if (i == first || !isLineBreak(data[i - 1].unicode()))
            out.append(QLatin1Char(' '));
    }
    return out;
}

QString elided(const QString &text, const QFontMetrics &metrics, int width)
{
    // A visible character is at least a pixel wide: more than `width` of them never fit.
    const qsizetype room = std::max(width, 0) + 2;
    return metrics.elidedText(oneLine(text, std::min(maxShown, room)), Qt::ElideRight, width);
}

QString item(const QString &text)
{
    return oneLine(text, maxItem);
}

QString tip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(breakable(capped(text, maxTip)), Qt::WhiteSpaceNormal);
}

void set(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    if (label->buddy()) {
        label->setText(mnemonicFree(text));
        return;
    }
    // A plain label shapes what it is given itself, and keeps it whole for copying.
    if (auto *plain = qobject_cast<PlainLabel *>(label)) {
        plain->setSource(text);
        return;
    }
    label->setText(label->wordWrap() ? breakable(text) : oneLine(text));
}

namespace {

// A title of one line, elided to a width a dialog's row holds (a button, a menu item, a group
// box or a choice is as wide as its title).
QString title(const QString &text, const QFontMetrics &metrics)
{
    // Only what the width holds is laid out, so no count of characters needs cutting first.
    QString shown = elided(text, metrics, metrics.averageCharWidth() * maxButton);
    // A tab would start a menu item's shortcut column.
    return shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

QString withoutMnemonic(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void set(QAbstractButton *button, const QString &text)
{
    const QString shown = title(text, button->fontMetrics());
    button->setText(withoutMnemonic(shown));
    // A title cut short shows whole in its tooltip; a tooltip put there for an earlier title
    // goes with it.
    const char *own = "plainTextTip";
    const bool cut = shown != oneLine(text, maxShown).replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (cut) {
        button->setToolTip(tip(text));
        button->setProperty(own, true);
    } else if (button->property(own).toBool()) {
        button->setToolTip({});
        button->setProperty(own, false);
    }
}

QAction *addAction(QMenu *menu, const QString &text)
{
    return menu->addAction(withoutMnemonic(title(text, menu->fontMetrics())));
}

QCheckBox *checkBox(const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    set(box, text);
    return box;
}

QRadioButton *radioButton(const QString &text, QWidget *parent)
{
    auto *button = new QRadioButton(parent);
    set(button, text);
    return button;
}

QGroupBox *groupBox(const QString &text, QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    setTitle(box, text);
    return box;
}

void setTitle(QGroupBox *box, const QString &text)
{
    const QString shown = title(text, box->fontMetrics());
    box->setTitle(withoutMnemonic(shown));
    box->setToolTip(shown == text ? QString() : tip(text));
}

void addItem(QComboBox *combo, const QString &text, const QVariant &data)
{
    combo->addItem(title(text, combo->fontMetrics()), data);
}

void setItemText(QComboBox *combo, int index, const QString &text)
{
    combo->setItemText(index, title(text, combo->fontMetrics()));
}

void setWindowTitle(QWidget *window, const QString &text)
{
    QString shown = oneLine(text, maxTip);
    window->setWindowTitle(shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void setToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(tip(text));
}

QLabel *label(const QString &text, QWidget *parent)
{
    return new PlainLabel(text, parent);
}

QStringList wrapped(const QString &text, const QFont &font, int width, int maxLines, bool *cut)
{
    // Only what `maxLines` lines can hold is laid out (a visible character is at least a pixel
    // wide).
    const qsizetype room = qsizetype(std::max(width, 0) + 2) * std::max(maxLines, 1);
    const QString shown = oneLine(text, std::min(maxShown, room));
    bool left = shown.size() != text.size();
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines && line.textStart() + line.textLength() < shown.size()) {
            // The last line allowed takes the rest of the text, elided.
            const QString rest = shown.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            left = left || lines.constLast() != rest;
            break;
        }
        lines << shown.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (cut)
        *cut = left;
    return lines;
}

} // namespace PlainText
