#pragma once

#include "core/JSONValue.h"

#include <QComboBox>
#include <QList>
#include <QPointer>

class WorkflowModel;

// A choice bound both ways to a dotted path of a workflow model's state. Each option carries
// the JSON value written when it is chosen; setting the same options again keeps the list as
// it is, so an open popup or the current choice survive a reply that changes nothing here.
class BoundComboBox : public QComboBox {
    Q_OBJECT
public:
    struct Option {
        QString label;
        JSONValue value;
        bool operator==(const Option &other) const
        {
            return label == other.label && value == other.value;
        }
    };

    BoundComboBox(WorkflowModel *model, const QString &path, QWidget *parent = nullptr);

    QString path() const { return m_path; }
    void setOptions(const QList<Option> &options);
    const QList<Option> &options() const { return m_options; }
    // Pickers whose state the server may send as a number or as text ("7" and 7 both pick
    // the option valued "7"): the current value is matched by its text reading.
    void setMatchesByText(bool byText);

private:
    void pull();

    QPointer<WorkflowModel> m_model;
    const QString m_path;
    QList<Option> m_options;
    bool m_pulling = false;
    bool m_byText = false;
};
