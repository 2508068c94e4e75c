#pragma once

#include "core/JSONValue.h"

#include <QString>

class PreviewHost;
struct PreviewState;

// Server workflows in preview: each kind answers with its last reply kept in memory, or at
// first with its canned reply, with the panel's state merged in. A few actions are imitated so
// the panel visibly reacts; the AI features and kinds without a canned reply are refused.
namespace PreviewWorkflowImitation {

inline const QString workflowMissingMessage =
    QStringLiteral("This workflow needs a signed-in Tolvan workspace.");
inline const QString accountFeatureMessage =
    QStringLiteral("Sign in to use this feature with your Tolvan account.");
inline const QString previewNotice =
    QStringLiteral("Updated in preview. No changes were sent to Tolvan.");

// `kind` is the path after "oplo/workflows/"; `body` the workflow request ("state", "action",
// "args" are read). Throws APIError::validation for a refusal, which stores nothing.
JSONValue answer(PreviewHost &host, PreviewState &state, const QString &kind,
                 const JSONValue::Object &body);

} // namespace PreviewWorkflowImitation
