#include "ui/PlainText.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>

namespace PlainText {

QString capped(const QString &text)
{
    if (text.size() <= maxShown)
        return text;
    qsizetype cut = maxShown - 1;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString mnemonicFree(const QString &text)
{
    QString out = capped(text);
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void set(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(label->buddy() ? mnemonicFree(text) : capped(text));
}

void set(QAbstractButton *button, const QString &text)
{
    button->setText(mnemonicFree(text));
}

QLabel *label(const QString &text, QWidget *parent)
{
    auto *shown = new QLabel(parent);
    set(shown, text);
    return shown;
}

QStringList wrapped(const QString &text, const QFont &font, int width, int maxLines, bool *cut)
{
    QString shown = capped(text);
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
