#pragma once

#include "core/OploSection.h"
#include "ui/ConfirmationDialog.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class OploStore;
class ContentView;
class SettingsWindow;
class QAction;
class QMenu;

// The main window "Tolvan Oplo" with its menus: File (Create Event…, Create Tour…, Settings…),
// Workspace (Refresh and every section) and Help (quick help). The menus only set or call the
// store; the root view shows what they ask for. Quitting (the menu, its shortcut, closing the
// window) while scanned gear codes wait to be sent asks first: they live in memory only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(OploStore *store, QWidget *parent = nullptr);

    ContentView *content() const { return m_content; }
    QAction *createEventAction() const { return m_createEvent; }
    QAction *createTourAction() const { return m_createTour; }
    QAction *refreshAction() const { return m_refresh; }
    QAction *quickHelpAction() const { return m_quickHelp; }
    QAction *settingsAction() const { return m_settings; }
    // Made with the Workspace menu's section items, when it first opens or is asked for one.
    QAction *sectionAction(OploSection section);
    SettingsWindow *settingsWindow() const;

    // Whether Create Event / Create Tour may run for the resource ("events" or "tours").
    static bool canCreate(const OploStore &store, const QString &resource);
    // Opens the Settings window (made on first use).
    void showSettings();
    // The question asked before quitting while day-sheet calls or scanned codes wait to be
    // sent; none when none is open.
    ConfirmationDialog *quitQuestion() const { return m_quitQuestion; }
    // Its title for that many calls and codes.
    static QString quitQuestion(qsizetype calls, qsizetype codes);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildSectionItems();
    void updateMenus();
    void requestForm(const QString &resource);

    QPointer<OploStore> m_store;
    ContentView *m_content = nullptr;
    QAction *m_createEvent = nullptr;
    QAction *m_createTour = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_refresh = nullptr;
    QAction *m_quickHelp = nullptr;
    QMenu *m_workspaceMenu = nullptr;
    QList<QAction *> m_sections; // empty until the section items are made
    QPointer<SettingsWindow> m_settingsWindow;
    QPointer<ConfirmationDialog> m_quitQuestion;
    bool m_quitConfirmed = false;
};
