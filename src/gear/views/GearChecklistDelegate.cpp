/*
 * Paints the gear, stage and action cells of the checklist and turns clicks in the action cell
 * into record or correction signals. paint draws the Record button while something remains, and
 * the correction dots once something is loaded. editorEvent hit-tests the same rectangles from
 * recordRect and correctRect, so a click lands where the control is drawn. setActions stores the
 * enable flags that paint reads.
 */
#include "gear/views/GearChecklistDelegate.h"

#include "gear/GearChecklistModel.h"
#include "ui/RowKeys.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Fill colour of the recorded status circle.
const QColor green(46, 160, 67);

// Draws a filled green circle with a white tick when recorded, otherwise an outline circle in the
// muted colour.
void drawStatus(QPainter *p, const QRectF &box, bool recorded, const QColor &muted)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (recorded) {
        p->setPen(Qt::NoPen);
        p->setBrush(green);
        p->drawEllipse(box);
        QPen pen(Qt::white, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p->setPen(pen);
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.28, box.center().y());
        tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
        tick.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.32);
        p->setBrush(Qt::NoBrush);
        p->drawPath(tick);
    } else {
        p->setPen(QPen(muted, 1.3));
        p->setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the outline's stroke inside box.
        p->drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p->restore();
}

} // namespace

GearChecklistDelegate::GearChecklistDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Only stores the flags; paint reads them on its next call.
void GearChecklistDelegate::setActions(bool recordEnabled, bool correctionOffered,
                                       bool correctionEnabled)
{
    m_recordEnabled = recordEnabled;
    m_correctionOffered = correctionOffered;
    m_correctionEnabled = correctionEnabled;
}

QRect GearChecklistDelegate::recordRect(const QRect &cell)
{
    // The Record button is 58 by 22, placed 4 in from the cell's left and centred vertically.
    // editorEvent hit-tests this same rectangle.
    return QRect(cell.left() + 4, cell.center().y() - 11, 58, 22);
}

QRect GearChecklistDelegate::correctRect(const QRect &cell)
{
    // A 22 by 22 square at 64, just right of the Record button, which ends at 4 + 58 = 62.
    return QRect(cell.left() + 64, cell.center().y() - 11, 22, 22);
}

void GearChecklistDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Text and focus are cleared so the style paints only the background and selection. The text
    // is drawn by hand below.
    base.text.clear();
    base.state &= ~QStyle::State_HasFocus;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

    const QPalette &palette = option.palette;
    const TextColors::RowInk ink = TextColors::row(palette, option.state & QStyle::State_Selected);
    const QColor &muted = ink.secondary;
    const qint64 remaining = index.data(GearChecklistModel::RemainingRole).toLongLong();
    const qint64 loaded = index.data(GearChecklistModel::LoadedRole).toLongLong();
    painter->save();

    if (index.column() == GearChecklistModel::actionColumn) {
        const bool focused = RowKeys::isFocusedRow(option.widget, index);
        // The button appears only while something remains; a remaining of 0 or less draws none.
        if (remaining >= 1) {
            QStyleOptionButton button;
            button.rect = recordRect(option.rect);
            button.text = QStringLiteral("Record");
            button.state = QStyle::State_Raised;
            button.palette = palette;
            if (m_recordEnabled) {
                button.state |= QStyle::State_Enabled;
                if (focused)
                    button.state |= QStyle::State_HasFocus;
            } else {
                // The style paints from the option's current colour group, not the state flag.
                button.palette.setCurrentColorGroup(QPalette::Disabled);
            }
            button.fontMetrics = option.fontMetrics;
            style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
        }
        if (loaded >= 1 && m_correctionOffered) {
            const QRect box = correctRect(option.rect);
            // The focus ring moves to the dots only when a focused row cannot record but can
            // correct, so focus is never shown on both controls.
            if (focused && !canRecord(remaining) && canCorrect(loaded)) {
                QStyleOptionFocusRect ring;
                ring.rect = box;
                ring.palette = palette;
                ring.state = QStyle::State_Enabled | QStyle::State_HasFocus;
                style->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, painter, option.widget);
            }
            QColor dot = palette.color(QPalette::Text);
            // Disabled correction draws faint dots rather than hiding them.
            dot.setAlphaF(m_correctionEnabled ? 0.85f : 0.3f);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(dot);
            // Three dots, 5.5 apart, centred in the box.
            for (int i = -1; i <= 1; ++i)
                painter->drawEllipse(QPointF(box.center().x() + i * 5.5, box.center().y() + 0.5),
                                     1.6, 1.6);
        }
        painter->restore();
        return;
    }

    // The text area sits 8 in from the left, 6 from the right, and 7 from top and bottom.
    QRect area = option.rect.adjusted(8, 7, -6, -7);
    if (index.column() == GearChecklistModel::gearColumn) {
        // A case is a box, equipment a short tool line; both in the secondary colour.
        const QRectF glyph(area.left(), area.top() + 2, 14, 14);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(muted, 1.3));
        painter->setBrush(Qt::NoBrush);
        if (index.data(GearChecklistModel::CaseRole).toBool()) {
            painter->drawRoundedRect(glyph.adjusted(0.5, 2.5, -0.5, -0.5), 2, 2);
            painter->drawLine(QPointF(glyph.left() + 0.5, glyph.top() + 6.5),
                              QPointF(glyph.right() - 0.5, glyph.top() + 6.5));
        } else {
            painter->drawLine(QPointF(glyph.left() + 2, glyph.bottom() - 2),
                              QPointF(glyph.right() - 3, glyph.top() + 3));
            painter->drawEllipse(QPointF(glyph.right() - 3, glyph.top() + 3), 2.5, 2.5);
        }
        // Text starts after the 14-wide glyph plus a 10 gap.
        area.setLeft(area.left() + 14 + 10);
    } else if (index.column() == GearChecklistModel::stageColumn) {
        // The status shows recorded once nothing remains, including when more than expected was
        // recorded.
        drawStatus(painter, QRectF(area.left(), area.top() + 2, 13, 13), remaining < 1, muted);
        area.setLeft(area.left() + 13 + 6);
    }

    QFont main = option.font;
    if (index.column() == GearChecklistModel::gearColumn)
        main.setWeight(QFont::DemiBold);
    const QFontMetrics mainMetrics(main);
    painter->setFont(main);
    painter->setPen(ink.title);
    painter->drawText(QRect(area.left(), area.top(), area.width(), mainMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      mainMetrics.elidedText(index.data().toString(), Qt::ElideRight, area.width()));
    const QString secondary = index.data(GearChecklistModel::SecondaryRole).toString();
    if (!secondary.isEmpty()) {
        const QFont caption = ShellStyle::caption();
        const QFontMetrics metrics(caption);
        painter->setFont(caption);
        painter->setPen(muted);
        // The caption fills what is left below the title line plus a 2 gap.
        const QRect rest(area.left(), area.top() + mainMetrics.height() + 2, area.width(),
                         area.bottom() - (area.top() + mainMetrics.height() + 2));
        painter->drawText(rest, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          metrics.elidedText(secondary, Qt::ElideRight, area.width() * 2));
    }
    painter->restore();
}

// Height: 7 + 7 margins, one title line, a 2 gap and two caption lines, matching the area paint
// uses.
QSize GearChecklistDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // One height for every row: the table sets it once, whatever the manifest's length.
    return {option.rect.width(), 14 + QFontMetrics(option.font).height() + 2 +
                                     2 * QFontMetrics(ShellStyle::caption()).height()};
}

bool GearChecklistDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                        const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only a release in the action column is handled here; every other event goes to the base
    // class.
    if (event->type() == QEvent::MouseButtonRelease &&
        index.column() == GearChecklistModel::actionColumn) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const qint64 remaining = index.data(GearChecklistModel::RemainingRole).toLongLong();
        const qint64 loaded = index.data(GearChecklistModel::LoadedRole).toLongLong();
        // The Record and correction rectangles do not overlap, so a click reaches at most one of
        // them.
        if (canRecord(remaining) && recordRect(option.rect).contains(at)) {
            emit recordClicked(index);
            return true;
        }
        if (canCorrect(loaded) && correctRect(option.rect).contains(at)) {
            // The click's global position goes with the signal, so the receiver can place
            // something at the pointer on screen.
            emit correctClicked(index, mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
