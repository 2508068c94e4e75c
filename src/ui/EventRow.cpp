#include "ui/EventRow.h"

#include "ui/Accent.h"
#include "ui/ShellStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

EventRow::EventRow(const TolvanRecord &event, QWidget *parent)
    : QWidget(parent), m_event(event), m_month(plainLabel(this)), m_day(plainLabel(this)),
      m_name(plainLabel(this)), m_place(plainLabel(this)), m_detail(plainLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);

    auto *badge = new QWidget(this);
    badge->setFixedWidth(48);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->setSpacing(2);
    m_month->setFont(ShellStyle::caption(QFont::DemiBold));
    QPalette monthPalette = m_month->palette();
    monthPalette.setColor(QPalette::WindowText, tolvanOrange());
    m_month->setPalette(monthPalette);
    m_day->setFont(ShellStyle::font(26, QFont::DemiBold));
    for (QLabel *label : {m_month, m_day}) {
        label->setAlignment(Qt::AlignCenter);
        badgeLayout->addWidget(label);
    }
    row->addWidget(badge, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    const QFont nameFont = ShellStyle::headline();
    m_name->setFont(nameFont);
    m_name->setWordWrap(true);
    // Headline at most two lines.
    m_name->setMaximumHeight(QFontMetrics(nameFont).lineSpacing() * 2 + 2);
    ShellStyle::makeSecondary(m_place);
    ShellStyle::makeSecondary(m_detail);
    m_detail->setFont(ShellStyle::caption());
    for (QLabel *label : {m_name, m_place, m_detail}) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);

    const QDateTime start = event.start();
    const QTimeZone zone = event.timezone();
    m_month->setText(TourDate::display(start, zone, QStringLiteral("MMM")).toUpper());
    m_day->setText(TourDate::display(start, zone, QStringLiteral("d")));
    m_name->setText(event.text(QStringLiteral("name")));
    m_place->setText(placeLine(event));
    m_detail->setText(detailLine(event));
}

QString EventRow::placeLine(const TolvanRecord &event)
{
    if (const auto location = event[QStringLiteral("location")].text())
        return *location;
    if (const auto address = event[QStringLiteral("address_address")].text())
        return *address;
    return QStringLiteral("Venue to be confirmed");
}

QString EventRow::detailLine(const TolvanRecord &event)
{
    // Combined texts drop an empty part rather than show a dangling separator.
    const QString kind = event.kindLabel();
    const QString time =
        TourDate::display(event.start(), event.timezone(), QStringLiteral("h:mm a"));
    if (kind.isEmpty())
        return time;
    return kind + QStringLiteral(" · ") + time;
}

QString EventRow::monthText() const
{
    return m_month->text();
}

QString EventRow::dayText() const
{
    return m_day->text();
}

QString EventRow::nameText() const
{
    return m_name->text();
}

QString EventRow::placeText() const
{
    return m_place->text();
}

QString EventRow::detailText() const
{
    return m_detail->text();
}
