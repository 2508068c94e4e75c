#include "ui/BoundEdit.h"

#include "store/WorkflowModel.h"

#include <QStringList>

namespace {
// Whether writing at `path` keeps the reply's shape: `put` would turn an array into an object
// to reach an index past its end (a row the reply no longer has).
bool fits(const JSONValue &root, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    JSONValue at = root;
    for (const QString &part : parts) {
        if (at.isArray()) {
            const auto index = JSONValue::parseInteger(part);
            if (!index || *index < 0 || *index >= at.arrayValue().size())
                return false;
            const JSONValue next = at.arrayValue().at(*index);
            at = next;
        } else if (at.isObject()) {
            const JSONValue next = at[part];
            at = next;
        } else {
            return true; // missing parents are made as objects
        }
    }
    return true;
}
} // namespace

void BoundEdit::userEdited(QObject *control, WorkflowModel *model, const QString &path,
                           std::function<JSONValue()> value)
{
    if (!model || !model->busy())
        return;
    model->keepThroughReply(control, path, [path, value = std::move(value)](JSONValue &incoming) {
        if (fits(incoming, path))
            incoming.put(path, value());
    });
}
