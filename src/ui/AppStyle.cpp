#include "ui/AppStyle.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

namespace {

constexpr int arrowGap = 4;

// A push button with a menu, or a tool button whose whole face opens one: both draw the small
// arrow in their trailing corner, over whatever the title put there.
bool hasCornerArrow(const QStyleOption *option)
{
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
        return button->features & QStyleOptionButton::HasMenu;
    if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option))
        return (tool->features & QStyleOptionToolButton::HasMenu) &&
               !(tool->features & QStyleOptionToolButton::MenuButtonPopup) &&
               tool->toolButtonStyle != Qt::ToolButtonIconOnly;
    return false;
}

class MenuArrowStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_PushButton && hasCornerArrow(option))
            result.rwidth() += arrowGap;
        else if (type == CT_ToolButton && hasCornerArrow(option))
            result.rwidth() += arrowSpace(option, widget);
        return result;
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if ((element == CE_PushButtonLabel || element == CE_ToolButtonLabel) &&
            hasCornerArrow(option)) {
            // The title is centred in what the arrow leaves.
            const int space = arrowSpace(option, widget);
            const auto clear = [&](auto copy) {
                if (option->direction == Qt::RightToLeft)
                    copy.rect.setLeft(copy.rect.left() + space);
                else
                    copy.rect.setRight(copy.rect.right() - space);
                QProxyStyle::drawControl(element, &copy, painter, widget);
            };
            if (element == CE_PushButtonLabel)
                clear(*qstyleoption_cast<const QStyleOptionButton *>(option));
            else
                clear(*qstyleoption_cast<const QStyleOptionToolButton *>(option));
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    int arrowSpace(const QStyleOption *option, const QWidget *widget) const
    {
        return proxy()->pixelMetric(PM_MenuButtonIndicator, option, widget) + arrowGap;
    }
};

} // namespace

namespace AppStyle {

QStyle *create()
{
    return new MenuArrowStyle;
}

void install()
{
    QApplication::setStyle(create());
}

} // namespace AppStyle
