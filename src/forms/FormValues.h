#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// Small readings shared by the record forms and the quick editor.
namespace FormValues {

// The zone the zone database holds under this name, or none. Synthetic ids such as
// "UTC+05:00" and POSIX rules are not zones a record can name.
std::optional<QTimeZone> knownZone(const QString &name);

// Every zone name the database holds, sorted by plain comparison.
QStringList knownZoneNames();

// The zones a time-zone sheet offers: the system's, the selected one and every known one,
// only real zones, narrowed to names (underscores read as blanks) containing `search`
// without regard to case, sorted.
QStringList zoneChoices(const QString &selected, const QString &search);

// The whole text as a finite number: no blanks around it, no decimal comma, nothing left
// over ("1e3" and "-4" pass; " 5", "12,5", "1e400" and "inf" fail).
std::optional<double> parseNumber(const QString &text);

// The first moment at or after `wallClock` on `day` in `zone`: the wall-clock time itself,
// or, when a clock change skips it, the moment the change happens.
QDateTime firstMomentAt(const QDate &day, const QTime &wallClock, const QTimeZone &zone);

// "start_time" -> "Start Time": blanks for underscores, each word capitalised.
QString capitalisedWords(const QString &text);

} // namespace FormValues
