#pragma once

#include "ui/ConfirmationDialog.h"

#include <QPointer>
#include <QWidget>

class OploStore;
class CrewMessages;
class CrewMessageEditor;
class RecordRowsModel;
class QListView;
class QToolButton;
class QVBoxLayout;

// The section Crew Messages: the crew's messages beside either a sent message (read-only, with
// its recipients) or the draft editor. The send and delete questions are asked here.
class CrewMessagesView : public QWidget {
    Q_OBJECT
public:
    explicit CrewMessagesView(OploStore *store, QWidget *parent = nullptr);

    CrewMessages *screen() const { return m_screen; }
    QListView *list() const { return m_list; }
    RecordRowsModel *rows() const { return m_rows; }
    QToolButton *newDraftButton() const { return m_plus; }
    // The editor when the detail shows one, else null.
    CrewMessageEditor *editor() const;
    // The sent message's page when shown, else null.
    QWidget *sentView() const;
    ConfirmationDialog *sendDialog() const { return m_sendDialog; }
    ConfirmationDialog *deleteDialog() const { return m_deleteDialog; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshRows();
    void markSelection();
    void refreshDetail();
    QWidget *makeSentView();
    void askSend(int count);
    void askDelete();

    CrewMessages *m_screen;
    RecordRowsModel *m_rows;
    QListView *m_list;
    QToolButton *m_plus;
    QWidget *m_detailPage;
    QVBoxLayout *m_detailLayout;
    QWidget *m_detail = nullptr;
    QPointer<ConfirmationDialog> m_sendDialog;
    QPointer<ConfirmationDialog> m_deleteDialog;
    bool m_marking = false;
};
