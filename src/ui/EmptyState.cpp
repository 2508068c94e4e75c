/*
 * Builds the centred empty page from top to bottom: a stretch, the dimmed symbol, the title and
 * description as wrapping labels, a column of buttons, and another stretch. The equal stretches
 * keep the block in the vertical middle. Buttons are added later through `addButton` into the
 * column kept in `m_buttons`.
 */
#include "ui/EmptyState.h"
#include "ui/WrappingLabel.h"

#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The symbol dimmed as secondary text, 40 pixels square. Read and drawn when first painted:
// most empty states wait hidden until a list turns out empty.
class DimmedSymbol : public QWidget {
public:
    DimmedSymbol(const QIcon &icon, QWidget *parent) : QWidget(parent), m_icon(icon)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // A symbol with no icon takes no room, so the title sits directly under the top stretch.
    QSize sizeHint() const override { return m_icon.isNull() ? QSize(0, 0) : QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The Disabled mode draws the icon in its dimmed form.
        m_icon.paint(&painter, rect(), Qt::AlignCenter, QIcon::Disabled);
    }

private:
    QIcon m_icon;
};

} // namespace

EmptyState::EmptyState(const QString &symbol, const QString &title, const QString &text,
                       QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_title(new WrappingLabel(title, this)),
      m_text(new WrappingLabel(text, this)), m_buttons(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);

    auto *icon = new DimmedSymbol(symbolIcon(symbol), this);
    icon->setObjectName(QStringLiteral("emptyStateSymbol"));
    layout->addWidget(icon);

    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setFont(ShellStyle::font(17, QFont::Bold));
    m_text->setObjectName(QStringLiteral("emptyStateText"));
    ShellStyle::makeSecondary(m_text);
    // Both texts are centred because the whole page is centred on its width.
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
    // Each button is centred on its own row, so buttons of different widths still line up on the
    // centre.
    m_buttons->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}
