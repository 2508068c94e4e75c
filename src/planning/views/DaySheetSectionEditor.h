#pragma once

#include "core/JSONValue.h"

#include <QGroupBox>
#include <QList>
#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// One free section of the day in the editor tools: a title and a text, each saved on its own.
// Filled once, when built; afterwards the fields keep what the user typed, and every action
// carries the id of the section the editor was built for.
class DaySheetSectionEditor : public QGroupBox {
    Q_OBJECT
public:
    using Action = std::function<void(const QString &, QList<JSONValue>)>;

    DaySheetSectionEditor(const JSONValue &section, Action action, QWidget *parent = nullptr);

    // The section's "id" exactly as received; null when it has none.
    const JSONValue &sectionID() const { return m_id; }
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *bodyField() const { return m_body; }

private:
    const JSONValue m_id;
    Action m_action;
    QLineEdit *m_title;
    QPlainTextEdit *m_body;
};
