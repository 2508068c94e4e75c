// The Groups tab of crew settings ("groups" workflow).

#include "settings/views/CrewSettingsView.h"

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
#include "ui/WrappingCheckBox.h"

#include "ui/FocusRing.h"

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

namespace {

// One text serves both levels: a group box that went with the focus inside it, and a member switch
// that went from a group that stayed.
QString groupWentNotice()
{
    return QStringLiteral("The group or member you were on was removed or changed on the server.");
}

// A group's box keeps its switches by person and its colour menu, so a reply touches only
// what it changed and the control the user is on stays where it is.
class GroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    // Member switches keyed by idKey of the person's id, so a reply updates each switch in place
    // instead of rebuilding the box.
    KeyedRows<WrappingCheckBox> switches;
    // The switches' own layout; it is only refilled when the switch order changes or new switches
    // appear.
    FlowLayout *flow = nullptr;
    QMenu *colours = nullptr;
    // The colour names the menu was last built from; comparing against them lets a reply with the
    // same colours leave an open menu alone.
    QStringList colourNames;
};

} // namespace

// With rebuild true this builds the add row and the groups column once; later calls with false
// only update, so a rebuild must come first for m_groupsLayout and m_addGroup to exist.
void CrewSettingsView::showGroups(bool rebuild)
{
    const JSONValue data = m_model->data();
    const bool canEdit = data["canEdit"].flag();
    if (rebuild) {
        m_groupRowSet.clear();
        auto *layout = new QVBoxLayout(m_workflowContent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(20);
        auto *addRow = new QHBoxLayout;
        auto *newName = new BoundLineEdit(m_model, QStringLiteral("newName"), m_workflowContent);
        newName->setPlaceholderText(QStringLiteral("New group"));
        newName->setAccessibleName(QStringLiteral("New group"));
        addRow->addWidget(newName, 1);
        m_addGroup = new QPushButton(QStringLiteral("Add Group"), m_workflowContent);
        connect(m_addGroup, &QPushButton::clicked, this, [this] { run(QStringLiteral("add"), {}); });
        addRow->addWidget(m_addGroup);
        layout->addLayout(addRow);
        m_groupsLayout = new QVBoxLayout;
        m_groupsLayout->setContentsMargins(0, 0, 0, 0);
        m_groupsLayout->setSpacing(20);
        layout->addLayout(m_groupsLayout);
    }
    // Gated on every call, not just on rebuild, so a reply that changes canEdit takes effect on
    // the existing button.
    gate(m_addGroup, canEdit);

    // Groups and their switches are kept by record id and updated in place.
    const auto update = m_groupRowSet.update(
        data["groups"].records(), [](const TolvanRecord &group) { return idKey(group.id()); },
        [this](const TolvanRecord &group) { return makeGroupBox(group.id()); },
        [&](QWidget *box, const TolvanRecord &group) { showGroup(box, group, data); });
    // The focus sat in a group box that the reply dropped; the user is told why their control
    // vanished.
    if (update.focusWent)
        m_model->addNotice(groupWentNotice());
    // Boxes are re-placed only when needed, so an ordinary reply never touches the layout and the
    // control with the focus stays put.
    if (update.reordered || !update.added.isEmpty())
        m_groupRowSet.placeIn(m_groupsLayout);
}

QWidget *CrewSettingsView::makeGroupBox(qint64 id)
{
    auto *box = new GroupBox(m_workflowContent);
    box->setObjectName(QStringLiteral("group-") + idKey(id));
    // The switches' column keeps room for the focus mark round a switch at its edge (see
    // below); that room comes out of the box's margin and spacing, so the name row and the
    // switches stand 12 in and the switches 14 under the row, as the box's other content.
    constexpr int room = FocusRing::room;
    auto *boxLayout = new QVBoxLayout(box);
    // With room r, the box margin 12 - r plus the row's margin r puts the name row 12 in; likewise
    // spacing 14 - r plus the flow's top margin r puts the switches 14 under the row.
    boxLayout->setContentsMargins(12 - room, 12 - room, 12 - room, 12 - room);
    boxLayout->setSpacing(14 - room);
    auto *row = new QHBoxLayout;
    // Bottom is 0 because the gap to the switches comes from the box spacing and the flow's top
    // margin.
    row->setContentsMargins(room, room, room, 0);
    // Each group's name field is bound to its own "names.<id>" path, so typing in one box never
    // touches another group's name.
    auto *name = new BoundLineEdit(m_model, QStringLiteral("names.") + idKey(id), box);
    name->setPlaceholderText(QStringLiteral("Group name"));
    name->setAccessibleName(QStringLiteral("Group name"));
    row->addWidget(name, 1);
    auto *rename = new QPushButton(QStringLiteral("Rename"), box);
    connect(rename, &QPushButton::clicked, this,
            [this, id] { run(QStringLiteral("rename"), {JSONValue(id)}); });
    gate(rename, true);
    row->addWidget(rename);
    auto *colour = new QToolButton(box);
    colour->setText(QStringLiteral("Colour"));
    colour->setPopupMode(QToolButton::InstantPopup);
    // Created empty; the first showGroup fills it because an empty menu forces a build.
    box->colours = new QMenu(colour);
    colour->setMenu(box->colours);
    gate(colour, true);
    row->addWidget(colour);
    auto *remove = new QPushButton(QStringLiteral("Delete…"), box);
    ShellStyle::makeDestructive(remove);
    connect(remove, &QPushButton::clicked, this, [this, id] {
        // Deletion is not run directly: it goes through the confirmation slot as a "delete-group"
        // action carrying the group id.
        m_confirmation->request(ConfirmedAction::make(QStringLiteral("Delete Group"),
                                                      QStringLiteral("delete-group"),
                                                      {JSONValue(id)}));
    });
    gate(remove, true);
    row->addWidget(remove);
    boxLayout->addLayout(row);
    auto *switches = new QWidget(box);
    switches->setObjectName(QStringLiteral("groupSwitches"));
    box->flow = new FlowLayout(switches, 180);
    // Room for the focus mark around a switch at the edge, clear of its name's lines.
    box->flow->setContentsMargins(FocusRing::room, FocusRing::room, FocusRing::room,
                                  FocusRing::room);
    boxLayout->addWidget(switches);
    return box;
}

void CrewSettingsView::showGroup(QWidget *widget, const TolvanRecord &group, const JSONValue &data)
{
    // The widget always comes from makeGroupBox through the row set's factory, so it is a
    // GroupBox.
    auto *box = static_cast<GroupBox *>(widget);
    const qint64 id = group.id();
    const bool canEdit = data["canEdit"].flag();

    QStringList colourNames;
    const JSONValue colours = data["colours"];
    if (colours.isArray())
        for (const JSONValue &element : colours.arrayValue())
            colourNames << element.display();
    // Example: colours stay ["red", "blue"] between replies, the names match and the menu is
    // non-empty, so nothing is rebuilt.
    if (colourNames != box->colourNames || box->colours->isEmpty()) {
        box->colourNames = colourNames;
        box->colours->clear();
        for (const QString &shown : std::as_const(colourNames)) {
            QAction *item = PlainText::addAction(box->colours, capitalized(shown));
            connect(item, &QAction::triggered, this, [this, id, shown] {
                // The server gets the name as received; only the menu text is capitalized.
                run(QStringLiteral("recolour"), {JSONValue(id), JSONValue(shown)});
            });
        }
    }

    QSet<qint64> inGroup;
    for (const JSONValue &user : group["users"].elements())
        inGroup.insert(user["id"].integer().value_or(0));
    // Found by the object name set in makeGroupBox.
    QWidget *switches = box->findChild<QWidget *>(QStringLiteral("groupSwitches"));
    const auto update = box->switches.update(
        data["members"].records(), [](const TolvanRecord &person) { return idKey(person.id()); },
        [this, switches, id](const TolvanRecord &person) {
            const qint64 personID = person.id();
            // A long name wraps under itself and names the switch whole.
            auto *toggle = new WrappingCheckBox(QString(), switches);
            toggle->setObjectName(QStringLiteral("member-") + idKey(personID));
            // clicked fires only for user input, so setChecked in the update step below never
            // starts a request.
            connect(toggle, &QCheckBox::clicked, this, [this, id, personID] {
                // The switch shows the server's answer, never the click.
                showGroups(false);
                run(QStringLiteral("toggleMember"), {JSONValue(id), JSONValue(personID)});
            });
            return toggle;
        },
        [&](WrappingCheckBox *toggle, const TolvanRecord &person) {
            const QString name = person.text(QStringLiteral("name"));
            // Set only on change, so an unchanged name causes no re-layout of the wrapping text.
            if (toggle->title() != name)
                toggle->setTitle(name);
            toggle->setChecked(inGroup.contains(person.id()));
            gate(toggle, canEdit);
        });
    if (update.focusWent)
        m_model->addNotice(groupWentNotice());
    // As at the group level: the flow is refilled only for new or reordered switches.
    if (update.reordered || !update.added.isEmpty())
        box->switches.placeIn(box->flow);
}
