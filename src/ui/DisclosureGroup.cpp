#include "ui/DisclosureGroup.h"
#include "ui/PlainText.h"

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
    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) {
        m_toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        if (on && m_builder) {
            auto builder = std::move(m_builder);
            m_builder = nullptr;
            builder(m_bodyLayout);
        }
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
    if (isExpanded() && m_builder) {
        auto run = std::move(m_builder);
        m_builder = nullptr;
        run(m_bodyLayout);
    }
}
