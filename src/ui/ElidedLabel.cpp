/*
 * A one-line label that elides its text to fit its width. `measure` caches the width of the whole
 * text, capped at half the screen, for `sizeHint`. `fit` picks what shows at the current width and
 * sets the tooltip and accessible name. Font and style changes re-run both steps; a resize re-runs
 * only `fit`.
 */
#include "ui/ElidedLabel.h"

#include "ui/PlainText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // At the page's leading edge whichever way the text runs (see PlainLabel).
    setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWholeText(text);
}

void ElidedLabel::setWholeText(const QString &text)
{
    const QString whole = PlainText::oneLine(text);
    // The text is compared after `oneLine`, so an unchanged text costs no new measure or layout.
    if (whole == m_whole)
        return;
    m_whole = whole;
    measure();
    fit();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    return QSize(m_wholeWidth + margins.left() + margins.right() + 2 * margin() + 1,
                 metrics.height() + margins.top() + margins.bottom() + 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    // The minimum is a few letters and an ellipsis, or less when the whole text is shorter than
    // that.
    const int few = QFontMetrics(font()).horizontalAdvance(QStringLiteral("Mmm\u2026"));
    return QSize(std::min(whole.width(), few), whole.height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measure();
        fit();
    }
}

void ElidedLabel::measure()
{
    // Half the screen at most: a server's long text never asks a window to widen, and only
    // what that width holds is laid out.
    const QFontMetrics metrics(font());
    // With no screen yet, 640 pixels stands in for half its width.
    const int most = screen() ? screen()->availableGeometry().width() / 2 : 640;
    m_wholeWidth = metrics.horizontalAdvance(PlainText::elided(m_whole, metrics, most));
    // The hint reads `m_wholeWidth`, so the layout must be told it changed.
    updateGeometry();
}

void ElidedLabel::fit()
{
    const int room = contentsRect().width() - 2 * margin();
    // A label narrower than its margins gets a room of 0 rather than a negative width.
    const QString shown = PlainText::elided(m_whole, fontMetrics(), std::max(room, 0));
    m_cut = shown != m_whole;
    // The label is set only when the shown text changes, sparing QLabel a relayout on each resize.
    if (text() != shown)
        QLabel::setText(shown);
    setToolTip(m_cut ? PlainText::tip(m_whole) : QString());
    setAccessibleName(m_whole);
}
