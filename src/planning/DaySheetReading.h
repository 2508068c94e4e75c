#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How the day sheet reads the server's payloads: the reader's "data", the workflow's data and
// state, blocks, schedule lines and their check-in. No widgets, so every rule is testable alone.
namespace DaySheetReading {

// "yyyy-MM-dd" in ASCII digits of the Gregorian date, whatever the user's locale or calendar:
// the server keys days this way.
QString dayKey(QDate date);
// "day-sheets/<day key>".
QString dayPath(QDate date);

// The reader payload's "blocks", or none.
JSONValue::Array readerBlocks(const JSONValue &day);
// The workflow's data "raw"."blocks", or none.
JSONValue::Array editorBlocks(const JSONValue &data);

QString pageTitle(const JSONValue &day);
QString pageSubtitle(const JSONValue &day, const QString &dayKey);

QString blockTitle(const JSONValue &block);
// "venue · place · timezone" of those present (an empty text counts).
QString blockSubtitle(const JSONValue &block);
// The block's "event"."id" read as an integer.
std::optional<qint64> blockEventID(const JSONValue &block);
// The block's schedule lines (objects only), in order.
QList<TolvanRecord> scheduleLines(const JSONValue &block);

// The block detail keys in the order shown, and their labels ("weather_label" -> "Weather Label").
const QStringList &detailKeys();
QString detailLabel(const QString &key);
bool detailShown(const JSONValue &block, const QString &key);

// A line's check-in column: none when "check_in" is JSON null.
bool showsCheckIn(const TolvanRecord &line);
bool isCheckedIn(const TolvanRecord &line);
// "<count> / <of> here".
QString checkInCaption(const TolvanRecord &line);
// "Missing: a, b", or none when nobody is listed.
std::optional<QString> missingCaption(const TolvanRecord &line);
// "schedules/<id>/check-in".
QString checkInPath(qint64 lineID);

// The fields offered for rewording the record named by a rewording key.
QStringList wordFields(const QString &wordKey);
// Whether a visibility key is switched off in the workflow's data.
bool isHidden(const JSONValue &data, const QString &key);
// Whether the workflow's data allows the AI tools.
bool aiEnabled(const JSONValue &data);
// "times" -> "Times".
QString capitalisedFirst(const QString &text);

// The call editor's first text: "name", then ": description" when there is one.
QString lineEditorText(const TolvanRecord &line);

} // namespace DaySheetReading
