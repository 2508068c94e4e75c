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

void CrewSettingsView::showGroups(bool rebuild)
{
    const JSONValue data = m_model->data();
    const bool canEdit = data["canEdit"].flag();
    const QList<TolvanRecord> groups = data["groups"].records();
    if (rebuild) {
        auto *layout = new QVBoxLayout(m_workflowContent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(20);
        auto *addRow = new QHBoxLayout;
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
            box->setObjectName(QStringLiteral("group-") + idKey(id));
            auto *boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(12, 12, 12, 12);
            boxLayout->setSpacing(14);
            auto *row = new QHBoxLayout;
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
        QSet<qint64> inGroup;
        for (const JSONValue &user : group["users"].elements())
            inGroup.insert(user["id"].integer().value_or(0));
        for (QCheckBox *toggle : box->findChildren<QCheckBox *>()) {
            const qint64 personID = toggle->objectName().mid(7).toLongLong();
            toggle->setChecked(inGroup.contains(personID));
        }
    }
}
