/*
 * Helpers for form input: they check and list time zone names, read typed numbers, place a
 * wall-clock time in a zone and turn stored words into titles. knownZone is the test the other
 * zone helpers build on: knownZoneNames caches every database id it accepts, and zoneChoices
 * filters those for a picker.
 */
#include "forms/FormValues.h"

#include "core/TolvanRecord.h"

#include <QSet>

#include <charconv>
#include <cmath>
#include <string>

namespace FormValues {

std::optional<QTimeZone> knownZone(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    // The record's own reading is the one place that asks the zone database; it falls back
    // to its default zone for anything else, so a match by name means the name is real.
    static const QString fallback = QStringLiteral("America/Santo_Domingo");
    const QTimeZone zone =
        TolvanRecord(JSONValue::Object{{QStringLiteral("timezone"), JSONValue(name)}}).timezone();
    // A name other than the fallback counts only if the zone read back carries the same id; the
    // fallback name itself is accepted outright.
    if (name != fallback && QString::fromLatin1(zone.id()) != name)
        return std::nullopt;
    return zone;
}

QStringList knownZoneNames()
{
    static const QStringList names = [] {
        QStringList result;
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
            const QString name = QString::fromLatin1(id);
            if (knownZone(name))
                result.append(name);
        }
        result.sort();
        result.removeDuplicates();
        return result;
    }();
    return names;
}

QStringList zoneChoices(const QString &selected, const QString &search)
{
    // The system zone and the current choice go in first so they are checked even if the id list
    // lacks them; seen drops repeats, and the final sort sets the order.
    QStringList candidates{QString::fromLatin1(QTimeZone::systemTimeZoneId()), selected};
    candidates.append(knownZoneNames());
    QStringList result;
    QSet<QString> seen;
    for (const QString &name : candidates) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        if (!knownZone(name))
            continue;
        // The search matches the name with underscores read as spaces and ignores case, so new
        // york finds America/New_York.
        if (!search.isEmpty()) {
            QString shown = name;
            shown.replace(u'_', u' ');
            if (!shown.contains(search, Qt::CaseInsensitive))
                continue;
        }
        result.append(name);
    }
    result.sort();
    return result;
}

std::optional<double> parseNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    // Any non-ASCII character fails the whole text, so digits from other scripts are rejected
    // rather than cut to one byte.
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(char(c.unicode()));
    }
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    // A leading plus is written by people; from_chars takes only a minus.
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-' || *begin == '+')
            return std::nullopt;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be used and the value must be finite: "2.5x" fails on the leftover x,
    // "inf" and "nan" parse but are refused, and "+2.5" gives 2.5.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QDateTime firstMomentAt(const QDate &day, const QTime &wallClock, const QTimeZone &zone)
{
    const QDateTime direct(day, wallClock, zone);
    // A time that reads back at the same wall clock in the zone exists there and is returned; any
    // other result means the clock skips it.
    if (direct.isValid() && direct.toTimeZone(zone).time() == wallClock)
        return direct;
    // The wall clock jumps over this time: find the change whose skipped span holds it.
    const QDateTime naive(day, wallClock, QTimeZone::utc());
    QDateTime from = naive.addDays(-2);
    for (int i = 0; i < 8; ++i) {
        const QTimeZone::OffsetData next = zone.nextTransition(from);
        if (!next.atUtc.isValid() || next.atUtc > naive.addDays(2))
            break;
        // Example: the clock jumps from 02:00 at UTC−5 to 03:00 at UTC−4, with the change at 07:00
        // UTC. skippedFrom and skippedTo then hold 02:00 and 03:00 as UTC-labelled wall times, so
        // 02:30 falls inside, and the change itself, 03:00 local, is returned.
        const int before = zone.offsetFromUtc(next.atUtc.addSecs(-1));
        const int after = next.offsetFromUtc;
        const QDateTime skippedFrom = next.atUtc.addSecs(before);
        const QDateTime skippedTo = next.atUtc.addSecs(after);
        if (after > before && naive >= skippedFrom.toUTC() && naive < skippedTo.toUTC())
            return next.atUtc.toTimeZone(zone);
        from = next.atUtc;
    }
    // No change found: read the wall clock with the offset of the day before.
    const int offset = zone.offsetFromUtc(naive.addDays(-1));
    return naive.addSecs(-offset).toTimeZone(zone);
}

// Underscores become spaces, and each word gets an upper first letter and a lower rest, so
// "IN_progress" becomes "In Progress".
QString capitalisedWords(const QString &text)
{
    QString result = text;
    result.replace(u'_', u' ');
    bool startOfWord = true;
    for (QChar &c : result) {
        if (c.isSpace()) {
            startOfWord = true;
            continue;
        }
        c = startOfWord ? c.toUpper() : c.toLower();
        startOfWord = false;
    }
    return result;
}

} // namespace FormValues
