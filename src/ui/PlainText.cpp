#include "ui/PlainText.h"

#include <QAbstractButton>
#include <QLabel>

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

} // namespace PlainText
