// The Modules tab of crew settings ("modules" workflow).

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

// Called by rebuildWorkflowTab. rebuild is true only when that call has made a fresh
// m_workflowContent; otherwise the existing toggles, bound to the model, stay as they are.
void CrewSettingsView::showModules(bool rebuild)
{
    if (!rebuild)
        return;
    const JSONValue modules = m_model->data()["modules"];
    // A rebuild always comes with a new, empty m_workflowContent, so this is that widget's first
    // layout.
    auto *layout = new QVBoxLayout(m_workflowContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    if (const JSONValue::Object *entries = modules.objectPointer()) {
        QStringList keys = entries->keys();
        // Keys are sorted so the rows keep a stable order from one reply to the next.
        std::sort(keys.begin(), keys.end());
        for (const QString &key : keys) {
            const JSONValue entry = entries->value(key);
            auto *row = new QHBoxLayout;
            // Each switch is bound to the model path "enabled." plus the key; the key "inventory"
            // gives "enabled.inventory".
            auto *toggle = new BoundCheckBox(QString(), m_model, QStringLiteral("enabled.") + key,
                                             m_workflowContent);
            const std::optional<QString> label = entry["label"].text();
            // A module with no text "label" shows its key capitalized instead.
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
            // The hint line appears only when the entry's "hint" is text.
            if (const std::optional<QString> hint = entry["hint"].text()) {
                auto *hintLabel = new WrappingLabel(*hint, m_workflowContent);
                ShellStyle::makeSecondary(hintLabel);
                labels->addWidget(hintLabel);
            }
            row->addLayout(labels, 1);
            layout->addLayout(row);
        }
    }
    auto *save = new QPushButton(QStringLiteral("Save Modules"), m_workflowContent);
    // gate records "can_manage" on the button, so updateWorkflowBusy can enable it again once the
    // model is no longer busy.
    gate(save, m_data["can_manage"].flag());
    // After a save with no error on this tab, runTask also refreshes the store.
    connect(save, &QPushButton::clicked, this, [this] { run(QStringLiteral("save"), {}); });
    layout->addWidget(save, 0, Qt::AlignLeft);
}
