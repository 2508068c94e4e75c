/*
 * Pure helpers that turn the day sheet payloads into what the screen shows and the paths it
 * requests. They cover the day key and path, the blocks of the reader payload (`blocks`) or of the
 * editor payload (`raw.blocks`), titles and subtitles with fallbacks, which details a block shows,
 * check-in state and captions, and the fields a reword can change. None keeps state: each reads
 * only the `JSONValue` or `TolvanRecord` it is given. When a key is missing or of another type,
 * each falls back to an empty list, empty text, a fixed caption or false.
 */
#include "planning/DaySheetReading.h"

namespace DaySheetReading {

namespace {
// A value with no text gives an empty string, so callers can test `isEmpty` instead of unwrapping
// an optional.
QString textOf(const JSONValue &value)
{
    return value.text().value_or(QString());
}
} // namespace

QString dayKey(QDate date)
{
    // QDate is always the proleptic Gregorian calendar; the digits are written by hand so no
    // locale can turn them into other numerals.
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// The request path of a day is its `dayKey` under `day-sheets/`.
QString dayPath(QDate date)
{
    return QStringLiteral("day-sheets/") + dayKey(date);
}

JSONValue::Array readerBlocks(const JSONValue &day)
{
    const JSONValue blocks = day[QStringLiteral("blocks")];
    return blocks.isArray() ? blocks.arrayValue() : JSONValue::Array{};
}

// The editor's blocks sit under `raw`; a payload without a `raw` object yields no blocks and never
// falls back to a top-level `blocks`.
JSONValue::Array editorBlocks(const JSONValue &data)
{
    const JSONValue raw = data[QStringLiteral("raw")];
    if (!raw.isObject())
        return {};
    const JSONValue blocks = raw[QStringLiteral("blocks")];
    return blocks.isArray() ? blocks.arrayValue() : JSONValue::Array{};
}

// Falls back from title to label to a fixed caption, so a day with a label and no title shows the
// label both here and in `pageSubtitle`.
QString pageTitle(const JSONValue &day)
{
    if (auto title = day[QStringLiteral("title")].text())
        return *title;
    if (auto label = day[QStringLiteral("label")].text())
        return *label;
    return QStringLiteral("Day sheet");
}

QString pageSubtitle(const JSONValue &day, const QString &dayKey)
{
    return day[QStringLiteral("label")].text().value_or(dayKey);
}

QString blockTitle(const JSONValue &block)
{
    if (auto headline = block[QStringLiteral("headline")].text())
        return *headline;
    if (auto name = block[QStringLiteral("event")][QStringLiteral("name")].text())
        return *name;
    return QStringLiteral("Tour day");
}

// Only the keys that hold text are joined, in the order venue, place, timezone; with none of them
// the subtitle is empty.
QString blockSubtitle(const JSONValue &block)
{
    QStringList parts;
    for (const char *key : {"venue", "place", "timezone"}) {
        if (auto text = block[QString::fromLatin1(key)].text())
            parts << *text;
    }
    return parts.join(QStringLiteral(" · "));
}

std::optional<qint64> blockEventID(const JSONValue &block)
{
    return block[QStringLiteral("event")][QStringLiteral("id")].integer();
}

QList<TolvanRecord> scheduleLines(const JSONValue &block)
{
    return block[QStringLiteral("schedule")].records();
}

// The block keys the detail section offers, in the order shown; `detailShown` decides which of
// them a given block actually has.
const QStringList &detailKeys()
{
    static const QStringList keys{
        QStringLiteral("times"),     QStringLiteral("travel"),
        QStringLiteral("hotels"),    QStringLiteral("meals"),
        QStringLiteral("drive"),     QStringLiteral("weather_label"),
        QStringLiteral("altitude"),  QStringLiteral("venue_details"),
        QStringLiteral("emergency"), QStringLiteral("documents"),
        QStringLiteral("notes"),
    };
    return keys;
}

// For example, `weather_label` becomes `Weather Label` and `venue_details` becomes `Venue
// Details`.
QString detailLabel(const QString &key)
{
    QStringList words = QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')).split(u' ');
    for (QString &word : words)
        word = capitalisedFirst(word);
    return words.join(u' ');
}

// A string, number or bool always counts as shown, even an empty string, zero or false; an object
// or array counts only when it has members; null or a missing key never does.
bool detailShown(const JSONValue &block, const QString &key)
{
    if (!block.isObject() || !block.contains(key))
        return false;
    const JSONValue value = block[key];
    switch (value.type()) {
    case JSONValue::Type::String:
    case JSONValue::Type::Number:
    case JSONValue::Type::Bool:
        return true;
    case JSONValue::Type::Object:
        return !value.objectPointer()->isEmpty();
    case JSONValue::Type::Array:
        return !value.arrayPointer()->isEmpty();
    case JSONValue::Type::Null:
        return false;
    }
    return false;
}

// Check-in is offered unless the line carries `check_in` set explicitly to null; a line with no
// `check_in` key still shows it.
bool showsCheckIn(const TolvanRecord &line)
{
    return !(line.fields.contains(QStringLiteral("check_in")) &&
             line.fields.value(QStringLiteral("check_in")).isNull());
}

// Only a `check_in` object whose `me` is true counts as checked in.
bool isCheckedIn(const TolvanRecord &line)
{
    const JSONValue checkIn = line.fields.value(QStringLiteral("check_in"));
    if (!checkIn.isObject())
        return false;
    return checkIn[QStringLiteral("me")].flag();
}

// For example, `count` 3 and `of` 5 read as `3 / 5 here`.
QString checkInCaption(const TolvanRecord &line)
{
    const JSONValue checkIn = line.fields.value(QStringLiteral("check_in"));
    return checkIn[QStringLiteral("count")].display() + QStringLiteral(" / ") +
           checkIn[QStringLiteral("of")].display() + QStringLiteral(" here");
}

// Gives no caption when `missing` is absent, not an array or empty, so the screen can leave the
// row out.
std::optional<QString> missingCaption(const TolvanRecord &line)
{
    const JSONValue missing =
        line.fields.value(QStringLiteral("check_in"))[QStringLiteral("missing")];
    if (!missing.isArray() || missing.arrayPointer()->isEmpty())
        return std::nullopt;
    QStringList names;
    for (const JSONValue &name : *missing.arrayPointer())
        names << name.display();
    return QStringLiteral("Missing: ") + names.join(QStringLiteral(", "));
}

QString checkInPath(qint64 lineID)
{
    return QStringLiteral("schedules/") + QString::number(lineID) + QStringLiteral("/check-in");
}

// The prefix of the reword key picks the editable fields; a key with any other prefix gets name,
// address and phone.
QStringList wordFields(const QString &wordKey)
{
    if (wordKey.startsWith(QStringLiteral("notes:")))
        return {QStringLiteral("text")};
    if (wordKey.startsWith(QStringLiteral("block:")))
        return {QStringLiteral("headline")};
    if (wordKey.startsWith(QStringLiteral("hotel:")))
        return {QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("phone"),
                QStringLiteral("breakfast")};
    return {QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("phone")};
}

// The hidden keys are read from `data.hidden`; elements that are not strings are skipped.
bool isHidden(const JSONValue &data, const QString &key)
{
    const JSONValue hidden = data[QStringLiteral("data")][QStringLiteral("hidden")];
    if (!hidden.isArray())
        return false;
    for (const JSONValue &element : *hidden.arrayPointer()) {
        if (element.isString() && element.stringValue() == key)
            return true;
    }
    return false;
}

bool aiEnabled(const JSONValue &data)
{
    return data[QStringLiteral("ai")].flag();
}

// Only the first character is raised to upper case; the rest keeps its case.
QString capitalisedFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// A line with a description shows as `name: description`; without one, the name alone.
QString lineEditorText(const TolvanRecord &line)
{
    const QString name = textOf(line.fields.value(QStringLiteral("name")));
    const QString description = textOf(line.fields.value(QStringLiteral("description")));
    return description.isEmpty() ? name : name + QStringLiteral(": ") + description;
}

} // namespace DaySheetReading
