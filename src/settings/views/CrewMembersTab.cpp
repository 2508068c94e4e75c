// The Members tab: renaming, adding people, the member and invitation rows, leaving, creating
// and deleting the crew.

#include "settings/views/CrewSettingsView.h"

#include "core/Secrets.h"

#include "settings/views/CrewSettingsShared.h"

#include "core/Async.h"
#include "core/TolvanRecord.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundLineEdit.h"
#include "ui/BoundTextEdit.h"
#include "ui/ConfirmationDialog.h"
#include "ui/DisclosureGroup.h"
#include "ui/KeyedRows.h"
#include "ui/LayoutTools.h"
#include "ui/FlowLayout.h"
#include "ui/FocusRing.h"
#include "ui/PlainText.h"
#include "ui/FocusKeeper.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/SegmentedPicker.h"
#include "ui/ShellStyle.h"
#include "ui/StatusPill.h"
#include "ui/WorkflowStatus.h"
#include "ui/WrappingLabel.h"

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

using namespace CrewSettingsShared;

// Called once from the constructor. The constructor puts the busy spinner over m_membersTab
// straight after this, so m_membersTab must be set here. Nothing here reads m_data: every block
// starts empty, and showData, rebuildMembers and rebuildInvitations fill each block and show or
// hide it later.
void CrewSettingsView::buildMembersTab(QVBoxLayout *layout, QWidget *content)
{
    // Members tab.
    m_membersTab = new QWidget(content);
    auto *members = new QVBoxLayout(m_membersTab);
    members->setContentsMargins(0, 0, 0, 0);
    members->setSpacing(18);

    // showData hides this whole block when the reply's "can_manage" is false, so renaming and
    // adding people appear and vanish together.
    m_manageBlock = new QWidget(m_membersTab);
    auto *manage = new QVBoxLayout(m_manageBlock);
    // Room for the focus mark round the controls at the block's edges ("Rename Crew").
    manage->setContentsMargins(FocusRing::room, FocusRing::room, FocusRing::room, 0);
    manage->setSpacing(18);
    auto *renameRow = new QHBoxLayout;
    m_nameField = new QLineEdit(m_manageBlock);
    m_nameField->setPlaceholderText(QStringLiteral("Crew name"));
    m_nameField->setAccessibleName(QStringLiteral("Crew name"));
    renameRow->addWidget(m_nameField, 1);
    QPushButton *rename = actionButton(QStringLiteral("Rename Crew"), m_manageBlock);
    // Sends m_name, not the field's text; setName keeps the two in step. While another crew action
    // runs, act returns false and the press does nothing.
    connect(rename, &QPushButton::clicked, this, [this] {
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
    // The role sent is m_role, which changes only when the user activates a picker item, not
    // whenever the picker's current index moves. actTask clears the e-mail field after a reply
    // arrives.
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
    // QComboBox::activated fires only on a user's choice. So showData's clear and refill of the
    // picker never changes m_role.
    connect(m_rolePicker, &QComboBox::activated, this,
            [this](int index) { m_role = m_rolePicker->itemData(index).toString(); });

    auto *memberList = new QWidget(m_membersTab);
    // Rows are parented to this layout's widget in makeMemberRow. Spacing is zero because each row
    // carries its own divider.
    m_memberRows = new QVBoxLayout(memberList);
    m_memberRows->setContentsMargins(0, 0, 0, 0);
    m_memberRows->setSpacing(0);
    members->addWidget(memberList);

    // rebuildInvitations hides this block when the reply has no invitations; the title stays, and
    // only m_invitationRows is emptied and refilled.
    m_invitations = new QWidget(m_membersTab);
    auto *invitations = new QVBoxLayout(m_invitations);
    invitations->setContentsMargins(FocusRing::room, 0, FocusRing::room, FocusRing::room);
    auto *invitationsTitle =
        ShellStyle::plainLabel(QStringLiteral("Pending invitations"), m_invitations);
    QFont titleFont = ShellStyle::title3();
    titleFont.setBold(true);
    invitationsTitle->setFont(titleFont);
    invitations->addWidget(invitationsTitle);
    m_invitationRows = new QVBoxLayout;
    invitations->addLayout(m_invitationRows);
    members->addWidget(m_invitations);

    auto *bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(FocusRing::room, 0, FocusRing::room, FocusRing::room);
    // Starts with no text; showData gives it text and a target only when the reply holds a usable
    // billing URL.
    m_billingLink = ShellStyle::linkLabel(QString(), m_membersTab);
    bottomRow->addWidget(m_billingLink);
    bottomRow->addStretch(1);
    m_deleteCrewButton = actionButton(QStringLiteral("Delete Crew…"), m_membersTab);
    ShellStyle::makeDestructive(m_deleteCrewButton);
    // Deleting asks for the password in its own sheet instead of going through m_confirmation.
    connect(m_deleteCrewButton, &QPushButton::clicked, this, &CrewSettingsView::openDeletionSheet);
    bottomRow->addWidget(m_deleteCrewButton);
    m_leaveButton = actionButton(QStringLiteral("Leave Crew…"), m_membersTab);
    ShellStyle::makeDestructive(m_leaveButton);
    // Once confirmed, dispatchConfirmed calls act("leave") with a null "memberId", since this
    // action carries no args. "leave" is one of the actions after which actTask refreshes the
    // store before enabling the buttons again.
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
    // Sends the same m_name as "Rename Crew", because both name fields feed setName. Only
    // textEdited is connected, which fires on typing and not on setText, so setName writing the
    // other field does not loop back.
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
}

// Runs from the constructor before any reply, after load, and after each crew action's reply. The
// role picker and invitation rows are rebuilt from scratch here, while members go through
// rebuildMembers, which keeps the rows that still match.
void CrewSettingsView::showData()
{
    const bool canManage = m_data["can_manage"].flag();
    const bool isOwner = m_data["is_owner"].flag();
    m_manageBlock->setVisible(canManage);

    // The role choices follow the reply's roles; the chosen value stays.
    const QList<JSONValue> roles = m_data["roles"].elements();
    // A role whose "key" is not text falls back to "crewmember". For example, {"name": "Admin"}
    // with no key becomes the item "Admin" with data "crewmember".
    QList<QPair<QString, QString>> choices;
    for (const JSONValue &role : roles)
        choices.append(
            {role["name"].display(), role["key"].text().value_or(QStringLiteral("crewmember"))});
    m_rolePicker->clear();
    for (const auto &choice : choices)
        PlainText::addItem(m_rolePicker, choice.first, choice.second);
    // If m_role is not among the new keys, findData gives -1 and the picker shows no choice;
    // m_role itself is left as it was.
    m_rolePicker->setCurrentIndex(m_rolePicker->findData(m_role));

    rebuildMembers();
    rebuildInvitations();

    const std::optional<QString> billing = m_data["billing_url"].text();
    // A link shows only if "billing_url" is text, is non-empty, and parses in strict mode. A
    // missing value gives nullopt, and "" fails the isEmpty check; both hide the link.
    const QUrl billingURL(billing.value_or(QString()), QUrl::StrictMode);
    const bool showBilling = billing && !billing->isEmpty() && billingURL.isValid();
    if (showBilling)
        ShellStyle::setLinkTarget(m_billingLink, QStringLiteral("Billing & Subscription…"),
                                  *billing);
    m_billingLink->setVisible(showBilling);
    // Only the owner sees "Delete Crew…", and not for a personal team.
    m_deleteCrewButton->setVisible(isOwner && !m_data["crew"]["personal_team"].flag());
    // Before the crew is read nobody is known to be its owner or not.
    m_leaveButton->setVisible(!m_data.isNull() && !isOwner);

    // Save buttons of the workflow tabs follow "can_manage".
    if (m_tab != QStringLiteral("crew"))
        rebuildWorkflowTab();
}

// A member's row: name and e-mail, then the role menu and "Remove…" for a member the user
// manages, else the role as a pill; the divider below it is part of the row.
QWidget *CrewSettingsView::makeMemberRow(const TolvanRecord &member, bool managed)
{
    // The row is only created here; rebuildMembers places it in m_memberRows through
    // m_memberRowSet.placeIn.
    auto *row = new QWidget(m_memberRows->parentWidget());
    const qint64 id = member.id();
    row->setProperty("memberId", id);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *rowLayout = new QHBoxLayout;
    // Room for the focus mark round "Remove…" at the row's end, as the blocks above leave.
    rowLayout->setContentsMargins(FocusRing::room, 8, FocusRing::room, 8);
    // Its own spacing: nested in the column it would take the column's none, and the role
    // menu and "Remove…" stood frame against frame.
    rowLayout->setSpacing(8);
    auto *names = new QVBoxLayout;
    names->setSpacing(5);
    // The labels start empty; showMember finds them by these object names and fills them.
    auto *name = ShellStyle::plainLabel(QString(), row);
    name->setObjectName(QStringLiteral("memberName"));
    name->setFont(ShellStyle::headline());
    auto *email = ShellStyle::plainLabel(QString(), row);
    email->setObjectName(QStringLiteral("memberEmail"));
    ShellStyle::makeSecondary(email);
    names->addWidget(name);
    names->addWidget(email);
    rowLayout->addLayout(names);
    rowLayout->addStretch(1);
    if (managed) {
        // showMember finds this button by the name "memberRole" and fills its menu. Rows for
        // unmanaged members have no such button.
        auto *menuButton = new QToolButton(row);
        menuButton->setObjectName(QStringLiteral("memberRole"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setMenu(new QMenu(menuButton));
        // Joining m_actButtons lets setActing disable the menu while an action runs. A row can be
        // built mid-action, so it starts in the current m_acting state.
        m_actButtons << menuButton;
        menuButton->setEnabled(!m_acting);
        rowLayout->addWidget(menuButton);
        QPushButton *remove = actionButton(QStringLiteral("Remove…"), row);
        remove->setObjectName(QStringLiteral("memberRemove"));
        ShellStyle::makeDestructive(remove);
        // The name is read from the row's property at click time, so a member renamed since the
        // row was built shows its latest name. dispatchConfirmed turns the single arg into
        // act("remove", {memberId: id}).
        connect(remove, &QPushButton::clicked, this, [this, row, id] {
            m_confirmation->request(ConfirmedAction::make(
                QStringLiteral("Remove ") + row->property("memberName").toString(),
                QStringLiteral("remove"), {JSONValue(id)}));
        });
        rowLayout->addWidget(remove);
    } else {
        // Unmanaged rows get a pill, whose text showMember sets to the member's role.
        auto *pill = new StatusPill(QString(), row);
        pill->setObjectName(QStringLiteral("memberPill"));
        rowLayout->addWidget(pill);
    }
    column->addLayout(rowLayout);
    column->addWidget(ShellStyle::divider(row));
    return row;
}

// Puts a reply's member on its row: only what changed is set, so the row's controls, the
// focus among them and an open menu stay.
void CrewSettingsView::showMember(QWidget *row, const TolvanRecord &member,
                                  const QList<JSONValue> &roles)
{
    const QString name = member.text(QStringLiteral("name"));
    row->setProperty("memberName", name);
    // Each label is set only when its text differs, so an unchanged reply touches no label.
    const auto setText = [row](const char *objectName, const QString &text) {
        auto *label = row->findChild<QLabel *>(QLatin1String(objectName));
        if (label && label->text() != text)
            label->setText(text);
    };
    setText("memberName", name);
    setText("memberEmail", member.text(QStringLiteral("email")));
    const QString role = member.text(QStringLiteral("role"));
    if (auto *pill = row->findChild<StatusPill *>(QStringLiteral("memberPill")))
        if (pill->text() != role)
            pill->setText(role);
    // Unmanaged rows have no role button and stop here, after their pill is updated.
    auto *menuButton = row->findChild<QToolButton *>(QStringLiteral("memberRole"));
    if (!menuButton)
        return;
    PlainText::set(menuButton, capitalized(role)); // the same title again changes nothing
    menuButton->setAccessibleName(QStringLiteral("Role of ") + name);
    QMenu *menu = menuButton->menu();
    // The menu keeps the role list it was built from. A reply with an equal list leaves the menu's
    // actions alone; any other list clears the menu and rebuilds it.
    if (menu->property("roles").value<JSONValue>() == JSONValue(roles))
        return; // the same choices: an open menu stays as it is
    menu->setProperty("roles", QVariant::fromValue(JSONValue(roles)));
    menu->clear();
    const qint64 id = member.id();
    for (const JSONValue &choice : roles) {
        QAction *item = PlainText::addAction(menu, choice["name"].display());
        const JSONValue key = choice["key"];
        // Captures the member id and role key by value, so a chosen item still sends the right
        // pair after later replies rebuild this menu.
        connect(item, &QAction::triggered, this, [this, id, key] {
            act(QStringLiteral("role"),
                {{QStringLiteral("memberId"), id}, {QStringLiteral("role"), key}});
        });
    }
}

void CrewSettingsView::rebuildMembers()
{
    // Drops pointers to buttons of rows that no longer exist before new rows add theirs.
    m_actButtons.removeAll(nullptr);
    const bool canManage = m_data["can_manage"].flag();
    const QList<JSONValue> roles = m_data["roles"].elements();
    // Owners are never managed. With can_manage true, a member whose role is "owner" gets a pill;
    // any other role gets the menu and "Remove…".
    const auto managed = [canManage](const TolvanRecord &member) {
        return canManage && member.text(QStringLiteral("role")) != QStringLiteral("owner");
    };
    const auto update = m_memberRowSet.update(
        m_data["members"].records(),
        [&](const TolvanRecord &member) {
            // A row whose controls change (managed or not) is made anew.
            return QString::number(member.id()) +
                   (managed(member) ? QStringLiteral(":managed") : QStringLiteral(":shown"));
        },
        [&](const TolvanRecord &member) { return makeMemberRow(member, managed(member)); },
        [&](QWidget *row, const TolvanRecord &member) { showMember(row, member, roles); });
    // The notice appears when m_memberRowSet reports that the focused row went in this update.
    if (update.focusWent)
        m_model->addNotice(QStringLiteral("The member you were on was removed or changed on the "
                                          "server."));
    // The layout is redone only when the order changed or rows were added, so an update that only
    // refreshes text leaves the layout untouched.
    if (update.reordered || !update.added.isEmpty())
        m_memberRowSet.placeIn(m_memberRows);
}

void CrewSettingsView::rebuildInvitations()
{
    // Invitation rows are not kept between replies; all of them are made anew each time.
    LayoutTools::clear(m_invitationRows);
    m_actButtons.removeAll(nullptr);
    const JSONValue invitations = m_data["invitations"];
    // A missing or non-array "invitations", or an empty array, hides the block.
    const bool any = invitations.isArray() && !invitations.arrayValue().isEmpty();
    m_invitations->setVisible(any);
    for (const TolvanRecord &invitation : invitations.records()) {
        auto *row = new QHBoxLayout;
        row->addWidget(
            ShellStyle::plainLabel(invitation.text(QStringLiteral("email")), m_invitations));
        row->addStretch(1);
        QPushButton *cancel = actionButton(QStringLiteral("Cancel Invitation"), m_invitations);
        const qint64 id = invitation.id();
        // Cancelling goes straight to act, with no confirmation step.
        connect(cancel, &QPushButton::clicked, this, [this, id] {
            act(QStringLiteral("cancel-invitation"), {{QStringLiteral("invitationId"), id}});
        });
        row->addWidget(cancel);
        m_invitationRows->addLayout(row);
    }
}

// Called when the sheet finishes, from hideEvent once the view is no longer visible, and from the
// destructor. The sheet check covers the times when no sheet is open.
void CrewSettingsView::clearCrewPassword()
{
    // The field lets go first (with its undo steps), so the text is overwritten unless a
    // request still holds it (which overwrites it once it is over).
    if (m_deletionSheet)
        for (QLineEdit *field : m_deletionSheet->findChildren<QLineEdit *>())
            field->setText(QString());
    Secrets::release(m_crewPassword);
}

void CrewSettingsView::openDeletionSheet()
{
    // At most one sheet at a time; a second click while one is open does nothing.
    if (m_deletionSheet)
        return;
    auto *sheet = new QDialog(this);
    m_deletionSheet = sheet;
    // With WA_DeleteOnClose the sheet deletes itself after it closes.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Delete Crew"));
    sheet->setFixedWidth(470);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    // "crew" stays when there is no current team or no team matches it. A matching team whose name
    // is not text gives an empty name.
    QString name = QStringLiteral("crew");
    if (m_store && m_store->currentTeamID())
        for (const TolvanRecord &team : m_store->teams())
            if (team.id() == *m_store->currentTeamID()) {
                name = team["name"].text().value_or(QString());
                break;
            }
    auto *title = new WrappingLabel(QStringLiteral("Delete ") + name + QStringLiteral("?"), sheet);
    QFont titleFont = ShellStyle::font(17, QFont::Bold);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto *text = new WrappingLabel(
        QStringLiteral("This permanently deletes the crew and its records. Enter your password "
                       "to confirm."),
        sheet);
    layout->addWidget(text);
    auto *password = new QLineEdit(sheet);
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("Your password"));
    password->setAccessibleName(QStringLiteral("Your password"));
    // Each edit swaps the new text into m_crewPassword and releases the previous copy.
    connect(password, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString previous = std::exchange(m_crewPassword, text);
        Secrets::release(previous);
    });
    layout->addWidget(password);
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(cancel);
    row->addStretch(1);
    QPushButton *remove = actionButton(QStringLiteral("Delete Crew"), sheet);
    ShellStyle::makeDestructive(remove);
    // While another crew action runs, act returns false and the sheet stays open with its
    // password.
    connect(remove, &QPushButton::clicked, this, [this, sheet] {
        // The password leaves with the sheet only once the request has taken it.
        if (act(QStringLiteral("delete"), {{QStringLiteral("current_password"), m_crewPassword}}))
            sheet->accept();
    });
    row->addWidget(remove);
    layout->addLayout(row);
    // However the sheet goes (its buttons, Escape, the window manager), the password goes too.
    connect(sheet, &QDialog::finished, this, [this] { clearCrewPassword(); });
    // open() shows the sheet window-modal and returns at once; the finished connection above
    // handles its end.
    sheet->open();
    password->setFocus();
}
