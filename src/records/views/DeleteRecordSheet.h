#pragma once

#include "records/ResourceListModel.h"

#include <QDialog>
#include <QPointer>

class BusySpinner;
class OploStore;
class QCheckBox;
class QLabel;
class QPushButton;

// Confirms the delete of a workspace's selected record: names it, its crew and what the
// delete does, asks tours for an acknowledgement, and runs the list model's delete.
class DeleteRecordSheet : public QDialog {
    Q_OBJECT
public:
    DeleteRecordSheet(OploStore *store, ResourceDeletion request, ResourceListModel *model,
                      QWidget *parent = nullptr);

    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *keepButton() const { return m_keep; }
    QCheckBox *understood() const { return m_understood; }
    QLabel *errorLabel() const { return m_error; }
    QString crewLine() const;

    void reject() override;

private:
    void sync();
    QCoro::Task<> confirm();

    QPointer<OploStore> m_store;
    const ResourceDeletion m_request;
    QPointer<ResourceListModel> m_model;
    QCheckBox *m_understood = nullptr;
    QLabel *m_error;
    QLabel *m_crew;
    QPushButton *m_keep;
    QPushButton *m_delete;
    BusySpinner *m_spinner;
};
