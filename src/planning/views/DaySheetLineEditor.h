#pragma once

#include "core/TolvanRecord.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

// The "Edit call" sheet: a new time and text for one schedule line. It sends nothing itself;
// "Save Call" hands both to the screen, which closes the sheet.
class DaySheetLineEditor : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<void(const QString &time, const QString &text)>;

    DaySheetLineEditor(const TolvanRecord &line, Save save, QWidget *parent = nullptr);

    const TolvanRecord &line() const { return m_line; }
    QLineEdit *timeField() const { return m_time; }
    QLineEdit *textField() const { return m_text; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

private:
    const TolvanRecord m_line;
    Save m_save;
    QLineEdit *m_time;
    QLineEdit *m_text;
    QPushButton *m_saveButton;
    QPushButton *m_cancelButton;
};
