#pragma once

#include "core/JSONValue.h"

#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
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

// One stretch of a text replaced: the longest start and end the two texts share are kept,
// `removed` characters from `start` gave way to `inserted` new ones.
struct TextChange {
    int start = 0;
    int removed = 0;
    int inserted = 0;
};
TextChange changeBetween(const QString &before, const QString &after);
// Where a place in the text before `change` stands after it: in the kept start it stays, in the
// kept end it moves with that end, inside the replaced stretch it goes to the new stretch's end.
int placeAfter(const TextChange &change, int place);

// How a value comes to a field: the same value changed (a reply), or another value (the field
// bound to another record).
enum class Shown { changedValue, otherValue };

// Shows `text` in a line field. A field the user is in takes a changed value as an edit: only
// the stretch that changed is replaced, the cursor and selection keep their places in the text
// (the next key lands where it would have), and undo goes back through it to what the user had.
// Another value replaces the text (and its undo history), the cursor kept at its index. A field
// the user is not in shows the value from its start (setText alone leaves it scrolled to its
// end), and a focus then given by keys or by the program, not by a click, puts the cursor at
// the end, as setText would have, so typing goes on after the value.
void showText(QLineEdit *field, const QString &text, Shown shown = Shown::changedValue);

// The same for a plain-text editor: a changed value is an edit of the stretch that changed,
// the cursor kept at its place in the text and undo kept; where the user is not, the text is
// replaced.
void showText(QPlainTextEdit *editor, const QString &text);

} // namespace BoundEdit
