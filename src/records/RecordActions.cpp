/*
 * Builds the actions a record offers. openableLink accepts only absolute http or https text with a
 * host. resourceActions combines the downloads and edits of each resource with one link for each
 * openable URL field. Actions that need a permission ask the allows rule, and a missing rule
 * denies them all.
 */
#include "records/RecordActions.h"

std::optional<QUrl> openableLink(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // StrictMode rejects malformed text instead of repairing it. Relative or host-less results,
    // such as "/files/3" or "mailto:x", are refused.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    // The scheme is lower-cased before comparing, so "HTTPS" passes.
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

QList<RecordAction> resourceActions(const QString &definitionID, const TolvanRecord &record,
                                    const AllowsRule &allows)
{
    using Kind = RecordAction::Kind;
    const QString id = QString::number(record.id());
    // Without an allows rule, can is false for every pair, so the update and create actions below
    // never appear.
    const auto can = [&](const char *resource, const char *action) {
        return allows && allows(QString::fromLatin1(resource), QString::fromLatin1(action));
    };
    QList<RecordAction> actions;
    // Plain actions carry a path and no URL; links are appended directly with their URL instead.
    const auto add = [&](Kind kind, const QString &text, const QString &path = {}) {
        actions.append(RecordAction{kind, text, path, {}});
    };

    if (definitionID == u"notifications")
        add(Kind::markRead, QStringLiteral("Mark as Read"), QStringLiteral("announcements/read"));
    if (definitionID == u"events" && !record.text(QStringLiteral("file")).isEmpty())
        add(Kind::download, QStringLiteral("Download Event Attachment"),
            QStringLiteral("events/") + id + QStringLiteral("/file"));
    // Each field with an openable URL adds one link, labelled from the field name: "purchase_url"
    // gives "Open purchase url…".
    for (const char *key :
         {"file_url", "file", "file_location", "website", "event_url", "purchase_url"}) {
        const QString field = QString::fromLatin1(key);
        if (const auto url = openableLink(record.text(field))) {
            QString label = field;
            label.replace(QLatin1Char('_'), QLatin1Char(' '));
            actions.append(RecordAction{Kind::link, QStringLiteral("Open ") + label + QStringLiteral("…"), {}, *url});
        }
    }
    if (definitionID == u"files") {
        const QString location = record.text(QStringLiteral("file_location"));
        // A location starting with "http" gets no download, only the link above if it parses. Any
        // other non-empty location gets a download path.
        if (!location.isEmpty() && !location.startsWith(QLatin1String("http")))
            add(Kind::download, QStringLiteral("Download Document"),
                QStringLiteral("files/") + id + QStringLiteral("/download"));
    }
    if (definitionID == u"tracks")
        add(Kind::download, QStringLiteral("Download Recording"),
            QStringLiteral("tracks/") + id + QStringLiteral("/recording"));
    if (definitionID == u"music-sheets")
        add(Kind::download, QStringLiteral("Download Chart"),
            QStringLiteral("music-sheets/") + id + QStringLiteral("/file"));
    if (definitionID == u"set-lists")
        add(Kind::download, QStringLiteral("Export Set List PDF"),
            QStringLiteral("oplo/set-lists/") + id + QStringLiteral("/pdf"));
    // Saving a venue needs both update on events and create on venues.
    if (definitionID == u"events" && can("events", "update") && can("venues", "create"))
        add(Kind::saveVenue, QStringLiteral("Save Location as Venue"),
            QStringLiteral("oplo/events/") + id + QStringLiteral("/venue"));
    if (definitionID == u"events" && can("events", "update"))
        add(Kind::shiftSchedule, QStringLiteral("Shift Schedule…"));
    if (definitionID == u"tours" && can("tours", "update"))
        add(Kind::tourDesign, QStringLiteral("Day-Sheet Design…"));
    if (definitionID == u"tours")
        add(Kind::download, QStringLiteral("Export Gear Manifest"),
            QStringLiteral("oplo/tours/") + id + QStringLiteral("/gear/pdf"));
    // The list keeps the order of the checks above: mark-read and the events attachment come
    // before the links, and every other action comes after them.
    return actions;
}
