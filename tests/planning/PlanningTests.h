#pragma once

// Test classes of this executable register themselves, so adding a file needs no edit here.

#include "api/SessionVault.h"
#include "core/JSONValue.h"
#include "store/OploStore.h"
#include "support/AwaitSync.h"

#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace PlanningTests {
using Maker = QObject *(*)();
inline QList<Maker> &all()
{
    static QList<Maker> makers;
    return makers;
}
struct Register {
    explicit Register(Maker maker) { all().append(maker); }
};

inline JSONValue obj(const JSONValue::Object &members)
{
    return JSONValue(members);
}

// A store in preview mode with its sample workspace loaded.
inline std::unique_ptr<OploStore> previewStore()
{
    OploStore::Options options;
    options.preview = true;
    options.vault = std::make_shared<InMemoryVault>();
    auto store = std::make_unique<OploStore>(std::move(options));
    awaitSync(store->restore());
    return store;
}

// Waits for one emission of `signal` that may already be on its way.
inline bool waitFor(QSignalSpy &spy, int count = 1, int timeoutMs = 5000)
{
    return spy.size() >= count || QTest::qWaitFor([&] { return spy.size() >= count; }, timeoutMs);
}
} // namespace PlanningTests

#define PLANNING_TEST(Class)                                                                       \
    static PlanningTests::Register register##Class([]() -> QObject * { return new Class; })
