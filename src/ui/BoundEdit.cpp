#include "ui/BoundEdit.h"

#include "store/WorkflowModel.h"

#include <QFocusEvent>
#include <QLineEdit>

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

void BoundEdit::showText(QLineEdit *field, const QString &text)
{
    static GoOnAtTheEnd *const goOn = new GoOnAtTheEnd;
    const int cursor = field->cursorPosition();
    const bool inField = userIsIn(field);
    field->setText(text);
    field->setCursorPosition(inField ? std::min(cursor, static_cast<int>(text.size())) : 0);
    field->setProperty(shownFromStart, !inField);
    if (!inField)
        field->installEventFilter(goOn);
}
