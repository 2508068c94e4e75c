/*
 * Checks OploSection, a fixed list of 42 cases. Each case's index, title (rawValue), optional
 * resource id, group and label must match the table below, row for row. The tests also check that
 * fromRawValue is the exact inverse of rawValue, that sectionSymbol looks the symbol up in a
 * catalog with fallbacks, that matches tests a query against a section's texts ignoring case, and
 * that qHash hashes the title. Each *_data slot feeds its rows, one run each, to the slot of the
 * same name.
 */
#include "catalog/ResourceCatalog.h"
#include "catalog/SectionSymbol.h"
#include "core/OploSection.h"

#include <QSet>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

class OploSectionTest : public QObject {
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("resource"); // empty: none
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("label");
        // clang-format off
        const struct { const char *title, *resource, *group, *label; } rows[] = {
            {"Overview", "", "Planning", "Home"},
            {"Day Sheet", "", "Planning", "Daily schedule"},
            {"Calendar", "", "Planning", "Calendar"},
            {"Map", "", "Planning", "Map"},
            {"Tours", "tours", "Planning", "Tours"},
            {"Events", "events", "Planning", "Events"},
            {"Venues", "venues", "Planning", "Venues"},
            {"Schedule", "schedules", "Planning", "Schedule"},
            {"Tasks", "event-tasks", "Planning", "Tasks"},
            {"Cues", "event-cues", "Planning", "Cues"},
            {"Crew", "", "People", "Crew"},
            {"Travel", "flights", "People", "Travel"},
            {"Hotels", "hotels", "People", "Hotels"},
            {"Room Lists", "room-lists", "People", "Room Lists"},
            {"Crew Messages", "", "People", "Crew Messages"},
            {"Gear Operations", "", "Gear", "Gear & load checks"},
            {"Equipment", "items", "Gear", "Equipment"},
            {"Cases & Packs", "item-packs", "Gear", "Cases & Packs"},
            {"Gear Categories", "item-categories", "Gear", "Gear Categories"},
            {"Gear Movements", "item-check-in-outs", "Gear", "Gear Movements"},
            {"Event Gear", "event-item-lines", "Gear", "Event Gear"},
            {"Documents", "files", "Library", "Documents"},
            {"Songs", "tracks", "Library", "Songs"},
            {"Charts", "music-sheets", "Library", "Charts"},
            {"Set Lists", "set-lists", "Library", "Set Lists"},
            {"Finances", "finances", "Money", "Finances"},
            {"Payroll", "payrolls", "Money", "Payroll"},
            {"My Pay", "", "Money", "My Pay"},
            {"Pay Sheet", "", "Money", "Pay Sheet"},
            {"Per Diem", "", "Money", "Per Diem"},
            {"Expenses", "", "Money", "Expenses"},
            {"Event Chat", "messages", "Communication", "Event Chat"},
            {"Notices", "notifications", "Communication", "Notices"},
            {"Email Templates", "emails", "Library", "Email Templates"},
            {"Tags", "tags", "Library", "Tags"},
            {"Crew Settings", "", "Settings", "Crew Settings"},
            {"Master Tour", "", "Settings", "Master Tour"},
            {"My Account", "", "Settings", "My Account"},
            {"AI Assistant Keys", "", "Settings", "AI Assistant Keys"},
            {"System Users", "users", "Settings", "System Users"},
            {"System Roles", "roles", "Settings", "System Roles"},
            {"System Permissions", "permissions", "Settings", "System Permissions"},
        };
        // clang-format on
        int index = 0;
        // index counts up from 0 in table order, so a row's position in rows must equal its case's
        // position in allCases. Inserting a row here without the same change in OploSection shifts
        // every later comparison.
        for (const auto &row : rows) {
            QTest::newRow(row.title)
                << index++ << QString::fromUtf8(row.title) << QString::fromUtf8(row.resource)
                << QString::fromUtf8(row.group) << QString::fromUtf8(row.label);
        }
    }
    void table()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QString, resource);
        QFETCH(QString, group);
        QFETCH(QString, label);
        // The size check runs on every row, so a case added to or removed from OploSection fails
        // here even when the table's rows still line up.
        QCOMPARE(OploSection::allCases().size(), 42);
        const OploSection section = OploSection::allCases().at(index);
        QCOMPARE(section.index(), index);
        QCOMPARE(section.rawValue(), title);
        // value_or(QString()) turns a case without a resource into an empty string, which is how
        // the resource column writes none.
        QCOMPARE(section.resourceID().value_or(QString()), resource);
        QCOMPARE(section.group(), group);
        QCOMPARE(section.label(), label);
        // fromRawValue(rawValue()) must give back the same case, so each title works as a lookup
        // key.
        QCOMPARE(OploSection::fromRawValue(title), std::optional<OploSection>(section));
    }

    void casesInOrder()
    {
        const auto &all = OploSection::allCases();
        QCOMPARE(all.first(), OploSection::overview);
        QCOMPARE(all.last(), OploSection::permissions);
        // Position 15 is the Gear Operations row, the gear case.
        QCOMPARE(all.at(15), OploSection::gear);
        int withoutResource = 0;
        QSet<QString> titles;
        for (OploSection section : all) {
            withoutResource += section.resourceID() ? 0 : 1;
            titles.insert(section.rawValue());
        }
        // Fifteen table rows have an empty resource: four in Planning, two in People, Gear
        // Operations, four in Money and four in Settings.
        QCOMPARE(withoutResource, 15);
        // Collecting titles in a set proves no two cases share a title, which fromRawValue needs
        // in order to map each title to one case.
        QCOMPARE(titles.size(), 42);
    }

    void fromRawValueIsExact()
    {
        QCOMPARE(OploSection::fromRawValue("Day Sheet"),
                 std::optional<OploSection>(OploSection::daySheet));
        // The lookup is case-sensitive and does not trim spaces. It rejects labels such as Home or
        // Daily schedule and accepts only the exact title.
        for (const char *text : {"day sheet", "Home", "Daily schedule", "", "Overview "})
            QVERIFY2(!OploSection::fromRawValue(QString::fromUtf8(text)), text);
    }

    void symbol()
    {
        // A catalog entry whose id equals the section's resource id supplies the symbol. An empty
        // catalog, a resource absent from the catalog (events) or a section without a resource
        // (account) falls back to person.crop.circle.
        ResourceCatalog catalog;
        ResourceDefinition tours;
        tours.id = "tours";
        tours.symbol = "airplane";
        catalog.resources.append(tours);
        QCOMPARE(sectionSymbol(OploSection::tours, catalog), QStringLiteral("airplane"));
        QCOMPARE(sectionSymbol(OploSection::tours, ResourceCatalog()),
                 QStringLiteral("person.crop.circle"));
        QCOMPARE(sectionSymbol(OploSection::events, catalog),
                 QStringLiteral("person.crop.circle"));
        QCOMPARE(sectionSymbol(OploSection::account, catalog),
                 QStringLiteral("person.crop.circle"));
        // masterTour and crewSettings are called without a catalog and get their own fixed symbols
        // rather than the fallback.
        QCOMPARE(sectionSymbol(OploSection::masterTour),
                 QStringLiteral("arrow.triangle.2.circlepath"));
        QCOMPARE(sectionSymbol(OploSection::crewSettings),
                 QStringLiteral("person.2.badge.gearshape"));
    }

    void matches_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        // Overview is hit through its label (home), its group (PLAN, case ignored) and a prefix of
        // its title (over). home over shows that a query's words may each hit a different part.
        QTest::newRow("home") << int(OploSection::overview) << "home" << true;
        QTest::newRow("PLAN") << int(OploSection::overview) << "PLAN" << true;
        QTest::newRow("over") << int(OploSection::overview) << "over" << true;
        QTest::newRow("across parts") << int(OploSection::overview) << "home over" << true;
        // load and & LOAD come from the label Gear & load checks, so case is ignored and the
        // ampersand is matched as text.
        QTest::newRow("load") << int(OploSection::gear) << "load" << true;
        QTest::newRow("ampersand") << int(OploSection::gear) << "& LOAD" << true;
        QTest::newRow("library") << int(OploSection::emails) << "library" << true;
        QTest::newRow("other group") << int(OploSection::emails) << "money" << false;
        QTest::newRow("accent counts")
            << int(OploSection::overview) << QStringLiteral("h\u00f4me") << false;
        QTest::newRow("no match") << int(OploSection::tours) << "gear" << false;
    }
    void matches()
    {
        QFETCH(int, section);
        QFETCH(QString, query);
        QFETCH(bool, expected);
        // The data rows store the case as an int, so it is cast back to OploSection::Case and
        // wrapped here.
        QCOMPARE(OploSection(static_cast<OploSection::Case>(section)).matches(query), expected);
    }

    void emptyQueryMatchesNothing()
    {
        // An empty query is a miss for every case, not a match-all.
        for (OploSection section : OploSection::allCases())
            QVERIFY(!section.matches(QString()));
    }

    void hashedByTitle()
    {
        QSet<OploSection> set;
        for (OploSection section : OploSection::allCases())
            set.insert(section);
        // Inserting map a second time still leaves 42 entries, so equal cases collapse in a QSet.
        // The hash of a case equals the hash of its title string.
        set.insert(OploSection::map);
        QCOMPARE(set.size(), 42);
        QCOMPARE(qHash(OploSection(OploSection::map)), qHash(QStringLiteral("Map")));
    }
};

// Builds the test object on the heap and returns it as a plain QObject pointer.
QObject *makeOploSectionTest()
{
    return new OploSectionTest;
}

#include "test_OploSection.moc"
