/*
 * A flat push button that paints itself. While hovered, pressed, showing its menu or focused by
 * keyboard, it draws a rounded translucent shade. Over the shade it draws the icon at the leading
 * edge and the elided text after it. When it has a layout, its children show the content and
 * QWidget's size hints apply; otherwise its hints come from the text and the icon.
 */
#include "ui/PlainButton.h"

#include "ui/PlainText.h"

#include <QMenu>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int iconSpacing = 6;
constexpr int verticalPadding = 2;
constexpr qreal shadeRadius = 6;

} // namespace

PlainButton::PlainButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    // Hover enter and leave repaint the button, so the shade follows the mouse.
    setAttribute(Qt::WA_Hover);
}

PlainButton::PlainButton(const QIcon &icon, const QString &text, QWidget *parent)
    : PlainButton(parent)
{
    setIcon(icon);
    setText(text);
}

QSize PlainButton::sizeHint() const
{
    if (layout())
        return QWidget::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    // The mnemonic marker is measured as it is shown, not as a character.
    int width = metrics.size(Qt::TextShowMnemonic, text()).width();
    int height = metrics.height();
    if (!icon().isNull()) {
        // The spacing counts only when there is both an icon and text. Example: 60 pixels of text
        // and a 16 pixel icon give 82 wide, and the taller of the font and 16, plus 4, high.
        width += iconSize().width() + (text().isEmpty() ? 0 : iconSpacing);
        height = std::max(height, iconSize().height());
    }
    // An explicit minimum size wins over the measured one.
    return QSize(width, height + 2 * verticalPadding).expandedTo(minimumSize());
}

QSize PlainButton::minimumSizeHint() const
{
    // The whole text, never cut: these buttons carry short texts of the program's own.
    return layout() ? QWidget::minimumSizeHint() : sizeHint();
}

bool PlainButton::shaded() const
{
    const bool menuOpen = menu() && menu()->isVisible();
    // Focus shows when it came by keyboard, as the style's focus frames do.
    const bool keyboardFocus = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    // A disabled button is never shaded.
    return isEnabled() && (underMouse() || isDown() || menuOpen || keyboardFocus);
}

bool PlainButton::hitButton(const QPoint &position) const
{
    // The whole rect takes clicks, not just the part the style would mark.
    return rect().contains(position);
}

void PlainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (shaded()) {
        QColor shade = palette().color(QPalette::WindowText);
        // Pressed shows a darker shade (0.12) than hover or focus (0.07).
        shade.setAlphaF(isDown() ? 0.12f : 0.07f);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(QRectF(rect()), shadeRadius, shadeRadius);
    }
    if (layout())
        return; // its children show the content
    QRect area = contentsRect();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const QRect iconRect(area.left(), area.top() + (area.height() - size.height()) / 2,
                             size.width(), size.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // QRect's right() is inclusive, so the text starts one pixel past it, plus the spacing.
        area.setLeft(iconRect.right() + 1 + iconSpacing);
    }
    if (text().isEmpty())
        return;
    painter.setPen(palette().color(group, QPalette::ButtonText));
    // Only what the width can hold is laid out.
    const QString shown = fontMetrics().elidedText(
        PlainText::capped(text(), std::min<qsizetype>(PlainText::maxShown, area.width() + 2)),
        Qt::ElideRight, area.width(), Qt::TextShowMnemonic);
    painter.drawText(
        area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, shown);
}
