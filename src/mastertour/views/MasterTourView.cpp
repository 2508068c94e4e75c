#include "mastertour/views/MasterTourView.h"

#include "core/TolvanRecord.h"
#include "mastertour/MasterTourModel.h"
#include "store/OploStore.h"
#include "ui/BusySpinner.h"
#include "ui/EmptyState.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "ui/StatusPill.h"
#include "ui/ValueTreeView.h"

#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *secondaryLabel(const QString &text, QWidget *parent, bool caption = false)
{
    QLabel *label = ShellStyle::plainLabel(text, parent);
    label->setWordWrap(true);
    if (caption)
        label->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(label);
    return label;
}

QGroupBox *plainBox(QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    box->setFlat(false);
    return box;
}

// A password field whose text leaves no undo history behind.
void wipe(QLineEdit *field)
{
    if (field)
        field->setText(QString());
}

// Keeps the model alive for one of its operations, which runs to its end on its own.
void start(const std::shared_ptr<MasterTourModel> &model, QCoro::Task<> work)
{
    Async::launch(model.get(), MasterTourModel::retained(model, std::move(work)));
}

QCoro::Task<> saveAndWipe(std::shared_ptr<MasterTourModel> model, OploStore *store,
                          JSONValue::Object body, QPointer<QLineEdit> key,
                          QPointer<QLineEdit> secret)
{
    co_await model->perform(store, QStringLiteral("master-tour"), QStringLiteral("PUT"), body);
    wipe(key);
    wipe(secret);
}

} // namespace

MasterTourView::MasterTourView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(std::make_shared<MasterTourModel>())
{
    QWidget *page = ScrollPage::install(this);
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(28, 28, 28, 28);
    auto *columnWidget = new QWidget(page);
    columnWidget->setMaximumWidth(1200);
    outer->addWidget(columnWidget, 1);
    outer->addStretch(0); // past the widest column, space stays on the trailing side
    m_column = new QVBoxLayout(columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(22);

    auto *headerRow = new QHBoxLayout;
    headerRow->addWidget(
        new SectionHeader(QStringLiteral("Master Tour"),
                          QStringLiteral("Connect tours, follow imports, and resolve held changes"),
                          columnWidget),
        1);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), columnWidget);
    connect(m_refresh, &QPushButton::clicked, this,
            [this] { start(m_model, m_model->refresh(m_store, true)); });
    headerRow->addWidget(m_refresh, 0, Qt::AlignVCenter);
    m_column->addLayout(headerRow);

    m_error = ShellStyle::plainLabel(QString(), columnWidget);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ShellStyle::makeError(m_error);
    m_column->addWidget(m_error);
    m_notice = secondaryLabel(QString(), columnWidget);
    m_column->addWidget(m_notice);
    m_spinner = new BusySpinner(columnWidget);
    m_column->addWidget(m_spinner, 0, Qt::AlignLeft);

    m_connectionBox = new QGroupBox(columnWidget);
    auto *connectionColumn = new QVBoxLayout(m_connectionBox);
    connectionColumn->setContentsMargins(16, 16, 16, 16);
    connectionColumn->setSpacing(14);
    m_apiKey = new QLineEdit(m_connectionBox);
    m_apiKey->setPlaceholderText(QStringLiteral("API key"));
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_secret = new QLineEdit(m_connectionBox);
    m_secret->setPlaceholderText(QStringLiteral("API secret"));
    m_secret->setEchoMode(QLineEdit::Password);
    connectionColumn->addWidget(m_apiKey);
    connectionColumn->addWidget(m_secret);
    auto *connectionButtons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("Save Connection"), m_connectionBox);
    m_disconnect = new QPushButton(QStringLiteral("Disconnect…"), m_connectionBox);
    connectionButtons->addWidget(m_save);
    connectionButtons->addWidget(m_disconnect);
    connectionButtons->addStretch(1);
    connectionColumn->addLayout(connectionButtons);
    m_column->addWidget(m_connectionBox);
    connect(m_save, &QPushButton::clicked, this, &MasterTourView::saveConnection);
    connect(m_disconnect, &QPushButton::clicked, this, &MasterTourView::askDisconnect);
    connect(m_apiKey, &QLineEdit::returnPressed, this, &MasterTourView::saveConnection);
    connect(m_secret, &QLineEdit::returnPressed, this, &MasterTourView::saveConnection);
    connect(m_apiKey, &QLineEdit::textChanged, this, &MasterTourView::updateEnabled);
    connect(m_secret, &QLineEdit::textChanged, this, &MasterTourView::updateEnabled);

    m_column->addStretch(1);

    MasterTourModel *model = m_model.get();
    connect(model, &MasterTourModel::errorChanged, this, &MasterTourView::updateMessages);
    connect(model, &MasterTourModel::noticeChanged, this, &MasterTourView::updateMessages);
    connect(model, &MasterTourModel::connectionChanged, this, [this] {
        updateConnectionBox();
        rebuildTours();
    });
    connect(model, &MasterTourModel::heldChanged, this, &MasterTourView::rebuildTours);
    connect(model, &MasterTourModel::runChanged, this, &MasterTourView::rebuildTours);
    auto idleChanged = [this] {
        updateEnabled();
        // A refused switch goes back to what the server holds.
        if (!unavailable())
            rebuildTours();
    };
    connect(model, &MasterTourModel::busyChanged, this, idleChanged);
    connect(model, &MasterTourModel::loadingChanged, this, idleChanged);

    updateMessages();
    updateConnectionBox();
    rebuildTours();
}

MasterTourView::~MasterTourView()
{
    // The screen's own load ends with it; tasks started by buttons go on with the model.
    m_watch.reset();
    m_model->disconnect(this);
}

bool MasterTourView::unavailable() const
{
    return m_model->busy() || m_model->loading();
}

void MasterTourView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_watch)
        return;
    m_watch = std::make_unique<CancellationSource>();
    start(m_model, m_model->watch(m_store, m_watch->token()));
}

void MasterTourView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_watch.reset(); // fires: the poll stops with the screen
    clearSecrets();
}

void MasterTourView::clearSecrets()
{
    wipe(m_apiKey);
    wipe(m_secret);
}

void MasterTourView::request(const QString &path, const QString &method,
                             const JSONValue::Object &body)
{
    start(m_model, m_model->perform(m_store, path, method, body));
}

void MasterTourView::resolve(qint64 id, const QString &choice)
{
    request(QStringLiteral("master-tour/held/resolve"), QStringLiteral("POST"),
            JSONValue::Object{{QStringLiteral("choice"), choice},
                              {QStringLiteral("ids"), JSONValue::Array{JSONValue(id)}}});
}

void MasterTourView::saveConnection()
{
    if (!m_save->isEnabled() || !m_connectionBox->isVisible())
        return;
    JSONValue::Object body{{QStringLiteral("api_key"), m_apiKey->text()},
                           {QStringLiteral("api_secret"), m_secret->text()}};
    // The typed secret leaves the fields at once; they are wiped again when the save returns.
    clearSecrets();
    start(m_model, saveAndWipe(m_model, m_store, std::move(body), m_apiKey, m_secret));
}

void MasterTourView::askDisconnect()
{
    if (m_disconnectDialog)
        return;
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Disconnect Master Tour?"),
                        QStringLiteral("Disconnect Master Tour?"), QMessageBox::Cancel, this);
    box->setInformativeText(QStringLiteral("Imported records stay in Tolvan."));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm =
        box->addButton(QStringLiteral("Disconnect"), QMessageBox::DestructiveRole);
    box->setDefaultButton(qobject_cast<QPushButton *>(box->button(QMessageBox::Cancel)));
    connect(confirm, &QPushButton::clicked, this,
            [this] { request(QStringLiteral("master-tour"), QStringLiteral("DELETE")); });
    m_disconnectDialog = box;
    box->open();
}

void MasterTourView::askSyncAll()
{
    if (m_syncAllDialog)
        return;
    auto *box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Sync every available Master Tour tour?"),
        QStringLiteral("Sync every available Master Tour tour?"), QMessageBox::Cancel, this);
    box->setInformativeText(QStringLiteral(
        "The latest tour list will be fetched first. Imports run on the server and continue if "
        "you leave this screen. Your hourly sync choices stay unchanged."));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm =
        box->addButton(QStringLiteral("Sync All Tours"), QMessageBox::AcceptRole);
    box->setDefaultButton(confirm);
    connect(confirm, &QPushButton::clicked, this,
            [this] { start(m_model, m_model->syncAll(m_store)); });
    m_syncAllDialog = box;
    box->open();
}

void MasterTourView::updateMessages()
{
    const std::optional<QString> error = m_model->error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const std::optional<QString> notice = m_model->notice();
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
}

void MasterTourView::updateConnectionBox()
{
    const bool connected = m_model->connected();
    m_connectionBox->setVisible(m_model->canManage());
    m_connectionBox->setTitle(connected
                                  ? QStringLiteral("Connected · ") +
                                        m_model->connection()[QStringLiteral("key_hint")].display()
                                  : QStringLiteral("Connect Master Tour"));
    m_disconnect->setVisible(connected);
    updateEnabled();
}

void MasterTourView::updateEnabled()
{
    const bool idle = !unavailable();
    m_spinner->setRunning(!idle);
    m_refresh->setEnabled(idle);
    const bool hasKey = !m_apiKey->text().isEmpty();
    const bool hasSecret = !m_secret->text().isEmpty();
    m_save->setEnabled(idle && hasKey && (m_model->connected() || hasSecret));
    m_disconnect->setEnabled(idle);
    for (const auto &[control, allowed] : std::as_const(m_actions))
        if (control)
            control->setEnabled(idle && allowed);
}

QPushButton *MasterTourView::actionButton(const QString &text, QWidget *parent, bool allowed)
{
    auto *button = new QPushButton(text, parent);
    button->setEnabled(!unavailable() && allowed);
    m_actions.append({button, allowed});
    return button;
}

void MasterTourView::rebuildTours()
{
    // The old part may hold the button whose press led here: it goes from the event loop.
    if (m_tourPart) {
        m_tourPart->hide();
        m_column->removeWidget(m_tourPart);
        m_tourPart->deleteLater();
        m_tourPart = nullptr;
    }
    m_actions.clear();
    if (!m_model->connected())
        return;

    auto *part = new QWidget(m_column->parentWidget());
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);

    auto *toolbar = new QHBoxLayout;
    QPushButton *refreshList = actionButton(QStringLiteral("Refresh Tour List"), part);
    connect(refreshList, &QPushButton::clicked, this,
            [this] { request(QStringLiteral("master-tour/refresh"), QStringLiteral("POST")); });
    QPushButton *syncAll = actionButton(QStringLiteral("Sync All Tours…"), part);
    syncAll->setDefault(true);
    connect(syncAll, &QPushButton::clicked, this, &MasterTourView::askSyncAll);
    toolbar->addWidget(refreshList);
    toolbar->addStretch(1);
    toolbar->addWidget(syncAll);
    layout->addLayout(toolbar);

    QLabel *note = secondaryLabel(
        QStringLiteral("Keep in sync updates a tour every hour. Sync All Tours runs once. Dates "
                       "deleted or edited in Tolvan are preserved; conflicting changes wait for "
                       "your review."),
        part);
    note->setFont(ShellStyle::callout());
    layout->addWidget(note);

    const QList<MasterTourItem> items = m_model->tours();
    if (items.isEmpty())
        layout->addWidget(new EmptyState(
            QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
            QStringLiteral("No tours found"),
            QStringLiteral("Refresh the tour list to check your Master Tour account."), part));
    for (const MasterTourItem &item : items)
        layout->addWidget(makeTourRow(item));

    if (!m_model->run().isNull()) {
        auto *details = new QGroupBox(QStringLiteral("Import details"), part);
        auto *detailsLayout = new QVBoxLayout(details);
        detailsLayout->setContentsMargins(14, 14, 14, 14);
        detailsLayout->addWidget(new ValueTreeView(m_model->run(), 0, details));
        layout->addWidget(details);
    }

    const JSONValue heldItems = m_model->held()[QStringLiteral("items")];
    const JSONValue::Array changes =
        heldItems.isArray() ? heldItems.arrayValue() : JSONValue::Array{};
    auto *heading = ShellStyle::plainLabel(
        QStringLiteral("Held changes · ") + QString::number(changes.size()), part);
    heading->setFont(ShellStyle::font(17, QFont::Bold));
    layout->addWidget(heading);
    if (changes.isEmpty())
        layout->addWidget(secondaryLabel(QStringLiteral("No changes need your review."), part));
    for (const JSONValue &change : changes)
        if (change.isObject())
            layout->addWidget(makeHeldRow(change));

    m_tourPart = part;
    // Before the closing stretch.
    m_column->insertWidget(m_column->count() - 1, part);
}

QWidget *MasterTourView::makeTourRow(const MasterTourItem &item)
{
    const JSONValue tour = item.value();
    auto *box = plainBox(m_column->parentWidget());
    box->setObjectName(QStringLiteral("tour-") + item.id());
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(18);

    auto *text = new QVBoxLayout;
    text->setSpacing(6);
    QLabel *name = ShellStyle::plainLabel(tour[QStringLiteral("name")].display(), box);
    name->setFont(ShellStyle::headline());
    text->addWidget(name);
    text->addWidget(secondaryLabel(tour[QStringLiteral("artist")].display(), box));
    const JSONValue run = tour[QStringLiteral("run")];
    if (!run.isNull())
        text->addWidget(runSummary(run));
    row->addLayout(text, 1);

    const std::optional<QString> path = item.path();
    auto *keep = new QCheckBox(QStringLiteral("Keep in sync"), box);
    keep->setChecked(MasterTourItem::flag(tour[QStringLiteral("synced")]));
    keep->setEnabled(!unavailable() && path.has_value());
    m_actions.append({keep, path.has_value()});
    if (path)
        connect(keep, &QCheckBox::clicked, this, [this, target = *path](bool on) {
            request(target, QStringLiteral("PUT"),
                    JSONValue::Object{{QStringLiteral("synced"), on}});
        });
    row->addWidget(keep);

    const bool active = item.active();
    QPushButton *sync =
        actionButton(active ? QStringLiteral("Syncing…") : QStringLiteral("Sync Now"), box,
                     !active && path.has_value());
    if (path)
        connect(sync, &QPushButton::clicked, this, [this, target = *path] {
            request(target + QStringLiteral("/sync"), QStringLiteral("POST"));
        });
    row->addWidget(sync);

    if (const std::optional<qint64> runID = run[QStringLiteral("id")].integer();
        runID && run.isObject()) {
        auto *details = new QPushButton(QStringLiteral("Details"), box);
        connect(details, &QPushButton::clicked, this,
                [this, id = *runID] { start(m_model, m_model->inspect(m_store, id)); });
        row->addWidget(details);
    }
    return box;
}

QWidget *MasterTourView::runSummary(const JSONValue &run)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    const QString status = run[QStringLiteral("status")].display();
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(new StatusPill(status, block));
    if (const std::optional<QString> message = run[QStringLiteral("message")].text()) {
        QLabel *label = ShellStyle::plainLabel(*message, block);
        label->setFont(ShellStyle::caption());
        label->setWordWrap(true);
        statusRow->addWidget(label, 1);
    }
    statusRow->addStretch(0);
    column->addLayout(statusRow);

    if (status == QStringLiteral("running") || status == QStringLiteral("queued")) {
        bool ok = false;
        double progress = run[QStringLiteral("progress")].display().toDouble(&ok);
        if (!ok || !std::isfinite(progress))
            progress = 0;
        auto *bar = new QProgressBar(block);
        bar->setRange(0, 1000);
        bar->setValue(int(std::clamp(progress, 0.0, 1.0) * 1000));
        bar->setTextVisible(false);
        bar->setMaximumWidth(260);
        column->addWidget(bar);
        column->addWidget(secondaryLabel(run[QStringLiteral("current")].display(), block, true));
    } else if (status == QStringLiteral("done") || status == QStringLiteral("failed")) {
        const JSONValue report = run[QStringLiteral("report")];
        const QString line =
            report[QStringLiteral("created")].display() + QStringLiteral(" created · ") +
            report[QStringLiteral("updated")].display() + QStringLiteral(" updated · ") +
            report[QStringLiteral("held")].display() + QStringLiteral(" held · ") +
            report[QStringLiteral("failed")].display() + QStringLiteral(" failed");
        column->addWidget(secondaryLabel(line, block, true));
    }
    return block;
}

QWidget *MasterTourView::makeHeldRow(const JSONValue &change)
{
    auto *box = plainBox(m_column->parentWidget());
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addWidget(new ValueTreeView(change, 0, box));
    const qint64 id = TolvanRecord(change.objectValue()).id();
    auto *buttons = new QHBoxLayout;
    QPushButton *keep = actionButton(QStringLiteral("Keep Tolvan"), box);
    QPushButton *overwrite = actionButton(QStringLiteral("Use Master Tour"), box);
    connect(keep, &QPushButton::clicked, this, [this, id] { resolve(id, QStringLiteral("keep")); });
    connect(overwrite, &QPushButton::clicked, this,
            [this, id] { resolve(id, QStringLiteral("overwrite")); });
    buttons->addWidget(keep);
    buttons->addWidget(overwrite);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}
