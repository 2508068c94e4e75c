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
        m_contactsLayout = new QVBoxLayout;
        m_contactsLayout->setContentsMargins(0, 0, 0, 0);
        m_contactsLayout->setSpacing(22);
        layout->addLayout(m_contactsLayout);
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
                    if (model && kept.size() < 8)
                        kept.append(model->state().at(added));
                    incoming.put(QStringLiteral("contacts"), JSONValue(kept));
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

    // Contacts have no id: a row stays with its contact, matched by what it holds (at the same
    // place first, then anywhere, then the rows left in order, which is a row being typed in).
    // A reply that puts a contact before the one the user is on so leaves the focus, and the
    // next key, with that contact.
    const JSONValue contacts = m_model->state()["contacts"];
    const qsizetype count = contacts.isArray() ? contacts.arrayValue().size() : 0;
    QStringList keys;
    for (qsizetype i = 0; i < count; ++i) {
        const QString prefix = QStringLiteral("contacts.%1.").arg(i);
        keys << m_model->text(prefix + QStringLiteral("name")) + QChar(0x1f) +
                    m_model->text(prefix + QStringLiteral("role")) + QChar(0x1f) +
                    m_model->text(prefix + QStringLiteral("phone"));
    }
    m_contactRows.removeAll(nullptr);
    const QList<QPointer<QWidget>> previous = m_contactRows;
    const auto keyOf = [](QWidget *row) { return row->property("contactKey").toString(); };
    QList<QWidget *> rows(count, nullptr);
    QList<bool> taken(previous.size(), false);
    for (qsizetype i = 0; i < count && i < previous.size(); ++i)
        if (keyOf(previous.at(i)) == keys.at(i)) {
            rows[i] = previous.at(i);
            taken[i] = true;
        }
    for (qsizetype i = 0; i < count; ++i)
        for (qsizetype j = 0; !rows.at(i) && j < previous.size(); ++j)
            if (!taken.at(j) && keyOf(previous.at(j)) == keys.at(i)) {
                rows[i] = previous.at(j);
                taken[j] = true;
            }
    for (qsizetype i = 0, j = 0; i < count; ++i) {
        while (!rows.at(i) && j < previous.size()) {
            if (!taken.at(j)) {
                rows[i] = previous.at(j);
                taken[j] = true;
            }
            ++j;
        }
    }
    // A row that goes hands a focus it holds to the nearest kept row after it.
    for (qsizetype j = 0; j < previous.size(); ++j) {
        if (taken.at(j))
            continue;
        QWidget *successor = nullptr;
        for (qsizetype k = j + 1; k < previous.size() && !successor; ++k)
            if (taken.at(k))
                successor = previous.at(k);
        for (qsizetype k = j - 1; k >= 0 && !successor; --k)
            if (taken.at(k))
                successor = previous.at(k);
        FocusKeeper::retire(previous.at(j), successor);
    }
    QList<QWidget *> added;
    for (qsizetype i = 0; i < count; ++i) {
        if (!rows.at(i)) {
            rows[i] = makeContactRow(i);
            added << rows.at(i);
        }
        QWidget *row = rows.at(i);
        row->setProperty("contactKey", keys.at(i));
        row->setProperty("contactIndex", i);
        const QString prefix = QStringLiteral("contacts.%1.").arg(i);
        for (auto *edit : row->findChildren<BoundLineEdit *>())
            edit->setPath(prefix + edit->property("contactField").toString());
    }
    QList<QPointer<QWidget>> order(rows.cbegin(), rows.cend());
    if (order != previous) {
        for (QWidget *row : std::as_const(rows))
            m_contactsLayout->removeWidget(row);
        for (QWidget *row : std::as_const(rows))
            m_contactsLayout->addWidget(row);
    }
    m_contactRows = order;
    for (QWidget *row : std::as_const(added))
        row->show(); // now, so "Add Contact" can hand it the focus
}

QWidget *CrewSettingsView::makeContactRow(qsizetype index)
{
    auto *row = new QWidget(m_workflowContent);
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
