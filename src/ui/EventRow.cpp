/*
 * Draws one event as a row: a month-over-day badge on the left and a text column on the right
 * holding the name in up to two lines, the place and a detail line. The texts are read once in the
 * constructor. `computeLayout` places everything for a given width, and `layoutFor` caches the
 * result per width for the height hint, painting and tooltips. A font or style change empties that
 * cache.
 */
#include "ui/EventRow.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "ui/TextColors.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int badgeWidth = 48;
constexpr int badgeSpacing = 2;
constexpr int columnGap = 18;
constexpr int lineGap = 5;
constexpr int maxNameLines = 2;

QFont monthFont()
{
    return ShellStyle::caption(QFont::DemiBold);
}
QFont dayFont()
{
    return ShellStyle::font(26, QFont::DemiBold);
}
QFont nameFont()
{
    return ShellStyle::headline();
}
QFont detailFont()
{
    return ShellStyle::caption();
}

} // namespace

EventRow::EventRow(const TolvanRecord &event, QWidget *parent) : QWidget(parent), m_event(event)
{
    const QDateTime start = event.start();
    const QTimeZone zone = event.timezone();
    // The month shows in capitals, as in "JUN", above the day number.
    m_monthText = TourDate::display(start, zone, QStringLiteral("MMM")).toUpper();
    m_dayText = TourDate::display(start, zone, QStringLiteral("d"));
    m_nameText = event.text(QStringLiteral("name"));
    m_placeText = placeLine(event);
    m_detailText = detailLine(event);
    setAccessibleName(m_nameText);
    // Screen readers get the date, place and detail as one description, joined by commas.
    setAccessibleDescription(
        QStringList{m_monthText + u' ' + m_dayText, m_placeText, m_detailText}.join(u", "));
}

// The location comes first, then the street address, then a fixed placeholder when neither has a
// text.
QString EventRow::placeLine(const TolvanRecord &event)
{
    if (const auto location = event[QStringLiteral("location")].text())
        return *location;
    if (const auto address = event[QStringLiteral("address_address")].text())
        return *address;
    return QStringLiteral("Venue to be confirmed");
}

// A kind of "Rehearsal" with a time of "7:30 PM" gives "Rehearsal · 7:30 PM"; with no kind it
// gives "7:30 PM" alone.
QString EventRow::detailLine(const TolvanRecord &event)
{
    // Combined texts drop an empty part rather than show a dangling separator.
    const QString kind = event.kindLabel();
    const QString time =
        TourDate::display(event.start(), event.timezone(), QStringLiteral("h:mm a"));
    if (kind.isEmpty())
        return time;
    return kind + QStringLiteral(" · ") + time;
}

const EventRow::Layout &EventRow::layoutFor(int width) const
{
    // A layout is computed once per width; repeated hint, paint and tooltip calls at the same
    // width reuse it.
    return m_layouts.get(width, [this](int w) { return computeLayout(w); });
}

EventRow::Layout EventRow::computeLayout(int width) const
{
    Layout layout;
    const QFontMetrics month(monthFont()), day(dayFont()), name(nameFont()), place(font()),
        detail(detailFont());

    // The badge: month over day, centred in its column.
    const int badgeHeight = month.height() + badgeSpacing + day.height();

    // The texts: the name in up to two lines, then the place and the detail.
    const int textLeft = badgeWidth + columnGap;
    // A width narrower than the badge column leaves the texts a width of 0 instead of a negative
    // one.
    const int textWidth = std::max(width - textLeft, 0);
    bool nameCut = false, placeCut = false, detailCut = false;
    layout.nameLines =
        PlainText::wrapped(m_nameText, nameFont(), textWidth, maxNameLines, &nameCut);
    // `value(0)` yields an empty string when wrapping returns no line.
    layout.placeShown = PlainText::wrapped(m_placeText, font(), textWidth, 1, &placeCut).value(0);
    layout.detailShown =
        PlainText::wrapped(m_detailText, detailFont(), textWidth, 1, &detailCut).value(0);
    layout.cut = nameCut || placeCut || detailCut;
    // An empty name takes no height and adds no gap, so the place moves up to the top of the text
    // column.
    const int nameHeight = int(layout.nameLines.size()) * name.lineSpacing();
    const int textHeight =
        nameHeight + (nameHeight > 0 ? lineGap : 0) + place.height() + lineGap + detail.height();

    // The taller column sets the row height, and the shorter one is centred in it: with a text
    // column 60 pixels tall and a badge 50 pixels tall, the badge starts 5 pixels down.
    layout.height = std::max(badgeHeight, textHeight);
    const int badgeTop = (layout.height - badgeHeight) / 2;
    layout.month = QRect(0, badgeTop, badgeWidth, month.height());
    // `QRect::bottom()` is top plus height minus one, hence the +1 before the spacing.
    layout.day = QRect(0, layout.month.bottom() + 1 + badgeSpacing, badgeWidth, day.height());
    const int textTop = (layout.height - textHeight) / 2;
    layout.name = QRect(textLeft, textTop, textWidth, nameHeight);
    const int placeTop = textTop + nameHeight + (nameHeight > 0 ? lineGap : 0);
    layout.place = QRect(textLeft, placeTop, textWidth, place.height());
    layout.detail =
        QRect(textLeft, layout.place.bottom() + 1 + lineGap, textWidth, detail.height());
    return layout;
}

QSize EventRow::sizeHint() const
{
    // The text column takes what the row is given: only the badge asks for width.
    const int width = badgeWidth + columnGap + QFontMetrics(font()).averageCharWidth() * 20;
    return {width, heightForWidth(width)};
}

QSize EventRow::minimumSizeHint() const
{
    // The least width leaves the text column no room, and the height is measured at that width.
    return {badgeWidth + columnGap, heightForWidth(badgeWidth + columnGap)};
}

int EventRow::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

void EventRow::paintEvent(QPaintEvent *)
{
    const Layout &layout = layoutFor(width());
    QPainter painter(this);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor dim = TextColors::secondary(palette());

    painter.setPen(TextColors::accentText(palette()));
    painter.setFont(monthFont());
    painter.drawText(layout.month, Qt::AlignCenter, m_monthText);
    painter.setPen(ink);
    painter.setFont(dayFont());
    painter.drawText(layout.day, Qt::AlignCenter, m_dayText);

    painter.setFont(nameFont());
    const int lineSpacing = QFontMetrics(nameFont()).lineSpacing();
    for (int i = 0; i < layout.nameLines.size(); ++i)
        painter.drawText(QRect(layout.name.left(), layout.name.top() + i * lineSpacing,
                               layout.name.width(), lineSpacing),
                         Qt::AlignLeft | Qt::AlignVCenter, layout.nameLines.at(i));
    painter.setPen(dim);
    painter.setFont(font());
    painter.drawText(layout.place, Qt::AlignLeft | Qt::AlignVCenter, layout.placeShown);
    painter.setFont(detailFont());
    painter.drawText(layout.detail, Qt::AlignLeft | Qt::AlignVCenter, layout.detailShown);
}

bool EventRow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        // Only a row with a text cut short has a tooltip, with every text whole.
        const auto *help = static_cast<QHelpEvent *>(event);
        // The cut flag belongs to the current width's layout, so widening the row can remove the
        // tooltip.
        if (layoutFor(width()).cut)
            QToolTip::showText(
                help->globalPos(),
                PlainText::tip(QStringList{m_nameText, m_placeText, m_detailText}.join(u'\n')),
                this);
        else
            QToolTip::hideText();
        // The tooltip event is consumed here, so QWidget's own tooltip handling never runs.
        return true;
    }
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Every cached layout was measured with the old fonts, so all of them are dropped and the
        // height hint is asked again.
        m_layouts.clear();
        updateGeometry();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
