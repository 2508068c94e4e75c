#include "ui/BoundEdit.h"

#include "store/WorkflowModel.h"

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
