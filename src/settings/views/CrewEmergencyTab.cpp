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
            m_model->keepThroughReply(m_model, added, [model, added](JSONValue &incoming) {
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
        save->setEnabled(m_data["can_manage"].flag());
        connect(save, &QPushButton::clicked, this, [this] { run(QStringLiteral("save"), {}); });
        layout->addWidget(save, 0, Qt::AlignLeft);
    }

    // One row per contact, by position: the fields are bound to "contacts.<i>.*" and follow
    // the state themselves, so a reply adds or drops rows at the end and leaves the others,
    // and the field being typed in, alone.
    const JSONValue contacts = m_model->state()["contacts"];
    const qsizetype count = contacts.isArray() ? contacts.arrayValue().size() : 0;
    while (m_contactRows.size() > count) {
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
