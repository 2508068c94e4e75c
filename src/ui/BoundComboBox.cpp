#include "ui/BoundComboBox.h"

#include "store/WorkflowModel.h"

BoundComboBox::BoundComboBox(WorkflowModel *model, const QString &path, QWidget *parent)
    : QComboBox(parent), m_model(model), m_path(path)
{
    if (m_model)
        connect(m_model, &WorkflowModel::stateChanged, this, &BoundComboBox::pull);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_model || index < 0 || index >= m_options.size())
            return;
        m_model->set(m_path, m_options.at(index).value);
    });
}

void BoundComboBox::setOptions(const QList<Option> &options)
{
    if (options == m_options)
        return;
    m_options = options;
    m_pulling = true;
    clear();
    for (const Option &option : m_options)
        addItem(option.label);
    m_pulling = false;
    pull();
}

void BoundComboBox::setMatchesByText(bool byText)
{
    if (m_byText == byText)
        return;
    m_byText = byText;
    pull();
}

void BoundComboBox::pull()
{
    if (!m_model)
        return;
    const JSONValue current = m_model->state().at(m_path);
    int found = -1;
    // A missing value reads as the empty text, as a text binding reads it.
    const QString currentText = current.text().value_or(QString());
    for (int i = 0; i < m_options.size(); ++i) {
        const JSONValue &value = m_options.at(i).value;
        const bool same =
            m_byText ? value.text().value_or(QString()) == currentText : value == current;
        if (same) {
            found = i;
            break;
        }
    }
    if (found != currentIndex()) {
        m_pulling = true;
        setCurrentIndex(found);
        m_pulling = false;
    }
}
