/*
 * Draws a check box whose title wraps to the widget's width. `setTitle` keeps a capped, one-line,
 * breakable form of the title for measuring and drawing, and gives the button that text with each
 * "&" doubled. `textSize` lays that form out at a width and keeps the result per width in
 * `m_sizes`; `setTitle` and font, style or direction changes clear it. `heightForWidth` and the
 * size hints build on `textSize`, while `paintEvent`, `boxRect`, `titleRect` and `hitButton` place
 * the indicator beside the first line and the text after `textLeft`, mirrored by the layout
 * direction. With an empty shown title, each override falls back to QCheckBox.
 */
#include "ui/WrappingCheckBox.h"

#include "ui/PlainText.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
QTextOption wrapping()
{
    QTextOption option;
    // Breaks at word boundaries, and inside a word only when the word alone does not fit the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}
} // namespace

WrappingCheckBox::WrappingCheckBox(const QString &title, QWidget *parent) : QCheckBox(parent)
{
    // The height is fixed to what `heightForWidth` gives for the width the layout offers.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTitle(title);
}

void WrappingCheckBox::setTitle(const QString &title)
{
    m_title = title;
    // `m_shown` is what gets measured and painted; `m_title` stays as given for `title()`.
    m_shown = PlainText::breakable(PlainText::oneLine(title, PlainText::maxTip));
    // The box's own text names it to a screen reader ("&" doubled so it is never a mnemonic).
    setText(QString(PlainText::oneLine(title, PlainText::maxTip))
                .replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The tooltip is set only when the cap cut the title, so it shows the whole text; otherwise it
    // is cleared.
    PlainText::setToolTip(this, title.size() > PlainText::maxTip ? title : QString());
    // The kept sizes belong to the old title.
    m_sizes.clear();
    updateGeometry();
    update();
}

QSize WrappingCheckBox::indicatorSize() const
{
    return {style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
            style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this)};
}

int WrappingCheckBox::textLeft() const
{
    // The text starts after the indicator plus the style's spacing between box and label.
    return indicatorSize().width() +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

void WrappingCheckBox::layOut(QTextLayout &layout, int width) const
{
    QTextOption text = wrapping();
    text.setTextDirection(layoutDirection());
    // Lines start at the box's side: on the right when the layout reads from the right.
    text.setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading));
    layout.setTextOption(text);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Every line gets the same width, at least 1, and lines stack downward by each line's own
        // height.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

QSize WrappingCheckBox::textSize(int width) const
{
    // Lays the text out once per width, then answers from `m_sizes` until it is cleared.
    return m_sizes.get(width, [this](int w) {
        QTextLayout layout(m_shown, font());
        layOut(layout, w);
        qreal widest = 0;
        qreal height = 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
            height += layout.lineAt(i).height();
        }
        // The width is the widest line rounded up but never more than the width asked (at least
        // 1); the height is the sum of the line heights, rounded up.
        return QSize(std::min(int(std::ceil(widest)), std::max(w, 1)), int(std::ceil(height)));
    });
}

QRect WrappingCheckBox::boxRect() const
{
    const QRect area = contentsRect();
    const QSize indicator = indicatorSize();
    // The box sits beside the first line of the title.
    const int top = area.top() + std::max(0, (fontMetrics().height() - indicator.height()) / 2);
    // Mirrored within the contents rect, so the box sits on the right when the layout reads from
    // the right.
    return QStyle::visualRect(layoutDirection(), area, QRect(QPoint(area.left(), top), indicator));
}

QRect WrappingCheckBox::titleRect() const
{
    const QRect area = contentsRect();
    // The text gets the contents width less the box column, at least 1.
    const QSize size = textSize(std::max(area.width() - textLeft(), 1));
    return QStyle::visualRect(layoutDirection(), area,
                              QRect(area.topLeft() + QPoint(textLeft(), 0), size));
}

int WrappingCheckBox::heightForWidth(int width) const
{
    if (m_shown.isEmpty())
        return QCheckBox::sizeHint().height();
    const QMargins margins = contentsMargins();
    // The text width is the given width less the margins and the box column; the result is never
    // shorter than the indicator.
    const int text = textSize(width - margins.left() - margins.right() - textLeft()).height();
    return std::max(text, indicatorSize().height()) + margins.top() + margins.bottom();
}

QSize WrappingCheckBox::sizeHint() const
{
    if (m_shown.isEmpty())
        return QCheckBox::sizeHint();
    // As wide as the title on one line, up to as many characters as a button's title shows.
    const QMargins margins = contentsMargins();
    // `most` caps the width at `PlainText::maxButton` average characters. If `most` is 280, a
    // title 150 px wide gives 151 and a title 500 px wide gives 281: eliding at `most` + 1 and
    // then taking the smaller with `most` yields the title's own width when it fits, otherwise
    // `most`, with one pixel added.
    const int most = fontMetrics().averageCharWidth() * PlainText::maxButton;
    const int text = std::min(fontMetrics().horizontalAdvance(
                                  PlainText::elided(m_shown, fontMetrics(), most + 1)),
                              most) +
                     1;
    const int width = text + textLeft() + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    if (m_shown.isEmpty())
        return QCheckBox::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // The least width leaves room for `PlainText::maxWord` average characters beside the box, but
    // never exceeds the preferred width; the height is what that width needs.
    const int width =
        std::min(sizeHint().width(), fontMetrics().averageCharWidth() * PlainText::maxWord +
                                         textLeft() + margins.left() + margins.right());
    return {width, heightForWidth(width)};
}

void WrappingCheckBox::paintEvent(QPaintEvent *event)
{
    if (m_shown.isEmpty()) {
        QCheckBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the indicator is drawn by the style, in `boxRect`; the title is laid out and drawn by
    // hand so it can wrap.
    option.rect = boxRect();
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);

    const QRect area = contentsRect();
    // The same width `titleRect` uses, so the painted lines break where the measured ones did.
    const int width = std::max(area.width() - textLeft(), 1);
    QTextLayout layout(m_shown, font());
    layOut(layout, width);
    const QRect textArea =
        QStyle::visualRect(layoutDirection(), area, area.adjusted(textLeft(), 0, 0, 0));
    // The pen takes the foreground of the active or disabled colour group, so a disabled box greys
    // its title.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, textArea.topLeft());
}

bool WrappingCheckBox::hitButton(const QPoint &pos) const
{
    if (m_shown.isEmpty())
        return QCheckBox::hitButton(pos);
    // The box, the title and the gap between them; not the empty width beyond the title.
    return boxRect().united(titleRect()).contains(pos);
}

void WrappingCheckBox::changeEvent(QEvent *event)
{
    // These change the measured text or the indicator metrics, so kept sizes are dropped and
    // layouts are asked again before the base class handles the event.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        m_sizes.clear();
        updateGeometry();
    }
    QCheckBox::changeEvent(event);
}
