/*
 * Builds the main window around a content view on the store and gives it File, Workspace and Help
 * menus whose actions only set store state or start a refresh. Menu enabling is recomputed by
 * updateMenus whenever the store's availability signals or its loading flag change. The Workspace
 * section items are made lazily, the first time that menu opens or sectionAction asks for one.
 * Closing the window counts unsent day-sheet calls and scanned codes and, when there are any, asks
 * before closing; a confirmed answer closes all windows again with the counts skipped. A shared
 * event filter lets one Escape close a bar menu and release the bar.
 */
#include "app/MainWindow.h"

#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "ui/PlainText.h"
#include "ui/StoreWatch.h"
#include "core/Async.h"
#include "catalog/ResourceEditing.h"
#include "gear/GearOperationsModel.h"
#include "store/DaySheetCalls.h"
#include "store/OploStore.h"
#include "ui/ConfirmationDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace {

// Escape in a menu of the bar closes it and leaves the bar with one press: Qt keeps the bar's
// title highlighted for keyboard walking after the menu closes, and a second Escape was needed
// to give the focus back to the control the user was on.
class MenuEscape : public QObject {
public:
    explicit MenuEscape(QMenuBar *bar) : QObject(bar), m_bar(bar) {}

protected:
    // Always returns false, so the menu still handles Escape itself and closes. The zero-delay
    // timer runs after that, and only when the bar still exists, the menu is gone or hidden, and
    // the bar still has a highlighted title does it send the bar a second Escape. Both pointers
    // are QPointers, so either being deleted before the timer fires is harmless.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // A watched object that is not a QMenu gives a null pointer here, which the timer treats
        // like a closed menu.
        QPointer<QMenu> menu = qobject_cast<QMenu *>(watched);
        QTimer::singleShot(0, m_bar, [bar = m_bar, menu] {
            if (!bar || (menu && menu->isVisible()) || !bar->activeAction())
                return;
            QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(bar, &leave);
        });
        return false;
    }

private:
    QPointer<QMenuBar> m_bar;
};

} // namespace

MainWindow::MainWindow(OploStore *store, QWidget *parent) : QMainWindow(parent), m_store(store)
{
    setWindowTitle(QStringLiteral("Tolvan Oplo"));
    setMinimumSize(980, 660);
    resize(1250, 820);

    m_content = new ContentView(store, this);
    setCentralWidget(m_content);
    buildMenus();

    // The direct updateMenus() call below sets the first state, since the watched signals fire
    // only on later changes.
    QList<StoreSignal> watched = availabilitySignals();
    watched << &OploStore::isLoadingChanged;
    watchStore(store, this, watched, [this] { updateMenus(); });
    updateMenus();
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    m_createEvent = file->addAction(QStringLiteral("Create &Event…"));
    m_createEvent->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_createEvent, &QAction::triggered, this,
            [this] { requestForm(QStringLiteral("events")); });
    m_createTour = file->addAction(QStringLiteral("Create &Tour…"));
    m_createTour->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(m_createTour, &QAction::triggered, this,
            [this] { requestForm(QStringLiteral("tours")); });
    file->addSeparator();
    m_settings = file->addAction(QStringLiteral("&Settings…"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setMenuRole(QAction::PreferencesRole);
    connect(m_settings, &QAction::triggered, this, &MainWindow::showSettings);
    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    QMenu *workspace = menuBar()->addMenu(QStringLiteral("&Workspace"));
    m_refresh = workspace->addAction(QStringLiteral("&Refresh"));
    m_refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // The enabled state is checked again when triggered, so a refresh starts only when signed in
    // and not loading, as updateMenus last set it.
    connect(m_refresh, &QAction::triggered, this, [this] {
        if (m_store && m_refresh->isEnabled())
            Async::launch(m_store.data(), m_store->refresh());
    });
    // The section items are no part of the first frame and have no shortcuts: they are made
    // as the menu first opens (a title of each measured, forty of them).
    m_workspaceMenu = workspace;
    connect(workspace, &QMenu::aboutToShow, this, &MainWindow::buildSectionItems);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    m_quickHelp = help->addAction(QStringLiteral("Tolvan Oplo &Quick Help"));
    connect(m_quickHelp, &QAction::triggered, this, [this] {
        if (m_store)
            m_store->setShowingHelp(true);
    });

    // One filter serves all three menus; as a child of the menu bar it is deleted with the bar.
    auto *escape = new MenuEscape(menuBar());
    for (QMenu *menu : {file, workspace, help})
        menu->installEventFilter(escape);
}

// Runs once: a non-empty m_sections means the items exist. Items are appended in allCases() order,
// and sectionAction and updateMenus read them back by section.index(). The closing updateMenus()
// gives new items their enabled state right away.
void MainWindow::buildSectionItems()
{
    if (!m_sections.isEmpty())
        return;
    for (OploSection section : OploSection::allCases()) {
        // "Cases & Packs" shows its "&".
        QAction *action = PlainText::addAction(m_workspaceMenu, section.label());
        connect(action, &QAction::triggered, this, [this, section] {
            // Choosing the section already shown does nothing.
            if (m_store && m_store->section() != section)
                m_store->setSection(section);
        });
        m_sections.append(action);
    }
    updateMenus();
}

QAction *MainWindow::sectionAction(OploSection section)
{
    buildSectionItems();
    return m_sections.at(section.index());
}

// All of these must hold, in order: a signed-in user, a capabilities object whose "version" is a
// non-zero integer, permission to create the resource, no load in progress, and a catalogue
// definition for it. For example, during a refresh isLoading() is true, so both Create items turn
// off.
bool MainWindow::canCreate(const OploStore &store, const QString &resource)
{
    if (!store.user())
        return false;
    const JSONValue &capabilities = store.capabilities();
    if (!capabilities.isObject() || !capabilities.contains(QStringLiteral("version")) ||
        !capabilities[QStringLiteral("version")].integer())
        return false;
    if (!store.allows(resource, QStringLiteral("create")))
        return false;
    if (store.isLoading())
        return false;
    // A catalogue without the definition has no form to open.
    return store.catalog().resource(resource).has_value();
}

void MainWindow::updateMenus()
{
    if (!m_store)
        return;
    const bool signedIn = m_store->user().has_value();
    m_createEvent->setEnabled(canCreate(*m_store, QStringLiteral("events")));
    m_createTour->setEnabled(canCreate(*m_store, QStringLiteral("tours")));
    m_refresh->setEnabled(signedIn && !m_store->isLoading());
    m_quickHelp->setEnabled(signedIn);
    // Before the Workspace menu first opens there are no section items to update; each one is
    // enabled only when signed in and its section is available.
    if (m_sections.isEmpty())
        return;
    for (OploSection section : OploSection::allCases())
        m_sections.at(section.index())->setEnabled(signedIn && m_store->sectionAvailable(section));
}

// Checks canCreate again at trigger time, then hands the store a ResourceEditing made from the
// catalogue definition.
void MainWindow::requestForm(const QString &resource)
{
    if (!m_store || !canCreate(*m_store, resource))
        return;
    const auto definition = m_store->catalog().resource(resource);
    if (!definition)
        return;
    m_store->setResourceEditing(ResourceEditing(*definition));
}

SettingsWindow *MainWindow::settingsWindow() const
{
    return m_settingsWindow;
}

void MainWindow::showSettings()
{
    // m_settingsWindow is a QPointer, so if that window is ever deleted a new one is made here;
    // otherwise the same window is reused and brought forward.
    if (!m_settingsWindow)
        m_settingsWindow = new SettingsWindow(m_store, this);
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

// Counts of one take the singular; for example 2 calls and 1 code give "Quit with 2 day-sheet
// calls and 1 scanned code not sent?".
QString MainWindow::quitQuestion(qsizetype calls, qsizetype codes)
{
    QStringList what;
    if (calls > 0)
        what << (calls == 1 ? QStringLiteral("1 day-sheet call")
                            : QStringLiteral("%1 day-sheet calls").arg(calls));
    if (codes > 0)
        what << (codes == 1 ? QStringLiteral("1 scanned code")
                            : QStringLiteral("%1 scanned codes").arg(codes));
    return QStringLiteral("Quit with %1 not sent?").arg(what.join(QStringLiteral(" and ")));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // After the user confirms, both counts are taken as zero, so the second close passes straight
    // through.
    const qsizetype calls = m_quitConfirmed ? 0 : DaySheetCalls::notSent(m_store);
    const qsizetype codes = m_quitConfirmed ? 0 : GearOperationsModel::codesNotSent(m_store);
    if (calls + codes == 0) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the window open; a question that is already open is brought forward
    // instead of opening another.
    event->ignore();
    if (m_quitQuestion) {
        m_quitQuestion->raise();
        m_quitQuestion->activateWindow();
        return;
    }
    auto *box = new ConfirmationDialog(quitQuestion(calls, codes), this);
    box->setObjectName(QStringLiteral("quitQuestion"));
    box->setMessage(calls + codes == 1
                        ? QStringLiteral("It is not confirmed by Tolvan and is kept only while "
                                         "Tolvan Oplo runs: quitting now loses it.")
                        : QStringLiteral("They are not confirmed by Tolvan and are kept only "
                                         "while Tolvan Oplo runs: quitting now loses them."));
    box->addAction(QStringLiteral("Quit"), ConfirmationDialog::Style::Destructive);
    // Cancel stays the default: Return (a scanner's too) keeps the program running.
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_quitQuestion = box;
    // Closing all windows is deferred one event-loop turn so the dialog finishes first; that close
    // reaches this handler again with m_quitConfirmed set. Cancelling leaves the flag false.
    connect(box, &QDialog::accepted, this, [this] {
        m_quitConfirmed = true;
        QTimer::singleShot(0, qApp, &QApplication::closeAllWindows);
    });
    // open() shows the dialog window-modal and returns at once, so this handler ends with the
    // close still ignored.
    box->open();
}
