/*
 * Exercises the shared widgets through Qt Test: the empty-state page, the task button that runs a
 * coroutine, FocusKeeper holding focus inside a screen while its controls are disabled, the
 * delayed load spinner, the save-download flow and LaterFrames' put-off steps. Each slot builds
 * its own widgets, and most coroutine tasks poll a local release flag every 5 ms, so the test
 * decides exactly when a run ends and waits for it with a QSignalSpy on finished. The save tests
 * install a ScriptedChooser through SaveDownload::setChooser, and cleanup resets it after every
 * test. makeSharedWidgetsTest returns a new instance that the caller owns.
 */
#include "ui/BusySpinner.h"
#include "ui/EmptyState.h"
#include "ui/FocusKeeper.h"
#include "ui/LaterFrames.h"
#include "ui/SaveDownload.h"
#include "ui/TaskButton.h"
#include "core/Async.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>

#include <stdexcept>

namespace {
// A save panel that answers with a scripted path (or a cancel) and remembers what it proposed.
class ScriptedChooser : public SavePathChooser {
public:
    // The path handed back to the caller; left empty, the chooser reports a cancel.
    std::optional<QString> answer;
    // Every name the panel was offered, in call order, so a test can check both the name and how
    // many times it was asked.
    QStringList proposed;
    // Records the proposal before answering, so a cancel is recorded too; the parent widget is
    // ignored.
    std::optional<QString> chooseSavePath(QWidget *, const QString &proposedName) override
    {
        proposed << proposedName;
        return answer;
    }
};

// A distinct exception type thrown from a task so the failure test can check that its message
// reaches the error label.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
} // namespace

class SharedWidgetsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so a chooser installed by one save test never answers for a
    // later test.
    void cleanup() { SaveDownload::setChooser(nullptr); }

    void emptyStateShowsItsTextsAndButtons()
    {
        EmptyState page(QStringLiteral("lock"), QStringLiteral("Unavailable for this crew"),
                        QStringLiteral("Your role decides."));
        QCOMPARE(page.title(), QStringLiteral("Unavailable for this crew"));
        QCOMPARE(page.text(), QStringLiteral("Your role decides."));
        QCOMPARE(page.symbol(), QStringLiteral("lock"));
        // addButton returns the button it creates, so the test can click it and count its clicked
        // signal.
        QPushButton *refresh = page.addButton(QStringLiteral("Refresh"));
        QSignalSpy clicked(refresh, &QPushButton::clicked);
        page.show();
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // Every label on the page must use plain text, so a title or text containing markup is
        // shown as typed rather than rendered.
        for (QLabel *label : page.findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void taskButtonIsBusyWhileRunningAndIgnoresASecondPress()
    {
        int runs = 0;
        bool release = false;
        // The task counts its starts, then keeps the run open by polling release every 5 ms until
        // the test sets it.
        TaskButton button(QStringLiteral("Save"), [&]() -> QCoro::Task<> {
            ++runs;
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(button.isRunning());
        QVERIFY(!button.isEnabled());
        button.run(); // a second press while it runs
        // Still one start: run() during a running task must not start the task a second time.
        QCOMPARE(runs, 1);

        // The spy exists before release is set, so the finished emission cannot slip past it.
        QSignalSpy finished(&button, &TaskButton::finished);
        release = true;
        QVERIFY(finished.wait(2000));
        // finished carries a bool, true here because the task returned without throwing.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!button.isRunning());
        QVERIFY(button.isEnabled());
        QCOMPARE(button.text(), QStringLiteral("Save"));
    }

    // A screen whose controls are all disabled while one task runs, beside a sidebar field
    // later in the focus chain: Qt alone would hand the focus to that field.
    void taskFocusStaysInTheScreenAndComesBack_data()
    {
        // userMoves puts focus on the sidebar during the run; wholeScreen also disables the
        // controls container; containerFirst re-enables the container before the Export button.
        QTest::addColumn<bool>("userMoves");
        QTest::addColumn<bool>("wholeScreen");
        QTest::addColumn<bool>("containerFirst");
        QTest::newRow("returns to the button") << false << false << false;
        QTest::newRow("user moved it meanwhile") << true << false << false;
        QTest::newRow("a disabled container") << false << true << false;
        QTest::newRow("container re-enabled first") << false << true << true;
    }
    void taskFocusStaysInTheScreenAndComesBack()
    {
        QFETCH(bool, userMoves);
        QFETCH(bool, wholeScreen);
        QFETCH(bool, containerFirst);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *screen = new QWidget(&window);
        auto *controls = new QWidget(screen);
        auto *screenLayout = new QHBoxLayout(screen);
        screenLayout->addWidget(controls);
        auto *controlsLayout = new QHBoxLayout(controls);
        bool release = false;
        bool otherWaited = true;
        QPushButton *other = nullptr;
        // The task disables Export, and in the wholeScreen rows the whole container, through
        // FocusKeeper, then waits for release before re-enabling them in the order the row asks
        // for.
        auto *button = new TaskButton(
            QStringLiteral("Mark as Read"),
            [&]() -> QCoro::Task<> {
                if (wholeScreen)
                    FocusKeeper::setEnabled(controls, false);
                // other is captured by reference and only assigned further down, but the task
                // first runs on the key press, after that assignment.
                FocusKeeper::setEnabled(other, false);
                while (!release)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                if (containerFirst) {
                    // The container's task ends first: the control's own is still running.
                    FocusKeeper::setEnabled(controls, true);
                    // Records whether Export is still disabled once its container is back; the
                    // test expects true because Export's own disable is still in force.
                    otherWaited = !other->isEnabled();
                }
                FocusKeeper::setEnabled(other, true);
                if (wholeScreen && !containerFirst)
                    FocusKeeper::setEnabled(controls, true);
            },
            controls);
        other = new QPushButton(QStringLiteral("Export"), controls);
        controlsLayout->addWidget(button);
        controlsLayout->addWidget(other);
        auto *sidebar = new QLineEdit(&window);
        sidebar->setPlaceholderText(QStringLiteral("Find a tool…"));
        row->addWidget(screen);
        row->addWidget(sidebar);
        window.show();
        window.activateWindow();
        // Focus checks need the window to be active; without that, focusWidget does not follow
        // setFocus.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(button->isRunning());
        // With every control disabled, focus must still sit on the screen or a widget inside it,
        // not on the sidebar.
        QWidget *held = window.focusWidget();
        QVERIFY(held);
        QVERIFY(held == screen || screen->isAncestorOf(held));
        // Typing where focus now is must not reach the sidebar, which stays empty.
        QTest::keyClicks(window.focusWidget(), QStringLiteral(" x"));
        QCOMPARE(sidebar->text(), QString());

        if (userMoves)
            sidebar->setFocus();
        QSignalSpy finished(button, &TaskButton::finished);
        release = true;
        QVERIFY(finished.wait(2000));
        QVERIFY(otherWaited);
        QVERIFY(other->isEnabled());
        // Without a user move focus returns to the button; a move to the sidebar made during the
        // run is kept.
        QCOMPARE(window.focusWidget(), userMoves ? static_cast<QWidget *>(sidebar) : button);
    }

    // A load's sign shows only when the wait lasts: a quick answer never flickers it.
    void loadSpinnerWaitsBeforeShowing()
    {
        QWidget area;
        area.resize(200, 200);
        // over places a spinner on area; the test later checks that it is centred there.
        BusySpinner *spinner = BusySpinner::over(&area);
        area.show();
        bool release = false;
        const auto load = [&]() -> QCoro::Task<> {
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        };
        spinner->runLoad(load());
        QVERIFY(spinner->isRunning());
        // Running but hidden: the sign appears only once the wait lasts, and hasLoaded stays false
        // until a first load has ended.
        QVERIFY(!spinner->isVisible());
        QVERIFY(!spinner->hasLoaded());
        // QTRY_VERIFY polls until the delay has passed and the spinner shows.
        QTRY_VERIFY(spinner->isVisible());
        QCOMPARE(spinner->geometry().center(), area.rect().center());
        release = true;
        QTRY_VERIFY(!spinner->isRunning());
        QVERIFY(!spinner->isVisible());
        // Ending the load hides the spinner and marks that a load has completed.
        QVERIFY(spinner->hasLoaded());

        // Over before the delay: never shown.
        release = true;
        // release is already true, so this load ends at its first check without sleeping.
        spinner->runLoad(load());
        QTRY_VERIFY(!spinner->isRunning());
        // Waiting past loadDelayMs, with a 50 ms margin, would catch a show that was still queued.
        QTest::qWait(BusySpinner::loadDelayMs + 50);
        QVERIFY(!spinner->isVisible());
    }

    void taskButtonShowsItsFailureInPlaceAndClearsItOnTheNextRun()
    {
        bool fail = true;
        TaskButton button(QStringLiteral("Send"), [&]() -> QCoro::Task<> {
            // Suspends once before throwing, so the failure arrives after run() has returned and
            // is reported through finished.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (fail)
                throw Failure("The server said no.");
        });
        QLabel error;
        button.setErrorLabel(&error);
        QVERIFY(error.isHidden());

        QSignalSpy finished(&button, &TaskButton::finished);
        button.run();
        QVERIFY(finished.wait(2000));
        // takeFirst removes this emission, leaving the spy empty for the second run.
        QCOMPARE(finished.takeFirst().first().toBool(), false);
        QCOMPARE(error.text(), QStringLiteral("The server said no."));
        QVERIFY(!error.isHidden());

        fail = false;
        button.run();
        QVERIFY(error.isHidden()); // cleared as the new run starts
        QVERIFY(finished.wait(2000));
        // After a successful run the label's text is emptied as well as hidden.
        QCOMPARE(error.text(), QString());
    }

    void taskButtonStaysDisabledWhenNotAllowed()
    {
        int runs = 0;
        TaskButton button(QStringLiteral("Go"), [&]() -> QCoro::Task<> {
            ++runs;
            co_return;
        });
        // setAllowed(false) keeps the button disabled, so the click below never starts the task.
        button.setAllowed(false);
        QVERIFY(!button.isEnabled());
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 0);
    }

    void proposedName_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("proposed");
        // Expected: only the last path segment, with either '/' or '\\' as separator; an empty,
        // folder-only or dots-only suggestion falls back to the default export name.
        QTest::newRow("plain") << "Pay sheet.pdf"
                               << "Pay sheet.pdf";
        QTest::newRow("path") << "../../etc/passwd"
                              << "passwd";
        QTest::newRow("backslash") << "C:\\x\\sheet.xlsx"
                                   << "sheet.xlsx";
        QTest::newRow("empty") << ""
                               << "Tolvan-export.pdf";
        QTest::newRow("folder only") << "exports/"
                                     << "Tolvan-export.pdf";
        QTest::newRow("dots") << ".."
                              << "Tolvan-export.pdf";
    }
    void proposedName()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, proposed);
        // proposedName is static, so it is checked without a panel or a chooser.
        QCOMPARE(SaveDownload::proposedName(suggested), proposed);
    }

    // The panel opens in Downloads, or at home when there is none: never where the program was
    // started.
    void saveStartsInDownloadsElseHome()
    {
        QTemporaryDir dir;
        // An existing folder is used as given; a Downloads path missing from the fresh temporary
        // folder, or an empty path, falls back to the home folder.
        QCOMPARE(SaveDownload::startFolder(dir.path()), dir.path());
        QCOMPARE(SaveDownload::startFolder(dir.filePath(QStringLiteral("Downloads"))),
                 QDir::homePath());
        QCOMPARE(SaveDownload::startFolder(QString()), QDir::homePath());
    }

    void saveWritesTheChosenPath()
    {
        QTemporaryDir dir;
        auto chooser = std::make_shared<ScriptedChooser>();
        chooser->answer = dir.filePath(QStringLiteral("out.pdf"));
        // setChooser takes the shared pointer, so the test keeps its own handle to read what was
        // proposed.
        SaveDownload::setChooser(chooser);

        // offer proposes only the last segment of "a/b/sheet.pdf" and writes the bytes unchanged
        // to the chosen path.
        const auto result =
            SaveDownload::offer(nullptr, DownloadedFile{"%PDF-1.7", "a/b/sheet.pdf"});
        QCOMPARE(chooser->proposed, QStringList{QStringLiteral("sheet.pdf")});
        QCOMPARE(result.outcome, SaveDownload::Outcome::Saved);
        QFile written(*chooser->answer);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("%PDF-1.7"));
    }

    void cancelWritesNothing()
    {
        QTemporaryDir dir;
        auto chooser = std::make_shared<ScriptedChooser>();
        SaveDownload::setChooser(chooser);
        // No answer is scripted, so the chooser cancels; the empty suggestion makes it propose the
        // default name.
        const auto result = SaveDownload::offer(nullptr, QByteArray("x"), QString());
        QCOMPARE(result.outcome, SaveDownload::Outcome::Cancelled);
        QCOMPARE(chooser->proposed, QStringList{QStringLiteral("Tolvan-export.pdf")});
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A screen whose parent the shell takes off the window in the turn after the screen's
    // first frame runs none of its put-off steps: hidden, they wait until it shows again;
    // retired, they go with it. Meanwhile no screen counts as being built.
    void aPutOffStepWaitsWhileTheParentIsHidden_data()
    {
        // hidden only hides the parent; retired hands it to FocusKeeper::retire, after which the
        // screen is expected to be destroyed.
        QTest::addColumn<bool>("retired");
        QTest::newRow("hidden") << false;
        QTest::newRow("retired") << true;
    }
    void aPutOffStepWaitsWhileTheParentIsHidden()
    {
        QFETCH(bool, retired);
        QWidget window;
        window.resize(300, 200);
        // QPointer turns null when the widget is deleted, which is how the retired row sees the
        // parent go.
        QPointer<QWidget> parent = new QWidget(&window);
        parent->resize(300, 200);
        const QPointer<QWidget> screen = new QWidget(parent);
        screen->resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Hidden from the event loop as soon as the screen has painted.
        struct HideOnPaint : QObject {
            QPointer<QWidget> parent;
            bool retire = false;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && parent)
                    QTimer::singleShot(0, parent, [this] {
                        if (retire)
                            FocusKeeper::retire(parent);
                        else
                            parent->hide();
                    });
                // Returns false so the paint itself still goes through.
                return false;
            }
        } hider;
        hider.parent = parent;
        hider.retire = retired;
        int ran = 0;
        // The step is put off before the screen's first frame; ran counts how often it fires.
        LaterFrames::after(screen, [&ran] { ++ran; });
        screen->installEventFilter(&hider);
        screen->update();
        // Retiring leaves a null pointer, hiding leaves a hidden parent: either ends the wait.
        QTRY_VERIFY(!parent || parent->isHidden());
        // The filter comes off so the paint after showing again does not hide the parent a second
        // time.
        if (screen)
            screen->removeEventFilter(&hider);
        // 150 ms gives a put-off step time to fire if it were going to.
        QTest::qWait(150);
        QCOMPARE(ran, 0);
        QVERIFY(!LaterFrames::anyPending());
        if (retired) {
            // Waits until the retired parent takes the screen, and its step, with it.
            QTRY_VERIFY(!screen);
            return;
        }
        // The hidden screen keeps its step pending, and it runs exactly once after the parent
        // shows again.
        QVERIFY(LaterFrames::pending(screen));
        parent->show();
        QTRY_COMPARE(ran, 1);
    }

    void aFailedWriteBecomesTheErrorText()
    {
        QTemporaryDir dir;
        auto chooser = std::make_shared<ScriptedChooser>();
        // The chosen path lies under folders that do not exist, so the write fails.
        chooser->answer = dir.filePath(QStringLiteral("missing/folder/out.pdf"));
        SaveDownload::setChooser(chooser);
        const auto result = SaveDownload::offer(nullptr, QByteArray("x"), QStringLiteral("a.pdf"));
        QCOMPARE(result.outcome, SaveDownload::Outcome::Failed);
        QVERIFY(!result.error.isEmpty());
        // A failed write leaves no file behind and reports a non-empty error.
        QVERIFY(!QFile::exists(*chooser->answer));
    }
};

QObject *makeSharedWidgetsTest()
{
    return new SharedWidgetsTest;
}

#include "test_SharedWidgets.moc"
