/*
 * Follows one value in a WorkflowModel's state or data, picked by path or taken as the whole root
 * when the path is empty. It emits changed with the new and previous values whenever that value
 * differs.
 */
#include "ui/JSONChangeWatcher.h"

#include "store/WorkflowModel.h"

JSONChangeWatcher::JSONChangeWatcher(WorkflowModel *model, Source source, const QString &path,
                                     QObject *parent)
    : QObject(parent), m_model(model), m_source(source), m_path(path)
{
    if (!m_model)
        return;
    connect(m_model, source == Source::state ? &WorkflowModel::stateChanged
                                             : &WorkflowModel::dataChanged,
            this, &JSONChangeWatcher::pull);
    // A model that already has a value gives the start value now.
    if (m_model->loaded())
        pull();
}

JSONChangeWatcher::JSONChangeWatcher(QObject *parent) : QObject(parent) {}

void JSONChangeWatcher::pull()
{
    if (!m_model)
        return;
    const JSONValue root = m_source == Source::state ? m_model->state() : m_model->data();
    feed(m_path.isEmpty() ? root : root.at(m_path));
}

void JSONChangeWatcher::feed(const JSONValue &value)
{
    // The first value seen becomes the baseline. It is reported, with an empty previous value,
    // only when m_reportFirst is set.
    if (!m_seen) {
        m_seen = true;
        m_value = value;
        if (m_reportFirst)
            emit changed(value, JSONValue());
        return;
    }
    if (value == m_value)
        return;
    const JSONValue previous = m_value;
    m_value = value;
    emit changed(value, previous);
}
