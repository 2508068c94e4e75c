/*
 * Checks RecordEditor, the fixed-height sheet for a new event or tour, against a scripted
 * SignedInStore and a preview OploStore. The two helpers find fields by accessible name, so the
 * tests depend on the names Name, Starts and Ends. The event test follows save through a rejected
 * POST and then an accepted one; the preview test saves with no server and reads the store's
 * notice.
 */
#include "FormFixture.h"

#include "forms/views/RecordEditor.h"
#include "support/AwaitSync.h"
#include "workflow/SignedInStore.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QApplication>
#include <QTest>

using namespace FormFixture;

namespace {

// Returns the first QLineEdit whose accessible name matches, or nullptr, so a renamed field fails
// where it is used.
QLineEdit *field(QWidget *sheet, const QString &name)
{
    for (QLineEdit *edit : sheet->findChildren<QLineEdit *>()) {
        if (edit->accessibleName() == name)
            return edit;
    }
    return nullptr;
}

QDateTimeEdit *dateField(QWidget *sheet, const QString &name)
{
    for (QDateTimeEdit *edit : sheet->findChildren<QDateTimeEdit *>()) {
        if (edit->accessibleName() == name)
            return edit;
    }
    return nullptr;
}

} // namespace

class RecordEditorTest : public QObject {
    Q_OBJECT
private slots:
    void typingStartsInTheName()
    {
        SignedInStore signedIn;
        EditorRequest request;
        request.kind = EditorRequest::Kind::event;
        RecordEditor editor(signedIn.store.get(), request);
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // Retries because focus is handed over after the window becomes active.
        QTRY_COMPARE(QApplication::focusWidget(), field(&editor, "Name"));
    }

    void eventRangeAndSave()
    {
        SignedInStore signedIn;
        EditorRequest request;
        request.kind = EditorRequest::Kind::event;
        RecordEditor editor(signedIn.store.get(), request);
        QCOMPARE(editor.title(), QStringLiteral("New Event"));
        // Events get a 700 px sheet, against 430 px for tours below.
        QCOMPARE(editor.height(), 700);
        QVERIFY(!editor.saveButton()->isEnabled()); // no name yet
        QTest::keyClicks(field(&editor, "Name"), "Gig");
        QVERIFY(editor.saveButton()->isEnabled());
        QDateTimeEdit *ends = dateField(&editor, "Ends");
        QDateTimeEdit *starts = dateField(&editor, "Starts");
        // An end one minute before the start shows the warning and disables save; an end equal to
        // the start is accepted.
        ends->setDateTime(starts->dateTime().addSecs(-60));
        QVERIFY(editor.rangeWarning()->isVisibleTo(&editor));
        QVERIFY(!editor.saveButton()->isEnabled());
        ends->setDateTime(starts->dateTime());
        QVERIFY(!editor.rangeWarning()->isVisibleTo(&editor));
        QVERIFY(editor.saveButton()->isEnabled());

        // A failed save keeps every value and shows the message.
        signedIn.transport->once("POST", "events",
                                 ScriptedTransport::json("{\"message\":\"Venue is closed\"}", 422));
        QSignalSpy finished(&editor, &QDialog::finished);
        editor.saveButton()->click();
        // Waits for the save to finish before its outcome is read.
        QTRY_VERIFY(!editor.saving());
        QCOMPARE(editor.errorLabel()->text(), QStringLiteral("Venue is closed"));
        QCOMPARE(field(&editor, "Name")->text(), QStringLiteral("Gig"));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!signedIn.transport->last().hasHeader("Idempotency-Key"));

        // The second save gets the success reply, which closes the sheet and sets the store's
        // notice.
        signedIn.transport->once("POST", "events",
                                 ScriptedTransport::json(R"({"data":{"id":77,"name":"Gig"}})"));
        editor.saveButton()->click();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(signedIn.store->savedNotice(), std::optional<QString>("Saved to Tolvan"));
        // The posted start and end are equal, since the end was set to the start above.
        QCOMPARE(signedIn.transport->last().json()["event_start"],
                 signedIn.transport->last().json()["event_end"]);
    }

    void previewTourSheet()
    {
        OploStore::Options options;
        options.preview = true;
        OploStore store(std::move(options));
        awaitSync(store.restore());
        EditorRequest request;
        request.kind = EditorRequest::Kind::tour;
        RecordEditor editor(&store, request);
        // Tour sheets are 430 px high and use a preview save label.
        QCOMPARE(editor.height(), 430);
        QCOMPARE(editor.saveButton()->text(), QStringLiteral("Save Preview"));
        QVERIFY(editor.findChild<QLabel *>() != nullptr);
        bool previewLine = false;
        for (QLabel *label : editor.findChildren<QLabel *>())
            previewLine |=
                label->text() == QStringLiteral("Preview · changes stay on this computer");
        QVERIFY(previewLine);
        QTest::keyClicks(field(&editor, "Name"), "Practice tour");
        QSignalSpy finished(&editor, &QDialog::finished);
        editor.saveButton()->click();
        QTRY_COMPARE(finished.size(), 1);
        // A preview save finishes the dialog with a notice of its own.
        QCOMPARE(store.savedNotice(), std::optional<QString>("Saved in preview"));
    }
};

QObject *makeRecordEditorTest()
{
    return new RecordEditorTest;
}

#include "test_RecordEditor.moc"
