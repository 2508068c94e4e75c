#pragma once

// A signed-in owner with a day sheet model or screen over a scripted transport.

#include "planning/DaySheetModel.h"
#include "store/WorkflowModel.h"
#include "workflow/SignedInStore.h"

#include <QTest>

namespace DaySheetFixture {

const QString workflowPath = QStringLiteral("oplo/workflows/day-sheet");

inline JSONValue obj(const JSONValue::Object &members)
{
    return JSONValue(members);
}

inline JSONValue reader(const JSONValue::Object &data)
{
    return obj({{"data", obj(data)}});
}

inline StoreSetup memberSetup(const QString &role)
{
    StoreSetup setup;
    setup.ownerID = 99;
    setup.members = JSONValue::Array{obj({{"user_id", 7}, {"id", 7}, {"role", role}})};
    return setup;
}

// Waits until the workflow has answered and nothing of the screen's is running.
inline bool settle(DaySheetModel &model, int timeoutMs = 5000)
{
    return QTest::qWaitFor([&] { return !model.busy() && !model.workflow()->busy(); }, timeoutMs);
}

} // namespace DaySheetFixture
