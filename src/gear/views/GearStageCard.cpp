/*
 * Draws one handoff stage as a clickable card. Each card holds a hand-drawn glyph, the stage
 * label, a count line, and optional completion and missing lines, with a ring marker when the card
 * is selected. setState stores what the owner passes in and asks for both a new layout and a
 * repaint, because the card's height depends on which optional lines show. sizeHint and paintEvent
 * use the same line heights and 5 px gaps, so the painted text fills the height the layout gave
 * the card.
 */
#include "gear/views/GearStageCard.h"

#include "gear/GearRow.h"
#include "gear/GearTime.h"
#include "ui/Accent.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Fixed colour for the done disc, whatever the palette.
const QColor green(46, 160, 67);

// Stage glyphs drawn by hand: the icon themes have no truck or arrow-to-line symbols.
void drawGlyph(QPainter *p, GearPhase phase, bool done, const QRectF &box)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A confirmed stage shows a green disc with a white tick instead of its stage glyph.
    if (done) {
        p->setPen(Qt::NoPen);
        p->setBrush(green);
        p->drawEllipse(box);
        QPen pen(Qt::white, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p->setPen(pen);
        QPainterPath tick;
        // For the 20×20 box at (12,12) the tick runs (17.6,22) → (20.8,25.2) → (26.8,18.8).
        tick.moveTo(box.left() + box.width() * 0.28, box.center().y());
        tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.66);
        tick.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.34);
        p->setBrush(Qt::NoBrush);
        p->drawPath(tick);
        p->restore();
        return;
    }
    QPen pen(tolvanOrange(), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Insets the strokes from the box edges; for the 20 px box at (12,12): l=15, r=29, t=14, b=30,
    // and cx=22.
    const qreal l = box.left() + 3, r = box.right() - 3, t = box.top() + 2, b = box.bottom() - 2;
    const qreal cx = box.center().x();
    switch (phase.value()) {
    // An arrow down onto a bottom line for loadIn, an arrow up to a top line for loadOut.
    case GearPhase::loadIn:
        p->drawLine(QPointF(cx, t), QPointF(cx, b - 5));
        p->drawPolyline(QPolygonF{{cx - 5, b - 10}, {cx, b - 5}, {cx + 5, b - 10}});
        p->drawLine(QPointF(l, b), QPointF(r, b));
        break;
    case GearPhase::loadOut:
        p->drawLine(QPointF(cx, b - 4), QPointF(cx, t + 5));
        p->drawPolyline(QPolygonF{{cx - 5, t + 10}, {cx, t + 5}, {cx + 5, t + 10}});
        p->drawLine(QPointF(l, t), QPointF(r, t));
        break;
    // A body, a cab outline and two wheels; truckUnload adds a small circle at the top right.
    case GearPhase::truckLoad:
    case GearPhase::truckUnload: {
        const qreal mid = box.top() + box.height() * 0.55;
        p->drawRect(QRectF(QPointF(l, t + 3), QPointF(cx + 2, mid + 3)));
        p->drawPolyline(QPolygonF{{cx + 2, mid + 3}, {r, mid + 3}, {r, mid - 2}, {r - 3, t + 8},
                                  {cx + 2, t + 8}});
        p->drawEllipse(QPointF(l + 4, b - 2), 2, 2);
        p->drawEllipse(QPointF(r - 4, b - 2), 2, 2);
        if (phase.value() == GearPhase::truckUnload)
            p->drawEllipse(QPointF(r, t + 2), 3, 3);
        break;
    }
    }
    p->restore();
}

} // namespace

GearStageCard::GearStageCard(GearPhase phase, QWidget *parent) : QAbstractButton(parent), m_phase(phase)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The label also goes into text() and the accessible name, even though paintEvent draws it
    // directly from m_phase.
    setAccessibleName(phase.label());
    setText(phase.label());
}

void GearStageCard::setState(qint64 loaded, qint64 expected, const JSONValue &done, bool selected,
                             const QTimeZone &zone)
{
    m_loaded = loaded;
    m_expected = expected;
    m_done = done;
    m_selected = selected;
    m_zone = zone;
    setAccessibleDescription(countsText());
    // The completion lines can appear or vanish with `done`, which changes the height sizeHint
    // returns.
    updateGeometry();
    update();
}

void GearStageCard::setCompact(bool compact)
{
    // Skips the relayout and repaint when nothing changed.
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

QString GearStageCard::countsText() const
{
    return QString::number(m_loaded) + QStringLiteral(" of ") + QString::number(m_expected) +
           QStringLiteral(" recorded");
}

QString GearStageCard::completionText() const
{
    // Without an object that holds an "at" text there is no completion line, and so no missing
    // line either.
    const auto at = m_done.isObject() ? m_done["at"].text() : std::nullopt;
    if (m_compact || !at)
        return {};
    QString text = QStringLiteral("Completed");
    if (const auto by = m_done["by"].text())
        text += QStringLiteral(" by ") + *by;
    return text + QStringLiteral(" \u00b7 ") + GearTime::display(*at, m_zone);
}

QString GearStageCard::missingText() const
{
    if (completionText().isEmpty())
        return {};
    // A "missing" that is absent or not an integer counts as 0, which shows no line; 3 gives "3
    // missing at confirmation".
    const qint64 missing = m_done["missing"].integer().value_or(0);
    return missing > 0 ? QString::number(missing) + QStringLiteral(" missing at confirmation")
                       : QString();
}

QSize GearStageCard::sizeHint() const
{
    // 24 is the 12 px top and bottom margins; each optional line adds its gap and a caption
    // height; the height never falls below 54.
    int height = 24 + QFontMetrics(ShellStyle::headline()).height() + 5 +
                 QFontMetrics(ShellStyle::callout()).height();
    if (!completionText().isEmpty())
        height += 5 + QFontMetrics(ShellStyle::caption()).height();
    if (!missingText().isEmpty())
        height += 5 + QFontMetrics(ShellStyle::caption()).height();
    return {220, std::max(54, height)};
}

QSize GearStageCard::minimumSizeHint() const
{
    return {160, sizeHint().height()};
}

void GearStageCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px outline sharp on the pixel grid.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_selected ? tolvanOrange() : palette().color(QPalette::WindowText);
    fill.setAlphaF(m_selected ? 0.09f : 0.035f);
    p.setBrush(fill);
    p.setPen(m_selected ? QPen(tolvanOrange(), 1) : QPen(Qt::NoPen));
    // The opacity also dims the glyph and the text painted after it.
    if (!isEnabled())
        p.setOpacity(0.55);
    p.drawRoundedRect(frame, 10, 10);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
    }

    drawGlyph(&p, m_phase, m_done.isObject(), QRectF(12, 12, 20, 20));

    // The texts are read against the card's tint over the page.
    const QColor behind = TextColors::mix(palette().color(QPalette::Window), fill, fill.alphaF());
    const QColor muted = TextColors::dimmed(palette().color(QPalette::WindowText), behind);
    // Text starts at 42: the 12 px margin, the 20 px glyph and a 10 px gap.
    qreal x = 12 + 20 + 10;
    // A selected card keeps 24 px free for its marker: at a width of 220 the text gets 166 px, or
    // 142 when selected.
    qreal width = this->width() - x - 12 - (m_selected ? 24 : 0);
    qreal y = 12;
    auto line = [&](const QString &text, const QFont &font, const QColor &colour) {
        p.setFont(font);
        p.setPen(colour);
        const QFontMetrics metrics(font);
        // Long texts are cut with an ellipsis at the text width instead of running under the
        // marker.
        p.drawText(QRectF(x, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(text, Qt::ElideRight, int(width)));
        y += metrics.height() + 5;
    };
    line(m_phase.label(), ShellStyle::headline(), palette().color(QPalette::WindowText));
    line(countsText(), ShellStyle::callout(), muted);
    if (const QString completed = completionText(); !completed.isEmpty())
        line(completed, ShellStyle::caption(), muted);
    if (const QString missing = missingText(); !missing.isEmpty())
        line(missing, ShellStyle::caption(),
             TextColors::readable(TextColors::warning(palette()), {behind}));

    if (m_selected) {
        // A 16 px ring 12 px from the top-right corner, holding a 7 px dot (16 − 2 × 4.5).
        const QRectF marker(this->width() - 12 - 16, 12, 16, 16);
        p.setPen(QPen(tolvanOrange(), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(marker.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(tolvanOrange());
        p.drawEllipse(marker.adjusted(4.5, 4.5, -4.5, -4.5));
    }
}
