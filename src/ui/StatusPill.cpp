/*
 * Shows a status word in a faint capsule. setText keeps the given text, caps it at twice
 * PlainText::maxWord, capitalises each word, and uses the result as the accessible name, the size
 * hint and the painted text. The fixed size policy keeps the pill at its hint.
 */
#include "ui/StatusPill.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;

} // namespace

StatusPill::StatusPill(const QString &text, QWidget *parent) : QWidget(parent)
{
    setFont(ShellStyle::caption(QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void StatusPill::setText(const QString &text)
{
    m_text = text;
    // A pill holds a word or two: a longer text is cut, never a wider pill.
    m_shown = capitalizeWords(PlainText::capped(text, 2 * PlainText::maxWord));
    setAccessibleName(m_shown);
    // The size hint depends on the shown text, so layouts must ask again or the pill keeps its old
    // width.
    updateGeometry();
    update();
}

QString StatusPill::capitalizeWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool atWordStart = true;
    for (const QChar ch : text) {
        if (ch.isLetterOrNumber()) {
            out += atWordStart ? ch.toUpper() : ch.toLower();
            atWordStart = false;
        } else {
            out += ch;
            // An apostrophe stays inside its word ("o'neil" -> "O'neil").
            atWordStart = ch != QLatin1Char('\'') && ch != QChar(0x2019);
        }
    }
    return out;
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_shown) + 2 * horizontalPadding,
            metrics.height() + 2 * verticalPadding};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(0.12f);
    // Half-pixel inset keeps the antialiased edge inside the widget; a 22-pixel-tall pill gives a
    // 21-pixel box and radius 10.5, so its ends are round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    painter.fillPath(capsule, tint);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, m_shown);
}
