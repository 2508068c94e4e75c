// The Emergency Card tab of crew settings ("emergency" workflow).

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
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace CrewSettingsShared;

void CrewSettingsView::showEmergency(bool rebuild)
{
    if (rebuild) {
        m_contactRows.clear();
        auto *layout = new QVBoxLayout(m_workflowContent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(22);
        auto *intro = ShellStyle::plainLabel(
            QStringLiteral("The contacts everybody can reach in an emergency."), m_workflowContent);
        ShellStyle::makeSecondary(intro);
        layout->addWidget(intro);
        // The list holds the focus when the row being typed in goes: never another row.
        auto *list = new QWidget(m_workflowContent);
        list->setObjectName(QStringLiteral("emergencyContacts"));
        list->setAccessibleName(QStringLiteral("Contacts"));
        m_contactsLayout = new QVBoxLayout(list);
        m_contactsLayout->setContentsMargins(0, 0, 0, 0);
        m_contactsLayout->setSpacing(22);
        layout->addWidget(list);
        auto *addRow = new QHBoxLayout;
        // Usable while a request runs, unlike the card's other buttons: a contact added then
        // is kept through the reply (below).
        auto *addContact = new QPushButton(QStringLiteral("Add Contact"), m_workflowContent);
        connect(addContact, &QPushButton::clicked, this, [this] {
            const JSONValue current = m_model->state().at(QStringLiteral("contacts"));
            JSONValue::Array list = current.isArray() ? current.arrayValue() : JSONValue::Array{};
            if (list.size() > 7)
                return;
            list.append(JSONValue(JSONValue::Object{{QStringLiteral("name"), QString()},
                                                    {QStringLiteral("role"), QString()},
                                                    {QStringLiteral("phone"), QString()}}));
            m_model->set(QStringLiteral("contacts"), JSONValue(list));
            // Added while a request runs: its reply lists the contacts sent, and the new one
            // (with what is typed into it by then) goes on after them.
            const QString added = QStringLiteral("contacts.%1").arg(list.size() - 1);
            QPointer<WorkflowModel> model = m_model;
            m_model->keepThroughReply(
                m_model, added, [model, added](JSONValue &incoming, const QString &) {
                    const JSONValue contacts = incoming[QStringLiteral("contacts")];
                    JSONValue::Array kept =
                        contacts.isArray() ? contacts.arrayValue() : JSONValue::Array{};
                    if (!model || kept.size() >= 8)
                        return false;
                    kept.append(model->state().at(added));
                    return incoming.put(QStringLiteral("contacts"), JSONValue(kept));
                });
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
        gate(save, m_data["can_manage"].flag());
        connect(save, &QPushButton::clicked, this, [this] { run(QStringLiteral("save"), {}); });
        layout->addWidget(save, 0, Qt::AlignLeft);
    }

    // Contacts have no id: each row widget stays with its contact as the model pairs them
    // through replies (`rowKeys`), so a reply that sorts or rewrites contacts leaves the field
    // being typed in, and what it holds, with its own contact.
    const QList<quint64> keys = m_model->rowKeys(QStringLiteral("contacts"));
    QHash<quint64, QWidget *> previous;
    for (const QPointer<QWidget> &row : std::as_const(m_contactRows))
        if (row)
            previous.insert(row->property("contactKey").toULongLong(), row);
    QList<QPointer<QWidget>> order;
    QList<QWidget *> added;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget *row = previous.take(keys.at(i));
        if (!row) {
            row = makeContactRow(i);
            row->setProperty("contactKey", QVariant::fromValue(keys.at(i)));
            added << row;
        }
        row->setProperty("contactIndex", i);
        const QString prefix = QStringLiteral("contacts.%1.").arg(i);
        for (auto *edit : row->findChildren<BoundLineEdit *>())
            edit->setPath(prefix + edit->property("contactField").toString());
        order << row;
    }
    // A contact that went takes its row along. A focus in it goes to the list itself, never
    // to another contact's field or button, so the next keys change nothing.
    QWidget *list = m_contactsLayout->parentWidget();
    bool typingRowWent = false;
    for (QWidget *gone : std::as_const(previous)) {
        QWidget *focus = gone->window()->focusWidget();
        if (focus && gone->isAncestorOf(focus)) {
            typingRowWent = typingRowWent || qobject_cast<QLineEdit *>(focus);
            list->setFocus(Qt::OtherFocusReason);
        }
        FocusKeeper::retire(gone);
    }
    if (typingRowWent)
        m_model->addNotice(QStringLiteral("The contact you were editing was removed or changed "
                                          "on the server."));
    if (order != m_contactRows) {
        for (const QPointer<QWidget> &row : std::as_const(order))
            m_contactsLayout->removeWidget(row);
        for (const QPointer<QWidget> &row : std::as_const(order))
            m_contactsLayout->addWidget(row);
    }
    m_contactRows = order;
    for (QWidget *row : std::as_const(added))
        row->show(); // now, so "Add Contact" can hand it the focus
}

QWidget *CrewSettingsView::makeContactRow(qsizetype index)
{
    auto *row = new QWidget(m_contactsLayout->parentWidget());
    row->setObjectName(QStringLiteral("emergencyContact"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QString, QString>> fields{{QStringLiteral("name"), QStringLiteral("Name")},
                                                {QStringLiteral("role"), QStringLiteral("Role")},
                                                {QStringLiteral("phone"), QStringLiteral("Phone")}};
    for (const auto &field : fields) {
        auto *edit = new BoundLineEdit(
            m_model, QStringLiteral("contacts.%1.%2").arg(index).arg(field.first), row);
        edit->setProperty("contactField", field.first);
        edit->setPlaceholderText(field.second);
        edit->setAccessibleName(field.second);
        rowLayout->addWidget(edit, 1);
    }
    auto *remove = new QPushButton(QStringLiteral("Remove"), row);
    gate(remove, true);
    connect(remove, &QPushButton::clicked, this, [this, row] {
        run(QStringLiteral("remove"), {JSONValue(row->property("contactIndex").toLongLong())});
    });
    rowLayout->addWidget(remove);
    return row;
}
