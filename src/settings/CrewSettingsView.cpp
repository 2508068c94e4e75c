/*
 * Runs a crew's settings screen. A segmented picker switches between a members tab, built from one
 * reply of the crew endpoint, and workflow tabs whose content follows a WorkflowModel that is made
 * anew each time a workflow tab is picked. Crew changes go through act, which allows one request
 * at a time and disables every button in m_actButtons until actTask ends; the reply replaces
 * m_data, and showData rebuilds the members tab from it. Workflow buttons go through run and the
 * tab's model instead, and rebuildWorkflowTab remakes widgets only when the tab's shape changes.
 * Destructive choices pass through the confirmation slot to dispatchConfirmed, and deleting the
 * crew asks for a password that is cleared when the sheet closes, the screen hides or the view is
 * destroyed.
 */
#include "settings/CrewSettingsView.h"

#include "core/Async.h"
#include "core/TolvanRecord.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundLineEdit.h"
#include "ui/BoundTextEdit.h"
#include "ui/ConfirmationDialog.h"
#include "ui/DisclosureGroup.h"
#include "ui/LayoutTools.h"
#include "ui/FlowLayout.h"
#include "ui/PlainText.h"
#include "ui/FocusKeeper.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/SegmentedPicker.h"
#include "ui/ShellStyle.h"
#include "ui/StatusPill.h"
#include "ui/WorkflowStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The one endpoint of the members tab: load reads it with a plain call, and actTask posts every
// crew action to it.
const QString crewPath = QStringLiteral("oplo/crew");

// Used for role names, colour names and module keys that have no label of their own.
QString capitalized(const QString &text)
{
    return StatusPill::capitalizeWords(text);
}

// Builds the id part of object names ("group-<id>", "member-<id>") and model keys ("names.<id>").
// showGroups later finds boxes and reads person ids back from these names.
QString idKey(qint64 id)
{
    return QString::number(id);
}

} // namespace

CrewSettingsView::CrewSettingsView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store),
      m_model(new WorkflowModel(QStringLiteral("groups"), {}, this))
{
    // The returned layout's parent widget is the scrolled content, and every widget below is
    // parented to it.
    auto *layout = ScrollPage::installColumn(this, 1100);
    QWidget *content = layout->parentWidget();

    m_header = new SectionHeader(QStringLiteral("Crew settings"), QString(), content);
    layout->addWidget(m_header);

    auto *pickerRow = new QHBoxLayout;
    auto *pickerLabel = ShellStyle::plainLabel(QStringLiteral("Settings"), content);
    pickerRow->addWidget(pickerLabel);
    m_picker = new SegmentedPicker(content);
    m_picker->setAccessibleName(QStringLiteral("Settings"));
    m_picker->setSegments({{QStringLiteral("crew"), QStringLiteral("Members")},
                           {QStringLiteral("groups"), QStringLiteral("Groups")},
                           {QStringLiteral("modules"), QStringLiteral("Modules")},
                           {QStringLiteral("emergency"), QStringLiteral("Emergency Card")}});
    // The picker starts on whatever tab m_tab already holds; each later pick runs setTab.
    m_picker->setCurrentKey(m_tab);
    pickerRow->addWidget(m_picker, 1);
    layout->addLayout(pickerRow);
    connect(m_picker, &SegmentedPicker::picked, this, &CrewSettingsView::setTab);

    m_errorLabel = ShellStyle::errorLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("crewError"));
    m_errorLabel->hide();
    ShellStyle::keepRoom(m_errorLabel);
    layout->addWidget(m_errorLabel);

    // Members tab.
    m_membersTab = new QWidget(content);
    auto *members = new QVBoxLayout(m_membersTab);
    members->setContentsMargins(0, 0, 0, 0);
    members->setSpacing(18);

    // The whole rename-and-add block shows only when the reply's can_manage is true (see
    // showData).
    m_manageBlock = new QWidget(m_membersTab);
    auto *manage = new QVBoxLayout(m_manageBlock);
    manage->setContentsMargins(0, 0, 0, 0);
    manage->setSpacing(18);
    auto *renameRow = new QHBoxLayout;
    m_nameField = new QLineEdit(m_manageBlock);
    m_nameField->setPlaceholderText(QStringLiteral("Crew name"));
    m_nameField->setAccessibleName(QStringLiteral("Crew name"));
    renameRow->addWidget(m_nameField, 1);
    // actionButton registers the button so it is disabled while a crew request runs.
    QPushButton *rename = actionButton(QStringLiteral("Rename Crew"), m_manageBlock);
    connect(rename, &QPushButton::clicked, this, [this] {
        // Sends m_name, not the field's text. setName keeps m_name and both name fields equal, so
        // this is the same as what is shown.
        act(QStringLiteral("rename"), {{QStringLiteral("name"), m_name}});
    });
    renameRow->addWidget(rename);
    manage->addLayout(renameRow);

    auto *addBox = new QGroupBox(QStringLiteral("Add a person"), m_manageBlock);
    auto *addLayout = new QVBoxLayout(addBox);
    addLayout->setContentsMargins(12, 12, 12, 12);
    addLayout->setSpacing(14);
    auto *emailRow = new QHBoxLayout;
    m_emailField = new QLineEdit(addBox);
    m_emailField->setPlaceholderText(QStringLiteral("Email address"));
    m_emailField->setAccessibleName(QStringLiteral("Email address"));
    emailRow->addWidget(m_emailField, 1);
    emailRow->addWidget(ShellStyle::plainLabel(QStringLiteral("Role"), addBox));
    m_rolePicker = new QComboBox(addBox);
    m_rolePicker->setAccessibleName(QStringLiteral("Role"));
    m_rolePicker->setMinimumWidth(160);
    emailRow->addWidget(m_rolePicker);
    addLayout->addLayout(emailRow);
    auto *addButtons = new QHBoxLayout;
    QPushButton *invite = actionButton(QStringLiteral("Invite by Email"), addBox);
    // The role sent is m_role, which only the user's own pick in the combo box changes. Refilling
    // the choices in showData therefore never changes what is invited.
    connect(invite, &QPushButton::clicked, this, [this] {
        act(QStringLiteral("invite"),
            {{QStringLiteral("email"), m_emailField->text()}, {QStringLiteral("role"), m_role}});
    });
    QPushButton *add = actionButton(QStringLiteral("Add Existing Account"), addBox);
    connect(add, &QPushButton::clicked, this, [this] {
        act(QStringLiteral("add"),
            {{QStringLiteral("email"), m_emailField->text()}, {QStringLiteral("role"), m_role}});
    });
    addButtons->addWidget(invite);
    addButtons->addWidget(add);
    addButtons->addStretch(1);
    addLayout->addLayout(addButtons);
    manage->addWidget(addBox);
    members->addWidget(m_manageBlock);
    // activated fires only for a user's choice, not for the clear and addItem calls in showData,
    // so those leave m_role alone.
    connect(m_rolePicker, &QComboBox::activated, this,
            [this](int index) { m_role = m_rolePicker->itemData(index).toString(); });

    // The member rows are rebuilt in place by rebuildMembers each time the data arrives.
    auto *memberList = new QWidget(m_membersTab);
    m_memberRows = new QVBoxLayout(memberList);
    m_memberRows->setContentsMargins(0, 0, 0, 0);
    m_memberRows->setSpacing(0);
    members->addWidget(memberList);

    m_invitations = new QWidget(m_membersTab);
    auto *invitations = new QVBoxLayout(m_invitations);
    invitations->setContentsMargins(0, 0, 0, 0);
    auto *invitationsTitle =
        ShellStyle::plainLabel(QStringLiteral("Pending invitations"), m_invitations);
    QFont titleFont = ShellStyle::title3();
    titleFont.setBold(true);
    invitationsTitle->setFont(titleFont);
    invitations->addWidget(invitationsTitle);
    // The invitation rows are plain layouts; their widgets are parented to m_invitations.
    m_invitationRows = new QVBoxLayout;
    invitations->addLayout(m_invitationRows);
    members->addWidget(m_invitations);

    auto *bottomRow = new QHBoxLayout;
    // The link's text and target are set only by showData, and only when the billing URL passes
    // its checks.
    m_billingLink = ShellStyle::linkLabel(QString(), m_membersTab);
    bottomRow->addWidget(m_billingLink);
    bottomRow->addStretch(1);
    // Deleting asks for a password in its own sheet rather than going through the confirmation
    // slot.
    m_deleteCrewButton = actionButton(QStringLiteral("Delete Crew…"), m_membersTab);
    ShellStyle::makeDestructive(m_deleteCrewButton);
    connect(m_deleteCrewButton, &QPushButton::clicked, this, &CrewSettingsView::openDeletionSheet);
    bottomRow->addWidget(m_deleteCrewButton);
    m_leaveButton = actionButton(QStringLiteral("Leave Crew…"), m_membersTab);
    ShellStyle::makeDestructive(m_leaveButton);
    // The leave request carries no args, so dispatchConfirmed sends it with a null memberId.
    connect(m_leaveButton, &QPushButton::clicked, this, [this] {
        m_confirmation->request(
            ConfirmedAction::make(QStringLiteral("Leave Crew"), QStringLiteral("leave")));
    });
    bottomRow->addWidget(m_leaveButton);
    members->addLayout(bottomRow);

    m_createGroup = new DisclosureGroup(QStringLiteral("Create another crew"), m_membersTab);
    auto *createRow = new QHBoxLayout;
    createRow->setContentsMargins(0, 12, 0, 12);
    m_newCrewField = new QLineEdit(m_createGroup->body());
    m_newCrewField->setPlaceholderText(QStringLiteral("New crew name"));
    m_newCrewField->setAccessibleName(QStringLiteral("New crew name"));
    createRow->addWidget(m_newCrewField, 1);
    QPushButton *create = actionButton(QStringLiteral("Create Crew"), m_createGroup->body());
    // Creating uses the same m_name as renaming. For example, typing "North" into the rename field
    // also fills the new-crew field, and either button sends "North".
    connect(create, &QPushButton::clicked, this, [this] {
        act(QStringLiteral("create"), {{QStringLiteral("name"), m_name}});
    });
    createRow->addWidget(create);
    m_createGroup->bodyLayout()->addLayout(createRow);
    members->addWidget(m_createGroup);

    // One value behind both name fields.
    for (QLineEdit *field : {m_nameField, m_newCrewField})
        connect(field, &QLineEdit::textEdited, this, &CrewSettingsView::setName);
    layout->addWidget(m_membersTab);

    // Workflow tabs: the status above the tab's own content.
    m_workflowTab = new QWidget(content);
    m_workflowLayout = new QVBoxLayout(m_workflowTab);
    m_workflowLayout->setContentsMargins(0, 0, 0, 0);
    m_workflowLayout->setSpacing(22);
    m_workflowTab->hide();
    layout->addWidget(m_workflowTab);
    layout->addStretch(1);

    // The slot calls dispatchConfirmed only once the user has confirmed.
    m_confirmation = new ConfirmationSlot(
        this, [this](const ConfirmedAction &action) { dispatchConfirmed(action); });

    // With no store, the header subtitle stays empty and no crew data ever loads.
    if (m_store) {
        connect(m_store, &OploStore::teamsChanged, this, &CrewSettingsView::updateHeader);
        connect(m_store, &OploStore::currentTeamIDChanged, this, &CrewSettingsView::updateHeader);
    }
    // Until load replies, m_data is empty and every flag it holds reads false.
    updateHeader();
    showData();
}

CrewSettingsView::~CrewSettingsView()
{
    // A typed password must not outlive the view, even if the view is destroyed while still shown.
    clearCrewPassword();
}

// Every button made here is tracked in m_actButtons, and its enabled state follows m_acting. A
// button built while a request runs, such as one in a rebuilt row, therefore starts disabled.
QPushButton *CrewSettingsView::actionButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    m_actButtons << button;
    button->setEnabled(!m_acting);
    return button;
}

// Finds the current team by a linear search of the store's teams. It returns empty when there is
// no store, no current team, no matching team, or a name that is not text.
QString CrewSettingsView::crewName() const
{
    if (!m_store || !m_store->currentTeamID())
        return QString();
    for (const TolvanRecord &team : m_store->teams())
        if (team.id() == *m_store->currentTeamID())
            return team["name"].text().value_or(QString());
    return QString();
}

void CrewSettingsView::updateHeader()
{
    m_header->setSubtitle(crewName());
}

// The crew data loads once, on the first show; later shows reuse m_data until an action replies.
// Load errors go to the error label.
void CrewSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    Async::launch(this, load(), [this](const QString &message) { setError(message); });
}

// Only a hide that leaves the widget not visible clears the password; a hide event after which
// isVisible is still true keeps it.
void CrewSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A typed crew password never outlives the screen being on show.
    if (!isVisible())
        clearCrewPassword();
}

// The self guard matters because the view may be destroyed while the call is awaited. The reply
// replaces m_data whole, and setName overwrites anything typed in either name field.
QCoro::Task<> CrewSettingsView::load()
{
    QPointer<CrewSettingsView> self(this);
    if (!m_store)
        co_return;
    const JSONValue reply = co_await m_store->call(crewPath);
    if (!self)
        co_return;
    m_data = reply;
    setName(reply["crew"]["name"].text().value_or(QString()));
    showData();
}

void CrewSettingsView::setName(const QString &name)
{
    // m_name is the value that the rename and create actions send.
    m_name = name;
    // setText runs only where the text differs, so the field being typed in keeps its cursor.
    for (QLineEdit *field : {m_nameField, m_newCrewField})
        if (field->text() != name)
            field->setText(name);
}

void CrewSettingsView::setError(const std::optional<QString> &error)
{
    m_error = error;
    // std::nullopt empties and hides the label; any message, even an empty one, shows it.
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
}

void CrewSettingsView::setActing(bool acting)
{
    m_acting = acting;
    // Entries for buttons already destroyed, such as those in replaced rows, are dropped before
    // the loop.
    m_actButtons.removeAll(nullptr);
    for (const QPointer<QAbstractButton> &button : std::as_const(m_actButtons))
        FocusKeeper::setEnabled(button, !acting);
}

// Returns whether the request started. The deletion sheet closes only on true, so a refused press
// leaves it open with its password.
bool CrewSettingsView::act(const QString &action, const JSONValue::Object &fields)
{
    // Two quick presses of "Create Crew" or "Invite by Email" must not make two crews or two
    // invitations: one crew action at a time.
    if (m_acting)
        return false;
    setActing(true);
    // On failure, the error callback shows the message and releases the buttons; on success,
    // actTask releases them itself.
    Async::launch(this, actTask(action, fields), [this](const QString &message) {
        setError(message);
        setActing(false);
    });
    return true;
}

// action and fields are taken by value, so the coroutine owns its copies after act has returned.
QCoro::Task<> CrewSettingsView::actTask(QString action, JSONValue::Object fields)
{
    QPointer<CrewSettingsView> self(this);
    OploStore *store = m_store;
    // With no store, nothing is sent, and the buttons must be released here or they would stay
    // disabled.
    if (!store) {
        setActing(false);
        co_return;
    }
    // The action name travels inside the posted fields, next to its arguments.
    fields.insert(QStringLiteral("action"), action);
    const JSONValue reply = co_await store->call(crewPath, QStringLiteral("POST"), fields);
    if (!self)
        co_return;
    m_data = reply;
    // The email field empties after every successful crew action, not only after invite or add.
    m_emailField->clear();
    setError(std::nullopt);
    showData();
    // These three actions change which crews exist, so the store's crews are read again.
    if (action == QStringLiteral("create") || action == QStringLiteral("leave") ||
        action == QStringLiteral("delete")) {
        QPointer<OploStore> storeGuard(store);
        co_await store->refresh();
        // The refresh rebuilds the section: this screen may be gone now.
        if (!self)
            co_return;
    }
    // The buttons stay disabled through that refresh, so a second crew action cannot start before
    // the section has settled.
    setActing(false);
}

void CrewSettingsView::run(const QString &action, const QList<JSONValue> &args)
{
    // The current model is passed as a QPointer, so a request started before a tab switch finishes
    // on its own model. It is skipped if that model is gone by the time the task runs.
    Async::launch(this, runTask(m_model, action, args));
}

// A nullopt action is the tab's first load, as started by setTab. A set action is a button's
// request.
QCoro::Task<> CrewSettingsView::runTask(QPointer<WorkflowModel> model,
                                        std::optional<QString> action, QList<JSONValue> args)
{
    QPointer<CrewSettingsView> self(this);
    OploStore *store = m_store;
    if (!model || !store)
        co_return;
    co_await model->perform(store, action, args);
    if (!self)
        co_return;
    // A saved module switch changes which sections the crew has: read the capabilities again.
    // The tab's own load changes nothing and refreshes nothing.
    if (action && m_tab == QStringLiteral("modules") && m_model && !m_model->error())
        co_await store->refresh();
}

// Picking the members tab only swaps visibility and keeps the last workflow model. Picking any
// workflow tab, even one shown before, makes a fresh model and reloads it.
void CrewSettingsView::setTab(const QString &tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_picker->setCurrentKey(tab);
    if (tab != QStringLiteral("crew")) {
        WorkflowModel *old = m_model;
        m_model = new WorkflowModel(tab, {}, this);
        // A request still under way finishes on the old model; it goes once that is done.
        if (old) {
            // A busy old model is deleted on its next busyChanged, which lets the request under
            // way finish on it first.
            if (old->busy())
                connect(old, &WorkflowModel::busyChanged, old, &QObject::deleteLater);
            else
                old->deleteLater();
        }
        // Both state and data changes go through rebuildWorkflowTab, which decides whether the
        // widgets are remade or only updated.
        connect(m_model, &WorkflowModel::stateChanged, this, [this] { rebuildWorkflowTab(); });
        connect(m_model, &WorkflowModel::dataChanged, this, [this] { rebuildWorkflowTab(); });
        // Resetting the shape and dropping the content forces the next rebuild to build everything
        // for the new tab.
        m_workflowShape = JSONValue();
        if (m_workflowContent) {
            m_workflowContent->hide();
            m_workflowContent->deleteLater();
            m_workflowContent = nullptr;
        }
        LayoutTools::clear(m_workflowLayout);
        // The status widget goes in first, so the content that rebuildWorkflowTab adds sits below
        // it.
        m_workflowLayout->addWidget(new WorkflowStatus(m_model, m_workflowTab));
        rebuildWorkflowTab();
        // The first load of the new tab; with no action, runTask never refreshes the store after
        // it.
        Async::launch(this, runTask(m_model, std::nullopt, {}));
    }
    m_membersTab->setVisible(tab == QStringLiteral("crew"));
    m_workflowTab->setVisible(tab != QStringLiteral("crew"));
}

// Fills the members tab from m_data, and runs again after load and after each crew action.
void CrewSettingsView::showData()
{
    const bool canManage = m_data["can_manage"].flag();
    const bool isOwner = m_data["is_owner"].flag();
    m_manageBlock->setVisible(canManage);

    // The role choices follow the reply's roles; the chosen value stays.
    const QList<JSONValue> roles = m_data["roles"].elements();
    QList<QPair<QString, QString>> choices;
    // Each role becomes an item with its display name as text and its key as data. A missing key
    // becomes "crewmember".
    for (const JSONValue &role : roles)
        choices.append(
            {role["name"].display(), role["key"].text().value_or(QStringLiteral("crewmember"))});
    m_rolePicker->clear();
    for (const auto &choice : choices)
        m_rolePicker->addItem(choice.first, choice.second);
    // If m_role is not among the new keys, findData gives -1 and the box shows no choice.
    m_rolePicker->setCurrentIndex(m_rolePicker->findData(m_role));

    rebuildMembers();
    rebuildInvitations();

    const std::optional<QString> billing = m_data["billing_url"].text();
    const QUrl billingURL(billing.value_or(QString()), QUrl::StrictMode);
    // The link shows only for a non-empty string that QUrl accepts in strict mode. A missing
    // value, an empty one or one that fails parsing hides it.
    const bool showBilling = billing && !billing->isEmpty() && billingURL.isValid();
    if (showBilling)
        ShellStyle::setLinkTarget(m_billingLink, QStringLiteral("Billing & Subscription…"),
                                  *billing);
    m_billingLink->setVisible(showBilling);
    // Owners may delete the crew unless it is a personal team. Non-owners see Leave instead, so
    // Leave and Delete never show together.
    m_deleteCrewButton->setVisible(isOwner && !m_data["crew"]["personal_team"].flag());
    m_leaveButton->setVisible(!isOwner);

    // Save buttons of the workflow tabs follow "can_manage".
    if (m_tab != QStringLiteral("crew"))
        rebuildWorkflowTab();
}

// Remakes one row per member. The owner, or every member when the user cannot manage, gets a
// status pill; anyone else gets a role menu and a Remove button.
void CrewSettingsView::rebuildMembers()
{
    LayoutTools::clear(m_memberRows);
    // Drops tracking entries for buttons already destroyed before the new ones are added.
    m_actButtons.removeAll(nullptr);
    const bool canManage = m_data["can_manage"].flag();
    const QList<JSONValue> roles = m_data["roles"].elements();
    QWidget *holder = m_memberRows->parentWidget();
    for (const TolvanRecord &member : m_data["members"].records()) {
        auto *row = new QWidget(holder);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 8);
        auto *names = new QVBoxLayout;
        names->setSpacing(5);
        auto *name = ShellStyle::plainLabel(member.text(QStringLiteral("name")), row);
        name->setFont(ShellStyle::headline());
        auto *email = ShellStyle::plainLabel(member.text(QStringLiteral("email")), row);
        ShellStyle::makeSecondary(email);
        names->addWidget(name);
        names->addWidget(email);
        rowLayout->addLayout(names);
        rowLayout->addStretch(1);
        const QString role = member.text(QStringLiteral("role"));
        if (canManage && role != QStringLiteral("owner")) {
            auto *menuButton = new QToolButton(row);
            menuButton->setText(PlainText::mnemonicFree(capitalized(role)));
            menuButton->setPopupMode(QToolButton::InstantPopup);
            menuButton->setAccessibleName(QStringLiteral("Role of ") + member.text("name"));
            auto *menu = new QMenu(menuButton);
            const qint64 id = member.id();
            // One menu item per role. Each sends act("role") with this member's id and that role's
            // key exactly as the reply gave it.
            for (const JSONValue &choice : roles) {
                QAction *item = menu->addAction(PlainText::mnemonicFree(choice["name"].display()));
                const JSONValue key = choice["key"];
                connect(item, &QAction::triggered, this, [this, id, key] {
                    act(QStringLiteral("role"),
                        {{QStringLiteral("memberId"), id}, {QStringLiteral("role"), key}});
                });
            }
            menuButton->setMenu(menu);
            // A QToolButton cannot come from actionButton, so it is registered and matched to
            // m_acting by hand.
            m_actButtons << menuButton;
            menuButton->setEnabled(!m_acting);
            rowLayout->addWidget(menuButton);
            QPushButton *remove = actionButton(QStringLiteral("Remove…"), row);
            ShellStyle::makeDestructive(remove);
            const QString title = QStringLiteral("Remove ") + member.text(QStringLiteral("name"));
            // Remove goes through the confirmation slot with the id as its one arg, which
            // dispatchConfirmed turns into memberId.
            connect(remove, &QPushButton::clicked, this, [this, title, id] {
                m_confirmation->request(
                    ConfirmedAction::make(title, QStringLiteral("remove"), {JSONValue(id)}));
            });
            rowLayout->addWidget(remove);
        } else {
            rowLayout->addWidget(new StatusPill(role, row));
        }
        m_memberRows->addWidget(row);
        // A divider follows every row, the last one included.
        m_memberRows->addWidget(ShellStyle::divider(holder));
    }
}

void CrewSettingsView::rebuildInvitations()
{
    LayoutTools::clear(m_invitationRows);
    m_actButtons.removeAll(nullptr);
    const JSONValue invitations = m_data["invitations"];
    // The section hides unless invitations is a non-empty array.
    const bool any = invitations.isArray() && !invitations.arrayValue().isEmpty();
    m_invitations->setVisible(any);
    for (const TolvanRecord &invitation : invitations.records()) {
        auto *row = new QHBoxLayout;
        row->addWidget(
            ShellStyle::plainLabel(invitation.text(QStringLiteral("email")), m_invitations));
        row->addStretch(1);
        QPushButton *cancel = actionButton(QStringLiteral("Cancel Invitation"), m_invitations);
        const qint64 id = invitation.id();
        // Each cancel sends the id of its own invitation.
        connect(cancel, &QPushButton::clicked, this, [this, id] {
            act(QStringLiteral("cancel-invitation"), {{QStringLiteral("invitationId"), id}});
        });
        row->addWidget(cancel);
        m_invitationRows->addLayout(row);
    }
}

// Keeps the workflow tab's widgets in step with the model. They are remade when its shape changes,
// and otherwise only updated in place by the per-tab show method.
void CrewSettingsView::rebuildWorkflowTab()
{
    if (!m_model || m_tab == QStringLiteral("crew"))
        return;
    const JSONValue data = m_model->data();
    // The shape holds only what decides which widgets exist. For groups, that is the ids and not
    // the names, so a rename reply changes no shape and keeps the BoundLineEdits. Likewise,
    // toggling a member changes only the groups' users, and showGroups(false) then just re-marks
    // the boxes.
    const JSONValue state = m_model->state();
    // What the tab's rows are made of; the rows are made again only when this changes, so a
    // reply that changes nothing here leaves fields, focus and cursor alone.
    JSONValue::Object shape{{QStringLiteral("tab"), m_tab},
                            {QStringLiteral("canManage"), m_data["can_manage"].flag()}};
    // For modules, the shape is the whole modules data, since each entry makes a row with its own
    // label and hint.
    if (m_tab == QStringLiteral("modules")) {
        shape.insert(QStringLiteral("modules"), data["modules"]);
    } else if (m_tab == QStringLiteral("emergency")) {
        // Contacts come and go row by row (see showEmergency); the tab itself stays.
    } else {
        JSONValue::Array groups;
        for (const TolvanRecord &group : data["groups"].records())
            groups.append(group.id());
        shape.insert(QStringLiteral("groups"), groups);
        shape.insert(QStringLiteral("members"), data["members"]);
        shape.insert(QStringLiteral("colours"), data["colours"]);
        shape.insert(QStringLiteral("canEdit"), data["canEdit"].flag());
    }
    const JSONValue newShape(shape);
    // The content is rebuilt when there is none yet or when any shape part differs, for example a
    // new group id or a canManage that turned true.
    const bool rebuild = !m_workflowContent || newShape != m_workflowShape;
    m_workflowShape = newShape;
    if (rebuild) {
        // Later, not now: the button that changed the shape may be the one being clicked.
        if (m_workflowContent) {
            // Hiding and removing it from the layout takes the old content out of sight at once,
            // even though deletion waits.
            m_workflowContent->hide();
            m_workflowLayout->removeWidget(m_workflowContent);
            m_workflowContent->deleteLater();
        }
        m_workflowContent = new QWidget(m_workflowTab);
        m_workflowLayout->addWidget(m_workflowContent);
    }
    if (m_tab == QStringLiteral("modules"))
        showModules(rebuild);
    else if (m_tab == QStringLiteral("emergency"))
        showEmergency(rebuild);
    else
        showGroups(rebuild);
}

void CrewSettingsView::showGroups(bool rebuild)
{
    // A rebuild makes the add row and one box per group. On every call, each box's checkboxes are
    // then set from the data.
    const JSONValue data = m_model->data();
    const bool canEdit = data["canEdit"].flag();
    const QList<TolvanRecord> groups = data["groups"].records();
    if (rebuild) {
        auto *layout = new QVBoxLayout(m_workflowContent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(20);
        auto *addRow = new QHBoxLayout;
        // The new group's name lives in the model under "newName"; Add Group's request reads it
        // from there.
        auto *newName = new BoundLineEdit(m_model, QStringLiteral("newName"), m_workflowContent);
        newName->setPlaceholderText(QStringLiteral("New group"));
        newName->setAccessibleName(QStringLiteral("New group"));
        addRow->addWidget(newName, 1);
        auto *add = new QPushButton(QStringLiteral("Add Group"), m_workflowContent);
        add->setEnabled(canEdit);
        connect(add, &QPushButton::clicked, this, [this] { run(QStringLiteral("add"), {}); });
        addRow->addWidget(add);
        layout->addLayout(addRow);

        const JSONValue colours = data["colours"];
        const QList<TolvanRecord> people = data["members"].records();
        for (const TolvanRecord &group : groups) {
            const qint64 id = group.id();
            auto *box = new QGroupBox(m_workflowContent);
            // The box's object name is what the marking pass below uses to find this group's
            // checkboxes.
            box->setObjectName(QStringLiteral("group-") + idKey(id));
            auto *boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(12, 12, 12, 12);
            boxLayout->setSpacing(14);
            auto *row = new QHBoxLayout;
            // Each group's name field is bound to its own model key, "names.<id>", which the
            // rename request for that id reads.
            auto *name = new BoundLineEdit(m_model, QStringLiteral("names.") + idKey(id), box);
            name->setPlaceholderText(QStringLiteral("Group name"));
            name->setAccessibleName(QStringLiteral("Group name"));
            row->addWidget(name, 1);
            auto *rename = new QPushButton(QStringLiteral("Rename"), box);
            connect(rename, &QPushButton::clicked, this,
                    [this, id] { run(QStringLiteral("rename"), {JSONValue(id)}); });
            row->addWidget(rename);
            auto *colour = new QToolButton(box);
            colour->setText(QStringLiteral("Colour"));
            colour->setPopupMode(QToolButton::InstantPopup);
            auto *menu = new QMenu(colour);
            if (colours.isArray())
                for (const JSONValue &element : colours.arrayValue()) {
                    // The colour is sent as the element's display text; only the menu label is
                    // capitalized.
                    const QString shown = element.display();
                    QAction *item = menu->addAction(PlainText::mnemonicFree(capitalized(shown)));
                    connect(item, &QAction::triggered, this, [this, id, shown] {
                        run(QStringLiteral("recolour"), {JSONValue(id), JSONValue(shown)});
                    });
                }
            colour->setMenu(menu);
            row->addWidget(colour);
            auto *remove = new QPushButton(QStringLiteral("Delete…"), box);
            ShellStyle::makeDestructive(remove);
            connect(remove, &QPushButton::clicked, this, [this, id] {
                // The confirmation's action "delete-group" is turned into the model's "delete" by
                // dispatchConfirmed.
                m_confirmation->request(ConfirmedAction::make(QStringLiteral("Delete Group"),
                                                              QStringLiteral("delete-group"),
                                                              {JSONValue(id)}));
            });
            row->addWidget(remove);
            boxLayout->addLayout(row);

            auto *switches = new QWidget(box);
            auto *flow = new FlowLayout(switches, 180);
            for (const TolvanRecord &person : people) {
                const qint64 personID = person.id();
                auto *toggle = new QCheckBox(switches);
                PlainText::set(toggle, person.text(QStringLiteral("name")));
                // The object name carries the person's id, which the marking pass reads back.
                toggle->setObjectName(QStringLiteral("member-") + idKey(personID));
                toggle->setEnabled(canEdit);
                connect(toggle, &QCheckBox::clicked, this, [this, id, personID] {
                    // The switch shows the server's answer, never the click.
                    showGroups(false);
                    run(QStringLiteral("toggleMember"), {JSONValue(id), JSONValue(personID)});
                });
                flow->addWidget(toggle);
            }
            boxLayout->addWidget(switches);
            layout->addWidget(box);
        }
    }
    // Membership marks come from the data on every reply.
    for (const TolvanRecord &group : groups) {
        auto *box =
            m_workflowContent->findChild<QGroupBox *>(QStringLiteral("group-") + idKey(group.id()));
        if (!box)
            continue;
        // A user without an integer id counts as id 0.
        QSet<qint64> inGroup;
        for (const JSONValue &user : group["users"].elements())
            inGroup.insert(user["id"].integer().value_or(0));
        for (QCheckBox *toggle : box->findChildren<QCheckBox *>()) {
            // mid(7) drops the 7 characters of "member-"; for example, "member-42" gives 42.
            const qint64 personID = toggle->objectName().mid(7).toLongLong();
            toggle->setChecked(inGroup.contains(personID));
        }
    }
}

// Module widgets are made only on a rebuild. Each checkbox is bound to "enabled.<key>" and follows
// the model itself, so later replies need nothing done here.
void CrewSettingsView::showModules(bool rebuild)
{
    if (!rebuild)
        return;
    const JSONValue modules = m_model->data()["modules"];
    auto *layout = new QVBoxLayout(m_workflowContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    if (const JSONValue::Object *entries = modules.objectPointer()) {
        QStringList keys = entries->keys();
        // Sorting the keys gives the rows an order that does not depend on the reply's key order.
        std::sort(keys.begin(), keys.end());
        for (const QString &key : keys) {
            const JSONValue entry = entries->value(key);
            auto *row = new QHBoxLayout;
            auto *toggle = new BoundCheckBox(QString(), m_model, QStringLiteral("enabled.") + key,
                                             m_workflowContent);
            const std::optional<QString> label = entry["label"].text();
            // A module without a text label shows its key, capitalized.
            const QString shown = label ? *label : capitalized(key);
            toggle->setAccessibleName(shown);
            toggle->setObjectName(QStringLiteral("module-") + key);
            row->addWidget(toggle, 0, Qt::AlignTop);
            auto *labels = new QVBoxLayout;
            labels->setSpacing(2);
            auto *title = new QLabel(m_workflowContent);
            title->setFont(ShellStyle::headline());
            title->setBuddy(toggle); // before the text: a buddied label reads "&" as a mnemonic
            PlainText::set(title, shown);
            labels->addWidget(title);
            if (const std::optional<QString> hint = entry["hint"].text()) {
                auto *hintLabel = ShellStyle::plainLabel(*hint, m_workflowContent);
                hintLabel->setWordWrap(true);
                ShellStyle::makeSecondary(hintLabel);
                labels->addWidget(hintLabel);
            }
            row->addLayout(labels, 1);
            layout->addLayout(row);
        }
    }
    // After a successful save on this tab, runTask also refreshes the store, because modules
    // decide which sections exist.
    auto *save = new QPushButton(QStringLiteral("Save Modules"), m_workflowContent);
    save->setEnabled(m_data["can_manage"].flag());
    connect(save, &QPushButton::clicked, this, [this] { run(QStringLiteral("save"), {}); });
    layout->addWidget(save, 0, Qt::AlignLeft);
}

// A rebuild makes the static parts of the card. On every call, the contact rows are then matched
// to the state's contact count.
void CrewSettingsView::showEmergency(bool rebuild)
{
    if (rebuild) {
        // The old rows died with the old content, so their pointers are dropped before new rows
        // are made.
        m_contactRows.clear();
        auto *layout = new QVBoxLayout(m_workflowContent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(22);
        auto *intro = ShellStyle::plainLabel(
            QStringLiteral("The contacts everybody can reach in an emergency."), m_workflowContent);
        ShellStyle::makeSecondary(intro);
        layout->addWidget(intro);
        m_contactsLayout = new QVBoxLayout;
        m_contactsLayout->setContentsMargins(0, 0, 0, 0);
        m_contactsLayout->setSpacing(22);
        layout->addLayout(m_contactsLayout);
        auto *addRow = new QHBoxLayout;
        auto *addContact = new QPushButton(QStringLiteral("Add Contact"), m_workflowContent);
        connect(addContact, &QPushButton::clicked, this, [this] {
            const JSONValue current = m_model->state().at(QStringLiteral("contacts"));
            JSONValue::Array list = current.isArray() ? current.arrayValue() : JSONValue::Array{};
            // This allows at most eight contacts. With eight in the list, size 8 > 7 and nothing
            // is added; with seven, an eighth is added.
            if (list.size() > 7)
                return;
            list.append(JSONValue(JSONValue::Object{{QStringLiteral("name"), QString()},
                                                    {QStringLiteral("role"), QString()},
                                                    {QStringLiteral("phone"), QString()}}));
            // Focus then goes to the last row's first field, which is the new contact's only once
            // this state change has added its row.
            m_model->set(QStringLiteral("contacts"), JSONValue(list));
            // The new contact is where the user goes next.
            if (!m_contactRows.isEmpty() && m_contactRows.last())
                m_contactRows.last()->findChild<QLineEdit *>()->setFocus(Qt::OtherFocusReason);
        });
        addRow->addWidget(addContact);
        addRow->addStretch(1);
        layout->addLayout(addRow);
        auto *notes = new BoundTextEdit(m_model, QStringLiteral("notes"), m_workflowContent);
        notes->setFixedHeight(120);
        notes->setAccessibleName(QStringLiteral("Notes"));
        layout->addWidget(notes);
        auto *save = new QPushButton(QStringLiteral("Save Emergency Card"), m_workflowContent);
        // Save follows can_manage, which is also part of the shape, so a change in it rebuilds
        // this button.
        save->setEnabled(m_data["can_manage"].flag());
        connect(save, &QPushButton::clicked, this, [this] { run(QStringLiteral("save"), {}); });
        layout->addWidget(save, 0, Qt::AlignLeft);
    }

    // One row per contact, by position: the fields are bound to "contacts.<i>.*" and follow
    // the state themselves, so a reply adds or drops rows at the end and leaves the others,
    // and the field being typed in, alone.
    const JSONValue contacts = m_model->state()["contacts"];
    // A state without a contacts array counts as zero contacts and removes every row.
    const qsizetype count = contacts.isArray() ? contacts.arrayValue().size() : 0;
    while (m_contactRows.size() > count) {
        // Surplus rows come off the end. For example, with rows 0 to 2 and a state of two
        // contacts, only row 2 goes.
        QPointer<QWidget> row = m_contactRows.takeLast();
        if (row) {
            row->hide();
            row->deleteLater();
        }
    }
    while (m_contactRows.size() < count) {
        const qsizetype i = m_contactRows.size();
        auto *row = new QWidget(m_workflowContent);
        row->setObjectName(QStringLiteral("emergencyContact"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // The row's fields are bound by index. After "remove" for index 1 of three, row 1 stays
        // and shows what was the third contact, and the last row is the one dropped.
        const QString prefix = QStringLiteral("contacts.%1.").arg(i);
        const QList<QPair<QString, QString>> fields{
            {QStringLiteral("name"), QStringLiteral("Name")},
            {QStringLiteral("role"), QStringLiteral("Role")},
            {QStringLiteral("phone"), QStringLiteral("Phone")}};
        for (const auto &field : fields) {
            auto *edit = new BoundLineEdit(m_model, prefix + field.first, row);
            edit->setPlaceholderText(field.second);
            edit->setAccessibleName(field.second);
            rowLayout->addWidget(edit, 1);
        }
        auto *remove = new QPushButton(QStringLiteral("Remove"), row);
        connect(remove, &QPushButton::clicked, this,
                [this, i] { run(QStringLiteral("remove"), {JSONValue(qint64(i))}); });
        rowLayout->addWidget(remove);
        m_contactsLayout->addWidget(row);
        row->show(); // now, so "Add Contact" can hand it the focus
        m_contactRows.append(row);
    }
}

// Group deletion goes to the workflow model with its args. Every other confirmed action goes to
// act, with memberId set to the first arg, or null when there is none.
void CrewSettingsView::dispatchConfirmed(const ConfirmedAction &action)
{
    if (action.action == QStringLiteral("delete-group")) {
        run(QStringLiteral("delete"), action.args);
        return;
    }
    act(action.action,
        {{QStringLiteral("memberId"), action.args.isEmpty() ? JSONValue() : action.args.first()}});
}

void CrewSettingsView::clearCrewPassword()
{
    // The characters are overwritten with zeros before the string is emptied. Any line edit in an
    // open deletion sheet is emptied too.
    m_crewPassword.fill(QChar(0));
    m_crewPassword.clear();
    if (m_deletionSheet)
        for (QLineEdit *field : m_deletionSheet->findChildren<QLineEdit *>())
            field->clear();
}

void CrewSettingsView::openDeletionSheet()
{
    // Only one sheet at a time. WA_DeleteOnClose deletes it on close, which turns the QPointer
    // null and allows the next one.
    if (m_deletionSheet)
        return;
    auto *sheet = new QDialog(this);
    m_deletionSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Delete Crew"));
    sheet->setFixedWidth(470);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    // The title falls back to "crew" when no current team is found, and to an empty name when the
    // team's name is not text.
    QString name = QStringLiteral("crew");
    if (m_store && m_store->currentTeamID())
        for (const TolvanRecord &team : m_store->teams())
            if (team.id() == *m_store->currentTeamID()) {
                name = team["name"].text().value_or(QString());
                break;
            }
    auto *title =
        ShellStyle::plainLabel(QStringLiteral("Delete ") + name + QStringLiteral("?"), sheet);
    QFont titleFont = ShellStyle::font(17, QFont::Bold);
    title->setFont(titleFont);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto *text = ShellStyle::plainLabel(
        QStringLiteral("This permanently deletes the crew and its records. Enter your password "
                       "to confirm."),
        sheet);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *password = new QLineEdit(sheet);
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("Your password"));
    password->setAccessibleName(QStringLiteral("Your password"));
    connect(password, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_crewPassword = text; });
    layout->addWidget(password);
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(cancel);
    row->addStretch(1);
    // Made with actionButton, so the button is disabled while any crew request runs.
    QPushButton *remove = actionButton(QStringLiteral("Delete Crew"), sheet);
    ShellStyle::makeDestructive(remove);
    connect(remove, &QPushButton::clicked, this, [this, sheet] {
        // The password leaves with the sheet only once the request has taken it.
        if (act(QStringLiteral("delete"), {{QStringLiteral("current_password"), m_crewPassword}}))
            sheet->accept();
    });
    row->addWidget(remove);
    layout->addLayout(row);
    // However the sheet goes (its buttons, Escape, the window manager), the password goes too.
    connect(sheet, &QDialog::finished, this, [this] { clearCrewPassword(); });
    // open shows the sheet modally without blocking, so this method returns at once and the
    // sheet's own signals do the rest.
    sheet->open();
    password->setFocus();
}
