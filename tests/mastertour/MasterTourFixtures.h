/*
 * Builds the JSON bodies that tests hand to their scripted transport as server replies, so a test
 * states only the fields it varies while the rest, such as the artist and the key hint, get fixed
 * values.
 */
#pragma once

// Replies of the Master Tour endpoints for tests.

#include "core/JSONValue.h"

namespace MasterTourFixtures {

inline JSONValue tour(const JSONValue &id, const QString &name, const JSONValue &run = {})
{
    JSONValue::Object members{{"id", id}, {"name", name}, {"artist", "The Harbour Lights"}};
    // A null run leaves the key out entirely, so a tour built without a run has no "run" member
    // rather than a null one.
    if (!run.isNull())
        members.insert("run", run);
    return JSONValue(members);
}

inline JSONValue runWith(const QString &status, qint64 id = 5)
{
    return JSONValue(JSONValue::Object{{"id", id}, {"status", status}});
}

inline JSONValue connection(bool connected, const JSONValue::Array &tours = {},
                            bool canManage = true)
{
    return JSONValue(JSONValue::Object{{"connected", connected},
                                       {"can_manage", canManage},
                                       {"key_hint", "••••7f3a"},
                                       {"tours", JSONValue(tours)}});
}

inline JSONValue heldItems(const JSONValue::Array &items)
{
    return JSONValue(JSONValue::Object{{"items", JSONValue(items)}});
}

inline JSONValue message(const QString &text)
{
    return JSONValue(JSONValue::Object{{"message", text}});
}

} // namespace MasterTourFixtures
