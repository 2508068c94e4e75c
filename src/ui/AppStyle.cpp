#include "ui/AppStyle.h"

#include "ui/DefaultAction.h"
#include "ui/FocusRing.h"
#include "ui/KeyRules.h"
#include "ui/ScreenFit.h"
#include "ui/TextColors.h"

#include <QApplication>
#include <QHash>
#include <QSet>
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

// Controls whose edge the base style draws in its outline colour, a shade of the window's
// (about 2:1 on a field or a button face): text fields, buttons, choices, check boxes, radio
// buttons and spin boxes.
bool hasBoundary(QStyle::PrimitiveElement element, const QWidget *widget)
{
    switch (element) {
    case QStyle::PE_PanelButtonCommand:
    case QStyle::PE_FrameLineEdit:
    case QStyle::PE_IndicatorCheckBox:
    case QStyle::PE_IndicatorRadioButton:
        return true;
    case QStyle::PE_Frame:
        return widget && (widget->inherits("QTextEdit") || widget->inherits("QPlainTextEdit"));
    default:
        return false;
    }
}

bool hasBoundary(QStyle::ComplexControl control)
{
    return control == QStyle::CC_ComboBox || control == QStyle::CC_SpinBox;
}

// The first shade of `from` toward `toward` (by fiftieths) whose `edge` reads on every fill.
template <typename Edge>
QColor firstShade(const QColor &from, const QColor &toward, std::initializer_list<QColor> fills,
                  Edge edge)
{
    const double aim = TextColors::boundaryContrast + 0.2;
    for (int step = 0; step <= 50; ++step) {
        const QColor shade = TextColors::mix(from, toward, step / 50.0);
        bool reads = true;
        for (const QColor &drawn : edge(shade))
            for (const QColor &fill : fills)
                reads = reads && TextColors::contrast(drawn, fill) >= aim;
        if (reads)
            return shade;
    }
    return toward;
}

// `palette` with the colours the base style derives its edges from moved just far enough
// that the edges read at 3:1 on the page, a field and a button face: the window (its outline
// is the window 140% darker, 110% lighter again on check boxes) and the highlight (a focused
// field's edge is the highlight 125% darker, at most 160 light).
QPalette boundaryPalette(const QPalette &palette)
{
    static QHash<qint64, QPalette> made;
    static QSet<qint64> results;
    if (results.contains(palette.cacheKey()))
        return palette; // already moved (a spin box draws its field's frame inside its own)
    const auto found = made.constFind(palette.cacheKey());
    if (found != made.constEnd())
        return *found;
    const QColor window = palette.window().color();
    const QColor button = palette.button().color();
    // A face is shaded from its colour a little lightened at the bottom to half as light
    // again at the top (on a dark face).
    const std::initializer_list<QColor> fills{window, palette.base().color(), button,
                                              button.lighter(150)};
    const auto least = [&](const QColor &color) {
        double ratio = 21;
        for (const QColor &fill : fills)
            ratio = std::min(ratio, TextColors::contrast(color, fill));
        return ratio;
    };
    const QColor toward =
        least(Qt::black) >= least(Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    const QColor outlined = firstShade(window, toward, fills, [](const QColor &shade) {
        const QColor outline = shade.darker(140);
        return QList<QColor>{outline, outline.lighter(110)};
    });
    const QColor highlighted =
        firstShade(palette.highlight().color(), toward, fills, [](const QColor &shade) {
            QColor outline = shade.darker(125);
            if (outline.value() > 160)
                outline.setHsl(outline.hue(), outline.saturation(), 160);
            return QList<QColor>{outline};
        });
    QPalette result = palette;
    result.setColor(QPalette::Window, outlined);
    result.setColor(QPalette::Highlight, highlighted);
    if (made.size() > 64) {
        made.clear();
        results.clear();
    }
    made.insert(palette.cacheKey(), result);
    results.insert(result.cacheKey());
    return result;
}

// Draws with `option` given the boundary palette while the control is enabled (a disabled
// control's edge may stay faint), then gives the option back its own.
template <typename Draw> void withBoundary(const QStyleOption *option, Draw draw)
{
    if (!(option->state & QStyle::State_Enabled)) {
        draw();
        return;
    }
    auto *changed = const_cast<QStyleOption *>(option);
    const QPalette own = option->palette;
    changed->palette = boundaryPalette(own);
    draw();
    changed->palette = own;
}

class MenuArrowStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (!hasBoundary(element, widget))
            return QProxyStyle::drawPrimitive(element, option, painter, widget);
        withBoundary(option, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (!hasBoundary(control))
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        withBoundary(option,
                     [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
    }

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
    // Return presses no button but a marked default action.
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        DefaultAction::settle(widget);
        const Qt::WindowType type = widget->windowType();
        if (type != Qt::Dialog && type != Qt::Sheet)
            return;
        // The screen it opens on: its owner's where it has one (not shown yet, it counts as on
        // the primary screen, which may be another).
        const QWidget *owner = widget->parentWidget() ? widget->parentWidget()->window() : nullptr;
        const QRect area = owner ? ScreenFit::area(owner)
                           : widget->screen() ? widget->screen()->availableGeometry()
                                              : QRect();
        if (!area.isEmpty())
            ScreenFit::capWidth(widget, area.width());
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
    KeyRules::install();
    // Installed last, so its filter runs first: it must see every key, those the rules take
    // (Return on a button) included, to know the user works by keys.
    FocusRing::install();
    ScreenFit::install();
}

} // namespace AppStyle
