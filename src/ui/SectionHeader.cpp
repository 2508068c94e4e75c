#include "ui/SectionHeader.h"
#include "ui/WrappingLabel.h"

#include "ui/PlainText.h"
#include "ui/ShellStyle.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

SectionHeader::SectionHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_title(new WrappingLabel(title, this)),
      m_subtitle(new WrappingLabel(subtitle, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_title->setFont(ShellStyle::font(28, QFont::Bold));
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_subtitle->setObjectName(QStringLiteral("sectionSubtitle"));
    ShellStyle::makeSecondary(m_subtitle);

    for (QLabel *label : {m_title, m_subtitle}) {
        // Height follows the width it gets: without this a longer title is laid out at the
        // label's narrow preferred width, two lines tall, however wide the page is.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
        layout->addWidget(label);
    }
    keepAtLeadingEdge();
    // An empty subtitle still keeps its line, so pages line up whatever the text.
    m_subtitle->setMinimumHeight(m_subtitle->fontMetrics().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SectionHeader::keepAtLeadingEdge()
{
    // A bare AlignLeading lets a right-to-left title run to the far edge of a left-to-right
    // page (the text's own direction decides then); the page's direction decides here.
    const Qt::Alignment leading =
        QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter);
    m_title->setAlignment(leading);
    m_subtitle->setAlignment(leading);
}

void SectionHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        keepAtLeadingEdge();
}

QString SectionHeader::title() const
{
    return m_title->text();
}

QString SectionHeader::subtitle() const
{
    return m_subtitle->text();
}

void SectionHeader::setTitle(const QString &title)
{
    PlainText::set(m_title, title);
}

void SectionHeader::setSubtitle(const QString &subtitle)
{
    PlainText::set(m_subtitle, subtitle);
}
