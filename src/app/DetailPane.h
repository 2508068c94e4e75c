#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class OploStore;
class WorkspaceDestination;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

// The detail column of the signed-in window: the preview banner, the workspace area (loading,
// choose a crew, or the section's workspace through the router) and the status footer, with
// the toolbar's Refresh.
class DetailPane : public QWidget {
    Q_OBJECT
public:
    enum class Area { loading, chooseCrew, workspace };

    explicit DetailPane(OploStore *store, QWidget *parent = nullptr);

    // The identity of the shown workspace: "<user>:<crew>", the section's title and the
    // workspace revision (upper-case UUID text). A new identity means a new workspace.
    static QString identityKey(const OploStore &store);
    // "5 sec", "3 min", "2 hr, 5 min", "4 days": how long ago `then` was.
    static QString relativeTime(const QDateTime &then, const QDateTime &now);

    Area area() const { return m_area; }
    WorkspaceDestination *destination() const { return m_destination; }
    QString statusText() const;
    QString syncText() const; // empty when there is no sync time
    QWidget *previewBanner() const { return m_banner; }
    QPushButton *previewSignInButton() const { return m_bannerSignIn; }
    QToolButton *refreshButton() const { return m_refresh; }

private:
    void updateArea();
    QWidget *loadingPage();
    QWidget *choosePage();
    void updateBanner();
    void updateFooter();
    void updateRefresh();
    void refreshPressed();

    QPointer<OploStore> m_store;
    Area m_area = Area::loading;
    bool m_areaShown = false;
    QString m_key;
    // The revision while "Loading your crew…" shows; a new one means the load completed.
    QUuid m_loadingRevision;

    QWidget *m_banner = nullptr;
    QWidget *m_bannerDivider = nullptr;
    QPushButton *m_bannerSignIn = nullptr;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_choosePage = nullptr;
    QWidget *m_workspacePage = nullptr;
    WorkspaceDestination *m_destination = nullptr;
    QLabel *m_dot = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_synced = nullptr;
    class QProgressBar *m_busy = nullptr;
    QTimer *m_clock = nullptr;
};
