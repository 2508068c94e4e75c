// The program's start of the global pool's tasks (src/app/GuiThreadFills.cpp, compiled into
// this test as into the program): QtGui's fills run at once on the GUI thread, and every
// other task still runs on a pool as Qt would run it.

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <memory>

class GuiThreadFillsTest : public QObject {
    Q_OBJECT

private slots:
    void fillOnTheGuiThreadRunsAtOnce()
    {
        QThread *ranOn = nullptr;
        QThreadPool::globalInstance()->start([&ranOn] { ranOn = QThread::currentThread(); });
        QCOMPARE(ranOn, qApp->thread());
    }

    // Neither the global pool from another thread nor a pool of the program's own runs the
    // task in the caller: it waits for a pooled thread while its caller goes on.
    void otherTasksRunOnThePool_data()
    {
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::newRow("global pool, another thread") << true;
        QTest::newRow("own pool, GUI thread") << false;
    }
    void otherTasksRunOnThePool()
    {
        QFETCH(bool, fromAnotherThread);
        QThreadPool own;
        QThreadPool *pool = fromAnotherThread ? QThreadPool::globalInstance() : &own;
        QSemaphore go;
        QSemaphore done;
        QAtomicPointer<QThread> ranOn;
        QAtomicPointer<QThread> caller;
        const auto startTask = [&] {
            caller = QThread::currentThread();
            pool->start([&] {
                go.acquire();
                ranOn = QThread::currentThread();
                done.release();
            });
        };
        if (fromAnotherThread) {
            std::unique_ptr<QThread> starter(QThread::create(startTask));
            starter->start();
            QVERIFY(starter->wait(5000)); // returned with the task still waiting to go
        } else {
            startTask();
        }
        QVERIFY(!ranOn.loadAcquire());
        go.release();
        QVERIFY(done.tryAcquire(1, 5000));
        QVERIFY(ranOn.loadAcquire() != caller.loadAcquire());
        QVERIFY(ranOn.loadAcquire() != qApp->thread());
        QVERIFY(pool->waitForDone(5000));
    }

    // As Qt's own: an empty function is no task (it would throw when called).
    void emptyFunctionIsIgnored()
    {
        QThreadPool::globalInstance()->start(std::function<void()>());
        QThreadPool own;
        own.start(std::function<void()>());
        QVERIFY(own.waitForDone(5000));
        std::unique_ptr<QThread> starter(QThread::create(
            [] { QThreadPool::globalInstance()->start(std::function<void()>()); }));
        starter->start();
        QVERIFY(starter->wait(5000));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
    }
};

QObject *makeGuiThreadFillsTest()
{
    return new GuiThreadFillsTest;
}

#include "test_GuiThreadFills.moc"
