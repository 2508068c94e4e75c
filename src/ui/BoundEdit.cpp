#include "ui/BoundEdit.h"

#include "store/WorkflowModel.h"

void BoundEdit::userEdited(QObject *control, WorkflowModel *model, const QString &path,
                           std::function<JSONValue()> value)
{
    if (!model || !model->busy())
        return;
    model->keepThroughReply(control, path, [path, value = std::move(value)](JSONValue &incoming) {
        if (WorkflowModel::reaches(incoming, path))
            incoming.put(path, value());
    });
}
