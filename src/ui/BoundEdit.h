#pragma once

#include "core/JSONValue.h"

#include <QString>

#include <functional>

class QLineEdit;
class QObject;
class QWidget;
class WorkflowModel;

namespace BoundEdit {

// What every bound control does on a user's edit, besides writing it into the state: while a
// request of the model is in flight, the control marks itself as edited since that request
// left, and its reply keeps the value the user gave (read as the edit is made) instead of
// putting its own there, on the row the control edits wherever the reply puts that row. An
// edit made before the request left went with it, so the reply wins then.
void userEdited(QObject *control, WorkflowModel *model, const QString &path,
                std::function<JSONValue()> value);

// Whether the user is in `field`: it is its window's focus widget, also while that window is
// not the active one (hasFocus() is false then, and a value shown meanwhile would take the
// user's cursor away).
bool userIsIn(const QWidget *field);

// Shows `text` in a line field. A field the user is in keeps its cursor where it was; any
// other shows the value from its start (setText alone leaves it scrolled to its end), and a
// focus then given by keys or by the program, not by a click, puts the cursor at the end, as
// setText would have, so typing goes on after the value.
void showText(QLineEdit *field, const QString &text);

} // namespace BoundEdit
