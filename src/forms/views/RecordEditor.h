#pragma once

#include "catalog/ResourceEditing.h"
#include "forms/EditorValues.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class OploStore;
class BusySpinner;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The fixed quick editor of a tour, an event, a schedule line, a journey or a hotel stay.
// It keeps its values in one EditorValues, saves through the store and closes on success;
// a failed save leaves every value in place with the message under the form.
class RecordEditor : public QDialog {
    Q_OBJECT
public:
    RecordEditor(OploStore *store, EditorRequest request, QWidget *parent = nullptr);

    const EditorRequest &request() const { return m_request; }
    const EditorValues &values() const { return m_values; }
    QString title() const;
    bool saving() const { return m_saving; }

    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *rangeWarning() const { return m_rangeWarning; }
    void startSave();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct DateBinding {
        QDateTimeEdit *edit;
        QDateTime EditorValues::*moment;
        bool EditorValues::*flag; // null: always shown
    };

    QFormLayout *addSection(QVBoxLayout *column, const QString &title);
    void addText(QFormLayout *form, const QString &label, QString EditorValues::*field,
                 const QString &placeholder = {});
    void addLongText(QFormLayout *form, const QString &label, QString EditorValues::*field);
    void addToggle(QFormLayout *form, const QString &label, bool EditorValues::*field);
    void addDate(QFormLayout *form, const QString &label, QDateTime EditorValues::*moment,
                 bool EditorValues::*flag = nullptr);
    void addChoice(QFormLayout *form, const QString &label, QString EditorValues::*field,
                   const QList<QPair<QString, QString>> &choices);
    void addIDChoice(QFormLayout *form, const QString &label, qint64 EditorValues::*field,
                     const QString &none, const QList<TolvanRecord> &records);
    void changed();

    QPointer<OploStore> m_store;
    EditorRequest m_request;
    EditorValues m_values;
    bool m_saving = false;
    QWidget *m_form = nullptr;
    QList<DateBinding> m_dates;
    QList<std::function<void()>> m_followers;
    QLabel *m_rangeWarning = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    BusySpinner *m_spinner = nullptr;
};
