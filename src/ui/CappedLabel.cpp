/*
 * Wraps a text with PlainText::wrapped onto at most m_maxLines lines at the widget's width and
 * paints one line per line spacing. refresh caches the lines against the width, text and font they
 * were made for, so paint, resize and font or style changes recompute only when one of these
 * moved. It also sets the tooltip to the full text when wrapping cut it.
 */
#include "ui/CappedLabel.h"

#include "ui/PlainText.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

// m_maxLines is kept at least 1, so a limit of 0 or less still shows the text's start.
CappedLabel::CappedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_maxLines(std::max(1, maxLines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(text);
}

void CappedLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    refresh();
}

QStringList CappedLabel::linesAt(int width, bool *cut) const
{
    return PlainText::wrapped(m_text, font(), std::max(1, width), m_maxLines, cut);
}

QStringList CappedLabel::shownLines()
{
    refresh();
    return m_lines;
}

QSize CappedLabel::sizeHint() const
{
    // As wide as the text on one line, up to a width a column gives anyway.
    const int wide = std::min(fontMetrics().horizontalAdvance(m_text.left(400)) + 1, 600);
    return {wide, heightForWidth(wide)};
}

QSize CappedLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

int CappedLabel::heightForWidth(int width) const
{
    // An empty text still takes one line's height.
    const auto lines = std::max<qsizetype>(1, linesAt(width).size());
    return int(lines) * fontMetrics().lineSpacing();
}

void CappedLabel::refresh()
{
    // All three are checked, since a font change alone moves where the lines break.
    if (m_linesWidth == width() && m_linesText == m_text && m_linesFont == font())
        return;
    m_linesWidth = width();
    m_linesText = m_text;
    m_linesFont = font();
    bool cut = false;
    m_lines = linesAt(width(), &cut);
    setToolTip(cut ? m_text : QString());
    setAccessibleName(m_text);
    update();
}

void CappedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void CappedLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        refresh();
    }
}

void CappedLabel::paintEvent(QPaintEvent *)
{
    refresh();
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const int step = fontMetrics().lineSpacing();
    for (int i = 0; i < m_lines.size(); ++i)
        painter.drawText(QRect(0, i * step, width(), step), Qt::AlignLeft | Qt::AlignVCenter,
                         m_lines.at(i));
}
