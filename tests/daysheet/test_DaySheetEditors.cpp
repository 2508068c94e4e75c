/*
 * Drives the day-sheet line and section editor widgets directly, with no model or transport. The
 * line editor is built from a record and a save callback that receives the time and text. The
 * section editor is built from a section and a callback that receives an action name and its
 * arguments. Each test records what the callbacks receive.
 */
#include "DaySheetFixture.h"

#include "planning/views/DaySheetLineEditor.h"
#include "planning/views/DaySheetSectionEditor.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace DaySheetFixture;

class DaySheetEditorsTest : public QObject {
    Q_OBJECT
private slots:
    // The text field joins name and description with ": ", leaving out the separator when the
    // description is empty or absent, so a line with only a description starts with it.
    void callEditorOpensWithTheLine_data()
    {
        QTest::addColumn<JSONValue>("line");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("name and description") << obj({{"time", "08:00"},
                                                      {"name", "Lobby call"},
                                                      {"description", "Bus at the front door"}})
                                              << "08:00"
                                              << "Lobby call: Bus at the front door";
        QTest::newRow("empty description")
            << obj({{"time", "08:00"}, {"name", "Lobby call"}, {"description", ""}}) << "08:00"
            << "Lobby call";
        QTest::newRow("description only") << obj({{"description", "Bus"}}) << ""
                                          << ": Bus";
        // Numbers are shown as their text, 8 and 12.5, rather than rejected.
        QTest::newRow("numbers read as text") << obj({{"time", 8}, {"name", 12.5}}) << "8"
                                              << "12.5";
    }
    void callEditorOpensWithTheLine()
    {
        QFETCH(JSONValue, line);
        QFETCH(QString, time);
        QFETCH(QString, text);
        // An empty callback, since this test never saves.
        DaySheetLineEditor editor(TolvanRecord(line.objectValue()), {});
        QCOMPARE(editor.timeField()->text(), time);
        QCOMPARE(editor.textField()->text(), text);
    }

    void callEditorSavesOnlyWithText()
    {
        QList<QPair<QString, QString>> saved;
        DaySheetLineEditor editor(TolvanRecord(obj({{"name", "Doors"}}).objectValue()),
                                  [&](const QString &time, const QString &text) {
                                      saved.append({time, text});
                                  });
        // A free-form time, empty included, is sent as it is.
        QVERIFY(editor.saveButton()->isEnabled());
        // The record has no time, so the save passes a null time and the name as the text.
        editor.saveButton()->click();
        QCOMPARE(saved, (QList<QPair<QString, QString>>{{QString(), QStringLiteral("Doors")}}));

        editor.textField()->clear();
        // Clearing the text disables save. show() comes first so that cancel's hiding is
        // observable, and cancel must not call the save callback.
        QVERIFY(!editor.saveButton()->isEnabled());
        editor.show();
        editor.cancelButton()->click();
        QVERIFY(editor.isHidden());
        QCOMPARE(saved.size(), 1);
    }

    void sectionEditorSendsItsId_data()
    {
        QTest::addColumn<JSONValue>("section");
        QTest::addColumn<JSONValue>("id");
        QTest::newRow("numeric id") << obj({{"id", 4}, {"title", 2026}}) << JSONValue(4);
        QTest::newRow("text id") << obj({{"id", "s-4"}, {"title", 2026}}) << JSONValue("s-4");
        QTest::newRow("no id") << obj({{"title", 2026}}) << JSONValue();
    }
    void sectionEditorSendsItsId()
    {
        QFETCH(JSONValue, section);
        QFETCH(JSONValue, id);
        QList<QPair<QString, QList<JSONValue>>> sent;
        DaySheetSectionEditor editor(section, [&](const QString &action, QList<JSONValue> args) {
            sent.append({action, args});
        });
        // The numeric title 2026 is shown as text.
        QCOMPARE(editor.titleField()->text(), QStringLiteral("2026"));
        editor.titleField()->clear();
        editor.bodyField()->setPlainText(QStringLiteral("Gate 3"));
        // Buttons are found by object name, so renaming one breaks this test.
        for (const char *name : {"saveSectionTitle", "saveSectionText", "removeSection"})
            editor.findChild<QPushButton *>(QString::fromLatin1(name))->click();
        // The title save sends saveSection with the field name and the now empty title, the body
        // save sends the same with body, and remove sends only the id; a missing id goes as a null
        // value.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].first, QStringLiteral("saveSection"));
        QCOMPARE(sent[0].second, (QList<JSONValue>{id, JSONValue("title"), JSONValue("")}));
        QCOMPARE(sent[1].second, (QList<JSONValue>{id, JSONValue("body"), JSONValue("Gate 3")}));
        QCOMPARE(sent[2].first, QStringLiteral("removeSection"));
        QCOMPARE(sent[2].second, QList<JSONValue>{id});
    }
};

// main.cpp runs and deletes the returned object.
QObject *makeDaySheetEditorsTest()
{
    return new DaySheetEditorsTest;
}

#include "test_DaySheetEditors.moc"
