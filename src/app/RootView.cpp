/*
 * Drives the main window's content from the store. A stacked widget holds the connecting page and
 * either a sign-in view or a workspace splitter, while four modal sheets (record form, help,
 * editor, alert) open over the top-level window. Each store signal is wired through watchStore to
 * one update method, and the constructor calls every update once so the state at construction is
 * drawn without waiting for a signal. Each update compares what the store asks for with what it
 * holds, and builds or tears down widgets only when they differ. A sheet that finishes clears its
 * request in the store, and that change comes back to the same update method, which then finds
 * nothing left to do.
 */
#include "app/RootView.h"

#include "app/DetailPane.h"
#include "app/FocusGuard.h"
#include "app/QuickHelp.h"
#include "ui/ConfirmationDialog.h"
#include "ui/PlainText.h"
#include "ui/ShellStyle.h"
#include "app/Sidebar.h"
#include "app/SignInView.h"
#include "ui/StoreWatch.h"
#include "core/Async.h"
#include "forms/views/RecordEditor.h"
#include "forms/views/ResourceFormView.h"
#include "store/OploStore.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

ContentView::ContentView(OploStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // The connecting page stays in the stack for the view's whole life, while the sign-in and
    // workspace pages are added and removed around it.
    m_connecting = ShellStyle::busyPage(QStringLiteral("Connecting to Tolvan…"), m_stack);
    m_connecting->setObjectName(QStringLiteral("connecting"));
    m_stack->addWidget(m_connecting);

    // The screen depends on both isRestoring and user, so a change to either one re-runs
    // updateScreen.
    watchStore(store, this, {&OploStore::isRestoringChanged, &OploStore::userChanged},
               [this] { updateScreen(); });
    watchStore(store, this, {&OploStore::resourceEditingChanged}, [this] { updateFormSheet(); });
    watchStore(store, this, {&OploStore::showingHelpChanged}, [this] { updateHelpSheet(); });
    watchStore(store, this, {&OploStore::editorChanged}, [this] { updateEditorSheet(); });
    watchStore(store, this, {&OploStore::alertChanged}, [this] { updateAlert(); });

    updateScreen();
    updateFormSheet();
    updateHelpSheet();
    updateEditorSheet();
    updateAlert();

    // The start task: restore the session once, from the event loop so the window is up
    // before anything (such as the alert of a refused address) is shown over it. The store
    // reports its failures in the alert.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // m_store is a QPointer, so if the store is destroyed before this queued call runs,
            // the start task is skipped.
            if (m_store)
                Async::launch(this, m_store->restore());
        },
        Qt::QueuedConnection);
}

ContentView::~ContentView()
{
    // Sheets are parented to the window, which may outlive this view in tests.
    for (QWidget *sheet :
         {static_cast<QWidget *>(m_alertBox.data()), static_cast<QWidget *>(m_helpSheet.data()),
          static_cast<QWidget *>(m_formSheet.data()),
          static_cast<QWidget *>(m_editorSheet.data())}) {
        // Sheets parented to this view are deleted with it. Other sheets are disconnected first so
        // their finished handlers, which write this view's members and the store, cannot run after
        // it is gone.
        if (sheet && sheet->parent() != this) {
            sheet->disconnect(this);
            sheet->deleteLater();
        }
    }
}

SignInView *ContentView::signInView() const
{
    return m_signIn;
}

SidebarView *ContentView::sidebar() const
{
    return m_sidebar;
}

DetailPane *ContentView::detailPane() const
{
    return m_detail;
}

ConfirmationDialog *ContentView::alertBox() const
{
    return m_alertBox;
}

QDialog *ContentView::helpSheet() const
{
    return m_helpSheet;
}

QDialog *ContentView::formSheet() const
{
    return m_formSheet;
}

void ContentView::updateScreen()
{
    if (!m_store)
        return;
    // Restoring outranks the user: with isRestoring true and a user set, the connecting page is
    // still chosen.
    Screen screen = Screen::signIn;
    if (m_store->isRestoring())
        screen = Screen::connecting;
    else if (m_store->user())
        screen = Screen::workspace;
    // m_screenShown makes the first call act even when its decision equals the default m_screen of
    // connecting.
    if (m_screenShown && screen == m_screen)
        return;
    m_screenShown = true;
    m_screen = screen;

    switch (screen) {
    case Screen::connecting:
        dropSignIn();
        dropWorkspace();
        m_stack->setCurrentWidget(m_connecting);
        break;
    case Screen::signIn:
        dropWorkspace();
        dropSignIn(); // every visit starts with empty fields
        m_signIn = new SignInView(m_store, m_stack);
        m_stack->addWidget(m_signIn);
        m_stack->setCurrentWidget(m_signIn);
        // Once the old screen has given up its focus, typing starts in the e-mail field.
        QMetaObject::invokeMethod(
            m_signIn,
            [view = m_signIn] {
                // view is a QPointer copy. If the sign-in view was dropped before this queued call
                // ran, it is null and focus is left alone.
                if (view)
                    view->emailField()->setFocus();
            },
            Qt::QueuedConnection);
        break;
    case Screen::workspace: {
        dropSignIn();
        dropWorkspace(); // a fresh sidebar each time: its search starts empty
        auto *split = new QSplitter(Qt::Horizontal, m_stack);
        split->setObjectName(QStringLiteral("workspace"));
        split->setChildrenCollapsible(false);
        m_sidebar = new SidebarView(m_store, split);
        // The sidebar is kept between 205 and 280 pixels. setSizes asks for 230 and 1000, and
        // stretch factors 0 and 1 give any extra width to the detail pane alone.
        m_sidebar->setMinimumWidth(205);
        m_sidebar->setMaximumWidth(280);
        m_detail = new DetailPane(m_store, split);
        new FocusGuard(m_sidebar, m_detail);
        split->addWidget(m_sidebar);
        split->addWidget(m_detail);
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
        split->setSizes({230, 1000});
        m_workspace = split;
        m_stack->addWidget(split);
        m_stack->setCurrentWidget(split);
        break;
    }
    }
}

void ContentView::dropWorkspace()
{
    // removeWidget only takes the splitter out of the stack, and retireView then disposes of it.
    // All three pointers are cleared even when there was no workspace, so sidebar() and
    // detailPane() return null on the other screens.
    if (m_workspace) {
        m_stack->removeWidget(m_workspace);
        retireView(m_workspace, m_store);
    }
    m_workspace = nullptr;
    m_sidebar = nullptr;
    m_detail = nullptr;
}

void ContentView::dropSignIn()
{
    if (m_signIn) {
        m_stack->removeWidget(m_signIn);
        retireView(m_signIn, m_store);
    }
    m_signIn = nullptr;
}

void ContentView::updateFormSheet()
{
    if (!m_store)
        return;
    const auto &editing = m_store->resourceEditing();
    // The open form is tied to the request's id. A request with a different id replaces the form,
    // while the same id leaves it open even if other fields of the request changed.
    if (m_formSheet && (!editing || editing->id != m_formRequest)) {
        // The request was replaced or withdrawn: its form goes.
        QDialog *old = m_formSheet;
        m_formSheet = nullptr;
        // Disconnecting before close() stops a finished signal from reaching the handler below,
        // which would otherwise clear the request that replaced this one.
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (!editing || m_formSheet)
        return;
    QDialog *form = makeRecordForm(m_store, *editing, window());
    // With no form, m_formRequest is left unchanged and the request stays in the store.
    if (!form)
        return;
    m_formRequest = editing->id;
    m_formSheet = form;
    // The handler compares against this captured id rather than the current request, so a form
    // finishing late never clears a newer request.
    const QUuid id = editing->id;
    connect(form, &QDialog::finished, this, [this, id] {
        if (m_formSheet) {
            m_formSheet->deleteLater();
            m_formSheet = nullptr;
        }
        if (m_store && m_store->resourceEditing() && m_store->resourceEditing()->id == id)
            m_store->setResourceEditing(std::nullopt);
    });
    // open() shows the dialog window-modal and returns at once; the result arrives only through
    // finished.
    form->open();
}

void ContentView::recordFormSaved(OploStore *store, const ResourceEditing &editing)
{
    if (!store)
        return;
    // The first section backed by the saved definition is chosen. If no section is backed by it,
    // the current section stays, and setSection is skipped when the section is already current.
    for (OploSection section : OploSection::allCases()) {
        if (section.resourceID() == editing.definition.id) {
            if (section != store->section())
                store->setSection(section);
            break;
        }
    }
    // These are captured before the refresh runs, because the task compares the workspace and
    // restores the notice afterwards.
    const QString workspace = store->workspaceID();
    const std::optional<QString> notice = store->savedNotice();
    // Not bound to any view: it runs to its end and only touches the store.
    auto task = [](QPointer<OploStore> store, QString workspace,
                   std::optional<QString> notice) -> QCoro::Task<> {
        co_await store->refresh();
        // A refresh clears the notice when it starts; put it back unless the user or crew
        // changed meanwhile.
        if (store && store->workspaceID() == workspace)
            store->setSavedNotice(notice);
    };
    Async::launch(store, task(QPointer<OploStore>(store), workspace, notice));
}

QDialog *ContentView::makeRecordForm(OploStore *store, const ResourceEditing &editing,
                                     QWidget *parent)
{
    auto *form = new ResourceFormView(store, editing, parent);
    QPointer<OploStore> guard(store);
    // The form is the context object of both connections, so they end when the form is deleted.
    // The store is held as a QPointer because it may be gone by the time a signal fires.
    connect(form, &ResourceFormView::saved, form, [guard, editing] {
        if (guard)
            recordFormSaved(guard, editing);
    });
    // A save that may have reached the server: the list shown beside the form is read again,
    // so the person checks what the server holds before saving twice.
    connect(form, &ResourceFormView::saveUnconfirmed, form, [guard, editing] {
        // The refresh happens only when the section on screen is backed by the form's definition.
        // With another section shown, no list of these records sits beside the form.
        if (guard && guard->section().resourceID() == editing.definition.id)
            Async::launch(guard.data(), guard->refresh());
    });
    return form;
}

QDialog *ContentView::makeRecordEditor(OploStore *store, const EditorRequest &request,
                                       QWidget *parent)
{
    return new RecordEditor(store, request, parent);
}

void ContentView::updateHelpSheet()
{
    if (!m_store)
        return;
    const bool showing = m_store->showingHelp();
    // Unlike the form and the editor, help has no request id: the flag is simply on or off, so an
    // open sheet is either kept or closed.
    if (!showing && m_helpSheet) {
        QDialog *old = m_helpSheet;
        m_helpSheet = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
        return;
    }
    if (!showing || m_helpSheet)
        return;
    // The sheet is parented to the top-level window rather than to this view, which is why the
    // destructor deals with it.
    auto *sheet = new ManagerHelpView(window());
    m_helpSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this] {
        if (m_helpSheet) {
            m_helpSheet->deleteLater();
            m_helpSheet = nullptr;
        }
        // Lowering the flag re-enters updateHelpSheet through the store signal. By then
        // m_helpSheet is already null, so that call just returns.
        if (m_store)
            m_store->setShowingHelp(false);
    });
    sheet->open();
}

void ContentView::updateEditorSheet()
{
    if (!m_store)
        return;
    const auto &request = m_store->editor();
    // The editor follows the same id rule as the record form: a changed id closes the old editor
    // before a new one is built.
    if (m_editorSheet && (!request || request->id != m_editorRequest)) {
        QDialog *old = m_editorSheet;
        m_editorSheet = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (!request || m_editorSheet)
        return;
    QDialog *editor = makeRecordEditor(m_store, *request, window());
    if (!editor)
        return;
    m_editorRequest = request->id;
    m_editorSheet = editor;
    // This handler clears the editor request without checking its id. A replaced editor is
    // disconnected above, so only the current editor reaches it.
    connect(editor, &QDialog::finished, this, [this] {
        if (m_editorSheet) {
            m_editorSheet->deleteLater();
            m_editorSheet = nullptr;
        }
        if (m_store)
            m_store->clearEditor();
    });
    editor->open();
}

void ContentView::updateAlert()
{
    if (!m_store)
        return;
    const auto &alert = m_store->alert();
    if (!alert) {
        if (m_alertBox) {
            ConfirmationDialog *old = m_alertBox;
            m_alertBox = nullptr;
            old->disconnect(this);
            old->close();
            old->deleteLater();
        }
        return;
    }
    // A new alert while the box is open only replaces its message, so alerts never stack into a
    // second dialog.
    if (m_alertBox) {
        m_alertBox->setMessage(*alert);
        return;
    }
    auto *box = new ConfirmationDialog(QStringLiteral("Tolvan Oplo"), window());
    box->setObjectName(QStringLiteral("alert"));
    box->setMessage(*alert);
    box->setCancelTitle(QStringLiteral("OK"));
    m_alertBox = box;
    // OK, Escape or closing the window: all clear the alert.
    connect(box, &QDialog::finished, this, [this] {
        if (m_alertBox) {
            m_alertBox->deleteLater();
            m_alertBox = nullptr;
        }
        if (m_store)
            m_store->setAlert(std::nullopt);
    });
    box->open();
}
