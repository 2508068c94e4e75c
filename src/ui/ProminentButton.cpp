/*
 * Paints main buttons in the accent. install tags a button with a property and hangs on it a
 * Painter event filter that takes over its paint events. The painter builds a style option from
 * the button's state and asks colors for the matching shades. It draws the rounded face and any
 * inner focus ring itself, then lets the style draw only the label and the menu arrow. Flat
 * buttons, and buttons that are not QPushButtons, keep their normal painting.
 */
#include "ui/ProminentButton.h"

#include "ui/Accent.h"
#include "ui/TextColors.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace ProminentButton {

namespace {

class Painter : public QObject {
public:
    explicit Painter(QAbstractButton *button) : QObject(button) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every other event is passed on untouched.
        if (event->type() != QEvent::Paint)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        // Returning false here leaves flat buttons, and any QAbstractButton that is not a
        // QPushButton, to the style's own painting.
        if (!button || button->isFlat())
            return false;
        paint(button);
        // Returning true stops the button's own paintEvent, so the style's frame and focus
        // rectangle are never drawn.
        return true;
    }

private:
    static void paint(QPushButton *button)
    {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (button->menu())
            option.features |= QStyleOptionButton::HasMenu;
        // A button whose menu is open keeps its pressed look.
        if (button->isDown() || (button->menu() && button->menu()->isVisible()))
            option.state |= QStyle::State_Sunken;
        else
            option.state |= QStyle::State_Raised;
        if (button->isChecked())
            option.state |= QStyle::State_On;
        // The focus shows as the platform's ring would: after the keyboard moved it.
        if (!(option.state & QStyle::State_KeyboardFocusChange))
            option.state &= ~QStyle::State_HasFocus;

        const Colors shade = colors(option.palette, option.state);
        QStylePainter painter(button);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel border on whole pixels: a 100×30 button gets a
        // face from 0.5,0.5 to 99.5,29.5.
        const QRectF face = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(face, radius, radius);
        painter.fillPath(outline, shade.fill);
        painter.setPen(QPen(shade.border, 1));
        painter.drawPath(outline);
        if (option.state & QStyle::State_HasFocus) {
            // Inside the face, in the title's colour: distinct from hover and pressed, and
            // clear of any mark drawn around the control.
            QPainterPath ring;
            // The ring sits 2.5 pixels inside the face, with a radius one smaller so it follows
            // the outer curve.
            ring.addRoundedRect(face.adjusted(2.5, 2.5, -2.5, -2.5), radius - 1, radius - 1);
            QColor ringColor = shade.text;
            ringColor.setAlphaF(0.75f);
            painter.setPen(QPen(ringColor, 1.5));
            painter.drawPath(ring);
        }
        // The label and arrow are drawn without the antialiasing set for the outline.
        painter.setRenderHint(QPainter::Antialiasing, false);
        // ButtonText is set in all three groups, so the label takes shade.text whichever group the
        // style reads for the button's state.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive,
                                                 QPalette::Disabled})
            option.palette.setColor(group, QPalette::ButtonText, shade.text);
        // The label goes in the style's contents rectangle, so its padding matches an ordinary
        // push button.
        option.rect = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option,
                                                      button);
        painter.drawControl(QStyle::CE_PushButtonLabel, option);
        if (option.features & QStyleOptionButton::HasMenu) {
            const int size = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator,
                                                          &option, button);
            QStyleOptionButton arrow = option;
            // The arrow sits 4 pixels in from the right and is centred vertically: a 12-pixel
            // indicator on a 100×30 button spans x 83–94 and y 8–19.
            arrow.rect = QRect(button->rect().right() - size - 4,
                               button->rect().center().y() - size / 2, size, size);
            painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
        }
    }

    static constexpr qreal radius = 4;
};

} // namespace

// States are tested in order: disabled, then pressed, then hover. A pressed button under the mouse
// therefore gets the pressed shade, and only the disabled case reads the palette.
Colors colors(const QPalette &palette, QStyle::State state)
{
    const QColor accent = tolvanOrange();
    Colors result;
    if (!(state & QStyle::State_Enabled)) {
        // The palette's disabled Button colour is mixed with the accent at weight 0.35.
        result.fill =
            TextColors::mix(palette.color(QPalette::Disabled, QPalette::Button), accent, 0.35);
        // Paler than at rest, and its title still reads.
        result.text = TextColors::readable(
            TextColors::mix(result.fill, TextColors::onAccent(), 0.55), {result.fill});
    } else if (state & QStyle::State_Sunken) {
        // darker(110) divides the accent's brightness by 1.10, and lighter(108) below multiplies
        // it by 1.08.
        result.fill = accent.darker(110);
        result.text = TextColors::onAccent();
    } else if (state & QStyle::State_MouseOver) {
        result.fill = accent.lighter(108);
        result.text = TextColors::onAccent();
    } else {
        result.fill = accent;
        result.text = TextColors::onAccent();
    }
    // darker(118) divides the fill's brightness by 1.18, so a fill of value 200 gets a border of
    // about 169.
    result.border = result.fill.darker(118);
    return result;
}

// Marks a button painted here (the painter has no meta-object of its own to be found by).
constexpr const char *prominentKey = "prominentButton";

// A widget that was never installed has no such property, and an invalid variant converts to
// false.
bool isProminent(const QWidget *widget)
{
    return widget->property(prominentKey).toBool();
}

// The property check makes a second call do nothing, so a button never gets two painters.
void install(QAbstractButton *button)
{
    if (isProminent(button))
        return;
    button->setProperty(prominentKey, true);
    // Without WA_Hover the button gets no hover repaints and State_MouseOver never reaches the
    // option.
    button->setAttribute(Qt::WA_Hover);
    // The painter is parented to the button and goes with it.
    button->installEventFilter(new Painter(button));
    button->update();
}

} // namespace ProminentButton
