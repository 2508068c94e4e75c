/*
 * Table-driven checks of the record rules, all in memory with no store or transport. They cover
 * which actions a record of a given kind offers under a permission rule, which link texts count as
 * openable, and how a field value becomes display text and a style. They also cover how an event's
 * is_active flag maps to visible or draft, and which fields the detail list keeps. Each _data
 * function supplies rows, the matching slot reads them with QFETCH, builds the record from JSON
 * through rec, and compares the result with the expected value.
 */
#include "RecordsFixture.h"

#include "records/RecordActions.h"
#include "records/RecordDetailValues.h"

#include <QTest>

using namespace RecordsFixture;

namespace {
// Decodes JSON text from a test row and wraps the top-level object; every row here supplies an
// object literal.
TolvanRecord rec(const QByteArray &json)
{
    return TolvanRecord(JSONValue::decode(json).objectValue());
}

// Builds a field whose label equals its key; reference and options default to none and empty, so
// only reference and choice rows need the extra arguments.
ResourceField field(const QString &key, const QString &kind,
                    std::optional<QString> reference = std::nullopt,
                    QList<ResourceField::Choice> options = {})
{
    ResourceField f;
    f.key = key;
    f.label = key;
    f.kind = kind;
    f.reference = std::move(reference);
    f.options = std::move(options);
    return f;
}
} // namespace

class RecordRulesTest : public QObject {
    Q_OBJECT

private slots:
    void actions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("denied"); // "resource:action" pairs refused
        QTest::addColumn<QStringList>("expected");

        // Expected lists are compared as whole ordered lists, so each row also fixes the order in
        // which actions are offered.
        QTest::newRow("notification") << "notifications" << R"({"id":4})" << QStringList()
                                      << QStringList{"Mark as Read"};
        QTest::newRow("event without file")
            << "events" << R"({"id":9})" << QStringList()
            << QStringList{"Save Location as Venue", "Shift Schedule…"};
        // A web file adds two file actions ahead of the venue and schedule ones.
        QTest::newRow("event with web file")
            << "events" << R"({"id":9,"file":"https://cdn.example/a.pdf"})" << QStringList()
            << QStringList{"Download Event Attachment", "Open file…", "Save Location as Venue",
                           "Shift Schedule…"};
        // Denying venues:create drops only the venue action, while denying events:update in the
        // next row drops both. So the schedule shift needs update on events, and the venue save
        // needs both events:update and venues:create.
        QTest::newRow("event, no venue create")
            << "events" << R"({"id":9})" << QStringList{"venues:create"}
            << QStringList{"Shift Schedule…"};
        QTest::newRow("event, no update") << "events" << R"({"id":9})"
                                          << QStringList{"events:update"} << QStringList();
        // A stored path gives a download, and a lowercase https location gives an open action
        // instead. The capital-scheme row gets both: the link check accepts HTTPS, while whatever
        // decides that a file is stored here does not treat it as web.
        QTest::newRow("document stored here")
            << "files" << R"({"id":2,"file_location":"docs/rider.pdf"})" << QStringList()
            << QStringList{"Download Document"};
        QTest::newRow("document on the web")
            << "files" << R"({"id":2,"file_location":"https://example.org/rider.pdf"})"
            << QStringList() << QStringList{"Open file location…"};
        QTest::newRow("document with capital scheme")
            << "files" << R"({"id":2,"file_location":"HTTPS://example.org/rider.pdf"})"
            << QStringList() << QStringList{"Open file location…", "Download Document"};
        QTest::newRow("links in order, bad ones left out")
            << "venues"
            << R"({"id":1,"website":"ftp://example.org","event_url":"example.org/x","purchase_url":"http://tickets.example/1","file_url":"https:///nohost"})"
            << QStringList() << QStringList{"Open purchase url…"};
        QTest::newRow("recording") << "tracks" << R"({"id":3})" << QStringList()
                                   << QStringList{"Download Recording"};
        QTest::newRow("chart") << "music-sheets" << R"({"id":3})" << QStringList()
                               << QStringList{"Download Chart"};
        QTest::newRow("set list") << "set-lists" << R"({"id":3})" << QStringList()
                                  << QStringList{"Export Set List PDF"};
        // Denying tours:update removes Day-Sheet Design… but leaves the export, which needs no
        // update right.
        QTest::newRow("tour") << "tours" << R"({"id":5})" << QStringList()
                              << QStringList{"Day-Sheet Design…", "Export Gear Manifest"};
        QTest::newRow("tour, view only") << "tours" << R"({"id":5})"
                                         << QStringList{"tours:update"}
                                         << QStringList{"Export Gear Manifest"};
    }

    void actions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, record);
        QFETCH(QStringList, denied);
        QFETCH(QStringList, expected);
        // Refuses exactly the resource:action pairs listed in the row and allows everything else;
        // for example, denied {"venues:create"} makes allows("venues", "create") false.
        const AllowsRule allows = [denied](const QString &resource, const QString &action) {
            return !denied.contains(resource + QLatin1Char(':') + action);
        };
        QStringList texts;
        // Only action texts are compared here; paths are checked in actionPathsUseTheRecordID.
        for (const RecordAction &action : resourceActions(kind, rec(record.toUtf8()), allows))
            texts << action.text;
        QCOMPARE(texts, expected);
    }

    void actionPathsUseTheRecordID()
    {
        const AllowsRule all = [](const QString &, const QString &) { return true; };
        // The gear export is the tour's last action (after Day-Sheet Design… in the tour row), and
        // its path carries id 5.
        const auto tour = resourceActions("tours", rec(R"({"id":5})"), all);
        QCOMPARE(tour.last().path, QStringLiteral("oplo/tours/5/gear/pdf"));
        // Without an id the server decides about 0.
        const auto event = resourceActions("events", rec(R"({"file":"a.pdf"})"), all);
        // With a file and no id, the first action is the file download, whose path has no oplo
        // prefix and uses id 0.
        QCOMPARE(event.first().path, QStringLiteral("events/0/file"));
        // Without a file the first event action is the venue save, and its path carries the oplo
        // prefix and id 9.
        QCOMPARE(resourceActions("events", rec(R"({"id":9})"), all).first().path,
                 QStringLiteral("oplo/events/9/venue"));
    }

    void links_data()
    {
        // Only http or https URLs with a host and no spaces are openable; javascript:, file:, a
        // bare host and a host-less URL are all refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://example.org/page" << true;
        QTest::newRow("http with port") << "http://example.org:8080/" << true;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no scheme") << "example.org" << false;
        QTest::newRow("spaces") << "https://exa mple.org" << false;
    }

    void links()
    {
        QFETCH(QString, text);
        QFETCH(bool, openable);
        // Only whether a link is returned is checked, not the returned value itself.
        QCOMPARE(openableLink(text).has_value(), openable);
    }

    void detailValues_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("record"); // the field is "f"
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("text");
        using S = DetailValue::Style;
        // The string "12" still finds the tour with integer id 12 in the references map built in
        // detailValues.
        QTest::newRow("reference by text id")
            << "files" << "reference" << "tours" << R"({"f":"12"})" << int(S::text) << "Spring";
        // venues has no entry in the references map, so the value falls back to the secondary
        // style with Not available.
        QTest::newRow("reference not loaded")
            << "files" << "reference" << "venues" << R"({"f":12})" << int(S::secondary)
            << "Not available";
        // The value resolves through the references map entry for crew-groups, giving Riggers.
        QTest::newRow("reference, kind not in catalogue")
            << "files" << "reference" << "crew-groups" << R"({"f":3})" << int(S::text)
            << "Riggers";
        // "x" is not an integer id, so it falls back the same way as an unloaded reference.
        QTest::newRow("reference not an integer")
            << "files" << "reference" << "tours" << R"({"f":"x"})" << int(S::secondary)
            << "Not available";
        // Choices match against the option keys "1" and "2" that detailValues passes; the number 2
        // matches key "2".
        QTest::newRow("choice by number") << "files" << "choice" << "" << R"({"f":2})"
                                          << int(S::text) << "Two";
        // A boolean is not matched against the options and is shown as Yes.
        QTest::newRow("choice bool never matches")
            << "files" << "choice" << "" << R"({"f":true})" << int(S::text) << "Yes";
        // A value with no matching option is shown as its own text.
        QTest::newRow("choice unmatched") << "files" << "choice" << "" << R"({"f":"9"})"
                                          << int(S::text) << "9";
        // The time is formatted in the record's timezone field; a bare date in the next row is
        // taken as midnight.
        QTest::newRow("date in its zone")
            << "files" << "date" << ""
            << R"({"f":"2026-03-10 19:30:00","timezone":"Europe/Amsterdam"})" << int(S::text)
            << "Tue, Mar 10 · 7:30 PM";
        QTest::newRow("bare date is midnight")
            << "files" << "date" << "" << R"({"f":"2026-03-10","timezone":"Europe/Amsterdam"})"
            << int(S::text) << "Tue, Mar 10 · 12:00 AM";
        // A word or an object in a date field gives Time not set rather than an error.
        QTest::newRow("date word") << "files" << "date" << "" << R"({"f":"tomorrow"})"
                                   << int(S::text) << "Time not set";
        QTest::newRow("date holding an object")
            << "files" << "date" << "" << R"({"f":{"a":1}})" << int(S::text) << "Time not set";
        // An object in a text field gets the tree style with empty text.
        QTest::newRow("object is a tree") << "files" << "text" << "" << R"({"f":{"a":1}})"
                                          << int(S::tree) << "";
        // Empty arrays and empty strings both count as not set.
        QTest::newRow("empty array not set") << "files" << "text" << "" << R"({"f":[]})"
                                             << int(S::text) << "Not set";
        QTest::newRow("empty string not set") << "files" << "text" << "" << R"({"f":""})"
                                              << int(S::text) << "Not set";
        QTest::newRow("bool plain") << "files" << "boolean" << "" << R"({"f":false})"
                                    << int(S::text) << "No";
    }

    void detailValues()
    {
        QFETCH(QString, definition);
        QFETCH(QString, kind);
        QFETCH(QString, reference);
        QFETCH(QString, record);
        QFETCH(int, style);
        QFETCH(QString, text);
        // An empty reference column means no reference. Both choice options go to every row but
        // matter only for choice fields.
        const ResourceField f = field(
            "f", kind, reference.isEmpty() ? std::nullopt : std::optional<QString>(reference),
            {{"1", "One"}, {"2", "Two"}});
        // Only tours and crew-groups are loaded, so a reference to any other kind cannot be
        // resolved.
        QMap<QString, QList<TolvanRecord>> references;
        references.insert("tours", {rec(R"({"id":12,"name":"Spring"})")});
        references.insert("crew-groups", {rec(R"({"id":3,"name":"Riggers"})")});
        // The bundled catalogue is passed, so outcomes also depend on what it defines.
        const DetailValue value = detailValue(RecordsFixture::definition(definition), f,
                                              rec(record.toUtf8()), references,
                                              ResourceCatalog::bundled());
        QCOMPARE(int(value.style), style);
        QCOMPARE(value.text, text);
    }

    void eventVisibility_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("visible");
        // Only true, 1 and "1" make an event visible; any other value, including "yes", is a
        // draft.
        QTest::newRow("true") << R"({"is_active":true})" << true;
        QTest::newRow("one") << R"({"is_active":1})" << true;
        QTest::newRow("text one") << R"({"is_active":"1"})" << true;
        QTest::newRow("false") << R"({"is_active":false})" << false;
        QTest::newRow("zero") << R"({"is_active":0})" << false;
        QTest::newRow("word") << R"({"is_active":"yes"})" << false;
    }

    void eventVisibility()
    {
        QFETCH(QString, record);
        QFETCH(bool, visible);
        // For events, is_active gets the visible and draft styles instead of the plain No seen for
        // other boolean fields.
        const DetailValue value =
            detailValue(definition("events"), field("is_active", "boolean"), rec(record.toUtf8()),
                        {}, ResourceCatalog::bundled());
        QCOMPARE(value.style, visible ? DetailValue::Style::visible : DetailValue::Style::draft);
        QCOMPARE(value.text, visible ? QStringLiteral("Visible to crew") : QStringLiteral("Draft"));
    }

    void detailsLeaveOutSecretsNullsAndMissingFields()
    {
        ResourceDefinition def = definition("venues");
        // Of the four update fields only name survives: token is a secret, phone is null and gone
        // is absent from the record.
        def.updateFields = {field("name", "text"), field("token", "secret"),
                            field("phone", "text"), field("gone", "text")};
        const auto fields = detailFields(def, rec(R"({"name":"A","token":"s","phone":null})"));
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields[0].key, QStringLiteral("name"));
        // inFormSection takes only the definition; gone, though added to updateFields, is reported
        // as outside the form section.
        QVERIFY(inFormSection(def, "name"));
        QVERIFY(!inFormSection(def, "gone"));
    }
};

// Creates the test object without a parent, so whoever runs it must delete it.
QObject *makeRecordRulesTest()
{
    return new RecordRulesTest;
}

#include "test_RecordRules.moc"
