#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class OploStore;
class RecordRowsModel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;

// The section Crew: the active crew's people, searchable by name, beside the chosen person:
// their workspace for owners and admins, a read-only card for everybody else. It reads only
// the store's cached members and makes no request of its own.
class CrewDirectoryView : public QWidget {
    Q_OBJECT
public:
    explicit CrewDirectoryView(OploStore *store, QWidget *parent = nullptr);

    std::optional<qint64> selected() const { return m_selected; }
    void setSelected(std::optional<qint64> id);
    QString search() const;
    void setSearch(const QString &text);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    RecordRowsModel *rows() const { return m_rows; }
    QPushButton *manageButton() const { return m_manage; }
    // What the detail pane shows now (an EmptyState, a MemberDetailsView, the card, or null).
    QWidget *detail() const { return m_detail; }

private:
    void refreshRows();
    void refreshDetail();
    void markSelection();
    void showDetail(QWidget *detail);

    QPointer<OploStore> m_store;
    std::optional<qint64> m_selected;
    RecordRowsModel *m_rows;
    QLineEdit *m_search;
    QListView *m_list;
    QPushButton *m_manage;
    QWidget *m_detailPane;
    QVBoxLayout *m_detailLayout;
    QWidget *m_detail = nullptr;
    // What m_detail was made for, so an unchanged choice keeps the same widget.
    QString m_detailKey;
    bool m_marking = false;
};
