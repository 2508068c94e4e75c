#pragma once

#include "core/JSONValue.h"

#include <QComboBox>
#include <QList>
#include <QPointer>

#include <functional>

class QStringListModel;
class WorkflowModel;

// A choice bound both ways to a dotted path of a workflow model's state. Each option carries
// the JSON value written when it is chosen; setting the same options again keeps the list as
// it is, so an open popup or the current choice survive a reply that changes nothing here.
// It asks for its longest option's width but takes no more than its column gives, down to a
// short name's: a longer name is elided in the closed box and shown whole in its list.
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

    // Whether an option's value stands for the value held in the state.
    using Matcher = std::function<bool(const JSONValue &option, const JSONValue &current)>;

    BoundComboBox(WorkflowModel *model, const QString &path, QWidget *parent = nullptr);

    // Exact JSON equality unless set. `byText` matches the text readings (none as the empty
    // text: the number 12 shows the option "12"); `byInteger` the integer readings (none as 0:
    // an option valued null stands for a missing, null or unreadable value).
    void setMatcher(Matcher matcher);
    static Matcher byText();
    static Matcher byInteger();

    QString path() const { return m_path; }
    void setOptions(const QList<Option> &options);
    const QList<Option> &options() const { return m_options; }

    QSize minimumSizeHint() const override;
    // The list opens as wide as its longest name needs (within the screen), however narrow
    // the closed box.
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pull();

    QPointer<WorkflowModel> m_model;
    const QString m_path;
    QList<Option> m_options;
    QStringListModel *m_labels;
    Matcher m_matcher;
};
