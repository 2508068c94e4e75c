#pragma once

#include "catalog/ResourceCatalog.h"
#include "core/JSONValue.h"
#include "catalog/ResourceEditing.h"
#include "records/RecordActions.h"
#include "records/ResourceListModel.h"
#include "records/views/DeleteRecordSheet.h"
#include "ui/KeyedRows.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class BusySpinner;

class EmptyState;
class OploStore;
class ResourceFormView;
struct ListDetailFrame;
class QComboBox;
class QFrame;
class QHBoxLayout;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class TabStrip;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class RecordFilterModel;

// The list / detail screen of one catalogue kind: the list pane (title, Create, Find, the
// events' Dates filter, count, rows, Refresh) and the detail side (error and notice rows,
// then the selected record's header, relation tabs and details with their actions, or a
// placeholder).
class ResourceWorkspaceView : public QWidget {
    Q_OBJECT
public:
    ResourceWorkspaceView(OploStore *store, ResourceDefinition definition,
                          std::optional<QString> path, JSONValue::Object preset,
                          ResourceListModel *model, QWidget *parent = nullptr);
    ~ResourceWorkspaceView() override;

    ResourceListModel *model() const { return m_model; }
    RecordFilterModel *filterModel() const { return m_filter; }
    QListView *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    QComboBox *dateFilter() const { return m_dates; }
    QLabel *countLabel() const { return m_count; }
    QLabel *emptyText() const { return m_emptyText; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *editButton() const { return m_edit; }
    QToolButton *moreActions() const { return m_more; }
    EmptyState *placeholder() const { return m_placeholder; }
    QWidget *tabContent() const { return m_content; }
    QList<QPushButton *> tabButtons() const { return m_tabButtons; }
    QDialog *toolSheet() const { return m_toolSheet; }
    DeleteRecordSheet *deleteSheet() const { return m_deleteSheet; }
    ResourceFormView *formSheet() const;
    QString tab() const { return m_tab; }
    std::optional<QString> operation() const { return m_operation; }

    // The relations that get a tab, in catalogue order.
    QList<ResourceRelation> availableRelations() const;
    bool locked() const;
    std::optional<qint64> initialFocus() const;
    // The action buttons of the details tab, by their text.
    QList<QPushButton *> actionButtons() const;

    // Screen actions, as the buttons run them.
    void create();
    void edit();
    void askDelete();
    void setTab(const QString &tab);
    void setOperation(std::optional<QString> operation);
    void refresh();
    // Downloads a file and offers it in the save panel; failures go to the error row.
    QCoro::Task<> exportFile(QString path);

private:
    void buildListPane(const ListDetailFrame &frame);
    QWidget *buildDetailSide();
    void sync();
    void updateList();
    void updateDetail();
    void rebuildTabs(const QList<ResourceRelation> &relations);
    void rebuildContent(const TolvanRecord &record, const QList<ResourceRelation> &relations);
    QWidget *buildDetailsTab(const TolvanRecord &record);
    void updateDetailsTab(const TolvanRecord &record);
    QWidget *actionWidget(const RecordAction &action, const TolvanRecord &record);
    void syncSelection();
    // Rows the list lays out per pass; every row at once where a place far down must be kept.
    static constexpr int listBatch = 200;
    void layOutWholeList();
    void userPicked(std::optional<qint64> id);
    void reportError(const QString &message);
    QString createText() const;
    void openForm(ResourceEditing editing);
    void formSaved();

    QPointer<OploStore> m_store;
    const ResourceDefinition m_definition;
    const std::optional<QString> m_path;
    const JSONValue::Object m_preset;
    ResourceListModel *m_model;
    RecordFilterModel *m_filter;

    QString m_tab = QStringLiteral("details");
    std::optional<QString> m_operation;
    bool m_syncing = false;
    // The list's current record and scroll position across a reload of its rows.
    std::optional<qint64> m_keptCurrent;
    int m_keptScroll = -1;

    // List pane.
    QPushButton *m_create = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_dates = nullptr;
    QLabel *m_count = nullptr;
    BusySpinner *m_countSpinner = nullptr;
    BusySpinner *m_listSpinner = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyText = nullptr;
    QPushButton *m_refresh = nullptr;

    // Detail side.
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_tryAgain = nullptr;
    QWidget *m_noticeRow = nullptr;
    ElidedLabel *m_noticeText = nullptr;
    QWidget *m_detail = nullptr;
    EmptyState *m_placeholder = nullptr;
    QPushButton *m_placeholderCreate = nullptr;
    QVBoxLayout *m_detailSideLayout = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_edit = nullptr;
    QLabel *m_viewOnly = nullptr;
    QToolButton *m_more = nullptr;
    BusySpinner *m_detailSpinner = nullptr;
    TabStrip *m_tabStrip = nullptr;
    QHBoxLayout *m_tabRow = nullptr;
    QString m_revealedTab;
    QStringList m_revealedKeys;
    QList<QPushButton *> m_tabButtons;
    KeyedRows<QPushButton> m_tabRowSet;
    QStringList m_tabKeys;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_content = nullptr;
    QString m_contentIdentity;
    // The details tab's parts, updated in place while the same record shows.
    QPointer<QWidget> m_detailsBody;
    QPointer<QWidget> m_detailsView;
    size_t m_detailsSeed = 0;
    QVBoxLayout *m_actionsLayout = nullptr;
    KeyedRows<QWidget> m_actionRows;

    QPointer<QDialog> m_toolSheet;
    QPointer<DeleteRecordSheet> m_deleteSheet;
    QPointer<ResourceFormView> m_formSheet;
};
