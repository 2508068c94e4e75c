#pragma once

#include "catalog/ResourceCatalog.h"
#include "forms/ResourceFormModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class BusySpinner;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ResourceFormView;
class StructuredValueEditor;

// The row of one field in the record form: its title, its control, its help and, after a save
// attempt, its first issue. The control is built once; `refresh` brings it to the model's
// value only where it differs, under a signal blocker, so typing keeps its cursor and focus.
class FormFieldRow : public QWidget {
    Q_OBJECT
public:
    enum class Control {
        timeZone,
        tourStatus,
        toggle,
        secret,
        longText,
        choice,
        reference,
        multiReference,
        date,
        file,
        meals,
        structured,
        text,
    };

    FormFieldRow(ResourceFormView *view, ResourceField field, QWidget *parent = nullptr);

    static Control controlFor(const QString &definitionID, const ResourceField &field);

    const ResourceField &field() const { return m_field; }
    Control control() const { return m_control; }
    void refresh(const QList<FormIssue> &issues);

    // The two-way text reading of a key: numbers as text, "" when missing or not text.
    static QString text(const ResourceFormModel *form, const QString &key);
    QString referenceName() const;
    QString referenceTitle(const TolvanRecord &record) const;
    static QList<qint64> selectedIDs(const JSONValue &value);
    static QString mealTime(const JSONValue &meals, const QString &meal, const QString &part);

    // The control's widgets, for tests.
    QWidget *editor() const { return m_editor; }
    QLabel *issueLabel() const { return m_issue; }
    QCheckBox *dateToggle() const { return m_dateToggle; }
    QDateTimeEdit *dateEdit() const { return m_date; }
    QList<QCheckBox *> checkBoxes() const { return m_boxes; }
    QLabel *fileStatus() const { return m_fileStatus; }
    QLineEdit *mealField(const QString &meal, const QString &part) const;

private:
    void build(QVBoxLayout *column);
    void writeText(const QString &text);
    void refreshCombo(QComboBox *combo, bool withNotSet);
    void refreshChecks();
    void refreshDate();

    ResourceFormView *m_view;
    ResourceFormModel *m_form;
    ResourceField m_field;
    Control m_control;
    QString m_title;

    QWidget *m_editor = nullptr;
    QWidget *m_issueRow = nullptr;
    QLabel *m_issue = nullptr;
    BusySpinner *m_spinner = nullptr;
    QCheckBox *m_dateToggle = nullptr;
    QDateTimeEdit *m_date = nullptr;
    QWidget *m_checks = nullptr;
    QVBoxLayout *m_checkLayout = nullptr;
    QList<QCheckBox *> m_boxes;
    QLabel *m_checksEmpty = nullptr;
    QString m_checksShape;
    QLabel *m_fileStatus = nullptr;
    QList<QLineEdit *> m_meals;
    StructuredValueEditor *m_structured = nullptr;
};
