#pragma once

#include "core/TolvanRecord.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// One action offered under a record's details.
struct RecordAction {
    enum class Kind {
        markRead,      // POST "announcements/read"
        download,      // a file through the save panel (`path`)
        link,          // opens `url` in the browser
        saveVenue,     // POST "oplo/events/<id>/venue"
        shiftSchedule, // opens the schedule shift tool
        tourDesign,    // opens the day-sheet design tool
    };
    Kind kind = Kind::download;
    QString text;
    QString path; // request path of downloads and writes
    QUrl url;     // links only

    bool operator==(const RecordAction &) const = default;
};

using AllowsRule = std::function<bool(const QString &resource, const QString &action)>;

// The actions a record of the kind `definitionID` offers, in the order they are shown.
QList<RecordAction> resourceActions(const QString &definitionID, const TolvanRecord &record,
                                    const AllowsRule &allows);

// A record field's address, when it is an absolute http or https address with a host.
std::optional<QUrl> openableLink(const QString &text);
