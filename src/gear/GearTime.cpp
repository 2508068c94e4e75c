#include "gear/GearTime.h"

#include "core/TolvanRecord.h"

#include <QDateTime>

QString GearTime::display(const QString &text, const QTimeZone &zone)
{
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    // An internet date-time always names its offset; Qt reads a text without one (or a bare
    // date) as this computer's local time, which would shift it by the local zone.
    if (!when.isValid() || when.timeSpec() == Qt::LocalTime || text.size() < 20)
        return text;
    return TourDate::display(when, zone, QStringLiteral("MMM d, HH:mm"));
}
