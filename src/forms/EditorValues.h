#pragma once

#include "core/JSONValue.h"
#include "catalog/ResourceEditing.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The flat values of the quick record editor, one structure for its five kinds; each kind
// shows and sends some of them.
struct EditorValues {
    QString name;
    QString notes;
    QString status;
    QString location;
    QString address;
    QString category;
    QString phone;
    QString type = QStringLiteral("event");
    QString mode = QStringLiteral("plane");
    QString carrier;
    QString reference;
    QString departure;
    QString arrival;
    QString timezone;
    qint64 tourID = 0;
    qint64 eventID = 0;
    bool published = true;
    bool completed = false;
    bool checkIn = false;
    bool hasStart = false;
    bool hasEnd = false;
    bool hasLoadIn = false;
    bool hasSoundcheck = false;
    bool hasLoadOut = false;
    QDateTime start;
    QDateTime end;
    QDateTime loadIn;
    QDateTime soundcheck;
    QDateTime loadOut;

    EditorValues() = default;
    // `now` is the moment used when neither the record nor the event gives a start.
    explicit EditorValues(const EditorRequest &request,
                          const QDateTime &now = QDateTime::currentDateTimeUtc());

    bool valid(const EditorRequest &request) const;
    JSONValue::Object payload(const EditorRequest &request) const;
    // The zone the times are shown and sent in: `timezone` when the database knows it, else
    // the system's.
    QTimeZone displayZone() const;
    // Only for events: the end lies before the start.
    bool endsBeforeStart() const { return end < start; }
};
