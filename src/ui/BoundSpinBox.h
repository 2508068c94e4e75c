#pragma once

#include <QPointer>
#include <QSpinBox>

class WorkflowModel;

// A spin box bound both ways to an integer at a dotted path of a workflow model's state. A value
// that is not an integer shows as the minimum and is written only when the user changes it.
class BoundSpinBox : public QSpinBox {
    Q_OBJECT
public:
    BoundSpinBox(WorkflowModel *model, const QString &path, QWidget *parent = nullptr);

    QString path() const { return m_path; }

private:
    void pull();

    QPointer<WorkflowModel> m_model;
    const QString m_path;
    bool m_pulling = false;
};
