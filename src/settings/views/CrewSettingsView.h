#pragma once

#include "core/JSONValue.h"
#include "core/TolvanRecord.h"
#include "ui/ConfirmedAction.h"
#include "ui/KeyedRows.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class BusySpinner;
class BoundTextEdit;
class ConfirmationSlot;
class DisclosureGroup;
class OploStore;
class QAbstractButton;
#include <QDialog>
class QLabel;
class QLineEdit;
class QPushButton;
class QComboBox;
class QVBoxLayout;
class SectionHeader;
class SegmentedPicker;
class WorkflowModel;

// The crew's administration: members and invitations through "oplo/crew", and the groups,
// modules and emergency card workflows, one tab each.
class CrewSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit CrewSettingsView(OploStore *store, QWidget *parent = nullptr);
    ~CrewSettingsView() override;

    QString tab() const { return m_tab; }
    // As the tab picker does: a workflow tab gets a fresh model and a fresh load.
    void setTab(const QString &tab);
    const JSONValue &data() const { return m_data; }
    std::optional<QString> error() const { return m_error; }
    WorkflowModel *model() const { return m_model; }
    bool isActing() const { return m_acting; }

    // Sends one crew action; refused (false) while another one runs, when every crew action
    // button is disabled, so nothing the user confirms is refused unseen.
    bool act(const QString &action, const JSONValue::Object &fields);
    // Runs one action of the open workflow tab.
    void run(const QString &action, const QList<JSONValue> &args);

    SegmentedPicker *tabPicker() const { return m_picker; }
    ConfirmationSlot *confirmation() const { return m_confirmation; }
    QDialog *deletionSheet() const { return m_deletionSheet; }
    QLineEdit *nameField() const { return m_nameField; }
    QLineEdit *newCrewNameField() const { return m_newCrewField; }
    QLineEdit *emailField() const { return m_emailField; }
    QString role() const { return m_role; }
    QString crewPassword() const { return m_crewPassword; }
    QString crewName() const;
    // Shows the crew-deletion sheet, as "Delete Crew…" does.
    void openDeletionSheet();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> actTask(QString action, JSONValue::Object fields);
    QCoro::Task<> runTask(QPointer<WorkflowModel> model, std::optional<QString> action,
                          QList<JSONValue> args);
    void setError(const std::optional<QString> &error);
    void setActing(bool acting);
    void setName(const QString &name);
    void updateHeader();
    void buildMembersTab(QVBoxLayout *layout, QWidget *content);
    void showData();
    void rebuildMembers();
    QWidget *makeMemberRow(const TolvanRecord &member, bool managed);
    void showMember(QWidget *row, const TolvanRecord &member, const QList<JSONValue> &roles);
    void rebuildInvitations();
    void rebuildWorkflowTab();
    void showGroups(bool rebuild);
    QWidget *makeGroupBox(qint64 id);
    void showGroup(QWidget *box, const TolvanRecord &group, const JSONValue &data);
    void showModules(bool rebuild);
    void showEmergency(bool rebuild);
    QWidget *makeContactRow(qsizetype index);
    void clearCrewPassword();
    // A workflow tab's button that sends an action: drawn disabled while the tab's model runs
    // a request (a press would be dropped) and whenever `allowed` is false.
    void gate(QWidget *control, bool allowed);
    void updateWorkflowBusy();
    void dispatchConfirmed(const ConfirmedAction &action);
    QPushButton *actionButton(const QString &text, QWidget *parent);

    QPointer<OploStore> m_store;
    QString m_tab = QStringLiteral("crew");
    JSONValue m_data;
    QString m_name;
    QString m_role = QStringLiteral("crewmember");
    QString m_crewPassword;
    std::optional<QString> m_error;
    WorkflowModel *m_model = nullptr;
    bool m_loaded = false;
    bool m_acting = false;

    SectionHeader *m_header = nullptr;
    SegmentedPicker *m_picker = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_membersTab = nullptr;
    BusySpinner *m_loadSpinner = nullptr; // the crew's read, over the members tab
    QWidget *m_manageBlock = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_emailField = nullptr;
    QComboBox *m_rolePicker = nullptr;
    QVBoxLayout *m_memberRows = nullptr;
    KeyedRows<QWidget> m_memberRowSet;
    QWidget *m_invitations = nullptr;
    QVBoxLayout *m_invitationRows = nullptr;
    QLabel *m_billingLink = nullptr;
    QPushButton *m_deleteCrewButton = nullptr;
    QPushButton *m_leaveButton = nullptr;
    DisclosureGroup *m_createGroup = nullptr;
    QLineEdit *m_newCrewField = nullptr;
    QList<QPointer<QAbstractButton>> m_actButtons;
    QWidget *m_workflowTab = nullptr;
    QWidget *m_workflowStatusSlot = nullptr;
    QVBoxLayout *m_workflowLayout = nullptr;
    QWidget *m_workflowContent = nullptr;
    JSONValue m_workflowShape;
    QPushButton *m_addGroup = nullptr;
    QVBoxLayout *m_groupsLayout = nullptr;
    KeyedRows<QWidget> m_groupRowSet;
    QVBoxLayout *m_contactsLayout = nullptr;
    QList<QPointer<QWidget>> m_contactRows;
    ConfirmationSlot *m_confirmation = nullptr;
    QPointer<QDialog> m_deletionSheet;
};
