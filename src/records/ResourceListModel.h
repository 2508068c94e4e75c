#pragma once

#include "core/Async.h"
#include "catalog/ResourceCatalog.h"
#include "core/TolvanRecord.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

class OploStore;

// A delete waiting for the user's confirmation.
struct ResourceDeletion {
    QUuid id = QUuid::createUuid();
    QString resource;    // definition id of the record's kind
    TolvanRecord record; // the selected record when the request was made
    QString workspace;   // the store's workspaceID when the request was made
};

// The list / detail state of one catalogue workspace: the records of one kind, the selected
// record with its loaded detail and the reference choices its details name, and the delete.
//
// As an item model it lists the rows in loaded order. Every row's start day is worked out once
// per load, its title and summary when first shown, and the folded search text on the first
// search, so filtering and sorting (RecordFilterModel) never format a record again.
//
// Stale work: `workspace` is the crew the contents belong to and `detailVersion` names the
// current selection's detail load; replies for anything else are dropped.
class ResourceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SummaryRole };

    // What a row is ordered and filtered by, worked out once per load.
    struct RowInfo {
        qint64 id = 0;
        int zone = -1;      // index into zones(), events only
        QDate startDay;     // the start's day in the record's own zone; invalid when none
        qint64 startMSecs = 0; // for ordering; the far future when none
    };

    ResourceListModel(ResourceDefinition definition, std::optional<QString> path,
                      QObject *parent = nullptr);
    ~ResourceListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const ResourceDefinition &definition() const { return m_definition; }
    const std::optional<QString> &path() const { return m_path; }
    const QList<TolvanRecord> &rows() const { return m_rows; }
    std::optional<qint64> selection() const { return m_selection; }
    const std::optional<TolvanRecord> &detail() const { return m_detail; }
    bool loading() const { return m_loading; }
    // A load has read this crew's list: until then an empty list says nothing about the crew.
    bool listed() const { return m_listed; }
    bool deleting() const { return m_deleting; }
    bool ready() const { return m_ready; }
    bool detailReady() const { return m_detailReady; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    const QMap<QString, QList<TolvanRecord>> &references() const { return m_references; }
    const std::optional<QString> &workspace() const { return m_workspace; }
    QUuid detailVersion() const { return m_detailVersion; }

    // The loaded detail, else the selected row.
    std::optional<TolvanRecord> selectedRecord() const;
    // Record actions report their failures here.
    void setError(std::optional<QString> error);

    const RowInfo &info(int row) const { return m_info[row]; }
    // What a row shows, made the first time it is asked for: a list asks only for the rows it
    // shows, so a load of thousands formats a screenful.
    const QString &title(int row) const;
    const QString &summary(int row) const;
    // Title and summary, case-folded: made for every row on the first call after a load.
    const QString &searchText(int row) const;
    const QList<QTimeZone> &zones() const { return m_zones; }
    // Rows in display order: events by start, others by natural title order; stable.
    const QList<int> &sortedOrder() const { return m_sorted; }
    int rowOf(qint64 id) const;

    // Reloads every row and the selected record's detail; ignored while a load or delete runs,
    // except for `preferID`, which the running load (else the next) selects when it lists it:
    // a refresh asked for before a screen's first load does not lose the record the screen was
    // opened to show.
    QCoro::Task<> load(OploStore *store, std::optional<qint64> preferID = std::nullopt);
    // Selects a record (or none) and loads its detail and reference choices.
    QCoro::Task<> select(std::optional<qint64> id, OploStore *store);
    // The delete the confirmation would run, or none when a delete is not possible now.
    std::optional<ResourceDeletion> deletion(OploStore *store) const;
    // Deletes the request's record; true when the model and the store were brought up to date.
    QCoro::Task<bool> remove(ResourceDeletion request, OploStore *store);

signals:
    // Any state besides the rows changed (flags, selection, detail, error, notice, choices).
    void stateChanged();

private:
    // `store` lends the starts it has already read; none reads every start here.
    void setRows(QList<TolvanRecord> rows, const OploStore *store);
    void updateCore(OploStore *store);
    // The record asked for (m_wanted) when it belongs to `workspace` and is listed; asked once.
    std::optional<qint64> takeWanted(const QString &workspace);
    void changed() { emit stateChanged(); }

    const ResourceDefinition m_definition;
    const std::optional<QString> m_path;
    QList<TolvanRecord> m_rows;
    std::optional<qint64> m_selection;
    std::optional<TolvanRecord> m_detail;
    bool m_loading = false;
    bool m_listed = false;
    bool m_deleting = false;
    bool m_ready = false;
    bool m_detailReady = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    QMap<QString, QList<TolvanRecord>> m_references;
    std::optional<QString> m_workspace;
    // A record a load was asked to select, with the crew it belongs to, until a load lists it.
    struct Wanted {
        qint64 id = 0;
        QString workspace;
    };
    std::optional<Wanted> m_wanted;
    QUuid m_detailVersion = QUuid::createUuid();

    struct Texts {
        QString title;
        QString summary;
        bool titled = false;
        bool summed = false;
    };
    QList<RowInfo> m_info;
    mutable QList<Texts> m_texts; // parallel to m_info
    mutable QStringList m_searchText; // empty until the first search
    QList<QTimeZone> m_zones;
    QList<int> m_sorted;
    // Fires as this goes, so its list stops paging.
    CancellationSource m_lists;
};
