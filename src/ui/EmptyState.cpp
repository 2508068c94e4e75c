#include "ui/EmptyState.h"
#include "ui/WrappingLabel.h"

#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EmptyState::EmptyState(const QString &symbol, const QString &title, const QString &text,
                       QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_title(new WrappingLabel(title, this)),
      m_text(new WrappingLabel(text, this)), m_buttons(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("emptyStateSymbol"));
    icon->setTextFormat(Qt::PlainText);
    const QIcon symbolImage = symbolIcon(symbol);
    if (!symbolImage.isNull())
        icon->setPixmap(
            symbolImage.pixmap(QSize(40, 40), QIcon::Disabled)); // dimmed, as secondary text
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setFont(ShellStyle::font(17, QFont::Bold));
    m_text->setObjectName(QStringLiteral("emptyStateText"));
    ShellStyle::makeSecondary(m_text);
    for (QLabel *label : {m_title, m_text}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    m_buttons->setSpacing(6);
    m_buttons->setAlignment(Qt::AlignHCenter);
    layout->addLayout(m_buttons);
    layout->addStretch(1);
}

QString EmptyState::title() const
{
    return m_title->text();
}

QString EmptyState::text() const
{
    return m_text->text();
}

QPushButton *EmptyState::addButton(const QString &label)
{
    auto *button = new QPushButton(label, this);
    m_buttons->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}
