/*
 * Checks the request values in ResourceEditing.h. A ResourceEditing gets a fresh non-null id on
 * each construction, so two built from the same definition, record and preset differ.
 * ResourceFocus compares and hashes by resource name and record id. EditorRequest kinds map one to
 * one to lowercase raw strings, and each EditorRequest gets its own id.
 */
#include "catalog/ResourceEditing.h"

#include <QSet>
#include <QTest>

class ResourceEditingTest : public QObject {
    Q_OBJECT

private slots:
    void eachRequestIsNew()
    {
        ResourceDefinition events;
        events.id = "events";
        const TolvanRecord record(JSONValue::decode(R"({"id": 4})").objectValue());
        const ResourceEditing first(events, record, {{"tour_id", 9}});
        const ResourceEditing second(events, record, {{"tour_id", 9}});
        QVERIFY(!first.id.isNull());
        QVERIFY(first.id != second.id);
        // All other inputs match, so the inequality comes from the id.
        QVERIFY(!(first == second));
        QCOMPARE(first.preset.value("tour_id"), JSONValue(9));
        QCOMPARE(first.record->id(), 4);
        // Built from the definition alone, the request carries no record.
        QVERIFY(!ResourceEditing(events).record);
    }

    void focusEquality()
    {
        QCOMPARE((ResourceFocus{"tours", 3}), (ResourceFocus{"tours", 3}));
        QVERIFY((ResourceFocus{"tours", 3}) != (ResourceFocus{"tours", 4}));
        QVERIFY((ResourceFocus{"tours", 3}) != (ResourceFocus{"events", 3}));
        QCOMPARE(qHash(ResourceFocus{"tours", 3}), qHash(ResourceFocus{"tours", 3}));
    }

    void editorKinds()
    {
        using Kind = EditorRequest::Kind;
        const QList<Kind> kinds{Kind::tour, Kind::event, Kind::schedule, Kind::flight, Kind::hotel};
        const QStringList raw{"tour", "event", "schedule", "flight", "hotel"};
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            QCOMPARE(EditorRequest::rawValue(kinds[i]), raw[i]);
            QCOMPARE(EditorRequest::kindFromRawValue(raw[i]), std::optional<Kind>(kinds[i]));
            QCOMPARE(qHash(kinds[i]), qHash(raw[i]));
        }
        // Parsing is case-sensitive, so Tour is rejected.
        QVERIFY(!EditorRequest::kindFromRawValue("Tour"));
        QVERIFY(EditorRequest().id != EditorRequest().id);
    }
};

QObject *makeResourceEditingTest()
{
    return new ResourceEditingTest;
}

#include "test_ResourceEditing.moc"
