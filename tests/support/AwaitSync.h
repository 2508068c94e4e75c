#pragma once

// Waits for a task in a test, with a time limit, and rethrows what it threw.
// (QCoro::waitFor hangs when the task throws.)

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QTest>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Thrown when the task did not finish in time; the test also records a failure.
class AwaitTimeout : public std::runtime_error {
public:
    AwaitTimeout() : std::runtime_error("awaitSync: the task did not finish in time") {}
};

namespace AwaitSyncDetail {
template <typename T> struct State {
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
    QEventLoop *loop = nullptr;
};
template <> struct State<void> {
    bool done = false;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
};

// Holds the state by shared pointer: a task that outlives a timed-out wait must not touch
// the wait's stack.
template <typename T> QCoro::Task<> drive(std::shared_ptr<State<T>> state, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace AwaitSyncDetail

template <typename T> T awaitSync(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto state = std::make_shared<AwaitSyncDetail::State<T>>();
    AwaitSyncDetail::drive<T>(state, std::move(task));
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) {
        QTest::qFail("awaitSync: the task did not finish in time", __FILE__, __LINE__);
        throw AwaitTimeout();
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The exception a task threw, or none when it finished normally (for checks on the error's
// content without QVERIFY_THROWS_EXCEPTION).
template <typename E, typename T>
std::optional<E> awaitError(QCoro::Task<T> task, int timeoutMs = 5000)
{
    try {
        awaitSync<T>(std::move(task), timeoutMs);
    } catch (const E &error) {
        return error;
    }
    return std::nullopt;
}
