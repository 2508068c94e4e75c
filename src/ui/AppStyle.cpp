#include "ui/AppStyle.h"

#include "ui/FocusRing.h"
#include "ui/KeyRules.h"
#include "ui/ScreenFit.h"
#include "ui/TextColors.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QWidget>

#include <algorithm>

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

// The toolkit's icon of a menu bar's overflow button reads its image files when made, and that
// first read loads every image format plugin, all before the window's first frame. The button
// is seldom shown, so its icon is made when it is first drawn. A search field's clear button
// is the same: made with the field, shown only once something is typed.
class DeferredStandardIcon : public QIconEngine {
public:
    DeferredStandardIcon(QStyle *style, QStyle::StandardPixmap which)
        : m_style(style), m_which(which)
    {
    }

    QIconEngine *clone() const override { return new DeferredStandardIcon(m_style, m_which); }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return made().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return made().availableSizes(mode, state);
    }
    bool isNull() override { return made().isNull(); }

private:
    const QIcon &made()
    {
        if (!m_made && m_style)
            m_icon = m_style->standardIcon(m_which);
        m_made = true;
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_made = false;
};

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

    // A dialog or sheet is never wider than the screen it opens on, whatever text it shows.
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        const Qt::WindowType type = widget->windowType();
        if ((type == Qt::Dialog || type == Qt::Sheet) && widget->screen())
            widget->setMaximumWidth(std::min(widget->maximumWidth(),
                                             widget->screen()->availableGeometry().width()));
    }
    using QProxyStyle::polish;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton ||
            which == SP_ToolBarVerticalExtensionButton || which == SP_LineEditClearButton)
            return QIcon(new DeferredStandardIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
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
    QApplication::setPalette(TextColors::programPalette(QApplication::palette()));
    FocusRing::install();
    KeyRules::install();
    ScreenFit::install();
}

} // namespace AppStyle
