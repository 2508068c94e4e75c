/*
 * Drives ResourceFormView and its record, zone, file and structured-value editors through real
 * widgets on the offscreen platform, checking labels, stored form values, issue navigation and
 * discard handling. Most tests build a SignedInStore holding the two tours from crewWithTours and
 * script venue and tour-leg pages with scriptChoices, then open a sheet for a catalogue entry and
 * work its rows. Values are read back through form() and compared as JSONValue, so the checks
 * cover what would be sent and not only widget text. makeFormSheetTest returns a new FormSheetTest
 * that the caller owns and runs.
 */
#include "FormFixture.h"

#include "ui/ConfirmationDialog.h"
#include "api/FileTransfers.h"
#include "forms/ChoiceListModel.h"
#include "forms/views/ChoiceSheets.h"
#include "forms/views/FormFieldRow.h"
#include "forms/views/ResourceFormView.h"
#include "ui/CappedLabel.h"
#include "forms/views/StructuredValueEditor.h"
#include "support/AwaitSync.h"
#include "ui/DisclosureGroup.h"
#include "workflow/SignedInStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QApplication>
#include <QVBoxLayout>
#include <QTest>

using namespace FormFixture;

namespace {

// Turns a JSON array literal into the paged body SignedInStore::page builds, so scripted list
// routes can answer with it.
JSONValue page(const char *rows)
{
    return SignedInStore::page(json(rows).arrayValue());
}

// Tours with ids 5 and 6, so the record choice test sees two rows and can pick the second, Winter
// Run with id 6.
SignedInStore::Setup crewWithTours()
{
    SignedInStore::Setup setup;
    setup.tours =
        json(R"([{"id":5,"name":"Summer Run"},{"id":6,"name":"Winter Run"}])").arrayValue();
    return setup;
}

void scriptChoices(ScriptedTransport &transport)
{
    // One venue, id 3 with zone Europe/Paris, which referenceAndDateWriteWireValues picks to see
    // the timezone row fill in; tour legs answer with an empty page.
    transport.on(
        "GET", "venues",
        ScriptedTransport::json(page(R"([{"id":3,"name":"Arena","timezone":"Europe/Paris"}])")));
    transport.on("GET", "tour-legs", ScriptedTransport::json(page("[]")));
}

// Returns its fixed path with no dialog, so fileChoice can offer first a real file and then one
// that does not exist.
class ScriptedChooser : public FileChooser {
public:
    explicit ScriptedChooser(QString path) : m_path(std::move(path)) {}
    std::optional<QString> choosePath() override { return m_path; }

private:
    QString m_path;
};

} // namespace

class FormSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Every test below shows windows and waits on focus under the offscreen platform, so the run
    // stops here if another platform is in use.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen")); }

    // A new event starts off; clicking is_active changes the save text, the subtitle ending and
    // the checkbox text together, and marks the sheet as changed.
    void saveButtonFollowsVisibility()
    {
        SignedInStore signedIn(crewWithTours());
        scriptChoices(*signedIn.transport);
        ResourceFormView sheet(signedIn.store.get(), ResourceEditing(catalogue("events")));
        QCOMPARE(sheet.title(), QStringLiteral("Create Event"));
        QCOMPARE(sheet.saveButton()->text(), QStringLiteral("Create draft event"));
        QVERIFY(sheet.saveButton()->isEnabled());
        QCOMPARE(sheet.statusLabel()->text(), QStringLiteral("Required fields are marked."));
        QCOMPARE(sheet.subtitle(),
                 QStringLiteral("For Night Shift. Changes are saved when you press "
                                "Create draft event."));
        auto *visible = qobject_cast<QCheckBox *>(sheet.row("is_active")->editor());
        QCOMPARE(visible->text(), QStringLiteral("Off"));
        visible->click();
        QCOMPARE(sheet.saveButton()->text(), QStringLiteral("Create visible event"));
        QVERIFY(sheet.subtitle().endsWith(QStringLiteral("Create visible event.")));
        QCOMPARE(visible->text(), QStringLiteral("On"));
        QCOMPARE(sheet.statusLabel()->text(), QStringLiteral("Unsaved changes"));

        // An existing record without changes cannot be saved and closes at once.
        const TolvanRecord tour = signedIn.store->tours().first();
        // The same sheet type opened on a stored tour switches to edit wording and starts with
        // save disabled.
        ResourceFormView edit(signedIn.store.get(), ResourceEditing(catalogue("tours"), tour));
        QCOMPARE(edit.title(), QStringLiteral("Edit tour"));
        QVERIFY(!edit.saveButton()->isEnabled());
        QCOMPARE(edit.saveButton()->text(), QStringLiteral("Save changes"));
        QCOMPARE(edit.statusLabel()->text(), QStringLiteral("No changes yet"));
        // Cancelling an unchanged edit finishes the dialog exactly once and builds no discard
        // dialog.
        QSignalSpy finished(&edit, &QDialog::finished);
        edit.cancelButton()->click();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!edit.discardDialog());
    }

    // The record's title in the header takes at most two lines, whole lines: a longer one is
    // cut with "…" on the second and shows whole in its tooltip; a short one takes one line.
    void headerTitleTakesAtMostTwoLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << QStringLiteral("Autumn Tour") << 1;
        // The phrase is 46 characters, so four copies make 184, cut to 160: long enough that the
        // title needs its second line and the "…" cut.
        QTest::newRow("160 characters")
            << QStringLiteral("Northern Lights Arena Load-In and Sound Check ").repeated(4).left(160)
            << 2;
        // One 300-letter word has no space to break at, so the cut has to fall inside the word.
        QTest::newRow("one long word") << QStringLiteral("W").repeated(300) << 2;
    }
    void headerTitleTakesAtMostTwoLines()
    {
        QFETCH(QString, name);
        QFETCH(int, lines);
        SignedInStore signedIn(crewWithTours());
        scriptChoices(*signedIn.transport);
        // Copies the first tour's fields and swaps only the name, leaving the rest of the record
        // as stored.
        JSONValue::Object tour = signedIn.store->tours().first().fields;
        tour.insert(QStringLiteral("name"), JSONValue(name));
        ResourceFormView edit(signedIn.store.get(),
                              ResourceEditing(catalogue("tours"), TolvanRecord(tour)));
        // A fixed width makes the line count depend only on the name length.
        edit.resize(640, 600);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        auto *title = edit.findChild<CappedLabel *>(QStringLiteral("recordTitle"));
        QVERIFY(title);
        // Retries because the label only wraps once the shown window has been laid out at 640 px.
        QTRY_COMPARE(title->shownLines().size(), lines);
        // The height is whole lines only: with a line spacing of 17 px, two lines give 34 px and
        // no part of a third.
        QCOMPARE(title->height(), lines * title->fontMetrics().lineSpacing());
        // The tooltip carries the full name only when the text was cut, that is when two lines are
        // shown.
        QCOMPARE(title->toolTip().isEmpty(), lines == 1);
    }

    // Typing starts in the first field the sheet shows, new record or not.
    void typingStartsInTheFirstField()
    {
        SignedInStore signedIn(crewWithTours());
        scriptChoices(*signedIn.transport);
        ResourceFormView sheet(signedIn.store.get(), ResourceEditing(catalogue("events")));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // Retries because focus is handed over after the window becomes active; the events form is
        // expected to show name first.
        QTRY_COMPARE(QApplication::focusWidget(), sheet.row("name")->editor());
    }

    void discardAsksFirst()
    {
        SignedInStore signedIn(crewWithTours());
        ResourceFormView sheet(signedIn.store.get(), ResourceEditing(catalogue("tours")));
        QSignalSpy finished(&sheet, &QDialog::finished);
        QSignalSpy saved(&sheet, &ResourceFormView::saved);
        sheet.show();
        auto *name = qobject_cast<QLineEdit *>(sheet.row("name")->editor());
        QTest::keyClicks(name, "Autumn");
        // Typing reaches the form model at once, before any save, which is what makes the sheet
        // count as changed.
        QCOMPARE(sheet.form()->value("name"), JSONValue("Autumn"));
        sheet.cancelButton()->click();
        QVERIFY(sheet.discardDialog());
        QCOMPARE(sheet.discardDialog()->title(), QStringLiteral("Discard your changes?"));
        QCOMPARE(sheet.discardDialog()->message(),
                 QStringLiteral("Your changes to this tour haven’t been saved."));
        QAbstractButton *keep = nullptr;
        QAbstractButton *discard = nullptr;
        // Buttons are matched by their text, so a change of wording makes keep or discard null and
        // fails the check below.
        for (QAbstractButton *button : sheet.discardDialog()->buttons()) {
            if (button->text() == QStringLiteral("Keep editing"))
                keep = button;
            if (button->text() == QStringLiteral("Discard changes"))
                discard = button;
        }
        QVERIFY(keep && discard);
        keep->click();
        // The dialog goes away after the click returns, hence the retry.
        QTRY_VERIFY(!sheet.discardDialog());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(name->text(), QStringLiteral("Autumn"));
        // The window's own close is refused while there are changes.
        QCloseEvent close;
        QCoreApplication::sendEvent(&sheet, &close); // not spontaneous: the shell withdrawing it
        // This non-spontaneous close is not refused: finished fires once although the name still
        // holds "Autumn".
        QCOMPARE(finished.size(), 1);
        // Shown again so the cancel path can be followed to its end, the discard choice.
        sheet.show();
        sheet.cancelButton()->click();
        for (QAbstractButton *button : sheet.discardDialog()->buttons()) {
            if (button->text() == QStringLiteral("Discard changes"))
                button->click();
        }
        // The second finish comes from "Discard changes", and nothing was saved along either path.
        QCOMPARE(finished.size(), 2);
        QCOMPARE(saved.size(), 0);
    }

    void issueLinksScrollToTheField()
    {
        SignedInStore signedIn(crewWithTours());
        scriptChoices(*signedIn.transport);
        ResourceFormView sheet(signedIn.store.get(), ResourceEditing(catalogue("events")));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Waits until option loading ends, so the values put below land on a settled form.
        QTRY_VERIFY(!sheet.form()->loadingOptions());
        // Five issues, one of them on a field inside the collapsed extras.
        sheet.form()->put("address_longitude", "east");
        // Each put here sets a value the form is expected to reject when save is pressed.
        sheet.form()->put("event_end", sheet.form()->value("event_start"));
        sheet.form()->put("timezone", "Mars/Base");
        sheet.form()->put("meals", json(R"({"lunch":{"from":"noon"}})"));
        sheet.form()->put("address_latitude", "north");
        QVERIFY(!sheet.issuePanel()->isVisible());
        // Save with issues shows the panel instead of posting; the POST count below stays zero.
        sheet.saveButton()->click();
        QTRY_VERIFY(sheet.issuePanel()->isVisible());
        QCOMPARE(sheet.form()->issues().size(), 6);
        // The form reports six issues and the panel shows three links; the first is the missing
        // name, which nothing above set, and the second is latitude, inside the collapsed extras.
        QCOMPARE(sheet.issueLinks().size(), 3);
        QCOMPARE(sheet.issueLinks().first()->text(), QStringLiteral("Add event name."));
        QCOMPARE(sheet.issueLinks().at(1)->text(), QStringLiteral("Enter a number for latitude."));
        QVERIFY(sheet.row("name")->issueLabel()->isVisible());
        QVERIFY(!sheet.extrasGroup()->isExpanded());
        QCOMPARE(signedIn.transport->count("POST", "events"), 0);

        // Following the latitude link first expands the extras, since the row cannot be shown
        // while its group is collapsed, and then scrolls it into the middle.
        sheet.issueLinks().at(1)->click();
        QVERIFY(sheet.extrasGroup()->isExpanded());
        FormFieldRow *target = sheet.row("address_latitude");
        QTRY_VERIFY(target->isVisible());
        QScrollArea *scroll = sheet.scrollArea();
        // Pixel gap between the row's middle and the viewport's middle; a row centred at y=212 in
        // a 420 px viewport gives |212−210| = 2, the most allowed.
        auto centreOffset = [&] {
            const int middle =
                target->mapTo(scroll->viewport(), QPoint(0, target->height() / 2)).y();
            return std::abs(middle - scroll->viewport()->height() / 2);
        };
        // Retries while the scroll settles and prints the last offset if it never gets within 2
        // px.
        QTRY_VERIFY2(centreOffset() <= 2, qPrintable(QString::number(centreOffset())));
    }

    void referenceAndDateWriteWireValues()
    {
        SignedInStore signedIn(crewWithTours());
        scriptChoices(*signedIn.transport);
        ResourceFormView sheet(signedIn.store.get(), ResourceEditing(catalogue("events")));
        sheet.show();
        QTRY_VERIFY(!sheet.form()->loadingOptions());

        // Reference rows use a push button that opens a RecordChoiceSheet instead of a combo box.
        auto *tour = qobject_cast<QPushButton *>(sheet.row("tour_id")->editor());
        QCOMPARE(tour->text(), QStringLiteral("Choose tour…"));
        // The leg waits for a tour.
        QVERIFY(!sheet.row("tour_leg_id")->editor()->isEnabled());
        tour->click();
        RecordChoiceSheet *choice = sheet.recordSheet();
        QVERIFY(choice);
        // The sheet offers a button for choosing no tour at all.
        QVERIFY(choice->noneButton());
        QCOMPARE(choice->list()->model()->rowCount(), 2);
        // Matching ignores case, so "WINTER" leaves only Winter Run.
        QTest::keyClicks(choice->searchField(), "WINTER");
        QCOMPARE(choice->list()->model()->rowCount(), 1);
        // "WINTERx" matches nothing, which swaps the list for the empty-state text.
        QTest::keyClicks(choice->searchField(), "x");
        QCOMPARE(choice->emptyText()->text(), QStringLiteral("No matches. Try another name."));
        choice->searchField()->clear();
        // With the search cleared both tours are back, and row 1 is Winter Run, id 6.
        const QModelIndex second = choice->list()->model()->index(1, 0);
        QTest::mouseClick(choice->list()->viewport(), Qt::LeftButton, {},
                          choice->list()->visualRect(second).center());
        QCOMPARE(sheet.form()->value("tour_id"), JSONValue(6));
        QCOMPARE(tour->text(), QStringLiteral("Winter Run"));
        // Once a tour is set the leg row becomes enabled.
        QVERIFY(sheet.row("tour_leg_id")->editor()->isEnabled());

        // The venue fills in its zone, and the zone button shows it.
        sheet.row("venue_id")->editor()->findChild<QPushButton *>();
        // The venue button replaces the tour sheet with a new one, so the retry waits for a sheet
        // other than choice.
        qobject_cast<QPushButton *>(sheet.row("venue_id")->editor())->click();
        QTRY_VERIFY(sheet.recordSheet() && sheet.recordSheet() != choice);
        // Emits the list's clicked signal directly for row 0, the Arena with id 3, whose zone then
        // lands in the timezone row.
        sheet.recordSheet()->list()->clicked(sheet.recordSheet()->list()->model()->index(0, 0));
        QCOMPARE(sheet.form()->value("venue_id"), JSONValue(3));
        QCOMPARE(qobject_cast<QPushButton *>(sheet.row("timezone")->editor())->text(),
                 QStringLiteral("Europe/Paris"));

        // The date control writes the zone's wall clock as it shows it.
        QDateTimeEdit *start = sheet.row("event_start")->dateEdit();
        // The time is given in UTC and comes back as the same clock reading, written as plain text
        // with no offset.
        start->setDateTime(QDateTime(QDate(2025, 10, 26), QTime(2, 30), QTimeZone::utc()));
        QCOMPARE(sheet.form()->value("event_start"), JSONValue("2025-10-26 02:30:00"));
        // An optional date starts switched off and stores the current time when switched on.
        FormFieldRow *loadIn = sheet.row("load_in");
        // An optional date hides its editor until its toggle is switched on.
        QVERIFY(!loadIn->dateEdit()->isVisibleTo(&sheet));
        loadIn->dateToggle()->click();
        // Checks only that the stored text parses in the form's zone, because the current time it
        // holds differs on every run.
        QVERIFY(
            TourDate::parse(sheet.form()->value("load_in").stringValue(), sheet.form()->zone()));
        loadIn->dateToggle()->click();
        // Switching the toggle off clears the value to null, not to an empty string.
        QCOMPARE(sheet.form()->value("load_in"), JSONValue());

        // The time-zone sheet lists the zone and writes its name.
        qobject_cast<QPushButton *>(sheet.row("timezone")->editor())->click();
        TimeZoneChoiceSheet *zones = sheet.zoneSheet();
        QVERIFY(zones);
        // Lower-case search still finds the zone, and exactly one name matches.
        QTest::keyClicks(zones->searchField(), "tegucigalpa");
        QCOMPARE(zones->zones(), QStringList{"America/Tegucigalpa"});
        zones->list()->clicked(zones->list()->model()->index(0, 0));
        QCOMPARE(sheet.form()->value("timezone"), JSONValue("America/Tegucigalpa"));
    }

    void choiceSheetsSteerFromTheSearchField()
    {
        QList<TolvanRecord> records;
        for (int id = 1; id <= 3; ++id)
            records << TolvanRecord(
                JSONValue::Object{{"id", id}, {"name", QStringLiteral("Venue %1").arg(id)}});
        std::optional<TolvanRecord> picked;
        // The callback keeps whatever record the sheet reports, so the pick can be checked after
        // Return.
        RecordChoiceSheet sheet(QStringLiteral("Choose venue"), records, std::nullopt, 2, true,
                                [&picked](std::optional<TolvanRecord> record) { picked = record; });
        sheet.show();
        QLineEdit *search = sheet.searchField();
        // The search field takes focus on show, and the arrow keys below steer the list from it.
        QCOMPARE(sheet.focusWidget(), search);
        // The current choice is the highlighted row to start from.
        QCOMPARE(sheet.list()->currentIndex().row(), 1);
        QVERIFY(sheet.list()->selectionModel()->isSelected(sheet.list()->currentIndex()));
        // From row 1, the first Down goes to row 2, the last; the second Down leaves it there.
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Down); // stays on the last row
        QCOMPARE(sheet.list()->currentIndex().row(), 2);
        // Three Ups from row 2 stop at row 0 rather than wrapping.
        QTest::keyClick(search, Qt::Key_Up);
        QTest::keyClick(search, Qt::Key_Up);
        QTest::keyClick(search, Qt::Key_Up);
        QCOMPARE(sheet.list()->currentIndex().row(), 0);
        QCOMPARE(sheet.focusWidget(), search);
        // Typing narrows the list and highlights its first row.
        QTest::keyClicks(search, "3");
        QCOMPARE(sheet.list()->currentIndex().row(), 0);
        // Only Venue 3 matches "3", so Return picks it through the callback.
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(picked);
        QCOMPARE(picked->id(), 3);

        QString zone;
        // The sheet opens with Europe/Oslo as the highlighted row to start from.
        TimeZoneChoiceSheet zones(QStringLiteral("Europe/Oslo"),
                                  [&zone](QString chosen) { zone = chosen; });
        zones.show();
        QCOMPARE(zones.list()->currentIndex().data(ChoiceListModel::KeyRole).toString(),
                 QStringLiteral("Europe/Oslo"));
        QTest::keyClick(zones.searchField(), Qt::Key_Down);
        // Down moves to the following zone; the test expects names in ascending order, so it
        // compares greater than Europe/Oslo.
        const QString next = zones.list()->currentIndex().data(ChoiceListModel::KeyRole).toString();
        QVERIFY(next > QStringLiteral("Europe/Oslo"));
        // The keypad Enter picks the highlighted zone just as Return does.
        QTest::keyClick(zones.searchField(), Qt::Key_Enter);
        QCOMPARE(zone, next);
    }

    void choiceRowsKeepStoredValues()
    {
        SignedInStore signedIn(crewWithTours());
        const TolvanRecord tour(
            json(R"({"id":5,"name":"Summer Run","status":"paused"})").objectValue());
        ResourceFormView sheet(signedIn.store.get(), ResourceEditing(catalogue("tours"), tour));
        auto *status = qobject_cast<QComboBox *>(sheet.row("status")->editor());
        // Five entries while "paused" is stored; after clearing, four remain, so "paused" is
        // listed only while it is the stored value.
        QCOMPARE(status->count(), 5);
        QCOMPARE(status->currentText(), QStringLiteral("paused"));
        status->activated(0); // "Not set"
        QCOMPARE(sheet.form()->value("status"), JSONValue());
        QCOMPARE(status->count(), 4);
        auto *name = qobject_cast<QLineEdit *>(sheet.row("name")->editor());
        // Typing a letter and deleting it goes through the editing path, so the form sees the
        // field go empty and stores null.
        name->clear();
        QTest::keyClick(name, Qt::Key_A);
        QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(sheet.form()->value("name"), JSONValue()); // emptied text is null
    }

    void fileChoice()
    {
        SignedInStore signedIn(crewWithTours());
        ResourceFormView sheet(signedIn.store.get(), ResourceEditing(catalogue("tours")));
        // The temporary folder and the poster in it are removed when the test ends.
        QTemporaryDir dir;
        QFile file(dir.filePath("poster.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        QCOMPARE(sheet.row("thumbnail")->fileStatus()->text(), QStringLiteral("No file chosen"));
        // The chooser hands over the poster's path; its three bytes are read into the form's files
        // under thumbnail.
        sheet.setFileChooser(std::make_shared<ScriptedChooser>(file.fileName()));
        sheet.chooseFile("thumbnail");
        QCOMPARE(sheet.row("thumbnail")->fileStatus()->text(), QStringLiteral("poster.png"));
        QCOMPARE(sheet.form()->files().value("thumbnail").data, QByteArray("png"));
        // A path that cannot be read sets the form error and keeps the earlier file in place.
        sheet.setFileChooser(std::make_shared<ScriptedChooser>(dir.filePath("missing.png")));
        sheet.chooseFile("thumbnail");
        QVERIFY(sheet.form()->error());
        QCOMPARE(sheet.form()->files().value("thumbnail").name, QStringLiteral("poster.png"));
    }

    void mealsAndChecks()
    {
        SignedInStore signedIn(crewWithTours());
        ResourceFormView sheet(signedIn.store.get(), ResourceEditing(catalogue("events")));
        // Putting a value on the form updates the meals row, which the text check below shows.
        sheet.form()->put(
            "meals", json(R"({"lunch":{"from":"12:00","to":"13:00"},"dinner":{"from":"18:00"}})"));
        QLineEdit *lunchTo = sheet.row("meals")->mealField("lunch", "to");
        QCOMPARE(lunchTo->text(), QStringLiteral("13:00"));
        // Emptying lunch "to" by typing and deleting stores null for that key while lunch "from"
        // and dinner stay as they were.
        lunchTo->clear();
        QTest::keyClick(lunchTo, Qt::Key_1);
        QTest::keyClick(lunchTo, Qt::Key_Backspace);
        QCOMPARE(sheet.form()->value("meals"),
                 json(R"({"lunch":{"from":"12:00","to":null},"dinner":{"from":"18:00"}})"));
        // selectedIDs takes 5 from the object and 7 from the numeric string, and drops true,
        // giving [5, 7].
        QCOMPARE(FormFieldRow::selectedIDs(json(R"([{"id":5},"7",true])")), (QList<qint64>{5, 7}));
    }

    // The number field keeps what is being typed; its stored number follows.
    void structuredEditor()
    {
        // Keys b, B and a, so the order check below depends on upper case sorting before lower
        // case.
        JSONValue value = json(R"({"b":1,"B":"x","a":null})");
        StructuredValueEditor editor([&] { return value; },
                                     [&](const JSONValue &next) { value = next; }, nullptr);
        // Stands in for the write-back refresh that follows an edit, so the typed text has to
        // survive each rebuild.
        auto refreshAfterWrite = [&] { editor.refresh(); };
        StructuredValueEditor *e = &editor;
        auto fields = [&] { return e->findChildren<QLineEdit *>(); };
        // Rows in code-point order: B, a, b; then the new-detail field.
        QCOMPARE(fields().size(), 4);
        QCOMPARE(fields().at(0)->text(), QStringLiteral("x"));
        // Index 2 is key b, whose number gets a Number placeholder.
        QLineEdit *number = fields().at(2);
        QCOMPARE(number->placeholderText(), QStringLiteral("Number"));
        number->clear();
        // After "1", "2" and "." the field still shows "12." across refreshes, although that text
        // is not yet a complete number.
        for (const char *key : {"1", "2", "."}) {
            QTest::keyClicks(number, key);
            refreshAfterWrite();
        }
        QCOMPARE(number->text(), QStringLiteral("12."));
        QTest::keyClicks(number, "5");
        refreshAfterWrite();
        // With "5" the text "12.5" parses and the stored value follows it.
        QCOMPARE(value["b"], JSONValue(12.5));
        // "12.5x" does not parse, so the stored value stays 12.5 while the field keeps the typed
        // text.
        QTest::keyClicks(number, "x");
        QCOMPARE(value["b"], JSONValue(12.5));
        // Adding a detail under a trimmed name.
        QLineEdit *newKey = fields().last();
        // Leading and trailing spaces are dropped, giving the key load_in_time.
        QTest::keyClicks(newKey, "  load_in_time ");
        auto *add = editor.findChildren<QToolButton *>().last();
        QVERIFY(add->isEnabled());
        // The first action of the add button's menu adds the detail as an empty string.
        add->menu()->actions().at(0)->trigger();
        QCOMPARE(value["load_in_time"], JSONValue(QString()));
        editor.refresh();
        auto hasLabel = [&](const QString &text) {
            for (QLabel *label : editor.findChildren<QLabel *>()) {
                if (label->isVisibleTo(&editor) && label->text() == text)
                    return true;
            }
            return false;
        };
        // The new key is labelled with underscores turned into spaces and each word capitalised.
        QTRY_VERIFY(hasLabel(QStringLiteral("Load In Time")));
        // The new-name field is emptied after the add, ready for the next key.
        QVERIFY(fields().last()->text().isEmpty());
        // Containers five levels down are shown as text only.
        value = json(R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":1}}}}}}})");
        editor.refresh();
        auto shows = [&](const QString &text) {
            for (QLabel *label : editor.findChildren<QLabel *>()) {
                if (label->isVisibleTo(&editor) && label->text() == text)
                    return true;
            }
            return false;
        };
        // The object holding f is summarised as "1 details" for its single key, so labels reach D
        // but no F label appears.
        QTRY_VERIFY(shows(QStringLiteral("1 details")));
        QVERIFY(shows(QStringLiteral("D")));
        QVERIFY(!shows(QStringLiteral("F")));
        // The path of an empty key with index 1 removes the second array element: [1,2,3] becomes
        // [1,3].
        QVERIFY(StructuredValueEditor::withoutValueAt(json("[1,2,3]"), {{QString(), 1}}) ==
                json("[1,3]"));
    }

    // Each "Add" puts the cursor in the entry it made, and the page stays where it was.
    void structuredAddKeepsFocusOnTheNewEntry()
    {
        JSONValue value = json(R"({"a":"1","b":"2"})");
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *above = new QLineEdit(page);
        above->setObjectName(QStringLiteral("above"));
        column->addWidget(above);
        // 900 px spacers above and below the editor make the 400 px tall area scroll before the
        // editor can be seen.
        column->addSpacing(900);
        StructuredValueEditor *editor = nullptr;
        // editor is declared first because the setter captures it by reference and refreshes it
        // after each write, rebuilding its rows.
        editor = new StructuredValueEditor([&] { return value; },
                                           [&](const JSONValue &next) {
                                               value = next;
                                               editor->refresh();
                                           },
                                           page);
        column->addWidget(editor);
        column->addSpacing(900);
        area.setWidget(page);
        area.resize(500, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        area.ensureWidgetVisible(editor);
        const int scrolled = area.verticalScrollBar()->value();
        // The editor sits below a 900 px spacer, so making it visible has to move the scroll bar
        // off zero.
        QVERIFY(scrolled > 0);

        // The new-name field is found by its placeholder and visibility, since each refresh
        // rebuilds the rows.
        const auto visibleNewKey = [editor]() -> QLineEdit * {
            for (QLineEdit *field : editor->findChildren<QLineEdit *>())
                if (field->isVisible() &&
                    field->placeholderText() == QStringLiteral("New detail name"))
                    return field;
            return nullptr;
        };
        for (const char *name : {"first", "second"}) {
            // Rows added to a shown editor are shown from the event loop.
            QLineEdit *newKey = nullptr;
            QTRY_VERIFY((newKey = visibleNewKey()) != nullptr);
            newKey->setFocus();
            QTest::keyClicks(newKey, QString::fromLatin1(name));
            QToolButton *add = nullptr;
            // The last visible tool button is taken as the add button.
            for (QToolButton *button : editor->findChildren<QToolButton *>())
                if (button->isVisible())
                    add = button;
            // Focus moves to the add button first, so the checks below see focus move on from it.
            add->setFocus();
            add->menu()->actions().at(0)->trigger();
            QTRY_VERIFY(value.objectValue().contains(QString::fromLatin1(name)));
            // Focus must not fall back to the first field of the page.
            QTRY_VERIFY(QApplication::focusWidget() != above);
            // A short wait lets any deferred focus change land before focus is read.
            QTest::qWait(10);
            auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(focused);
            // Focus sits in a field of the editor, and typing there writes the new key's value.
            QVERIFY(editor->isAncestorOf(focused));
            QTest::keyClicks(focused, QStringLiteral("typed"));
            QCOMPARE(value[QString::fromLatin1(name)], JSONValue(QStringLiteral("typed")));
            // Scroll position stays where ensureWidgetVisible left it, through both adds.
            QCOMPARE(area.verticalScrollBar()->value(), scrolled);
        }
    }

    void sheetsRenderForEventsAndTours()
    {
        OploStore::Options options;
        // A preview store restores without a server, which the subtitle check below reflects.
        options.preview = true;
        OploStore store(std::move(options));
        awaitSync(store.restore());
        // Screenshots form-events.png and form-tours.png are written into the working folder.
        const QString folder = QDir::currentPath();
        for (const char *id : {"events", "tours"}) {
            ResourceFormView sheet(&store, ResourceEditing(catalogue(id)));
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            QTRY_VERIFY(!sheet.form()->loadingOptions());
            QVERIFY(sheet.subtitle().contains(QStringLiteral("this computer")));
            QVERIFY(sheet.grab().save(folder + QStringLiteral("/form-") + QLatin1String(id) +
                                      QStringLiteral(".png")));
        }
    }
};

QObject *makeFormSheetTest()
{
    return new FormSheetTest;
}

#include "test_FormSheet.moc"
