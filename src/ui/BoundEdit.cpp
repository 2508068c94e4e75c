#include "ui/BoundEdit.h"

#include "store/WorkflowModel.h"

void BoundEdit::userEdited(QObject *control, WorkflowModel *model, const QString &path,
                           std::function<JSONValue()> value)
{
    if (!model || !model->busy())
        return;
    model->keepThroughReply(control, path,
                            [value = std::move(value)](JSONValue &incoming, const QString &at) {
                                return WorkflowModel::reaches(incoming, at) &&
                                       incoming.put(at, value());
                            });
}
