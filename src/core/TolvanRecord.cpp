#include "core/TolvanRecord.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>

#include <algorithm>

namespace {

bool isRunDelimiter(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
           c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

// Zone names reach the file system through the zone database, so only plain identifiers
// ("Europe/Paris", "America/Port-au-Prince", "Etc/GMT+5") are looked up.
bool isPlausibleZoneId(const QString &id)
{
    if (id.isEmpty() || id.size() > 64 || id.startsWith(u'/') || id.contains(QStringLiteral("..")))
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'/' || u == u'_' || u == u'-' ||
                        u == u'+';
        if (!ok)
            return false;
    }
    return true;
}

// Whether the zone database holds this identifier. QTimeZone alone is looser: it also takes a
// POSIX rule ("ABC3" becomes a made-up UTC-3 zone) and a folder of the database ("Europe"
// becomes UTC), so a name the server got wrong would silently move every time of the record.
// Backward links ("Asia/Calcutta", "US/Eastern") are database entries too; "localtime" is not,
// it only points at this machine's own zone.
// The database's own file is looked for first: Qt's list of identifiers is read from the
// database's tables on first use, which costs more than a whole start-up's zones.
bool zoneDatabaseKnows(const QString &id)
{
    for (const char *folder : {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/"}) {
        const QFileInfo entry(QLatin1String(folder) + id);
        if (entry.isFile() &&
            (!entry.isSymLink() || entry.symLinkTarget().startsWith(QLatin1String(folder))))
            return true;
    }
    return QTimeZone::isTimeZoneIdAvailable(id.toLatin1());
}

const QTimeZone &fallbackZone()
{
    static const QTimeZone zone(QByteArrayLiteral("America/Santo_Domingo"));
    return zone;
}

// The zone a "timezone" text names, else the fallback. Kept by name, since every start of
// every event reads its zone and building one from its name costs far more than a lookup.
QTimeZone zoneNamed(const QString &name)
{
    if (!isPlausibleZoneId(name))
        return fallbackZone();
    static QMutex mutex;
    static QHash<QString, QTimeZone> zones;
    const QMutexLocker lock(&mutex);
    if (const auto found = zones.constFind(name); found != zones.cend())
        return *found;
    QTimeZone zone = fallbackZone();
    if (zoneDatabaseKnows(name)) {
        const QTimeZone named(name.toLatin1());
        if (named.isValid())
            zone = named;
    }
    if (zones.size() >= 1024) // names from the server are not ours to hoard
        zones.clear();
    zones.insert(name, zone);
    return zone;
}

} // namespace

TolvanRecord TolvanRecord::decode(const JSONValue &value, const QString &codingPath)
{
    const JSONValue::Object *object = value.objectPointer();
    if (!object)
        throw DecodingError(
            QStringLiteral("Expected to decode a record object but found %1 instead.")
                .arg(value.typeName()),
            codingPath);
    TolvanRecord record(*object);
    if (record.id() <= 0)
        throw DecodingError(QStringLiteral("Missing record identifier"), codingPath);
    return record;
}

QList<TolvanRecord> TolvanRecord::records(const JSONValue &value)
{
    QList<TolvanRecord> result;
    const JSONValue::Array *array = value.arrayPointer();
    if (!array)
        return result;
    result.reserve(array->size());
    for (const JSONValue &element : *array) {
        if (const JSONValue::Object *object = element.objectPointer())
            result.append(TolvanRecord(*object));
    }
    return result;
}

JSONValue TolvanRecord::operator[](const char *key) const
{
    const auto found = fields.constFind(key);
    return found == fields.cend() ? JSONValue() : *found;
}

qint64 TolvanRecord::id() const
{
    const auto it = fields.constFind("id");
    if (it == fields.cend())
        return 0;
    return it->integer().value_or(0);
}

QString TolvanRecord::text(const QString &key, const QString &fallback) const
{
    return (*this)[key].text().value_or(fallback);
}

bool TolvanRecord::flag(const QString &key) const
{
    return (*this)[key].flag();
}

QList<TolvanRecord> TolvanRecord::records(const QString &key) const
{
    return records((*this)[key]);
}

QTimeZone TolvanRecord::timezone() const
{
    return zoneNamed(text(QStringLiteral("timezone")));
}

QDateTime TolvanRecord::start() const
{
    return eventStart().start;
}

EventStart TolvanRecord::eventStart() const
{
    EventStart result;
    result.zone = timezone();
    const std::optional<QDateTime> parsed =
        TourDate::parse(text(QStringLiteral("event_start")), result.zone);
    result.start = parsed.value_or(farFuture());
    result.msecs = result.start.toMSecsSinceEpoch();
    result.known = parsed.has_value();
    return result;
}

QString TolvanRecord::kindLabel() const
{
    const QString type = text(QStringLiteral("type"));
    if (type == u"event")
        return QStringLiteral("Show");
    if (type == u"rehersal")
        return QStringLiteral("Rehearsal");
    if (type == u"travel")
        return QStringLiteral("Travel");
    if (type == u"internal")
        return QStringLiteral("Internal");

    // Capitalise each run between blanks and line ends.
    QString result;
    result.reserve(type.size());
    qsizetype i = 0;
    while (i < type.size()) {
        if (isRunDelimiter(type.at(i))) {
            result += type.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < type.size() && !isRunDelimiter(type.at(end)))
            ++end;
        const qsizetype firstLength = type.at(i).isHighSurrogate() && i + 1 < end ? 2 : 1;
        result += type.mid(i, firstLength).toUpper();
        result += type.mid(i + firstLength, end - i - firstLength).toLower();
        i = end;
    }
    return result;
}

QDateTime TolvanRecord::farFuture()
{
    // After every date a four-digit wire year can name in any zone, so records without a
    // start sort after all others.
    static const QDateTime sentinel(QDate(10001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return sentinel;
}

size_t qHash(const TolvanRecord &record, size_t seed)
{
    return qHash(record.value(), seed);
}

// ---------------------------------------------------------------------------------------------
// TourDate

namespace {

// Two ASCII digits at `pos`, or -1.
int twoDigits(QStringView text, qsizetype pos)
{
    const char16_t a = text[pos].unicode();
    const char16_t b = text[pos + 1].unicode();
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
        return -1;
    return (a - u'0') * 10 + (b - u'0');
}

// `value` in ASCII digits, zero-padded to `width` digits.
QString padded(qint64 value, int width)
{
    quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value);
    char16_t reversed[20];
    int count = 0;
    do {
        reversed[count++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    const int digits = std::max(count, width);
    QString result(digits + (value < 0 ? 1 : 0), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    if (value < 0)
        *out++ = u'-';
    for (int i = count; i < digits; ++i)
        *out++ = u'0';
    while (count > 0)
        *out++ = reversed[--count];
    return result;
}

// An offset from UTC as "+hh", "+hhmm" or "+hh:mm" (seconds are dropped).
QString offsetText(int seconds, bool withMinutes, bool colon, bool minutesOnlyWhenNonZero = false)
{
    const QChar sign = seconds < 0 ? u'-' : u'+';
    const int total = std::abs(seconds) / 60;
    QString result = sign + padded(total / 60, 2);
    if (withMinutes && !(minutesOnlyWhenNonZero && total % 60 == 0)) {
        if (colon)
            result += u':';
        result += padded(total % 60, 2);
    }
    return result;
}

QString gmtText(int seconds, bool longForm)
{
    if (seconds == 0)
        return QStringLiteral("GMT");
    if (longForm)
        return QStringLiteral("GMT") + offsetText(seconds, true, true);
    const int total = std::abs(seconds) / 60;
    QString result =
        QStringLiteral("GMT") + (seconds < 0 ? u'-' : u'+') + QString::number(total / 60);
    if (total % 60)
        result += u':' + padded(total % 60, 2);
    return result;
}

// Day and month names and the day-period texts of the default locale, each read on first
// use: the system locale answers every name through a query, and a list formats thousands.
class LocaleNames {
public:
    static LocaleNames &current()
    {
        thread_local LocaleNames names;
        const QLocale locale;
        if (names.m_locale != locale)
            names = LocaleNames(locale);
        return names;
    }

    const QLocale &locale() const { return m_locale; }
    const QString &month(int month, QLocale::FormatType format, bool standalone)
    {
        return once(m_months[standalone][format][month - 1], [&] {
            return standalone ? m_locale.standaloneMonthName(month, format)
                              : m_locale.monthName(month, format);
        });
    }
    const QString &day(int weekday, QLocale::FormatType format, bool standalone)
    {
        return once(m_days[standalone][format][weekday - 1], [&] {
            return standalone ? m_locale.standaloneDayName(weekday, format)
                              : m_locale.dayName(weekday, format);
        });
    }
    const QString &dayPeriod(bool afternoon)
    {
        return once(m_dayPeriods[afternoon],
                    [&] { return afternoon ? m_locale.pmText() : m_locale.amText(); });
    }

private:
    LocaleNames() = default;
    // A name is read from the locale the first time it is asked for.
    template <typename Read> static const QString &once(QString &slot, Read read)
    {
        if (slot.isNull())
            slot = read();
        return slot;
    }

    explicit LocaleNames(const QLocale &locale) : m_locale(locale) {}

    QLocale m_locale;
    // [standalone][QLocale::FormatType][index]
    QString m_months[2][3][12];
    QString m_days[2][3][7];
    QString m_dayPeriods[2];
};

// One pattern field: `letter` repeated `count` times.
QString formatField(QChar letter, int count, const QDateTime &local, const QDate &date,
                    const QTime &time, const QTimeZone &zone, LocaleNames &names)
{
    const QLocale &locale = names.locale();
    const auto nameFormat = [count] {
        return count == 4   ? QLocale::LongFormat
               : count >= 5 ? QLocale::NarrowFormat
                            : QLocale::ShortFormat;
    };
    switch (letter.unicode()) {
    case u'G':
        if (count == 4)
            return date.year() > 0 ? QStringLiteral("Anno Domini")
                                   : QStringLiteral("Before Christ");
        if (count >= 5)
            return date.year() > 0 ? QStringLiteral("A") : QStringLiteral("B");
        return date.year() > 0 ? QStringLiteral("AD") : QStringLiteral("BC");
    case u'y':
    case u'u':
    case u'Y': {
        int year = date.year();
        if (letter == u'Y')
            date.weekNumber(&year);
        if (count == 2)
            return padded(std::abs(year) % 100, 2);
        return padded(letter == u'u' ? year : std::abs(year), count);
    }
    case u'Q':
    case u'q': {
        const int quarter = (date.month() - 1) / 3 + 1;
        if (count <= 2)
            return padded(quarter, count);
        if (count == 3)
            return QStringLiteral("Q%1").arg(quarter);
        static const char *const names[] = {"1st quarter", "2nd quarter", "3rd quarter",
                                            "4th quarter"};
        return count == 4 ? QString::fromLatin1(names[quarter - 1]) : QString::number(quarter);
    }
    case u'M':
    case u'L':
        if (count <= 2)
            return padded(date.month(), count);
        return names.month(date.month(), nameFormat(), letter == u'L');
    case u'w':
        return padded(date.weekNumber(), qMin(count, 2));
    case u'W': {
        const int firstWeekday = QDate(date.year(), date.month(), 1).dayOfWeek();
        const int firstDay = locale.firstDayOfWeek();
        const int lead = (firstWeekday - firstDay + 7) % 7;
        return QString::number((date.day() - 1 + lead) / 7 + 1);
    }
    case u'd':
        return padded(date.day(), qMin(count, 2));
    case u'D':
        return padded(date.dayOfYear(), qMin(count, 3));
    case u'F':
        return QString::number((date.day() - 1) / 7 + 1);
    case u'g':
        return QString::number(date.toJulianDay() - 2400001);
    case u'e':
    case u'c':
        if (count <= 2) {
            const int local = (date.dayOfWeek() - locale.firstDayOfWeek() + 7) % 7 + 1;
            return padded(local, letter == u'c' ? 1 : count);
        }
        Q_FALLTHROUGH();
    case u'E': {
        if (count == 6) // the short two-letter form
            return names.day(date.dayOfWeek(), QLocale::ShortFormat, false).left(2);
        const QLocale::FormatType format = count == 4   ? QLocale::LongFormat
                                           : count == 5 ? QLocale::NarrowFormat
                                                        : QLocale::ShortFormat;
        return names.day(date.dayOfWeek(), format, letter == u'c');
    }
    case u'a':
    case u'b':
    case u'B':
        return names.dayPeriod(time.hour() >= 12);
    case u'h': {
        const int hour = time.hour() % 12;
        return padded(hour == 0 ? 12 : hour, qMin(count, 2));
    }
    case u'H':
        return padded(time.hour(), qMin(count, 2));
    case u'K':
        return padded(time.hour() % 12, qMin(count, 2));
    case u'k':
        return padded(time.hour() == 0 ? 24 : time.hour(), qMin(count, 2));
    case u'm':
        return padded(time.minute(), qMin(count, 2));
    case u's':
        return padded(time.second(), qMin(count, 2));
    case u'S': {
        // Fractional seconds, truncated to `count` digits.
        QString digits = padded(time.msec(), 3);
        if (count <= 3)
            return digits.left(count);
        return digits + QString(count - 3, u'0');
    }
    case u'A':
        return padded(time.msecsSinceStartOfDay(), count);
    case u'z':
        if (count >= 4)
            return zone.displayName(local, QTimeZone::LongName, locale);
        return zone.abbreviation(local);
    case u'Z':
        if (count == 4)
            return gmtText(local.offsetFromUtc(), true);
        if (count >= 5)
            return local.offsetFromUtc() == 0 ? QStringLiteral("Z")
                                              : offsetText(local.offsetFromUtc(), true, true);
        return offsetText(local.offsetFromUtc(), true, false);
    case u'O':
        return gmtText(local.offsetFromUtc(), count >= 4);
    case u'v':
        if (count >= 4)
            return zone.displayName(QTimeZone::GenericTime, QTimeZone::LongName, locale);
        return zone.abbreviation(local);
    case u'V':
        if (count == 2)
            return QString::fromLatin1(zone.id());
        if (count == 3)
            return zone.displayName(QTimeZone::GenericTime, QTimeZone::LongName, locale);
        return zone.abbreviation(local);
    case u'X':
    case u'x': {
        const int offset = local.offsetFromUtc();
        if (letter == u'X' && offset == 0)
            return QStringLiteral("Z");
        switch (count) {
        case 1:
            return offsetText(offset, true, false, true);
        case 2:
        case 4:
            return offsetText(offset, true, false);
        default:
            return offsetText(offset, true, true);
        }
    }
    default:
        // Not a field we know: written as it stands.
        return QString(count, letter);
    }
}

bool isPatternLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

std::optional<QDateTime> TourDate::parse(const QString &text, const QTimeZone &zone)
{
    if (text.size() < 10)
        return std::nullopt;
    const bool withTime = text.size() >= 19;
    QString taken = text.left(withTime ? 19 : 10);
    taken.replace(u'T', u' ');
    const QStringView view(taken);

    // "yyyy-MM-dd", then " HH:mm:ss" when there is a time.
    for (qsizetype i = 0; i < 4; ++i) {
        if (view[i] < u'0' || view[i] > u'9')
            return std::nullopt;
    }
    if (view[4] != u'-' || view[7] != u'-')
        return std::nullopt;
    const int year = view.left(4).toInt();
    const int month = twoDigits(view, 5);
    const int day = twoDigits(view, 8);
    if (month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (withTime) {
        if (view[10] != u' ' || view[13] != u':' || view[16] != u':')
            return std::nullopt;
        hour = twoDigits(view, 11);
        minute = twoDigits(view, 14);
        second = twoDigits(view, 17);
        if (hour < 0 || minute < 0 || second < 0 || !QTime::isValid(hour, minute, second))
            return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    const QDateTime result(date, time, zone);
    if (result.isValid())
        return result;
    if (!zone.isValid())
        return std::nullopt;
    // A wall-clock time skipped by a daylight-saving change: read it with the offset in force
    // just before the change, which lands the same distance past the jump (02:30 becomes 03:30).
    const QDateTime asUtc(date, time, QTimeZone::utc());
    const int before = zone.offsetFromUtc(asUtc.addSecs(-86400));
    const QDateTime shifted = asUtc.addSecs(-before).toTimeZone(zone);
    if (!shifted.isValid())
        return std::nullopt;
    return shifted;
}

QString TourDate::encode(const QDateTime &date, const QTimeZone &zone)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDate d = local.date();
    const QTime t = local.time();
    return padded(d.year(), 4) + u'-' + padded(d.month(), 2) + u'-' + padded(d.day(), 2) + u' ' +
           padded(t.hour(), 2) + u':' + padded(t.minute(), 2) + u':' + padded(t.second(), 2);
}

QString TourDate::display(const QDateTime &date, const QTimeZone &zone, const QString &format)
{
    // Unicode date patterns: runs of one ASCII letter are fields, text in single quotes is
    // literal ('' is one quote), everything else is copied. Names come from the user's locale;
    // digits stay ASCII so day keys and paths built from this text stay readable by the server.
    LocaleNames &names = LocaleNames::current();
    const QDateTime local = date.toTimeZone(zone);
    const QDate day = local.date();
    const QTime time = local.time();
    QString out;
    out.reserve(format.size() + 16);
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            if (i + 1 < n && format.at(i + 1) == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            ++i;
            while (i < n) {
                if (format.at(i) == u'\'') {
                    if (i + 1 < n && format.at(i + 1) == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += format.at(i++);
            }
            continue;
        }
        if (isPatternLetter(c)) {
            qsizetype end = i;
            while (end < n && format.at(end) == c)
                ++end;
            out += formatField(c, int(end - i), local, day, time, zone, names);
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}
