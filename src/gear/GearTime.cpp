#include "gear/GearTime.h"

#include "core/TolvanRecord.h"

#include <QDateTime>

QString GearTime::display(const QString &text, const QTimeZone &zone)
{
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    // A bare date or a time without a zone is no internet date-time.
    if (!when.isValid() || text.size() < 20)
        return text;
    return TourDate::display(when, zone, QStringLiteral("MMM d, HH:mm"));
}
