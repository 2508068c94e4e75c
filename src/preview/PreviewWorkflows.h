#pragma once

#include "core/JSONValue.h"

// The canned replies of preview mode ("PreviewWorkflows.json" in the resource folder):
// {"routes": {path: reply}, "workflows": {kind: reply}}.
namespace PreviewWorkflows {
// Read once, at first use, and kept for the life of the process. A missing, unreadable or
// malformed file gives null, and every canned lookup then finds nothing.
const JSONValue &fixture();
} // namespace PreviewWorkflows
