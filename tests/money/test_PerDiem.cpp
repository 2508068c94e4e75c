#include "MoneyTestUtil.h"
#include "money/PerDiemSheetsModel.h"
#include "ui/LaterFrames.h"
#include "money/views/PerDiemEditorView.h"
#include "money/views/SignatureSheet.h"
#include "store/WorkflowModel.h"
#include "ui/ConfirmationDialog.h"
#include "ui/ElidedLabel.h"
#include "ui/FocusRing.h"
#include "ui/KeyRules.h"
#include "support/Steady.h"
#include "ui/SaveDownload.h"
#include "ui/SectionHeader.h"
#include "ui/WorkflowStatus.h"
#include "support/EventCounter.h"
#include "workflow/SignedInStore.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {
const QString workflowPath = QStringLiteral("oplo/workflows/per-diem");
const QString listPath = QStringLiteral("oplo/per-diem-sheets");

JSONValue sheetReply(const char *locked = "true")
{
    JSONValue reply =
        json(R"({'state': {'form': {'name': 'Autumn', 'rate': 45}, 'rows': {'1': {'days': 3}}},
      'data': {'list': [{'id': 1, 'person': {'name': 'Robin'}, 'amount': '135.00'},
                        {'id': 2, 'person': {'name': 'Sam'}, 'own': 1, 'already': [{'id': 9}]}],
               'how': {'transfer': 'Bank', 'cash': 'Cash'},
               'totals': {'USD': '135.00'}}})");
    reply.put(QStringLiteral("data.list.0.locked"), json(locked));
    return reply;
}

QList<QWidget *> lines(PerDiemEditorView &editor)
{
    QList<QWidget *> out;
    for (QWidget *line : editor.findChildren<QWidget *>(QStringLiteral("perDiemLine")))
        out << line;
    std::sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) {
        return a->property("lineID").toLongLong() < b->property("lineID").toLongLong();
    });
    return out;
}

int shownWarnings(PerDiemEditorView &editor)
{
    int shown = 0;
    for (QLabel *label : editor.findChildren<QLabel *>(QStringLiteral("overlapWarning")))
        shown += label->isVisibleTo(&editor) ? 1 : 0;
    return shown;
}

QStringList lineButtons(QWidget *line)
{
    QStringList out;
    for (auto *button : line->findChildren<QPushButton *>())
        if (button->isVisibleTo(line))
            out << button->text();
    return out;
}

// A sheet of open lines with these ids, in this order, whose amounts read `amount`, except
// line `changed` which reads `changedAmount`. Its totals follow the lines, as a server's do:
// every reply that adds, removes or changes a line brings other totals.
JSONValue linesWithIDs(const QList<int> &ids, const QString &amount = QStringLiteral("90.00"),
                       int changed = 0, const QString &changedAmount = {})
{
    JSONValue::Array list;
    JSONValue::Object rows;
    double total = 0;
    for (const int id : ids) {
        const QString each = id == changed ? changedAmount : amount;
        total += each.toDouble();
        list.append(JSONValue(JSONValue::Object{
            {QStringLiteral("id"), id},
            {QStringLiteral("person"),
             JSONValue(JSONValue::Object{{QStringLiteral("name"), QStringLiteral("P%1").arg(id)}})},
            {QStringLiteral("amount"), each}}));
        rows.insert(QString::number(id),
                    JSONValue(JSONValue::Object{{QStringLiteral("days"), QStringLiteral("2")}}));
    }
    JSONValue reply = json("{'state': {'form': {'name': 'Tour'}}}");
    reply.put(QStringLiteral("state.rows"), JSONValue(rows));
    reply.put(QStringLiteral("data.list"), JSONValue(list));
    reply.put(QStringLiteral("data.totals"),
              JSONValue(JSONValue::Object{{QStringLiteral("lines"), qint64(ids.size())},
                                          {QStringLiteral("total"), QString::number(total, 'f', 2)},
                                          {QStringLiteral("paid"), qint64(0)}}));
    return reply;
}

QList<int> idsFrom(int first, int count)
{
    QList<int> ids;
    for (int id = first; id < first + count; ++id)
        ids << id;
    return ids;
}

// A sheet of `count` open lines (ids 1..count).
JSONValue manyLines(int count, const QString &amount = QStringLiteral("90.00"), int changed = 0,
                    const QString &changedAmount = {})
{
    return linesWithIDs(idsFrom(1, count), amount, changed, changedAmount);
}

QScrollArea *sheetScroll(PerDiemEditorView &editor)
{
    return editor.findChild<QScrollArea *>();
}

QWidget *lineWithID(PerDiemEditorView &editor, qint64 id)
{
    for (QWidget *line : lines(editor))
        if (line->property("lineID").toLongLong() == id)
            return line;
    return nullptr;
}

// Presses "Everybody", types `text` at the end of `field` while its reply is held, and lets
// `reply` in.
void typeWhileHeld(SignedInStore &s, PerDiemEditorView &editor, const JSONValue &reply,
                   QLineEdit *field, const QString &text)
{
    s.transport->once("POST", workflowPath, ScriptedTransport::json(reply).held());
    editor.findChild<QPushButton *>(QStringLiteral("everybody"))->click();
    QVERIFY(s.transport->waitForHeld(1));
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, text);
    s.transport->releaseAll();
    QTRY_VERIFY(!editor.model()->busy());
}

// Chooses the workspace's sheet at `row` and waits for its editor, loaded and built whole.
PerDiemEditorView *chooseSheet(PerDiemWorkspaceView &view, int row)
{
    view.list()->setCurrentIndex(view.sheets()->index(row));
    const qint64 id = view.sheets()->index(row).data(PerDiemSheetsModel::IdRole).toLongLong();
    if (!QTest::qWaitFor(
            [&] {
                return view.editor() && view.editor()->sheetID() == id &&
                       view.editor()->model()->loaded() && !LaterFrames::pending(view.editor());
            },
            60000))
        return nullptr;
    return view.editor();
}

// Sheet 5 with `count` lines, shown at 900 × 600 and laid out.
struct ShownSheet {
    SignedInStore s;
    PerDiemEditorView editor{s.store.get(), 5};

    explicit ShownSheet(int count, QSize size = QSize(900, 600))
    {
        s.transport->once("POST", workflowPath, ScriptedTransport::json(manyLines(count)));
        editor.resize(size);
        editor.show();
        QTRY_VERIFY(editor.model()->loaded());
        builtWhole();
    }
    // A long sheet is built a share of lines per pass, each pass kept short (longer under the
    // sanitizers).
    void builtWhole() { QTRY_VERIFY_WITH_TIMEOUT(!LaterFrames::pending(&editor), 60000); }
    QScrollArea *scroll() { return editor.findChild<QScrollArea *>(); }
};

// Every paint inside a per diem line, with where each line stood at that moment; a line
// painted over another has not been placed by the sheet's layout yet.
class LinePaints : public QObject {
public:
    explicit LinePaints(QWidget *lines) : m_lines(lines) { qApp->installEventFilter(this); }
    QStringList overlaps;
    int painted = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !m_lines)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *line = widget;
        while (line && line->parentWidget() != m_lines)
            line = line->parentWidget();
        if (!line || !m_lines->isAncestorOf(widget))
            return false;
        ++painted;
        for (QWidget *other : m_lines->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (other != line && other->isVisible() &&
                line->geometry().intersects(other->geometry()))
                overlaps << QStringLiteral("%1 painted at %2,%3 over a line at %4,%5")
                                .arg(QString::fromUtf8(widget->metaObject()->className()))
                                .arg(line->x())
                                .arg(line->y())
                                .arg(other->x())
                                .arg(other->y());
        return false;
    }

private:
    QPointer<QWidget> m_lines;
};

class CancellingChooser : public SavePathChooser {
public:
    int asked = 0;
    std::optional<QString> chooseSavePath(QWidget *, const QString &) override
    {
        ++asked;
        return std::nullopt;
    }
};
} // namespace

class PerDiemTest : public QObject {
    Q_OBJECT
private slots:

    // A new line is painted only once the sheet's layout has placed it: shown at a new widget's
    // default spot, a frame drew its divider through the first line's status.
    void newLinesAreNotPaintedOverOthers()
    {
        SignedInStore s;
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(sheetReply("false")).held());
        PerDiemEditorView editor(s.store.get(), 5);
        LinePaints paints(editor.findChild<QWidget *>(QStringLiteral("perDiemLines")));
        editor.resize(900, 600);
        editor.show();
        QVERIFY(s.transport->waitForHeld(1));
        QTest::qWait(20); // the empty sheet painted, so the lines come into a shown window
        s.transport->releaseAll();
        QTRY_VERIFY(editor.model()->loaded());
        QTest::qWait(50);

        // More lines, a share per pass.
        s.transport->once("POST", workflowPath, ScriptedTransport::json(manyLines(60)).held());
        editor.findChild<QPushButton *>(QStringLiteral("everybody"))->click();
        QVERIFY(s.transport->waitForHeld(1));
        s.transport->releaseAll();
        QTRY_VERIFY_WITH_TIMEOUT(!LaterFrames::pending(&editor) && !editor.model()->busy(), 60000);
        QTest::qWait(50);
        QVERIFY(paints.painted > 0);
        QCOMPARE(paints.overlaps.mid(0, 3), QStringList());
    }

    void linesFollowLockAndSheet_data()
    {
        QTest::addColumn<QString>("locked");
        QTest::addColumn<bool>("isLocked");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("one") << "1" << true;
        QTest::newRow("text one") << "'1'" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("false") << "false" << false;
    }
    void linesFollowLockAndSheet()
    {
        QFETCH(QString, locked);
        QFETCH(bool, isLocked);
        // The sheet's payment methods fill a combo box whose list is a window of its own: Tab
        // never chains it to the lines.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("setTabOrder")));
        for (const bool existing : {true, false}) {
            SignedInStore s;
            s.transport->on("POST", workflowPath,
                            ScriptedTransport::json(sheetReply(locked.toUtf8().constData())));
            PerDiemEditorView editor(s.store.get(),
                                     existing ? std::optional<qint64>(5) : std::nullopt);
            editor.show();
            QTRY_VERIFY(editor.model()->loaded());
            const QList<QWidget *> shown = lines(editor);
            QCOMPARE(shown.size(), 2);
            QWidget *first = shown.first();
            QCOMPARE(first->findChild<QLabel *>(QStringLiteral("lineStatus"))->text(),
                     isLocked ? QStringLiteral("Collected") : QStringLiteral("Pending"));
            QCOMPARE(first->findChild<QCheckBox *>()->isEnabled(), !isLocked);
            QCOMPARE(first->findChild<QLineEdit *>(QStringLiteral("lineDays"))->isEnabled(),
                     !isLocked);
            QCOMPARE(first->findChild<QLineEdit *>(QStringLiteral("lineDays"))->text(),
                     QStringLiteral("3"));
            QStringList expected;
            if (isLocked)
                expected = {QStringLiteral("Undo Collection")};
            else if (existing)
                expected = {QStringLiteral("Sign…"), QStringLiteral("Pay…")};
            QCOMPARE(lineButtons(first), expected);
            QCOMPARE(shown.at(1)->findChild<QLabel *>(QStringLiteral("lineStatus"))->text(),
                     QStringLiteral("Own rate"));
            QCOMPARE(shownWarnings(editor), 1);
            QCOMPARE(
                editor.findChild<QWidget *>(QStringLiteral("sheetActions"))->isVisibleTo(&editor),
                existing);
            QCOMPARE(editor.findChild<QPushButton *>(QStringLiteral("closeEditor")) != nullptr,
                     !existing);
        }
    }

    void idempotencyKeyOnlyUntilTheSheetHasAnId()
    {
        SignedInStore s;
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(json("{'state': {}, 'data': {}}")));
        PerDiemEditorView editor(s.store.get(), std::nullopt);
        editor.show();
        QTRY_VERIFY(editor.model()->loaded());
        QCOMPARE(editor.title(), QStringLiteral("New per diem sheet"));
        QVERIFY(!s.transport->last().hasHeader("Idempotency-Key"));

        // The first save's reply is lost; the retry carries the same key.
        s.transport->once("POST", workflowPath, ScriptedTransport::failure());
        auto *save = editor.findChild<QPushButton *>(QStringLiteral("saveSheet"));
        save->click();
        QTRY_VERIFY(editor.model()->error().has_value());
        const QByteArray key = s.transport->last().header("Idempotency-Key");
        QVERIFY(!key.isEmpty());
        QCOMPARE(s.transport->last().json().at(QStringLiteral("state.named")), JSONValue(true));
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(json(
                              "{'state': {'sheetId': 41, 'form': {'name': ''}}, 'data': {}}")));
        QTRY_VERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(editor.model()->context().value(QStringLiteral("sheetId")), JSONValue(41));
        QCOMPARE(s.transport->last().header("Idempotency-Key"), key);
        QCOMPARE(editor.title(), QString()); // an empty name is an empty title
        QVERIFY(editor.findChild<QWidget *>(QStringLiteral("sheetActions"))->isVisibleTo(&editor));

        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(json("{'state': {'sheetId': 41}, 'data': {}}")));
        QTRY_VERIFY(save->isEnabled());
        save->click();
        QTRY_COMPARE(s.transport->count("POST", workflowPath), 4);
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(!s.transport->last().hasHeader("Idempotency-Key"));
    }

    void actionsSendTheirArguments_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("args");
        QTest::newRow("update") << "updateDays"
                                << "updated"
                                << "['form.rate', 45]";
        QTest::newRow("everybody") << "everybody"
                                   << "everybody"
                                   << "[true]";
        QTest::newRow("booked") << "bookedDays"
                                << "useBookedDays"
                                << "[]";
        QTest::newRow("collect all") << "collectAll"
                                     << "startPaying"
                                     << "['all', null]";
        QTest::newRow("pay line") << "payLine"
                                  << "startPaying"
                                  << "['line:1', null]";
    }
    void actionsSendTheirArguments()
    {
        QFETCH(QString, button);
        QFETCH(QString, action);
        QFETCH(QString, args);
        SignedInStore s;
        s.transport->on("POST", workflowPath, ScriptedTransport::json(sheetReply("false")));
        PerDiemEditorView editor(s.store.get(), 5);
        int changes = 0;
        connect(&editor, &PerDiemEditorView::changed, this, [&changes] { ++changes; });
        editor.show();
        QTRY_VERIFY(editor.model()->loaded());
        QCOMPARE(changes, 0); // the first load is not a change
        editor.findChildren<QPushButton *>(button).first()->click();
        QTRY_COMPARE(changes, 1);
        const JSONValue body = s.transport->last().json();
        QCOMPARE(body[QStringLiteral("action")], JSONValue(action));
        QCOMPARE(body[QStringLiteral("args")], json(args.toUtf8().constData()));
        QCOMPARE(body.at(QStringLiteral("context.sheetId")), JSONValue(5));
    }

    void collectionBoxFollowsPaying_data()
    {
        QTest::addColumn<QString>("paying");
        QTest::addColumn<bool>("shown");
        QTest::newRow("line") << "'line:1'" << true;
        QTest::newRow("false") << "false" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("null") << "null" << false;
    }
    void collectionBoxFollowsPaying()
    {
        QFETCH(QString, paying);
        QFETCH(bool, shown);
        SignedInStore s;
        JSONValue reply = sheetReply();
        reply.put(QStringLiteral("state.paying"), json(paying.toUtf8().constData()));
        s.transport->on("POST", workflowPath, ScriptedTransport::json(reply));
        PerDiemEditorView editor(s.store.get(), 5);
        editor.show();
        QTRY_VERIFY(editor.model()->loaded());
        auto *box = editor.findChild<QGroupBox *>(QStringLiteral("collectionBox"));
        QCOMPARE(box->isVisibleTo(&editor), shown);
        auto *how = box->findChild<QComboBox *>(QStringLiteral("paidHow"));
        QCOMPARE(how->count(), 2);
        QCOMPARE(how->itemText(0), QStringLiteral("Cash")); // keys in order: cash, transfer
    }

    void replyUpdatesOnlyTheChangedLine()
    {
        ShownSheet sheet(3);
        SignedInStore &s = sheet.s;
        PerDiemEditorView &editor = sheet.editor;
        QWidget *untouched = lineWithID(editor, 1);
        auto *days = lineWithID(editor, 2)->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        days->setFocus();
        QTest::keyClick(days, Qt::Key_End);
        QTest::keyClicks(days, QStringLiteral("5"));
        QVERIFY(days->hasFocus());

        // The reply changes line 3 only; it arrives while the user stays in line 2.
        JSONValue reply = manyLines(3, QStringLiteral("90.00"), 3, QStringLiteral("3 150.00 NOK"));
        reply.put(QStringLiteral("state.rows.2.days"), JSONValue(QStringLiteral("25")));
        s.transport->once("POST", workflowPath, ScriptedTransport::json(reply).held());
        editor.findChild<QPushButton *>(QStringLiteral("everybody"))->click();
        QVERIFY(s.transport->waitForHeld(1));
        s.transport->releaseAll();
        QTRY_VERIFY(!editor.model()->busy());
        QTest::qWait(0);

        QCOMPARE(lineWithID(editor, 1), untouched);
        QCOMPARE(QApplication::focusWidget(), days);
        QCOMPARE(days->text(), QStringLiteral("25"));
        QCOMPARE(days->cursorPosition(), 2);
        auto *amount = lineWithID(editor, 3)->findChild<QLabel *>(QStringLiteral("lineAmount"));
        QCOMPARE(amount->text(), QStringLiteral("3 150.00 NOK"));
        // A long amount widens the frame instead of losing its leading digits, and every line
        // widens alike; short amounts alone keep the usual 80 points.
        QVERIFY(amount->width() >= amount->fontMetrics().horizontalAdvance(amount->text()));
        QCOMPARE(lineWithID(editor, 1)->findChild<QLabel *>(QStringLiteral("lineAmount"))->width(),
                 amount->width());

        // A line that is no longer listed goes; the others stay.
        s.transport->once("POST", workflowPath, ScriptedTransport::json(manyLines(2)));
        editor.findChild<QPushButton *>(QStringLiteral("everybody"))->click();
        QTRY_COMPARE(lines(editor).size(), 2);
        QCOMPARE(lineWithID(editor, 1), untouched);
        QCOMPARE(untouched->findChild<QLabel *>(QStringLiteral("lineAmount"))->width(), 80);

        // A new amount of the same size lays out its own line, not the sheet's list of lines
        // (once the lines' new widths, each layout asking its parent in turn, have settled).
        for (int level = 0; level < 6; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EventCounter listLaidOut(editor.findChild<QWidget *>(QStringLiteral("perDiemLines")),
                                 QEvent::LayoutRequest);
        EventCounter lineLaidOut(lineWithID(editor, 2), QEvent::LayoutRequest);
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(
                              manyLines(2, QStringLiteral("90.00"), 2, QStringLiteral("80.00"))));
        editor.findChild<QPushButton *>(QStringLiteral("everybody"))->click();
        QTRY_COMPARE(
            lineWithID(editor, 2)->findChild<QLabel *>(QStringLiteral("lineAmount"))->text(),
            QStringLiteral("80.00"));
        QTest::qWait(0);
        QVERIFY(lineLaidOut.count > 0);
        QCOMPARE(listLaidOut.count, 0);
    }

    // A narrow editor gives way with the names: a rate, days or a sheet rate of many digits is
    // shown whole, from the reply and as typed; a line's field widens with its whole column.
    void numbersAreNeverCut()
    {
        SignedInStore s;
        JSONValue reply = manyLines(2);
        reply.put(QStringLiteral("state.rows.1.rate"), JSONValue(QStringLiteral("98765432.10")));
        reply.put(QStringLiteral("state.form.rate"), JSONValue(QStringLiteral("1234567890.55")));
        reply.put(QStringLiteral("data.list.0.person.name"),
                  JSONValue(QStringLiteral("Production Manager of the Northern Lights Tour")));
        s.transport->once("POST", workflowPath, ScriptedTransport::json(reply));
        PerDiemEditorView editor(s.store.get(), 5);
        editor.resize(560, 600);
        editor.show();
        QTRY_VERIFY(editor.model()->loaded());
        QTest::qWait(0);
        const auto whole = [](QLineEdit *field) {
            return field->contentsRect().width() - 4 >=
                   field->fontMetrics().horizontalAdvance(field->text());
        };
        auto *rate = lineWithID(editor, 1)->findChild<QLineEdit *>(QStringLiteral("lineRate"));
        auto *sheetRate = editor.findChild<QLineEdit *>(QStringLiteral("sheetRate"));
        QCOMPARE(rate->text(), QStringLiteral("98765432.10"));
        QTRY_VERIFY(whole(rate));
        QTRY_VERIFY(whole(sheetRate));
        const auto sameWidth = [&](const QString &name) {
            return lineWithID(editor, 1)->findChild<QLineEdit *>(name)->width() ==
                   lineWithID(editor, 2)->findChild<QLineEdit *>(name)->width();
        };
        QVERIFY(rate->width() > 75);
        QVERIFY(sameWidth(QStringLiteral("lineRate")));
        auto *days = lineWithID(editor, 2)->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        days->setFocus();
        QTest::keyClicks(days, QStringLiteral("123456789"));
        QTRY_VERIFY(whole(days));
        QVERIFY(sameWidth(QStringLiteral("lineDays")));
        // Nothing widened the page: the name gave way instead.
        QCOMPARE(sheetScroll(editor)->horizontalScrollBar()->isVisible(), false);
    }

    // The user types into one line while a save of the sheet is held back: the reply's own value
    // for that field does not replace the typing, which goes with the next save; every other
    // field takes the reply's values. Typing done before the save left went with it, so there
    // the reply wins.
    void typingDuringASaveSurvivesItsReply()
    {
        ShownSheet sheet(400);
        SignedInStore &s = sheet.s;
        PerDiemEditorView &editor = sheet.editor;
        const auto daysOf = [&](qint64 id) {
            return lineWithID(editor, id)->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        };
        QLineEdit *before = daysOf(7);
        before->setFocus();
        QTest::keyClick(before, Qt::Key_End);
        QTest::keyClicks(before, QStringLiteral("1"));

        JSONValue reply = manyLines(400, QStringLiteral("90.00"), 2, QStringLiteral("270.00"));
        reply.put(QStringLiteral("state.rows.7.days"), JSONValue(QStringLiteral("21")));
        reply.put(QStringLiteral("state.rows.200.days"), JSONValue(QStringLiteral("3")));
        reply.put(QStringLiteral("state.rows.5.days"), JSONValue(QStringLiteral("4")));
        s.transport->once("POST", workflowPath, ScriptedTransport::json(reply).held());
        editor.findChild<QPushButton *>(QStringLiteral("saveSheet"))->click();
        QVERIFY(s.transport->waitForHeld(1));

        QLineEdit *typed = daysOf(200);
        typed->setFocus();
        typed->selectAll();
        QTest::keyClicks(typed, QStringLiteral("abcdef"));
        s.transport->releaseAll();
        QTest::keyClicks(typed, QStringLiteral("ghijkl")); // keys that arrive with the reply
        QTRY_VERIFY(!editor.model()->busy());
        QTest::qWait(0);

        QCOMPARE(typed->text(), QStringLiteral("abcdefghijkl"));
        QCOMPARE(QApplication::focusWidget(), typed);
        QCOMPARE(before->text(), QStringLiteral("21"));
        QCOMPARE(daysOf(5)->text(), QStringLiteral("4"));
        QCOMPARE(editor.model()->text(QStringLiteral("rows.200.days")),
                 QStringLiteral("abcdefghijkl"));

        s.transport->once("POST", workflowPath, ScriptedTransport::json(manyLines(400)));
        editor.findChild<QPushButton *>(QStringLiteral("saveSheet"))->click();
        QTRY_COMPARE(s.transport->count("POST", workflowPath), 3);
        const JSONValue sent = s.transport->requests("POST", workflowPath).last().json();
        QCOMPARE(sent.at(QStringLiteral("state.rows.200.days")),
                 JSONValue(QStringLiteral("abcdefghijkl")));
        QCOMPARE(sent.at(QStringLiteral("state.rows.7.days")), JSONValue(QStringLiteral("21")));
        // That reply is the server's word on a save that carried the typing.
        QTRY_VERIFY(!editor.model()->busy());
        QTRY_COMPARE(typed->text(), QStringLiteral("2"));
    }

    // A reply puts new lines ahead of the line being typed in, near the foot of a long sheet,
    // or takes lines away there: the lines already built and still listed all stay, only new
    // ones wait for later passes, and the line keeps its field, cursor and focus at the same
    // place in the viewport while they come or go (a page grown shorter scrolls up by as much
    // as it shrank, which is no scroll of the user's). Space then types into the field; no
    // other line's check box is ticked.
    void linesAheadChangeKeepTheLineTypedIn_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QSize>("size");
        // The new lines go between line 300 and line 301.
        const QList<int> put30 = idsFrom(1, 300) + idsFrom(1001, 30) + idsFrom(301, 100);
        const QList<int> put15 = idsFrom(1, 300) + idsFrom(1001, 15) + idsFrom(301, 100);
        const QList<int> took30 = idsFrom(1, 270) + idsFrom(301, 100);
        // Lines of one row, and lines whose fields go under the name (the smallest window).
        for (const QSize size : {QSize(900, 600), QSize(560, 600)}) {
            QTest::addRow("30 lines put ahead, %d", size.width()) << put30 << size;
            QTest::addRow("15 lines put ahead, %d", size.width()) << put15 << size;
            QTest::addRow("30 lines taken away, %d", size.width()) << took30 << size;
        }
    }
    void linesAheadChangeKeepTheLineTypedIn()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QSize, size);
        ShownSheet sheet(400, size);
        SignedInStore &s = sheet.s;
        PerDiemEditorView &editor = sheet.editor;
        QScrollArea *scroll = sheet.scroll();
        const QPointer<QLineEdit> days =
            lineWithID(editor, 395)->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        days->setFocus();
        QTRY_VERIFY((scroll->ensureWidgetVisible(days), scroll->verticalScrollBar()->value() > 0));
        const auto place = [&] { return days->mapTo(scroll->viewport(), QPoint()).y(); };
        const int before = steady(place);
        const auto ticked = [&] {
            int on = 0;
            for (auto *box : editor.findChildren<QCheckBox *>(QStringLiteral("lineOn")))
                on += box->isChecked() ? 1 : 0;
            return on;
        };
        const int tickedBefore = ticked();

        JSONValue reply = linesWithIDs(ids);
        reply.put(QStringLiteral("state.said"),
                  JSONValue(QStringLiteral("Days and rates updated.")));
        s.transport->once("POST", workflowPath, ScriptedTransport::json(reply).held());
        editor.findChild<QPushButton *>(QStringLiteral("everybody"))->click();
        QVERIFY(s.transport->waitForHeld(1));
        QTest::keyClick(days, Qt::Key_End);
        QTest::keyClicks(days, QStringLiteral("4"));
        s.transport->releaseAll();
        QTest::keyClicks(days, QStringLiteral("5")); // a key that arrives with the reply
        QTRY_VERIFY(!editor.model()->busy());
        sheet.builtWhole();

        QVERIFY(days);
        QCOMPARE(lines(editor).size(), ids.size());
        QCOMPARE(QApplication::focusWidget(), days.data());
        QCOMPARE(days->text(), QStringLiteral("245"));
        QCOMPARE(days->cursorPosition(), 3);
        QCOMPARE(steady(place), before);
        QCOMPARE(lineWithID(editor, 395)->findChild<QLineEdit *>(QStringLiteral("lineDays")),
                 days.data());
        // In reading order: the lines stand as listed.
        QList<std::pair<int, int>> placed;
        for (QWidget *line : lines(editor))
            placed.append({line->mapTo(&editor, QPoint()).y(), line->property("lineID").toInt()});
        std::sort(placed.begin(), placed.end());
        QList<int> order;
        for (const auto &[y, id] : placed)
            order << id;
        QCOMPARE(order, ids);

        QTest::keyClick(days, Qt::Key_Space);
        QCOMPARE(days->text(), QStringLiteral("245 "));
        QCOMPARE(ticked(), tickedBefore);
        QCOMPARE(editor.model()->text(QStringLiteral("rows.395.days")), QStringLiteral("245 "));
    }

    // The line last typed in keeps its place while the server takes lines away ahead of it,
    // wherever the focus is when the reply lands: in its field, on Save Sheet (clicked with
    // the mouse, which takes the focus from the field), or nowhere. With no line typed in,
    // the line at the top of the view keeps its place.
    void lineLastTypedInKeepsItsPlace_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("the field") << QStringLiteral("field");
        QTest::newRow("Save Sheet, clicked") << QStringLiteral("button");
        QTest::newRow("nothing") << QStringLiteral("nothing");
        QTest::newRow("no line typed in") << QStringLiteral("untouched");
    }
    void lineLastTypedInKeepsItsPlace()
    {
        QFETCH(QString, focus);
        ShownSheet sheet(400, QSize(980, 660));
        SignedInStore &s = sheet.s;
        PerDiemEditorView &editor = sheet.editor;
        QScrollArea *scroll = sheet.scroll();
        QWidget *line = lineWithID(editor, 150);
        const QPointer<QLineEdit> days = line->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        QTRY_VERIFY((scroll->ensureWidgetVisible(days), scroll->verticalScrollBar()->value() > 0));
        QWidget *watched = days;
        if (focus == u"untouched") {
            // The line standing at the top of the view.
            const QRect view = scroll->viewport()->rect();
            for (QWidget *each : lines(editor))
                if (view.contains(each->mapTo(scroll->viewport(), QPoint(0, each->height() - 1)))) {
                    watched = each;
                    break;
                }
        } else {
            days->setFocus();
            QTest::keyClick(days, Qt::Key_End);
            QTest::keyClicks(days, QStringLiteral("4"));
        }
        const auto place = [&] { return watched->mapTo(scroll->viewport(), QPoint()).y(); };
        const int before = steady(place);

        auto *save = editor.findChild<QPushButton *>(QStringLiteral("saveSheet"));
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(linesWithIDs(idsFrom(31, 370))).held());
        if (focus == u"button")
            QTest::mouseClick(save, Qt::LeftButton);
        else
            save->click();
        QVERIFY(s.transport->waitForHeld(1));
        if (focus == u"button")
            QVERIFY(!days->hasFocus());
        else if (focus == u"nothing")
            QApplication::focusWidget()->clearFocus();
        s.transport->releaseAll();
        QTRY_VERIFY(!editor.model()->busy());
        sheet.builtWhole();

        QVERIFY(days);
        QCOMPARE(lines(editor).size(), 370);
        QCOMPARE(steady(place), before);
    }

    // The user typed in a line, then scrolled away from it: a reply that takes lines away or
    // puts new ones between that line and the view leaves the lines in view where they stand
    // (the line typed in is held only while it is in sight), and the field keeps its focus.
    void linesInViewStayWhenTheLineTypedInIsOutOfSight_data()
    {
        QTest::addColumn<int>("inView");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(900, 600), QSize(560, 600)}) {
            QTest::addRow("view below, 30 taken between, %d", size.width())
                << 330 << idsFrom(1, 230) + idsFrom(261, 140) << size;
            QTest::addRow("view below, 30 put between, %d", size.width())
                << 330 << idsFrom(1, 250) + idsFrom(1001, 30) + idsFrom(251, 150) << size;
            QTest::addRow("view above, 30 taken between, %d", size.width())
                << 100 << idsFrom(1, 130) + idsFrom(161, 240) << size;
            QTest::addRow("view above, 30 put between, %d", size.width())
                << 100 << idsFrom(1, 150) + idsFrom(1001, 30) + idsFrom(151, 250) << size;
        }
    }
    void linesInViewStayWhenTheLineTypedInIsOutOfSight()
    {
        QFETCH(int, inView);
        QFETCH(QList<int>, ids);
        QFETCH(QSize, size);
        ShownSheet sheet(400, size);
        SignedInStore &s = sheet.s;
        PerDiemEditorView &editor = sheet.editor;
        QScrollArea *scroll = sheet.scroll();
        const QPointer<QLineEdit> days =
            lineWithID(editor, 200)->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        QTRY_VERIFY((scroll->ensureWidgetVisible(days), scroll->verticalScrollBar()->value() > 0));
        days->setFocus();
        QTest::keyClick(days, Qt::Key_End);
        QTest::keyClicks(days, QStringLiteral("4"));
        QWidget *watched = lineWithID(editor, inView);
        const auto place = [&] { return watched->mapTo(scroll->viewport(), QPoint()).y(); };
        // Scrolled to it, once what the key changed is laid out.
        QTRY_COMPARE((scroll->verticalScrollBar()->setValue(
                          watched->mapTo(scroll->widget(), QPoint()).y() - 40),
                      steady(place)),
                     40);
        const int before = place();
        const int typedAt = days->mapTo(scroll->viewport(), QPoint()).y();
        QVERIFY(typedAt + days->height() <= 0 || typedAt >= scroll->viewport()->height());

        s.transport->once("POST", workflowPath, ScriptedTransport::json(linesWithIDs(ids)).held());
        editor.findChild<QPushButton *>(QStringLiteral("saveSheet"))->click();
        QVERIFY(s.transport->waitForHeld(1));
        s.transport->releaseAll();
        QTRY_VERIFY(!editor.model()->busy());
        sheet.builtWhole();

        QVERIFY(days);
        QCOMPARE(lines(editor).size(), ids.size());
        QCOMPARE(steady(place), before);
        QCOMPARE(QApplication::focusWidget(), days.data());
    }

    // A reply removes the line being typed in, far down the sheet: the focus goes to the list
    // of lines, which the ring marks, the status saying so comes into sight, and the keys that
    // follow ("3", Space) change no line. Tab goes on from where the line stood: to the line
    // now in its place, and Shift+Tab to the one before.
    void aLineRemovedWhileTypedInHandsOnNothing_data()
    {
        QTest::addColumn<bool>("next");
        QTest::newRow("Tab") << true;
        QTest::newRow("Shift+Tab") << false;
    }
    void aLineRemovedWhileTypedInHandsOnNothing()
    {
        QFETCH(bool, next);
        KeyRules::install();
        FocusRing::install();
        ShownSheet sheet(40);
        SignedInStore &s = sheet.s;
        PerDiemEditorView &editor = sheet.editor;
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        QScrollArea *scroll = sheet.scroll();
        const QPointer<QLineEdit> days =
            lineWithID(editor, 30)->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        days->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY((scroll->ensureWidgetVisible(days), scroll->verticalScrollBar()->value() > 0));
        typeWhileHeld(s, editor, linesWithIDs(idsFrom(1, 29) + idsFrom(31, 10)), days,
                      QStringLiteral("7"));
        QTRY_VERIFY(!days);

        auto *list = editor.findChild<QWidget *>(QStringLiteral("perDiemLines"));
        QCOMPARE(QApplication::focusWidget(), list);
        auto *status = editor.findChild<WorkflowStatus *>();
        const auto inSight = [&](QWidget *widget) {
            const QRect place(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
            return widget->isVisible() && scroll->viewport()->rect().intersects(place);
        };
        QTRY_VERIFY(inSight(status) && inSight(list));
        QTRY_COMPARE(FocusRing::markedWidget(), list);

        for (const auto key : {Qt::Key_3, Qt::Key_Space}) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, key);
        }
        QWidget *focus = QApplication::focusWidget();
        for (QWidget *line : lines(editor)) {
            QVERIFY(!line->isAncestorOf(focus));
            QVERIFY(!line->findChild<QCheckBox *>(QStringLiteral("lineOn"))->isChecked());
            QCOMPARE(line->findChild<QLineEdit *>(QStringLiteral("lineDays"))->text(),
                     QStringLiteral("2"));
        }
        QVERIFY(editor.model()->unsavedEntries().isEmpty());
        QVERIFY(editor.model()->notices().contains(QStringLiteral(
            "The per diem line you were editing was removed or changed on the server.")));

        QTest::keyClick(list, next ? Qt::Key_Tab : Qt::Key_Backtab);
        QWidget *line = lineWithID(editor, next ? 31 : 29);
        QVERIFY(line->isAncestorOf(QApplication::focusWidget()));
        QTRY_VERIFY(inSight(QApplication::focusWidget()));
    }

    // Lines without an id are all line 0 in their paths: their widgets stay with their person,
    // so a line put ahead of the one typed in leaves the field in its person's line.
    void aLineWithoutAnIdKeepsItsWidgetsByPerson()
    {
        const auto sheetOf = [](const QStringList &names) {
            JSONValue::Array list;
            for (const QString &name : names)
                list.append(JSONValue(JSONValue::Object{
                    {QStringLiteral("person"),
                     JSONValue(JSONValue::Object{{QStringLiteral("name"), name}})}}));
            JSONValue reply = json("{'state': {'rows': {'0': {'days': '2'}}}, 'data': {}}");
            reply.put(QStringLiteral("data.list"), JSONValue(list));
            return reply;
        };
        SignedInStore s;
        s.transport->once(
            "POST", workflowPath,
            ScriptedTransport::json(sheetOf({QStringLiteral("Robin"), QStringLiteral("Sam")})));
        PerDiemEditorView editor(s.store.get(), 5);
        editor.resize(900, 600);
        editor.show();
        QTRY_COMPARE(lines(editor).size(), 2);
        const auto nameOf = [](QWidget *field) {
            for (QWidget *line = field->parentWidget(); line; line = line->parentWidget())
                if (auto *name = line->findChild<ElidedLabel *>(QStringLiteral("lineName")))
                    return name->wholeText();
            return QString();
        };
        QPointer<QLineEdit> days;
        for (QWidget *line : lines(editor))
            if (line->findChild<ElidedLabel *>(QStringLiteral("lineName"))->wholeText() ==
                QStringLiteral("Sam"))
                days = line->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        QVERIFY(days);
        days->setFocus();

        typeWhileHeld(
            s, editor,
            sheetOf({QStringLiteral("Ann"), QStringLiteral("Robin"), QStringLiteral("Sam")}), days,
            QStringLiteral("4"));
        QTRY_COMPARE(lines(editor).size(), 3);

        QVERIFY(days);
        QCOMPARE(nameOf(days), QStringLiteral("Sam"));
        QCOMPARE(QApplication::focusWidget(), days.data());
        QCOMPARE(days->text(), QStringLiteral("24"));
    }

    // While a long sheet is still being built, a key typed into a built line builds no line
    // more in its pass; the lines keep coming in the passes after.
    void aKeyWhileTheSheetBuildsBuildsNothing()
    {
        SignedInStore s;
        s.transport->once("POST", workflowPath, ScriptedTransport::json(manyLines(400)));
        PerDiemEditorView editor(s.store.get(), 5);
        editor.resize(900, 600);
        editor.show();
        QTRY_VERIFY(editor.model()->loaded() && !lines(editor).isEmpty());
        QVERIFY(LaterFrames::pending(&editor));
        auto *days = lineWithID(editor, 1)->findChild<QLineEdit *>(QStringLiteral("lineDays"));
        days->setFocus();
        QTest::keyClick(days, Qt::Key_End);
        const qsizetype built = lines(editor).size();
        QTest::keyClicks(days, QStringLiteral("12"));
        QCOMPARE(lines(editor).size(), built);
        QCOMPARE(days->text(), QStringLiteral("212"));
        QTRY_VERIFY_WITH_TIMEOUT(!LaterFrames::pending(&editor), 60000);
        QCOMPARE(lines(editor).size(), 400);
        QCOMPARE(QApplication::focusWidget(), days);
        QCOMPARE(days->text(), QStringLiteral("212"));
    }

    void payOpensTheBoxUnderItsLine()
    {
        ShownSheet sheet(30);
        SignedInStore &s = sheet.s;
        PerDiemEditorView &editor = sheet.editor;
        QScrollArea *scroll = sheet.scroll();
        QWidget *line = lineWithID(editor, 15);
        QTRY_VERIFY((scroll->ensureWidgetVisible(line), scroll->verticalScrollBar()->value() > 0));

        JSONValue paying = manyLines(30);
        paying.put(QStringLiteral("state.paying"), JSONValue(QStringLiteral("line:15")));
        s.transport->once("POST", workflowPath, ScriptedTransport::json(paying));
        line->findChild<QPushButton *>(QStringLiteral("payLine"))->click();
        QTRY_COMPARE(s.transport->count("POST", workflowPath), 2);
        QCOMPARE(s.transport->requests("POST", workflowPath).last().json()[QStringLiteral("args")],
                 json("['line:15', null]"));
        auto *box = editor.findChild<QGroupBox *>(QStringLiteral("collectionBox"));
        QTRY_VERIFY(box->isVisible());
        QTest::qWait(0);
        // Between line 15 and line 16, and on screen.
        const auto top = [&](QWidget *w) { return w->mapTo(scroll->widget(), QPoint()).y(); };
        QVERIFY(top(box) > top(line));
        QVERIFY(top(box) < top(lineWithID(editor, 16)));
        const QRect shown(QPoint(0, scroll->verticalScrollBar()->value()),
                          scroll->viewport()->size());
        QVERIFY(shown.contains(QRect(QPoint(0, top(box)), box->size())));
    }

    // While the save runs its button is disabled; the focus stays in the sheet (not down at the
    // sheet's last buttons, nor out in the window), the page stays where it is, and the focus
    // comes back to the button when the save ends.
    void saveKeepsThePage()
    {
        ShownSheet sheet(30);
        SignedInStore &s = sheet.s;
        PerDiemEditorView &editor = sheet.editor;
        QScrollArea *scroll = sheet.scroll();
        auto *save = editor.findChild<QPushButton *>(QStringLiteral("saveSheet"));
        save->setFocus();
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);

        s.transport->once("POST", workflowPath, ScriptedTransport::json(manyLines(30)).held());
        save->click();
        QVERIFY(s.transport->waitForHeld(1));
        QVERIFY(!save->isEnabled());
        QVERIFY(QApplication::focusWidget());
        QVERIFY(editor.isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!editor.findChild<QPushButton *>(QStringLiteral("collectAll"))->hasFocus());
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        s.transport->releaseAll();
        QTRY_VERIFY(save->isEnabled());
        QTest::qWait(0);
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QCOMPARE(QApplication::focusWidget(), save);
    }

    void signatureWhileBusyStaysOpen()
    {
        SignedInStore s;
        s.transport->once("POST", workflowPath, ScriptedTransport::json(sheetReply("false")));
        PerDiemEditorView editor(s.store.get(), 5);
        editor.show();
        QTRY_VERIFY(editor.model()->loaded());
        lines(editor).first()->findChild<QPushButton *>(QStringLiteral("signLine"))->click();
        SignatureSheet *sheet = editor.signatureSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->titleText(), QStringLiteral("Robin · acknowledge collection"));
        QTest::mouseClick(sheet->canvas(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(sheet->signButton()->isEnabled());

        // Another action is on its way: signing waits instead of being dropped.
        s.transport->once("POST", workflowPath,
                          ScriptedTransport::json(sheetReply("false")).held());
        editor.findChild<QPushButton *>(QStringLiteral("everybody"))->click();
        QVERIFY(s.transport->waitForHeld(1));
        QVERIFY(!sheet->signButton()->isEnabled());
        emit sheet->signatureReady(QStringLiteral("data:image/png;base64,AA=="),
                                   QStringLiteral("cash"));
        QVERIFY(sheet->error().has_value());
        QVERIFY(editor.signatureSheet());
        s.transport->releaseAll();
        QTRY_VERIFY(sheet->signButton()->isEnabled());
        QCOMPARE(s.transport->count("POST", workflowPath), 2);

        // Once free, the signature goes out and the sheet closes.
        s.transport->once("POST", workflowPath, ScriptedTransport::json(sheetReply("true")));
        sheet->signButton()->click();
        QTRY_VERIFY(!editor.signatureSheet());
        const JSONValue body = s.transport->last().json();
        QCOMPARE(body[QStringLiteral("action")], JSONValue(QStringLiteral("sign")));
        const JSONValue::Array args = body[QStringLiteral("args")].arrayValue();
        QCOMPARE(args.size(), 4);
        QCOMPARE(args.at(0), JSONValue(1));
        QVERIFY(args.at(1).stringValue().startsWith(QStringLiteral("data:image/png;base64,")));
        QCOMPARE(args.at(2), JSONValue(QStringLiteral("cash")));
        QVERIFY(args.at(3).isNull());
    }

    void undoAndDeleteAreConfirmed()
    {
        SignedInStore s;
        s.transport->on("POST", workflowPath, ScriptedTransport::json(sheetReply("true")));
        PerDiemEditorView editor(s.store.get(), 5);
        int dismissed = 0;
        connect(&editor, &PerDiemEditorView::dismissRequested, this, [&dismissed] { ++dismissed; });
        editor.show();
        QTRY_VERIFY(editor.model()->loaded());
        lines(editor).first()->findChild<QPushButton *>(QStringLiteral("undoCollection"))->click();
        ConfirmationDialog *dialog = editor.confirmation();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Undo this collection?"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Undo Collection"));
        dialog->cancelButton()->click();
        QCOMPARE(s.transport->count("POST", workflowPath), 1);
        lines(editor).first()->findChild<QPushButton *>(QStringLiteral("undoCollection"))->click();
        editor.confirmation()->confirmButton()->click();
        QTRY_COMPARE(s.transport->count("POST", workflowPath), 2);
        QCOMPARE(s.transport->last().json()[QStringLiteral("args")], json("[1]"));
        QTRY_VERIFY(!editor.model()->busy());

        s.transport->once("POST", workflowPath, ScriptedTransport::json(json("{'removed': 1}")));
        editor.findChild<QPushButton *>(QStringLiteral("deleteSheet"))->click();
        QCOMPARE(editor.confirmation()->confirmButton()->text(), QStringLiteral("Delete"));
        editor.confirmation()->confirmButton()->click();
        QTRY_COMPARE(dismissed, 1);
        QVERIFY(editor.model()->removed());
        QCOMPARE(lines(editor).size(), 2); // the removed sheet's last state stays
    }

    void exportsGoThroughTheSavePanel()
    {
        SignedInStore s;
        s.transport->on("POST", workflowPath, ScriptedTransport::json(sheetReply()));
        s.transport->on(
            "GET", QStringLiteral("oplo/per-diem-sheets/5/pdf"),
            ScriptedTransport::status(200, "%PDF").withHeader("Content-Type", "application/pdf"));
        s.transport->on("GET", QStringLiteral("oplo/per-diem-sheets/5/export"),
                        ScriptedTransport::json("{\"message\": \"Not yet.\"}", 422));
        auto chooser = std::make_shared<CancellingChooser>();
        SaveDownload::setChooser(chooser);
        PerDiemEditorView editor(s.store.get(), 5);
        editor.show();
        QTRY_VERIFY(editor.model()->loaded());
        editor.findChild<QPushButton *>(QStringLiteral("exportPdf"))->click();
        QTRY_COMPARE(chooser->asked, 1);
        QVERIFY(!editor.model()->error());
        editor.findChild<QPushButton *>(QStringLiteral("exportSpreadsheet"))->click();
        QTRY_COMPARE(editor.model()->error(), std::optional<QString>(QStringLiteral("Not yet.")));
        SaveDownload::setChooser(nullptr);
    }

    // At the smallest window two lines whose names differ only at their end read apart: the
    // fields wrap before a name is cut.
    void namesReadApartAtTheSmallestWindow()
    {
        SignedInStore s;
        s.transport->once("GET", listPath,
                          ScriptedTransport::json(json("{'data': [{'id': 1, 'name': 'Autumn'}]}")));
        JSONValue reply = sheetReply("false");
        reply.put(QStringLiteral("data.list.0.person.name"),
                  JSONValue(QStringLiteral("Per Diem Person 1")));
        reply.put(QStringLiteral("data.list.1.person.name"),
                  JSONValue(QStringLiteral("Per Diem Person 2")));
        s.transport->on("POST", workflowPath, ScriptedTransport::json(reply));
        PerDiemWorkspaceView view(s.store.get());
        view.resize(980, 660);
        view.show();
        QTRY_COMPARE(view.sheets()->rowCount(), 1);
        view.list()->setCurrentIndex(view.sheets()->index(0));
        QTRY_VERIFY(view.editor() && view.editor()->model()->loaded());
        QTest::qWait(0);
        QStringList shown;
        for (QWidget *line : lines(*view.editor()))
            shown << line->findChild<QLabel *>(QStringLiteral("lineName"))->text();
        QCOMPARE(shown, QStringList({QStringLiteral("Per Diem Person 1"),
                                     QStringLiteral("Per Diem Person 2")}));
    }

    // The line row: switch, name, Days, Rate, Currency, amount, buttons. Where the pane holds
    // the row (the default window, less its sidebar) every line is one row; where it does not
    // (the smallest window) the fields go under the name as one block. Either way each column
    // is one width on every line, whatever the numbers in it; lines with the same buttons have
    // their fields at one place, and a line's buttons take only their own room, which its name
    // gets where they are fewer. The page scrolls only down, and it ends with the sheet.
    void linesAlignAcrossTheSheet_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("amount");
        // One row, the fields under the name, or whichever the width gives.
        QTest::addColumn<std::optional<bool>>("oneRow");
        // The default window less its sidebar (230) and the handle beside it (4).
        const QSize large(1250 - 230 - 4, 820);
        const QSize small(980 - 205, 660);
        QTest::newRow("default window")
            << large << QStringLiteral("12,345.67") << std::optional<bool>(true);
        QTest::newRow("default window, amount in thousands with its currency")
            << large << QStringLiteral("3 150.00 NOK") << std::optional<bool>(true);
        QTest::newRow("default window, longer amount with its currency")
            << large << QStringLiteral("12,345.67 NOK") << std::optional<bool>();
        QTest::newRow("smallest window")
            << small << QStringLiteral("12,345.67 NOK") << std::optional<bool>(false);
    }
    void linesAlignAcrossTheSheet()
    {
        QFETCH(QSize, size);
        QFETCH(QString, amount);
        QFETCH(std::optional<bool>, oneRow);
        SignedInStore s;
        s.transport->once("GET", listPath,
                          ScriptedTransport::json(json("{'data': [{'id': 5, 'name': 'Autumn'}]}")));
        JSONValue reply = manyLines(40);
        reply.put(QStringLiteral("data.list.0.person.name"),
                  JSONValue(QStringLiteral("Production Manager of the Northern Lights Tour")));
        reply.put(QStringLiteral("data.list.1.locked"), JSONValue(true));
        reply.put(QStringLiteral("data.list.2.amount"), JSONValue(amount));
        reply.put(QStringLiteral("data.list.3.person.name"), JSONValue(QStringLiteral("Al")));
        // Rates of every length, the longest on the collected line.
        for (const auto &[id, rate] : {std::pair{"1", "9"}, std::pair{"3", "45.5"},
                                       std::pair{"2", "1234.75"}, std::pair{"5", "120"}}) {
            const QString row = QStringLiteral("state.rows.") + QString::fromUtf8(id);
            reply.put(row + QStringLiteral(".rate"), JSONValue(QString::fromUtf8(rate)));
            reply.put(row + QStringLiteral(".currency"), JSONValue(QStringLiteral("NOK")));
        }
        s.transport->on("POST", workflowPath, ScriptedTransport::json(reply));
        PerDiemWorkspaceView view(s.store.get());
        view.resize(size);
        view.show();
        QTRY_COMPARE(view.sheets()->rowCount(), 1);
        QVERIFY(chooseSheet(view, 0));
        PerDiemEditorView &editor = *view.editor();
        const QList<QWidget *> shown = lines(editor);
        QCOMPARE(shown.size(), 40);
        QCOMPARE(lineButtons(shown.at(1)), QStringList{QStringLiteral("Undo Collection")});
        QCOMPARE(lineButtons(shown.at(0)),
                 QStringList({QStringLiteral("Sign…"), QStringLiteral("Pay…")}));
        const auto place = [](QWidget *line, const QString &name) {
            auto *part = line->findChild<QWidget *>(name);
            return QRect(part->mapTo(line, QPoint()), part->size());
        };
        const QStringList columns{QStringLiteral("lineDays"), QStringLiteral("lineRate"),
                                  QStringLiteral("lineCurrency"), QStringLiteral("lineAmount")};
        // Per set of buttons, and for the whole sheet, the distinct places and widths seen.
        const auto seen = [&](bool byButtons, bool widths) {
            QStringList out;
            for (QWidget *line : shown) {
                QString key = byButtons ? lineButtons(line).join(QLatin1Char('+')) : QString();
                for (const QString &column : columns) {
                    const QRect part = place(line, column);
                    key += widths ? QStringLiteral(" %1").arg(part.width())
                                  : QStringLiteral(" %1,%2").arg(part.x()).arg(part.y());
                }
                out << key;
            }
            out.removeDuplicates();
            return out;
        };
        // Once the sheet is laid out: one width and one place per column down the sheet, the
        // collected line's included.
        QTRY_COMPARE(seen(false, true).size(), 1);
        QTRY_COMPARE(seen(false, false).size(), 1);
        const auto partOf = [&](int line, const QString &name) {
            return shown.at(line)->findChild<QWidget *>(name);
        };
        QCOMPARE(partOf(0, QStringLiteral("lineDays"))->width(), 55);
        QCOMPARE(partOf(0, QStringLiteral("lineCurrency"))->width(), 55);
        QVERIFY(partOf(0, QStringLiteral("lineRate"))->width() >= 75);
        // The longest rate and amount show whole, on the line that holds them.
        auto *longRate = static_cast<QLineEdit *>(partOf(1, QStringLiteral("lineRate")));
        QCOMPARE(longRate->text(), QStringLiteral("1234.75"));
        QVERIFY(longRate->contentsRect().width() - 4 >=
                longRate->fontMetrics().horizontalAdvance(longRate->text()));
        auto *longAmount = static_cast<QLabel *>(partOf(2, QStringLiteral("lineAmount")));
        QVERIFY(longAmount->contentsRect().width() >=
                longAmount->fontMetrics().horizontalAdvance(longAmount->text()));
        for (QWidget *line : shown) {
            const QRect field = place(line, QStringLiteral("lineDays"));
            const QRect name = place(line, QStringLiteral("lineName"));
            const bool inRow =
                field.top() < name.center().y() && name.center().y() < field.bottom();
            if (oneRow)
                QCOMPARE(inRow, *oneRow);
            if (!inRow)
                QVERIFY(field.top() > name.bottom());
            QVERIFY(name.width() >= 130 || !inRow);
        }
        // The collected line's one button takes the room of Sign… and Pay…, so its name has
        // what every other line's has.
        QCOMPARE(place(shown.at(1), QStringLiteral("lineActions")).width(),
                 place(shown.at(3), QStringLiteral("lineActions")).width());
        QCOMPARE(place(shown.at(1), QStringLiteral("lineName")).width(),
                 place(shown.at(3), QStringLiteral("lineName")).width());
        QScrollArea *scroll = sheetScroll(editor);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        // The page ends with its last row and its margin.
        QWidget *page = scroll->widget();
        auto *actions = editor.findChild<QWidget *>(QStringLiteral("sheetActions"));
        QVERIFY(page->height() > scroll->viewport()->height());
        QCOMPARE(page->height(), actions->mapTo(page, QPoint(0, actions->height())).y() + 26);
    }

    // A new sheet that fits its window shows no scroll bar, and opens in its first field:
    // a Return pressed at once saves nothing.
    void aNewSheetOpensInItsFirstField()
    {
        SignedInStore s;
        s.transport->on("GET", listPath, ScriptedTransport::json(json("{'data': []}")));
        s.transport->on("POST", workflowPath,
                        ScriptedTransport::json(json("{'state': {}, 'data': {'totals': {}}}")));
        PerDiemWorkspaceView view(s.store.get());
        view.resize(1018, 820);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.openNewSheet();
        QDialog *window = view.newSheetWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        PerDiemEditorView *editor = view.newSheetEditor();
        QTRY_VERIFY(editor->model()->loaded());
        auto *name = editor->findChild<QLineEdit *>(QStringLiteral("sheetName"));
        QCOMPARE(QApplication::focusWidget(), name);
        const qsizetype sent = s.transport->requests().size();
        QTest::keyClick(name, Qt::Key_Return);
        // A save would first ask for the user's crew, then post: both had their time.
        QTest::qWait(250);
        QTRY_VERIFY(!editor->model()->busy());
        QCOMPARE(s.transport->log().mid(sent), QStringList());
        QScrollBar *bar = sheetScroll(*editor)->verticalScrollBar();
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(bar->maximum(), 0);
    }

    // No button of the new-sheet window is its default: a Return in any of its fields, the
    // lines' and the collection box's included, sends nothing.
    void returnInAFieldOfANewSheetSendsNothing()
    {
        SignedInStore s;
        s.transport->on("GET", listPath, ScriptedTransport::json(json("{'data': []}")));
        JSONValue reply = sheetReply("false");
        reply.put(QStringLiteral("state.paying"), JSONValue(QStringLiteral("all")));
        s.transport->on("POST", workflowPath, ScriptedTransport::json(reply));
        PerDiemWorkspaceView view(s.store.get());
        view.resize(1018, 820);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.openNewSheet();
        QVERIFY(QTest::qWaitForWindowActive(view.newSheetWindow()));
        PerDiemEditorView *editor = view.newSheetEditor();
        QTRY_VERIFY(editor->model()->loaded());
        QTRY_COMPARE(lines(*editor).size(), 2);
        QList<QWidget *> fields;
        for (QLineEdit *field : editor->findChildren<QLineEdit *>())
            if (field->isVisible() && field->isEnabled() &&
                !field->parentWidget()->inherits("QComboBox"))
                fields << field;
        for (QComboBox *picker : editor->findChildren<QComboBox *>())
            if (picker->isVisible())
                fields << picker;
        QVERIFY(fields.size() >= 12);
        for (QWidget *field : std::as_const(fields)) {
            field->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), field);
            const qsizetype sent = s.transport->requests().size();
            QTest::keyClick(field, Qt::Key_Return);
            QTest::qWait(250);
            QTRY_VERIFY(!editor->model()->busy());
            QVERIFY2(s.transport->log().mid(sent).isEmpty(),
                     qPrintable(field->accessibleName() + field->objectName()));
            QVERIFY(view.newSheetWindow() && view.newSheetWindow()->isVisible());
        }
    }

    // A sheet chosen after another opens at its top, whatever place the other was scrolled to.
    void aSheetChosenAnewOpensAtItsTop()
    {
        SignedInStore s;
        s.transport->once(
            "GET", listPath,
            ScriptedTransport::json(
                json("{'data': [{'id': 1, 'name': 'Autumn'}, {'id': 2, 'name': 'Spring'}]}")));
        s.transport->on("POST", workflowPath, ScriptedTransport::json(manyLines(60)));
        PerDiemWorkspaceView view(s.store.get());
        view.resize(1018, 820);
        view.show();
        QTRY_COMPARE(view.sheets()->rowCount(), 2);
        QVERIFY(chooseSheet(view, 0));
        QScrollBar *bar = sheetScroll(*view.editor())->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QVERIFY(chooseSheet(view, 1));
        bar = sheetScroll(*view.editor())->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
    }

    // A failed export, pressed at the foot of a long sheet, brings the sheet's status line,
    // which says why, into sight.
    void aFailureIsShownWhereTheUserActed()
    {
        ShownSheet sheet(60);
        sheet.s.transport->on("GET", QStringLiteral("oplo/per-diem-sheets/5/export"),
                              ScriptedTransport::json("{\"message\": \"Not yet.\"}", 422));
        QScrollArea *scroll = sheet.scroll();
        auto *button = sheet.editor.findChild<QPushButton *>(QStringLiteral("exportSpreadsheet"));
        QTRY_VERIFY(
            (scroll->ensureWidgetVisible(button), scroll->verticalScrollBar()->value() > 0));
        button->click();
        QTRY_COMPARE(sheet.editor.model()->error(),
                     std::optional<QString>(QStringLiteral("Not yet.")));
        auto *status = sheet.editor.findChild<WorkflowStatus *>();
        const auto inSight = [&] {
            const QRect place(status->mapTo(scroll->viewport(), QPoint()), status->size());
            return status->isVisible() && scroll->viewport()->rect().contains(place);
        };
        QTRY_VERIFY(inSight());
    }

    void sheetListAndEditors()
    {
        SignedInStore s;
        s.transport->once(
            "GET", listPath,
            ScriptedTransport::json(json("{'data': [{'id': 1, 'name': 'Autumn', 'starts_on': "
                                         "'2025-10-03'}, 7, {'id': 2}]}")));
        s.transport->on("POST", workflowPath, ScriptedTransport::json(sheetReply()));
        PerDiemWorkspaceView view(s.store.get());
        QAbstractItemModelTester tester(view.sheets(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.resize(1200, 800);
        view.show();
        QTRY_COMPARE(view.sheets()->rowCount(), 2);
        QCOMPARE(view.sheets()->index(0).data(PerDiemSheetsModel::DatesRole).toString(),
                 QStringLiteral("2025-10-03 – "));
        QCOMPARE(view.sheets()->index(1).data().toString(), QString());
        QVERIFY(!view.editor());

        // Tab into the list opens no sheet; Return opens the current one.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.list()->setFocus(Qt::TabFocusReason);
        QVERIFY(view.list()->currentIndex().isValid());
        QVERIFY(!view.editor());
        QTest::keyClick(view.list(), Qt::Key_Return);
        QVERIFY(view.editor());

        view.list()->setCurrentIndex(view.sheets()->index(0));
        QVERIFY(view.editor());
        QCOMPARE(view.editor()->sheetID(), std::optional<qint64>(1));

        // A failed refresh keeps the rows and shows its message.
        s.transport->once("GET", listPath,
                          ScriptedTransport::json("{\"message\": \"Sheets are busy.\"}", 503));
        view.findChild<QPushButton *>(QStringLiteral("refreshSheets"))->click();
        QTRY_VERIFY(view.findChild<QLabel *>(QStringLiteral("sheetsError"))->isVisibleTo(&view));
        QCOMPARE(view.sheets()->rowCount(), 2);
        QCOMPARE(view.selected(), std::optional<qint64>(1));

        // The new-sheet window: its actions reload the list, and so does closing it.
        s.transport->on("GET", listPath, ScriptedTransport::json(json("{'data': []}")));
        view.openNewSheet();
        QVERIFY(view.newSheetWindow());
        const int before = s.transport->count("GET", listPath);
        view.newSheetEditor()->findChild<QPushButton *>(QStringLiteral("closeEditor"))->click();
        QTRY_VERIFY(!view.newSheetWindow());
        QTRY_COMPARE(s.transport->count("GET", listPath), before + 1);
        QTRY_COMPARE(view.sheets()->rowCount(), 0);
        QVERIFY(view.editor()); // the chosen sheet's editor stays
    }

    // A sheet whose save met an expired session opens again, with what was typed and the
    // line saying so, once the same user has signed in again to the same crew.
    void aSheetOutlivesAnExpiredSession_data()
    {
        QTest::addColumn<qint64>("userID");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same user and crew") << qint64(7) << true;
        QTest::newRow("another user") << qint64(8) << false;
    }
    void aSheetOutlivesAnExpiredSession()
    {
        QFETCH(qint64, userID);
        QFETCH(bool, kept);
        SignedInStore s;
        s.transport->on(
            "GET", listPath,
            ScriptedTransport::json(
                json("{'data': [{'id': 1, 'name': 'Autumn'}, {'id': 2, 'name': 'Winter'}]}")));
        s.transport->on("POST", workflowPath, ScriptedTransport::json(sheetReply("false")));
        const auto daysOf = [](PerDiemEditorView *editor) {
            QWidget *line = lineWithID(*editor, 1);
            return line ? line->findChild<QLineEdit *>(QStringLiteral("lineDays")) : nullptr;
        };
        auto view = std::make_unique<PerDiemWorkspaceView>(s.store.get());
        view->resize(1200, 800);
        view->show();
        QTRY_COMPARE(view->sheets()->rowCount(), 2);
        view->list()->setCurrentIndex(view->sheets()->index(1));
        QVERIFY(view->editor());
        QTRY_VERIFY(view->editor()->model()->loaded());
        QTRY_VERIFY(daysOf(view->editor()));
        QLineEdit *days = daysOf(view->editor());
        QVERIFY(days->isEnabled());
        days->setFocus();
        days->selectAll();
        QTest::keyClicks(days, QStringLiteral("5"));
        s.transport->on(
            "POST", workflowPath,
            ScriptedTransport::json(QByteArray("{\"message\":\"Unauthenticated.\"}"), 401).held());
        view->editor()->findChild<QPushButton *>(QStringLiteral("saveSheet"))->click();
        QVERIFY(s.transport->waitForHeld(1));
        QTest::keyClicks(days, QStringLiteral("2")); // typed while the doomed save waits
        s.transport->releaseAll();
        QTRY_VERIFY(!s.store->user());
        view.reset();

        s.transport->on("POST", workflowPath, ScriptedTransport::json(sheetReply("false")));
        signInAgain(*s.transport, *s.store, userID);
        view = std::make_unique<PerDiemWorkspaceView>(s.store.get());
        view->resize(1200, 800);
        view->show();
        QTRY_COMPARE(view->sheets()->rowCount(), 2);
        if (!kept) {
            QTest::qWait(20);
            QVERIFY(!view->editor());
            return;
        }
        QTRY_VERIFY(view->editor());
        QCOMPARE(view->editor()->sheetID(), std::optional<qint64>(2));
        QCOMPARE(view->list()->currentIndex().row(), 1);
        QTRY_VERIFY(view->editor()->model()->loaded());
        QTRY_VERIFY(daysOf(view->editor()));
        QCOMPARE(daysOf(view->editor())->text(), QStringLiteral("52"));
        QVERIFY(view->editor()->model()->keptAfterExpiry());
        // Taken once: the list read again opens nothing more.
        view = std::make_unique<PerDiemWorkspaceView>(s.store.get());
        view->show();
        QTRY_COMPARE(view->sheets()->rowCount(), 2);
        QTest::qWait(20);
        QVERIFY(!view->editor());
    }

    void onlyTheNewestListLoadIsShown()
    {
        SignedInStore s;
        PerDiemSheetsModel model(s.store.get());
        s.transport->once("GET", listPath,
                          ScriptedTransport::json(json("{'data': [{'id': 1}]}")).held("old"));
        s.transport->once("GET", listPath,
                          ScriptedTransport::json(json("{'data': [{'id': 2}]}")).held("new"));
        auto older = model.load();
        auto newer = model.load();
        QVERIFY(s.transport->waitForHeld(2));
        s.transport->releaseTag(QStringLiteral("new"));
        awaitSync(std::move(newer));
        s.transport->releaseTag(QStringLiteral("old"));
        awaitSync(std::move(older));
        QCOMPARE(model.sheets().size(), 1);
        QCOMPARE(model.sheets().first().id(), 2);
    }
};

QObject *makePerDiemTest()
{
    return new PerDiemTest;
}

#include "test_PerDiem.moc"
