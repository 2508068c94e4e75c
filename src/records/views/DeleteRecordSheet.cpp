/*
 * Builds a modal dialog that confirms one pending record deletion: it shows the record's title and
 * summary, its crew, what the delete does for this kind, and for tours a checkbox that must be
 * ticked. sync() works out the buttons, spinner and error label from the list model's deleting and
 * error state, the checkbox, and whether the store is still on the workspace the request was made
 * in. It runs once at construction and again on the model's stateChanged, the store's
 * workspaceIDChanged and the checkbox's toggles. Delete starts confirm(), which awaits the model's
 * remove() and then either accepts the dialog or calls sync() again to show the failure.
 */
#include "records/views/DeleteRecordSheet.h"

#include "core/Async.h"
#include "store/OploStore.h"
#include "ui/BusySpinner.h"
#include "ui/PlainText.h"
#include "ui/FocusKeeper.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/WrappingLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The window title, heading and both button captions are all built from the kind's singular name,
// so a kind with the singular "tour" reads "Delete tour?" and "Keep tour".
DeleteRecordSheet::DeleteRecordSheet(OploStore *store, ResourceDeletion request,
                                     ResourceListModel *model, QWidget *parent)
    : QDialog(parent), m_store(store), m_request(std::move(request)), m_model(model)
{
    setObjectName(QStringLiteral("deleteRecordSheet"));
    setModal(true);
    const ResourceDefinition &definition = model->definition();
    const QString singular = definition.singular();
    PlainText::setWindowTitle(this, QStringLiteral("Delete ") + singular + QLatin1Char('?'));
    setFixedWidth(540);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(20);

    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("trash")).pixmap(22, 22));
    QLabel *title =
        ShellStyle::plainLabel(QStringLiteral("Delete ") + singular + QLatin1Char('?'), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(ShellStyle::font(20, QFont::Bold));
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);

    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("recordBox"));
    box->setStyleSheet(
        QStringLiteral("#recordBox { background: rgba(128,128,128,0.12); border-radius: 10px; }"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 16, 16, 16);
    boxLayout->setSpacing(8);
    QLabel *recordTitle = new WrappingLabel(definition.titleOf(m_request.record), box);
    recordTitle->setFont(ShellStyle::headline());
    recordTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(recordTitle);
    QLabel *summary = new WrappingLabel(definition.summaryOf(m_request.record), box);
    ShellStyle::makeSecondary(summary);
    // A record with no summary hides the label, so the box has no blank line.
    summary->setVisible(!summary->text().isEmpty());
    boxLayout->addWidget(summary);
    auto *crewRow = new QHBoxLayout;
    auto *crewIcon = new QLabel(box);
    crewIcon->setPixmap(symbolIcon(QStringLiteral("person.2")).pixmap(14, 14));
    // The crew line is read once here; sync() does not refresh it.
    m_crew = ShellStyle::plainLabel(crewLine(), box);
    m_crew->setObjectName(QStringLiteral("crewLine"));
    m_crew->setFont(ShellStyle::callout());
    crewRow->addWidget(crewIcon);
    crewRow->addWidget(m_crew, 1);
    boxLayout->addLayout(crewRow);
    layout->addWidget(box);

    QLabel *effect = new WrappingLabel(definition.deletionEffect(), this);
    layout->addWidget(effect);
    QLabel *undo =
        ShellStyle::plainLabel(QStringLiteral("You can’t undo this in Tolvan Oplo."), this);
    undo->setFont(ShellStyle::font(13, QFont::DemiBold));
    layout->addWidget(undo);

    // Only the "tours" kind creates the checkbox; for every other kind m_understood stays null,
    // which sync() counts as acknowledged.
    if (definition.id == u"tours") {
        m_understood = PlainText::checkBox(
            QStringLiteral("I understand the events will no longer belong to a tour."), this);
        m_understood->setObjectName(QStringLiteral("understood"));
        connect(m_understood, &QCheckBox::toggled, this, &DeleteRecordSheet::sync);
        layout->addWidget(m_understood);
    }

    m_error = ShellStyle::errorLabel(this, QStringLiteral("error"));
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    m_keep = new QPushButton(PlainText::mnemonicFree(QStringLiteral("Keep ") + singular), this);
    m_keep->setObjectName(QStringLiteral("keep"));
    connect(m_keep, &QPushButton::clicked, this, &DeleteRecordSheet::reject);
    m_spinner = new BusySpinner(this);
    m_delete = new QPushButton(PlainText::mnemonicFree(QStringLiteral("Delete ") + singular), this);
    m_delete->setObjectName(QStringLiteral("delete"));
    // Neither button is auto-default, so pressing Return does not press Delete or Keep.
    m_delete->setAutoDefault(false);
    ShellStyle::makeDestructive(m_delete);
    m_keep->setAutoDefault(false);
    // confirm() is a coroutine, so it is started through Async::launch with this dialog as its
    // context rather than called directly.
    connect(m_delete, &QPushButton::clicked, this, [this] { Async::launch(this, confirm()); });
    buttons->addWidget(m_keep);
    buttons->addStretch(1);
    buttons->addWidget(m_spinner);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);
    // The width stays the fixed 540; only the height follows the (wrapped) content.

    connect(model, &ResourceListModel::stateChanged, this, &DeleteRecordSheet::sync);
    // With no store, the workspace signal is not connected, and Delete stays disabled because
    // sync() then finds no matching crew.
    if (store)
        connect(store, &OploStore::workspaceIDChanged, this, &DeleteRecordSheet::sync);
    // Sets the first state before the dialog is shown, so the buttons already reflect a delete or
    // error that is in progress.
    sync();
}

// In preview the practice text wins over any crew. Otherwise the current team id is looked up
// among the store's teams by id, and its "name" is shown; with no current team, or an id that is
// not among the teams, the line falls back to "Your crew".
QString DeleteRecordSheet::crewLine() const
{
    if (!m_store)
        return QStringLiteral("Your crew");
    if (m_store->isPreview())
        return QStringLiteral("Practice mode — sample data only");
    if (const auto crew = m_store->currentTeamID()) {
        for (const TolvanRecord &team : m_store->teams()) {
            if (team.id() == *crew)
                return team.text(QStringLiteral("name"));
        }
    }
    return QStringLiteral("Your crew");
}

void DeleteRecordSheet::sync()
{
    // The model is held through a QPointer, so once it is destroyed this counts as not deleting,
    // with no error.
    const bool deleting = m_model && m_model->deleting();
    const auto error = m_model ? m_model->error() : std::nullopt;
    PlainText::set(m_error, error.value_or(QString()));
    m_error->setVisible(error.has_value());
    FocusKeeper::setEnabled(m_keep, !deleting);
    m_spinner->setRunning(deleting);
    const bool acknowledged = !m_understood || m_understood->isChecked();
    // The request captured the workspace it was made in. If the user switches crew while the sheet
    // is open, the ids stop matching and Delete is disabled, so a record is never deleted from the
    // wrong crew.
    const bool sameCrew = m_store && m_store->workspaceID() == m_request.workspace;
    // Delete needs all four: no delete running, the tours box ticked or absent, the same crew, and
    // a live model.
    FocusKeeper::setEnabled(m_delete, !deleting && acknowledged && sameCrew && m_model);
    if (m_understood)
        FocusKeeper::setEnabled(m_understood, !deleting);
}

// Escape and the window's close button also come through here, so none of them can dismiss the
// sheet mid-delete.
void DeleteRecordSheet::reject()
{
    // Not while the delete runs: its outcome must be seen here.
    if (m_model && m_model->deleting())
        return;
    QDialog::reject();
}

QCoro::Task<> DeleteRecordSheet::confirm()
{
    // The dialog can be destroyed while remove() is awaited; this guard is checked before any
    // member is touched afterwards.
    QPointer<DeleteRecordSheet> self(this);
    QPointer<ResourceListModel> model = m_model;
    // The button's enabled state already encodes every rule sync() applies, so a click that
    // arrives after the state changed does nothing.
    if (!model || !m_delete->isEnabled())
        co_return;
    const bool removed = co_await model->remove(m_request, m_store);
    if (!self)
        co_return;
    // On failure the model holds the error, and sync() shows it and enables the buttons again.
    if (removed)
        accept();
    else
        sync();
}
