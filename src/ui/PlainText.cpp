#include "ui/PlainText.h"

#include "ui/PlainLabel.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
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
    QString out = capped(text, maxItem);
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString breakable(const QString &text, qsizetype limit)
{
    const QString shown = capped(text, limit);
    const QChar *data = shown.constData();
    const qsizetype size = shown.size();
    // Breaks go before the base character that would make a word longer than `maxWord`,
    // never between a base and its marks or inside a joined sequence. A word ends where a
    // line may already break (a space, a slash, a hyphen), so addresses keep their own breaks.
    QString out;
    bool copying = false;
    int letters = 0;
    bool joined = false;
    for (qsizetype i = 0, length = 1; i < size; i += length) {
        const char32_t c = pointAt(data, size, i, &length);
        if (QChar::isSpace(c) || c == breakHere.unicode() || c == u'/' || c == u'-') {
            letters = 0;
        } else if (!isMark(c) && c != 0x200D && !joined) {
            if (letters == maxWord) {
                if (!copying) {
                    out.reserve(size + size / maxWord + 1);
                    out.append(data, i);
                    copying = true;
                }
                out.append(breakHere);
                letters = 0;
            }
            ++letters;
        }
        joined = c == 0x200D;
        if (copying)
            out.append(data + i, length);
    }
    return copying ? out : shown;
}

QString elided(const QString &text, const QFontMetrics &metrics, int width)
{
    // A visible character is at least a pixel wide: more than `width` of them never fit.
    const qsizetype room = std::max(width, 0) + 2;
    QString shown = capped(text, std::min(maxShown, room));
    return metrics.elidedText(shown, Qt::ElideRight, width);
}

QString item(const QString &text)
{
    QString shown = capped(text, maxItem);
    return shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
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
    label->setText(label->wordWrap() ? breakable(text) : capped(text));
}

void set(QAbstractButton *button, const QString &text)
{
    // A button is as wide as its title: a long one is elided to a width a dialog's row holds.
    const QFontMetrics metrics = button->fontMetrics();
    QString shown = metrics.elidedText(capped(text, maxItem), Qt::ElideRight,
                                       metrics.averageCharWidth() * maxButton);
    button->setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void set(QMessageBox *box, const QString &text)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(breakable(text));
}

void setInformative(QMessageBox *box, const QString &text)
{
    box->setInformativeText(breakable(text));
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

void setWindowTitle(QWidget *window, const QString &text)
{
    QString shown = capped(text, maxTip);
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
    QString shown = capped(text, std::min(maxShown, room));
    bool left = shown.size() != text.size();
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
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
