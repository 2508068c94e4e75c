#pragma once

#include "core/OploSection.h"
#include "core/TolvanRecord.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class OploStore;
class QUrl;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class QTreeView;

// The sidebar of the signed-in window: brand, crew picker, tool search, the tool list (everyday
// tools, and the grouped others when asked for or searching), more or fewer tools, quick help,
// the web dashboard link and the signed-in user with sign-out. Choosing a tool sets the store's
// section.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    // Key of the remembered more-tools flag.
    static QString showMoreKey() { return QStringLiteral("tolvan.showMoreTools"); }

    struct ToolGroup {
        QString header;
        QList<OploSection> sections;
        bool operator==(const ToolGroup &) const = default;
    };

    static const QList<OploSection> &everydaySections();
    static const QStringList &groupNames();
    // The tool list's sections for a query, the more-tools flag and the availability rule.
    static QList<ToolGroup> toolGroups(const QString &query, bool showMore,
                                       const std::function<bool(OploSection)> &available);

    explicit SidebarView(OploStore *store, QWidget *parent = nullptr);

    bool showMore() const { return m_showMore; }
    void setShowMore(bool on);
    QString toolSearch() const;
    QList<ToolGroup> shownGroups() const { return m_groups; }

    // The crew picker's label ("Select a crew" when no listed crew is active).
    QString crewLabel() const;
    // The role line under it.
    QString roleText() const;
    // The name of the first listed crew whose integer "id" equals the active crew id (empty
    // text when it has no name); none when no crew is active or none matches.
    static std::optional<QString> activeCrewName(const QList<TolvanRecord> &teams,
                                                 std::optional<qint64> currentTeamID);
    QMenu *crewMenu() const { return m_crewMenu; }
    QPushButton *crewPicker() const { return m_crewPicker; }
    QLineEdit *searchField() const { return m_search; }
    QTreeView *toolList() const { return m_list; }
    QPushButton *moreToolsButton() const { return m_more; }
    QPushButton *quickHelpButton() const { return m_help; }
    QToolButton *signOutButton() const { return m_signOut; }
    QUrl dashboardURL() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void storeChanged();
    void showMoreChanged();
    void rebuildTools();
    void selectCurrentSection();
    void rebuildCrewPicker();
    void updateUser();
    void onToolChosen();

    QPointer<OploStore> m_store;
    bool m_showMore = false;
    std::optional<OploSection> m_lastSection;
    QList<ToolGroup> m_groups;
    bool m_syncingSelection = false;

    QPushButton *m_crewPicker = nullptr;
    QLabel *m_crewName = nullptr;
    QLabel *m_crewRole = nullptr;
    QMenu *m_crewMenu = nullptr;
    bool m_menuBuilt = false;
    QList<TolvanRecord> m_menuTeams;
    std::optional<qint64> m_menuCurrent;
    QLineEdit *m_search = nullptr;
    QTreeView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QPushButton *m_more = nullptr;
    QPushButton *m_help = nullptr;
    QPushButton *m_dashboard = nullptr;
    QLabel *m_userName = nullptr;
    QToolButton *m_signOut = nullptr;
};
