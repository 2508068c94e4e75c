#include "ui/BoundEdit.h"

#include "store/WorkflowModel.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

void BoundEdit::userEdited(QObject *control, WorkflowModel *model, const QString &path,
                           std::function<JSONValue()> value)
{
    if (!model || !model->busy())
        return;
    // Taken now: by the time a later reply of overlapping requests lands, an earlier one may
    // have shown another value in the control.
    model->keepThroughReply(
        control, path, [typed = value()](JSONValue &incoming, const QString &at) {
            return WorkflowModel::reaches(incoming, at) && incoming.put(at, typed);
        });
}

bool BoundEdit::userIsIn(const QWidget *field)
{
    return field && field->window()->focusWidget() == field;
}

namespace {

constexpr const char *shownFromStart = "boundShownFromStart";

class GoOnAtTheEnd : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->property(shownFromStart).toBool()) {
            watched->setProperty(shownFromStart, false);
            auto *field = qobject_cast<QLineEdit *>(watched);
            if (field && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
                field->end(false);
        }
        return false;
    }
};

} // namespace

BoundEdit::TextChange BoundEdit::changeBetween(const QString &before, const QString &after)
{
    const int shorter = int(std::min(before.size(), after.size()));
    int start = 0;
    while (start < shorter && before.at(start) == after.at(start))
        ++start;
    // Never half a character: a pair that differs in its second half differs whole.
    if (start > 0 && start < shorter && before.at(start - 1).isHighSurrogate())
        --start;
    int end = 0;
    while (end < shorter - start &&
           before.at(before.size() - 1 - end) == after.at(after.size() - 1 - end))
        ++end;
    if (end > 0 && end < shorter - start && before.at(before.size() - end).isLowSurrogate())
        --end;
    return {start, int(before.size()) - start - end, int(after.size()) - start - end};
}

int BoundEdit::placeAfter(const TextChange &change, int place)
{
    if (place <= change.start)
        return place;
    if (place >= change.start + change.removed)
        return place - change.removed + change.inserted;
    return change.start + change.inserted;
}

namespace {

// Replaces the stretch of `field`'s text that differs from `text` as an edit (on the undo
// history), the cursor and selection mapped through it. False when the field would not take
// the text so (a mask, a validator or a length limit), with the field then as it was or as
// its own rules left it.
bool editInto(QLineEdit *field, const QString &text)
{
    const BoundEdit::TextChange change = BoundEdit::changeBetween(field->text(), text);
    const int cursor = field->cursorPosition();
    int anchor = cursor;
    if (field->hasSelectedText()) {
        const int first = field->selectionStart();
        anchor = cursor == first ? first + int(field->selectedText().size()) : first;
    }
    // A cursor that moves closes the user's last run of keys: undo takes back the reply's
    // change alone, then their typing.
    const int from = change.start + change.removed;
    if (cursor == from && !field->text().isEmpty())
        field->setCursorPosition(from == 0 ? 1 : 0);
    field->setCursorPosition(from);
    field->setSelection(change.start, change.removed);
    field->insert(text.mid(change.start, change.inserted));
    if (field->text() != text)
        return false;
    const int newAnchor = BoundEdit::placeAfter(change, anchor);
    const int newCursor = BoundEdit::placeAfter(change, cursor);
    // Closed as the user's run was: their next key is a step of its own.
    if (field->cursorPosition() == newCursor && !text.isEmpty())
        field->setCursorPosition(newCursor == 0 ? 1 : 0);
    if (newAnchor == newCursor)
        field->setCursorPosition(newCursor);
    else
        field->setSelection(newAnchor, newCursor - newAnchor);
    return true;
}

} // namespace

void BoundEdit::showText(QLineEdit *field, const QString &text, Shown shown)
{
    static GoOnAtTheEnd *const goOn = new GoOnAtTheEnd;
    const bool inField = userIsIn(field);
    if (inField && shown == Shown::changedValue && editInto(field, text))
        return;
    const int cursor = field->cursorPosition();
    field->setText(text);
    field->setCursorPosition(inField ? std::min(cursor, static_cast<int>(text.size())) : 0);
    field->setProperty(shownFromStart, !inField);
    if (!inField)
        field->installEventFilter(goOn);
}

void BoundEdit::showText(QPlainTextEdit *editor, const QString &text)
{
    if (!userIsIn(editor)) {
        editor->setPlainText(text);
        return;
    }
    const TextChange change = changeBetween(editor->toPlainText(), text);
    QTextCursor kept = editor->textCursor();
    const int anchor = placeAfter(change, kept.anchor());
    const int position = placeAfter(change, kept.position());
    // One step of undo of its own. The new stretch goes in before the old one goes out: a
    // step that ends in an insertion takes the user's next key into it.
    QTextCursor edit(editor->document());
    edit.beginEditBlock();
    edit.setPosition(change.start);
    edit.insertText(text.mid(change.start, change.inserted));
    edit.setPosition(change.start + change.inserted + change.removed, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.endEditBlock();
    kept.setPosition(anchor);
    kept.setPosition(position, QTextCursor::KeepAnchor);
    editor->setTextCursor(kept);
}
