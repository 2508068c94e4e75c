/*
 * A collapsible section whose checkable tool button drives everything. Its `toggled` signal
 * redraws the indicator, runs a pending body builder the first time the group opens, shows or
 * hides the body and emits `expandedChanged`. `setSymbol` and the toggle both go through
 * `showArrow`, which either uses the button's own arrow or paints the arrow and symbol into one
 * icon.
 */
#include "ui/DisclosureGroup.h"
#include "ui/PlainText.h"
#include "ui/SymbolIcon.h"

#include <QPainter>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

DisclosureGroup::DisclosureGroup(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_toggle = new QToolButton(this);
    m_toggle->setCheckable(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setAutoRaise(true);
    m_toggle->setArrowType(Qt::RightArrow);
    QFont font = m_toggle->font();
    font.setBold(true);
    m_toggle->setFont(font);
    setTitle(title);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(18, 0, 0, 0);
    m_body->setVisible(false);
    layout->addWidget(m_body);
    // Runs for user clicks and for `setExpanded` alike, since both change the checked state.
    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) {
        showArrow();
        if (on && m_builder) {
            // The builder is moved out and emptied before it runs, so it runs only once, even if
            // it opens or closes the group itself.
            auto builder = std::move(m_builder);
            m_builder = nullptr;
            builder(m_bodyLayout);
        }
        // The body is shown only after it is built, so it first appears already filled.
        m_body->setVisible(on);
        emit expandedChanged(on);
    });
}

void DisclosureGroup::setTitle(const QString &title)
{
    PlainText::set(m_toggle, title);
}

bool DisclosureGroup::isExpanded() const
{
    return m_toggle->isChecked();
}

void DisclosureGroup::setExpanded(bool expanded)
{
    m_toggle->setChecked(expanded);
}

void DisclosureGroup::setBuilder(std::function<void(QVBoxLayout *)> builder)
{
    m_builder = std::move(builder);
    // A group that is already open builds at once; otherwise the toggle handler builds it on first
    // opening.
    if (isExpanded() && m_builder) {
        auto run = std::move(m_builder);
        m_builder = nullptr;
        run(m_bodyLayout);
    }
}

void DisclosureGroup::setSymbol(const QString &name)
{
    m_symbol = name;
    showArrow();
}

void DisclosureGroup::showArrow()
{
    const bool open = m_toggle->isChecked();
    // With no symbol, the button's own arrow is enough.
    if (m_symbol.isEmpty()) {
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        return;
    }
    // A tool button shows an arrow or an icon, never both: the icon draws the two side by side.
    const int side = m_toggle->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_toggle);
    const qreal scale = m_toggle->devicePixelRatioF();
    // The pixmap is arrow, 4 pixels of gap, then symbol, in device pixels: a 16-pixel side at
    // scale 2 gives 72 by 32 pixels, drawn as 36 by 16.
    QPixmap both(QSize(2 * side + 4, side) * scale);
    both.setDevicePixelRatio(scale);
    both.fill(Qt::transparent);
    {
        QPainter painter(&both);
        QStyleOption arrow;
        arrow.initFrom(m_toggle);
        arrow.rect = QRect(0, 0, side, side);
        arrow.state |= QStyle::State_Enabled;
        m_toggle->style()->drawPrimitive(open ? QStyle::PE_IndicatorArrowDown
                                              : QStyle::PE_IndicatorArrowRight,
                                         &arrow, &painter, m_toggle);
        symbolIcon(m_symbol).paint(&painter, QRect(side + 4, 0, side, side));
    }
    // The arrow is turned off, or the button would show it instead of the icon.
    m_toggle->setArrowType(Qt::NoArrow);
    m_toggle->setIconSize(QSize(2 * side + 4, side));
    m_toggle->setIcon(QIcon(both));
}
