#include "settings/views/CrewSettingsView.h"

#include "settings/views/CrewSettingsShared.h"

#include "core/Async.h"
#include "core/Secrets.h"
#include "core/TolvanRecord.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundLineEdit.h"
#include "ui/BoundTextEdit.h"
#include "ui/BusySpinner.h"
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

CrewSettingsView::CrewSettingsView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store),
      m_model(new WorkflowModel(QStringLiteral("groups"), {}, this))
{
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
    m_picker->setCurrentKey(m_tab);
    // The segments follow their label; the row's slack stays at its trailing end.
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);
    connect(m_picker, &SegmentedPicker::picked, this, &CrewSettingsView::setTab);

    m_errorLabel = ShellStyle::errorLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("crewError"));
    m_errorLabel->hide();
    // A workflow tab's status line stands under the picker with the crew's error line, each
    // an item of the column while it shows (in the tab it stood as an empty band over the
    // tab's first row).
    m_workflowStatusSlot = new QWidget(content);
    auto *statusSlot = new QVBoxLayout(m_workflowStatusSlot);
    statusSlot->setContentsMargins(0, 0, 0, 0);
    m_workflowStatusSlot->hide();
    ScrollPage::spacedUnder(
        layout, pickerRow,
        ScrollPage::messageStrip({m_errorLabel, m_workflowStatusSlot}, content));

    buildMembersTab(layout, content);
    m_loadSpinner = BusySpinner::over(m_membersTab);

    // Workflow tabs: the status above the tab's own content.
    m_workflowTab = new QWidget(content);
    m_workflowLayout = new QVBoxLayout(m_workflowTab);
    m_workflowLayout->setContentsMargins(0, 0, 0, 0);
    m_workflowLayout->setSpacing(22);
    m_workflowTab->hide();
    layout->addWidget(m_workflowTab);
    layout->addStretch(1);

    m_confirmation = new ConfirmationSlot(
        this, [this](const ConfirmedAction &action) { dispatchConfirmed(action); });

    if (m_store) {
        connect(m_store, &OploStore::teamsChanged, this, &CrewSettingsView::updateHeader);
        connect(m_store, &OploStore::currentTeamIDChanged, this, &CrewSettingsView::updateHeader);
    }
    updateHeader();
    showData();
}

CrewSettingsView::~CrewSettingsView()
{
    clearCrewPassword();
}

QPushButton *CrewSettingsView::actionButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    m_actButtons << button;
    button->setEnabled(!m_acting);
    return button;
}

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

void CrewSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    Async::launch(this, load(), [this](const QString &message) { setError(message); });
}

void CrewSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A typed crew password never outlives the screen being on show.
    if (!isVisible())
        clearCrewPassword();
}

QCoro::Task<> CrewSettingsView::load()
{
    QPointer<CrewSettingsView> self(this);
    if (!m_store)
        co_return;
    m_loadSpinner->setRunning(true);
    JSONValue reply;
    try {
        reply = co_await m_store->call(crewPath);
    } catch (...) {
        if (self)
            m_loadSpinner->setRunning(false);
        throw;
    }
    if (!self)
        co_return;
    m_loadSpinner->setRunning(false);
    m_data = reply;
    setName(reply["crew"]["name"].text().value_or(QString()));
    showData();
}

void CrewSettingsView::setName(const QString &name)
{
    m_name = name;
    for (QLineEdit *field : {m_nameField, m_newCrewField})
        if (field->text() != name)
            field->setText(name);
}

void CrewSettingsView::setError(const std::optional<QString> &error)
{
    m_error = error;
    PlainText::set(m_errorLabel, error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
}

void CrewSettingsView::setActing(bool acting)
{
    m_acting = acting;
    m_actButtons.removeAll(nullptr);
    for (const QPointer<QAbstractButton> &button : std::as_const(m_actButtons))
        FocusKeeper::setEnabled(button, !acting);
}

bool CrewSettingsView::act(const QString &action, const JSONValue::Object &fields)
{
    // Two quick presses of "Create Crew" or "Invite by Email" must not make two crews or two
    // invitations: one crew action at a time.
    if (m_acting)
        return false;
    setActing(true);
    Async::launch(this, actTask(action, fields), [this](const QString &message) {
        setError(message);
        setActing(false);
    });
    return true;
}

QCoro::Task<> CrewSettingsView::actTask(QString action, JSONValue::Object fields)
{
    QPointer<CrewSettingsView> self(this);
    OploStore *store = m_store;
    if (!store) {
        setActing(false);
        co_return;
    }
    fields.insert(QStringLiteral("action"), action);
    // The request's copy of a typed password goes with it.
    const Secrets::ReleaseFields release(fields, {QStringLiteral("current_password")});
    const JSONValue reply = co_await store->call(crewPath, QStringLiteral("POST"), fields);
    if (!self)
        co_return;
    m_data = reply;
    m_emailField->clear();
    setError(std::nullopt);
    const bool refreshes = action == QStringLiteral("create") ||
                           action == QStringLiteral("leave") || action == QStringLiteral("delete");
    // The buttons are enabled again before the reply's rows are shown, so the focus is back
    // on its control when a row that goes hands it to the next.
    if (!refreshes)
        setActing(false);
    showData();
    if (refreshes) {
        QPointer<OploStore> storeGuard(store);
        co_await store->refresh();
        // The refresh rebuilds the section: this screen may be gone now.
        if (!self)
            co_return;
    }
    setActing(false);
}

void CrewSettingsView::run(const QString &action, const QList<JSONValue> &args)
{
    Async::launch(this, runTask(m_model, action, args));
}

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
            if (old->busy())
                connect(old, &WorkflowModel::busyChanged, old, &QObject::deleteLater);
            else
                old->deleteLater();
        }
        connect(m_model, &WorkflowModel::stateChanged, this, [this] { rebuildWorkflowTab(); });
        connect(m_model, &WorkflowModel::dataChanged, this, [this] { rebuildWorkflowTab(); });
        connect(m_model, &WorkflowModel::busyChanged, this, &CrewSettingsView::updateWorkflowBusy);
        m_workflowShape = JSONValue();
        if (m_workflowContent) {
            m_workflowContent->hide();
            m_workflowContent->deleteLater();
            m_workflowContent = nullptr;
        }
        LayoutTools::clear(m_workflowLayout);
        LayoutTools::clear(m_workflowStatusSlot->layout());
        m_workflowStatusSlot->layout()->addWidget(new WorkflowStatus(m_model, m_workflowStatusSlot));
        rebuildWorkflowTab();
        Async::launch(this, runTask(m_model, std::nullopt, {}));
    }
    m_membersTab->setVisible(tab == QStringLiteral("crew"));
    m_workflowTab->setVisible(tab != QStringLiteral("crew"));
    m_workflowStatusSlot->setVisible(tab != QStringLiteral("crew"));
}

void CrewSettingsView::rebuildWorkflowTab()
{
    if (!m_model || m_tab == QStringLiteral("crew"))
        return;
    const JSONValue data = m_model->data();
    const JSONValue state = m_model->state();
    // What the tab's rows are made of; the rows are made again only when this changes, so a
    // reply that changes nothing here leaves fields, focus and cursor alone.
    JSONValue::Object shape{{QStringLiteral("tab"), m_tab},
                            {QStringLiteral("canManage"), m_data["can_manage"].flag()}};
    if (m_tab == QStringLiteral("modules")) {
        shape.insert(QStringLiteral("modules"), data["modules"]);
    }
    // Groups, their switches and contacts are kept row by row (showGroups, showEmergency).
    const JSONValue newShape(shape);
    const bool rebuild = !m_workflowContent || newShape != m_workflowShape;
    m_workflowShape = newShape;
    if (rebuild) {
        // Later, not now: the button that changed the shape may be the one being clicked.
        if (m_workflowContent) {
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

void CrewSettingsView::gate(QWidget *control, bool allowed)
{
    control->setProperty("workflowAllowed", allowed);
    FocusKeeper::setEnabled(control, allowed && !(m_model && m_model->busy()));
}

void CrewSettingsView::updateWorkflowBusy()
{
    if (!m_workflowContent)
        return;
    for (QWidget *control : m_workflowContent->findChildren<QWidget *>()) {
        const QVariant allowed = control->property("workflowAllowed");
        if (allowed.isValid())
            gate(control, allowed.toBool());
    }
}

void CrewSettingsView::dispatchConfirmed(const ConfirmedAction &action)
{
    if (action.action == QStringLiteral("delete-group")) {
        run(QStringLiteral("delete"), action.args);
        return;
    }
    act(action.action,
        {{QStringLiteral("memberId"), action.args.isEmpty() ? JSONValue() : action.args.first()}});
}
