#pragma once

#include <QString>
#include <QTimeZone>

namespace GearTime {
// A service time ("at") as "MMM d, HH:mm" in `zone`; a text that is no internet date-time is
// given back unchanged.
QString display(const QString &text, const QTimeZone &zone);
} // namespace GearTime
