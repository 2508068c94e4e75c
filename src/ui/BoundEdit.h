#pragma once

#include "core/JSONValue.h"

#include <QString>

#include <functional>

class QObject;
class WorkflowModel;

namespace BoundEdit {

// What every bound control does on a user's edit, besides writing it into the state: while a
// request of the model is in flight, the control marks itself as edited since that request
// left, and its reply keeps the value the user gave (read as the edit is made) instead of
// putting its own there, on the row the control edits wherever the reply puts that row. An
// edit made before the request left went with it, so the reply wins then.
void userEdited(QObject *control, WorkflowModel *model, const QString &path,
                std::function<JSONValue()> value);

} // namespace BoundEdit
