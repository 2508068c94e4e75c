#pragma once

#include "core/JSONValue.h"

#include <QString>

class PreviewHost;
struct PreviewState;

// Preview mode's answer to every request the store would send: nothing leaves the program.
// The rules are tried in a fixed order, and the first that applies answers:
//  1. account-security actions are refused;
//  2. "oplo/workflows/<kind>" goes to the workflow imitation;
//  3. "gear", "gear/moves" and "gear/checks" go to the gear imitation, when the host has one;
//  4. canned routes (a copy kept in memory, else the resource file's "routes");
//  5. fixed stubs for the crew groups, crew messages and crew expenses;
//  6. catalogue resources, local create, read, update and delete;
//  7. anything else: an empty list marked as preview.
namespace PreviewRouter {

inline const QString accountSecurityMessage =
    QStringLiteral("Sign in to manage your account security.");

// `method` is "GET", "POST", "PUT" or "DELETE", compared exactly; `body` is the request's JSON
// object (empty for none). A request's query never changes the answer, so it is not taken.
// Throws APIError::validation with the fixed message of a refusal.
JSONValue answer(PreviewHost &host, PreviewState &state, const QString &path, const QString &method,
                 const JSONValue::Object &body);

} // namespace PreviewRouter
