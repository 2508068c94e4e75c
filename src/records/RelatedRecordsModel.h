#pragma once

#include "core/Async.h"
#include "catalog/ResourceCatalog.h"
#include "catalog/ResourceEditing.h"
#include "core/TolvanRecord.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class OploStore;

// A plain list of records by title, for pickers (the attach sheet's choices).
class RecordChoicesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Replaces every row: (id, title) pairs in the order shown.
    void setChoices(QList<QPair<qint64, QString>> choices);
    qint64 idAt(int row) const { return m_rows[row].first; }
    int rowOfID(qint64 id) const;

private:
    QList<QPair<qint64, QString>> m_rows;
};

// The records filed under one relation of one record, and the attach, detach, create and edit
// work of its tab. Lives as long as the tab shows that record and relation.
class RelatedRecordsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, QuantityRole };

    RelatedRecordsModel(OploStore *store, ResourceDefinition parentDefinition,
                        TolvanRecord record, ResourceRelation relation,
                        QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const ResourceDefinition &parentDefinition() const { return m_parent; }
    const TolvanRecord &record() const { return m_record; }
    const ResourceRelation &relation() const { return m_relation; }
    const std::optional<ResourceDefinition> &target() const { return m_target; }
    QString path() const;
    QString memberPath(qint64 id) const;
    // "messages", "schedules" and "notifications" reload themselves while shown.
    bool refreshes() const;
    // Only a case's items are attached with a quantity.
    bool quantityRelation() const;

    const QList<TolvanRecord> &rows() const { return m_rows; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loadsOut > 0; }
    const QList<TolvanRecord> &choices() const { return m_choices; }
    bool loadingChoices() const { return m_loadingChoices; }
    bool writeBusy() const { return m_writeBusy; }
    qint64 chosenID() const { return m_chosenID; }
    int quantity() const { return m_quantity; }
    QString choiceSearch() const { return m_choiceSearch; }
    const QString &attachmentWorkspace() const { return m_attachmentWorkspace; }

    void setChosenID(qint64 id);
    void setQuantity(int quantity);
    void setChoiceSearch(const QString &search);
    // The choices whose title holds the search (case ignored), in the order received.
    QList<TolvanRecord> filteredChoices() const;
    RecordChoicesModel *choicesModel() const { return m_choicesModel; }

    // A related or choice record's title.
    QString title(const TolvanRecord &record) const;

    bool canAttach() const;  // "Add existing…" and the remove buttons
    bool canCreate() const;  // "Create new…"
    bool canEdit() const;    // "Edit" per row
    // The form requests of "Create new…" and "Edit"; none without a target definition.
    std::optional<ResourceEditing> createRequest() const;
    std::optional<ResourceEditing> editRequest(const TolvanRecord &row) const;

    // Resets the attach sheet's state and takes the crew mark; the caller then loads choices.
    void beginAttach();

    QCoro::Task<> load();
    QCoro::Task<> loadChoices();
    QCoro::Task<> attachChosen();
    QCoro::Task<> detach(qint64 id);

signals:
    void stateChanged();
    // The attach finished and the sheet may close.
    void attached();

private:
    JSONValue::Object preset() const;
    void updateChoicesModel();

    QPointer<OploStore> m_store;
    const ResourceDefinition m_parent;
    const TolvanRecord m_record;
    const ResourceRelation m_relation;
    const std::optional<ResourceDefinition> m_target;

    QList<TolvanRecord> m_rows;
    std::optional<QString> m_error;
    int m_loadsOut = 0;
    quint64 m_loadSerial = 0;
    QList<TolvanRecord> m_choices;
    qint64 m_chosenID = 0;
    QString m_choiceSearch;
    bool m_loadingChoices = false;
    bool m_writeBusy = false;
    QString m_attachmentWorkspace;
    int m_quantity = 1;
    RecordChoicesModel *m_choicesModel;
    // Fires as this goes, so its list stops paging.
    CancellationSource m_lists;
};
