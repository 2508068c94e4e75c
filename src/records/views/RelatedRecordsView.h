#pragma once

#include "records/RelatedRecordsModel.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class BusySpinner;
class OploStore;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QSpinBox;
class RecordRowDelegate;
class ResourceFormView;

// The attach sheet of a relation tab: search, pick one record, a quantity for a case's items.
class AttachRecordSheet : public QDialog {
    Q_OBJECT
public:
    AttachRecordSheet(RelatedRecordsModel *model, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    QSpinBox *quantity() const { return m_quantity; }
    QPushButton *addButton() const { return m_add; }
    QLabel *errorLabel() const { return m_error; }

    QScrollArea *body() const { return m_body; }

    void reject() override;
    void setVisible(bool visible) override;

private:
    void sync();
    void syncSelection();
    // The body's height at the sheet's width, every row whole.
    int bodyHeight() const;

    QPointer<RelatedRecordsModel> m_model;
    QScrollArea *m_body;
    QLineEdit *m_search;
    QWidget *m_loading;
    QListView *m_list;
    QLabel *m_error;
    QSpinBox *m_quantity = nullptr;
    QPushButton *m_cancel;
    QPushButton *m_add;
};

// One relation tab of a record: the related records, with create, attach, edit and remove as
// the relation and the user's permissions allow.
class RelatedRecordsView : public QWidget {
    Q_OBJECT
public:
    RelatedRecordsView(OploStore *store, const ResourceDefinition &parentDefinition,
                       const TolvanRecord &record, const ResourceRelation &relation,
                       QWidget *parent = nullptr);

    RelatedRecordsModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    QPushButton *headerButton() const { return m_headerButton; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *errorLabel() const { return m_error; }
    RecordRowDelegate *delegate() const { return m_delegate; }
    AttachRecordSheet *attachSheet() const { return m_attach; }
    ResourceFormView *formSheet() const;
    const QTimer &reloadTimer() const { return m_timer; }

    void openAttach();
    // The remove confirmation of one row (the row button's action).
    void askDetach(qint64 id);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();
    void rowButton(const QModelIndex &index);
    void openForm(const std::optional<ResourceEditing> &request);

    QPointer<OploStore> m_store;
    RelatedRecordsModel *m_model;
    QPushButton *m_headerButton = nullptr;
    QLabel *m_error;
    BusySpinner *m_spinner;
    QListView *m_list;
    QLabel *m_empty;
    RecordRowDelegate *m_delegate;
    QPointer<AttachRecordSheet> m_attach;
    QPointer<ResourceFormView> m_formSheet;
    // Messages, schedules and notifications reload every 30 seconds while the tab shows.
    QTimer m_timer;
    bool m_loadedOnce = false;
};
