#pragma once

#include "catalog/ResourceEditing.h"
#include "ui/ConfirmationDialog.h"

#include <QPointer>
#include <QWidget>

class OploStore;
class DetailPane;
class SidebarView;
class SignInView;
class QDialog;
class QSplitter;
class QStackedWidget;

// The main window's content: "Connecting to Tolvan…" while the session is restored, then the
// sign-in screen or the split workspace (sidebar and detail pane). It also shows what the
// store asks for over the whole window: the record form, quick help, the fixed editor and
// the alert.
class ContentView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { connecting, signIn, workspace };

    // Starts restoring the session as soon as the event loop runs.
    explicit ContentView(OploStore *store, QWidget *parent = nullptr);
    ~ContentView() override;

    Screen screen() const { return m_screen; }
    SignInView *signInView() const;
    SidebarView *sidebar() const;
    DetailPane *detailPane() const;
    ConfirmationDialog *alertBox() const;
    QDialog *helpSheet() const;
    QDialog *formSheet() const;

    // What the record form does after a successful save: opens the section backed by the
    // saved definition, refreshes, and puts the form's notice back when the user and crew did
    // not change meanwhile.
    static void recordFormSaved(OploStore *store, const ResourceEditing &editing);

    // The sheets for the store's requests: the generic record form and the fixed record editor.
    static QDialog *makeRecordForm(OploStore *store, const ResourceEditing &editing,
                                   QWidget *parent);
    static QDialog *makeRecordEditor(OploStore *store, const EditorRequest &request,
                                     QWidget *parent);

private:
    void updateScreen();
    void updateFormSheet();
    void updateHelpSheet();
    void updateEditorSheet();
    void updateAlert();
    void dropWorkspace();
    void dropSignIn();

    QPointer<OploStore> m_store;
    Screen m_screen = Screen::connecting;
    bool m_screenShown = false;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_connecting = nullptr;
    QPointer<SignInView> m_signIn;
    QPointer<QSplitter> m_workspace;
    QPointer<SidebarView> m_sidebar;
    QPointer<DetailPane> m_detail;
    QPointer<ConfirmationDialog> m_alertBox;
    QPointer<QDialog> m_helpSheet;
    QPointer<QDialog> m_formSheet;
    QUuid m_formRequest;
    QPointer<QDialog> m_editorSheet;
    QUuid m_editorRequest;
};
