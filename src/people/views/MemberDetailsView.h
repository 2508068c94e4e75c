#pragma once

#include "core/JSONValue.h"

#include <QList>
#include "ui/RebuildMemory.h"

#include <QPointer>
#include <QWidget>

class OploStore;
class MemberWorkspace;
class WorkflowModel;
class SectionHeader;
class SegmentedPicker;
class ConfirmationSlot;
class QAbstractButton;
class QVBoxLayout;
class QBoxLayout;
class QLabel;

// One person's workspace for owners and admins: header, status, the "View" tabs of the
// "member" workflow, the terms editor, pay, per diem, expenses, dates and the payment box.
// Everything shown comes from the workflow's last reply; buttons send named actions, and the
// undoing or deleting ones ask first.
class MemberDetailsView : public QWidget {
    Q_OBJECT
public:
    MemberDetailsView(OploStore *store, qint64 memberId, QWidget *parent = nullptr);

    qint64 memberId() const;
    MemberWorkspace *workspace() const { return m_workspace; }
    WorkflowModel *model() const;
    ConfirmationSlot *confirmation() const { return m_confirmation; }
    SegmentedPicker *tabPicker() const { return m_tabs; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void rebuildBody();
    void updateBusy();
    JSONValue structure() const;

    QAbstractButton *actionButton(const QString &label, QWidget *parent,
                                  std::function<void()> onClick);
    void buildOverview(QVBoxLayout *layout);
    void buildTerms(QVBoxLayout *layout);
    void buildPay(QVBoxLayout *layout);
    void buildPerDiem(QVBoxLayout *layout);
    void buildExpenses(QVBoxLayout *layout);
    void buildDates(QVBoxLayout *layout);
    void buildPaymentBox(QVBoxLayout *layout);

    QPointer<OploStore> m_store;
    MemberWorkspace *m_workspace;
    ConfirmationSlot *m_confirmation;
    SectionHeader *m_header;
    QWidget *m_tabRow;
    SegmentedPicker *m_tabs;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_pageLayout;
    JSONValue m_shownStructure;
    bool m_built = false;
    QList<QPointer<QAbstractButton>> m_actionButtons;
    // The inline boxes open now (payment, new pay, new per diem, terms), and where the user
    // was when the last one opened: closing it takes the focus back there.
    QStringList m_openBoxes;
    RebuildMemory m_boxOpener;
};
