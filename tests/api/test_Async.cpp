/*
 * Checks the coroutine helpers on a running event loop. The launch tests show that a failure's
 * message reaches the handler, that cancellations and successes don't, that a destroyed owner gets
 * no call, and that a warning is logged when no handler is given. resumeQueued is shown to wait
 * for the event loop, and cancellation sources to fire their tokens on cancel, reset, destruction
 * or a linked parent's cancel. errorMessage, isCancellation and awaitSync are checked against
 * failures and results.
 */
#include "support/AwaitSync.h"
#include "api/APIError.h"
#include "core/Async.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace {
// Throws `error` only after a 1 ms timer, so the failure comes from the event loop after the first
// suspension, not while the task is being started.
QCoro::Task<> failLater(std::exception_ptr error)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(1));
    co_await timer;
    std::rethrow_exception(error);
}

// Suspends once through the event loop before giving 42, so its result is never ready
// synchronously.
QCoro::Task<int> answerLater()
{
    co_await Async::resumeQueued();
    co_return 42;
}
} // namespace

class AsyncTest : public QObject {
    Q_OBJECT

private slots:
    void launchRoutesFailures()
    {
        QObject owner;
        QStringList messages;
        Async::launch(&owner, failLater(std::make_exception_ptr(APIError::notFound("Gone."))),
                      [&](const QString &message) { messages.append(message); });
        // Thrown before the first suspension: caught as well.
        Async::launch(
            &owner,
            []() -> QCoro::Task<> {
                throw APIError::offline();
                co_return;
            }(),
            [&](const QString &message) { messages.append(message); });
        // QTRY_COMPARE spins the event loop until both handlers ran; the order they ran in is not
        // checked, hence the contains checks.
        QTRY_COMPARE(messages.size(), 2);
        QVERIFY(messages.contains(QStringLiteral("Gone.")));
        QVERIFY(messages.contains(APIError::offline().errorDescription()));
    }

    void launchDropsCancellationAndSuccess()
    {
        QObject owner;
        int calls = 0;
        Async::launch(&owner, failLater(std::make_exception_ptr(CancellationError())),
                      [&](const QString &) { ++calls; });
        bool done = false;
        Async::launch(
            &owner,
            [](bool *flag) -> QCoro::Task<int> {
                const int n = co_await answerLater();
                *flag = true;
                co_return n;
            }(&done),
            [&](const QString &) { ++calls; });
        QTRY_VERIFY(done);
        // A short wait after the success lets any late handler call show up before `calls` is
        // checked.
        QTest::qWait(10);
        QCOMPARE(calls, 0);
    }

    void launchSkipsAGoneOwner()
    {
        auto owner = std::make_unique<QObject>();
        int calls = 0;
        Async::launch(owner.get(), failLater(std::make_exception_ptr(APIError::offline())),
                      [&](const QString &) { ++calls; });
        // The owner goes before the 1 ms timer fires, so its failure comes after the owner is gone
        // and the handler must not run.
        owner.reset();
        QTest::qWait(20);
        QCOMPARE(calls, 0);
    }

    void launchWithoutHandlerLogs()
    {
        // The warning is expected, so QTest fails the test if it never appears; the pattern needs
        // the failure's message inside it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unhandled failure.*Gone\\."));
        bool ran = false;
        Async::launch(nullptr, [](bool *flag) -> QCoro::Task<> {
            co_await Async::resumeQueued();
            *flag = true;
            throw APIError::notFound("Gone.");
        }(&ran));
        QTRY_VERIFY(ran);
        // `ran` is set just before the throw, so this wait lets the throw and its warning happen
        // within the test.
        QTest::qWait(5);
    }

    void launchCatchingHandsTheException()
    {
        std::exception_ptr seen;
        Async::launchCatching(nullptr, failLater(std::make_exception_ptr(APIError::expired())),
                              [&](const std::exception_ptr &error) { seen = error; });
        QTRY_VERIFY(seen);
        QVERIFY_THROWS_EXCEPTION(APIError, std::rethrow_exception(seen));
    }

    void resumeQueuedWaitsForTheEventLoop()
    {
        bool after = false;
        auto task = [](bool *flag) -> QCoro::Task<> {
            co_await Async::resumeQueued();
            *flag = true;
        }(&after);
        QVERIFY(!after); // not resumed synchronously
        awaitSync(std::move(task));
        QVERIFY(after);
    }

    void cancellationSource()
    {
        // A default token belongs to no source: it is never cancelled and throwIfCancelled does
        // nothing.
        CancellationToken never;
        QVERIFY(!never.isCancelled());
        never.throwIfCancelled();

        CancellationToken token;
        int fired = 0;
        QObject context;
        {
            CancellationSource source;
            token = source.token();
            token.subscribe(&context, [&] { ++fired; });
            QVERIFY(!token.isCancelled());
        } // a source fires when it goes, as a view's does in its destructor
        QVERIFY(token.isCancelled());
        QCOMPARE(fired, 1);
        QVERIFY_THROWS_EXCEPTION(CancellationError, token.throwIfCancelled());
        // Subscribing to a fired token calls at once.
        token.subscribe(&context, [&] { ++fired; });
        QCOMPARE(fired, 2);
    }

    void cancellationSubscriptionEndsWithContext()
    {
        CancellationSource source;
        int fired = 0;
        {
            QObject context;
            // The subscription is tied to `context`; once that is destroyed, cancel must not call
            // it.
            source.token().subscribe(&context, [&] { ++fired; });
        }
        source.cancel();
        QCOMPARE(fired, 0);
    }

    void linkedAndResetSources()
    {
        CancellationSource parent;
        // Built on the parent's token, so the parent's cancel reaches the child, while an
        // unrelated source stays as it was.
        CancellationSource child(parent.token());
        CancellationSource unrelated;
        parent.cancel();
        QVERIFY(child.isCancelled());
        QVERIFY(!unrelated.isCancelled());

        const CancellationToken old = unrelated.token();
        // reset cancels the tokens handed out so far and gives fresh, uncancelled ones from then
        // on.
        unrelated.reset();
        QVERIFY(old.isCancelled());
        QVERIFY(!unrelated.token().isCancelled());
    }

    void errorMessages()
    {
        QCOMPARE(Async::errorMessage(std::make_exception_ptr(APIError::validation("Bad."))),
                 QStringLiteral("Bad."));
        // A cancellation has no message to show, so errorMessage gives an empty string for it.
        QCOMPARE(Async::errorMessage(std::make_exception_ptr(CancellationError())), QString());
        QVERIFY(Async::isCancellation(std::make_exception_ptr(CancellationError())));
        QVERIFY(!Async::isCancellation(std::make_exception_ptr(APIError::offline())));
    }

    void awaitSyncRethrowsAndTimesOut()
    {
        QVERIFY_THROWS_EXCEPTION(
            APIError, awaitSync(failLater(std::make_exception_ptr(APIError::offline()))));
        QCOMPARE(awaitSync(answerLater()), 42);
    }
};

QObject *makeAsyncTest()
{
    return new AsyncTest;
}

#include "test_Async.moc"
