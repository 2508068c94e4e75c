#pragma once

#include "core/TolvanRecord.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

// The small touring workspace shown in preview mode: a user who owns one crew, one tour with
// three show days, three crew members, one coach journey, one hotel and a show-day schedule
// for every event. Everything but the events is fixed; the events are built relative to the
// moment they are asked for, so the sample keeps looking current.
namespace PreviewData {

const TolvanRecord &user();
const TolvanRecord &team();
const QList<TolvanRecord> &tours();
const QList<TolvanRecord> &members();
const QList<TolvanRecord> &flights();
const QList<TolvanRecord> &hotels();

// Three events three days apart, each at 20:00 in the sample zone, the first on the day of
// `now` there (even when that hour has passed).
QList<TolvanRecord> events(const QDateTime &now);

// Load-in, soundcheck, doors and show on the event's start day, in the event's own zone.
QList<TolvanRecord> schedule(const TolvanRecord &event);

// The zone every sample date is written in.
QTimeZone sampleZone();

// The first moment of `day` in `zone` whose clock reads `time`, or the next moment that exists
// when the clock skips it.
QDateTime wallClock(const QDate &day, const QTime &time, const QTimeZone &zone);

} // namespace PreviewData
