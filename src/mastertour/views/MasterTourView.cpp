/*
 * Builds the Master Tour screen over one shared MasterTourModel and redraws its parts from the
 * model's change signals. The connection box, tour rows, run details and held-change rows are all
 * rebuilt from the model's JSON: rows are matched by key so existing widgets, and whatever the
 * user has opened in them, survive a reload. Each action control stores its own allowance in a
 * property, and updateEnabled combines it with the model being idle whenever either changes. Every
 * server operation is launched through start, so it keeps the model alive and runs to its end even
 * after this view is destroyed. A non-spontaneous show starts a poll that a hide or destruction
 * cancels.
 */
#include "mastertour/views/MasterTourView.h"

#include "core/TolvanRecord.h"
#include "mastertour/MasterTourModel.h"
#include "store/OploStore.h"
#include "ui/ConfirmationDialog.h"
#include "ui/BusySpinner.h"
#include "ui/EmptyState.h"
#include "ui/FocusKeeper.h"
#include "ui/PlainText.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "ui/StatusPill.h"
#include "ui/ValueTreeView.h"
#include "ui/WrappingLabel.h"

#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Properties of the tour and held-change controls.
const char *const allowedKey = "allowed"; // usable once the model is idle
// pathKey holds a tour's server path ("" when its id is unsafe); runKey holds the run id that
// "Details" loads.
const char *const pathKey = "tourPath";
const char *const runKey = "runID";

QLabel *secondaryLabel(const QString &text, QWidget *parent, bool caption = false)
{
    QLabel *label = new WrappingLabel(text, parent);
    // Captions get the smaller caption font; all secondary labels get the secondary style.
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
    // The field arrives as a QPointer, so after the view is destroyed it is null and nothing is
    // wiped.
    if (field)
        field->setText(QString());
}

// Keeps the model alive for one of its operations, which runs to its end on its own.
void start(const std::shared_ptr<MasterTourModel> &model, QCoro::Task<> work)
{
    // The model is also the context object for the launch, and the shared pointer copied into
    // `retained` keeps it from being deleted before the task ends.
    Async::launch(model.get(), MasterTourModel::retained(model, std::move(work)));
}

QCoro::Task<> saveAndWipe(std::shared_ptr<MasterTourModel> model, OploStore *store,
                          JSONValue::Object body, QPointer<QLineEdit> key,
                          QPointer<QLineEdit> secret)
{
    co_await model->perform(store, QStringLiteral("master-tour"), QStringLiteral("PUT"), body);
    // Runs after the save has answered, so text typed while it was pending is wiped too; fields of
    // a view that is gone are skipped.
    wipe(key);
    wipe(secret);
}

// Reads one run's details and brings them into sight: they open under the tours, often below
// the fold, where the click would seem to do nothing.
QCoro::Task<> inspectAndShow(std::shared_ptr<MasterTourModel> model, OploStore *store, qint64 id,
                             QPointer<QWidget> details)
{
    co_await model->inspect(store, id);
    // Revealed only when the model still shows the asked-for run: a failed read or a later click
    // leaves it showing another run, and then nothing scrolls.
    if (details && details->isVisible() && model->run()[QStringLiteral("id")].integer() == id)
        ScrollPage::reveal(details);
}

// The run's progress in thousandths (0 when it does not read as a number).
int perMille(const JSONValue &run)
{
    bool ok = false;
    double progress = run[QStringLiteral("progress")].display().toDouble(&ok);
    // Text that is no number, and values such as infinity, count as 0.
    if (!ok || !std::isfinite(progress))
        progress = 0;
    // For example "0.4567" gives 456 (456.7 truncated), "1.5" is clamped to 1000 and "-2" to 0.
    return int(std::clamp(progress, 0.0, 1.0) * 1000);
}

QString reportLine(const JSONValue &run)
{
    const JSONValue report = run[QStringLiteral("report")];
    // For example a report of 4, 2, 1 and 0 reads "4 created · 2 updated · 1 held · 0 failed".
    return report[QStringLiteral("created")].display() + QStringLiteral(" created · ") +
           report[QStringLiteral("updated")].display() + QStringLiteral(" updated · ") +
           report[QStringLiteral("held")].display() + QStringLiteral(" held · ") +
           report[QStringLiteral("failed")].display() + QStringLiteral(" failed");
}

// What decides the pieces of a run block: its status and whether it has a message.
QString runShape(const JSONValue &run)
{
    // A null run has the empty shape, which differs from every non-null one.
    if (run.isNull())
        return QString();
    // For example "running|m" and "running" differ, because only the first has a message label to
    // update.
    return run[QStringLiteral("status")].display() +
           (run[QStringLiteral("message")].text() ? QStringLiteral("|m") : QString());
}

// Brings a run block made for a run of the same shape to `run`.
void updateRunSummary(QWidget *block, const JSONValue &run)
{
    const auto setText = [block](const char *name, const QString &text) {
        // Labels the block does not have are skipped: a "done" block has no "runCurrent", a
        // running one no "runReport".
        if (auto *label = block->findChild<QLabel *>(QLatin1String(name)))
            PlainText::set(label, text);
    };
    setText("runMessage", run[QStringLiteral("message")].text().value_or(QString()));
    setText("runCurrent", run[QStringLiteral("current")].display());
    setText("runReport", reportLine(run));
    if (auto *bar = block->findChild<QProgressBar *>())
        bar->setValue(perMille(run));
}

} // namespace

struct MasterTourView::TourRow {
    QString key;
    // A QPointer because a removed row's box is deleted later by the event loop.
    QPointer<QGroupBox> box;
    QLabel *name = nullptr;
    QLabel *artist = nullptr;
    QVBoxLayout *text = nullptr;
    QWidget *runBlock = nullptr;
    // Compared with the next tour reply to decide whether the block needs touching.
    JSONValue run; // what runBlock shows
    QCheckBox *keep = nullptr;
    QPushButton *sync = nullptr;
    QPushButton *details = nullptr;
};

struct MasterTourView::HeldRow {
    // The held record's id, the key matchRows compares.
    qint64 key = 0;
    QPointer<QGroupBox> box;
    QVBoxLayout *column = nullptr;
    ValueTreeView *tree = nullptr;
};

MasterTourView::MasterTourView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(std::make_shared<MasterTourModel>())
{
    QWidget *page = ScrollPage::install(this);
    auto *outer = new QHBoxLayout(page);
    // The column stops at 1200 wide; any width past that goes to the stretch on the right.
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

    m_error = ShellStyle::errorLabel(columnWidget);
    m_spinner = new BusySpinner(columnWidget);
    m_notice = secondaryLabel(QString(), columnWidget);
    ScrollPage::spacedUnder(m_column, headerRow,
                            ScrollPage::messageBox(m_error, m_spinner, m_notice, columnWidget));

    m_connectionBox = new QGroupBox(columnWidget);
    auto *connectionColumn = new QVBoxLayout(m_connectionBox);
    connectionColumn->setContentsMargins(16, 16, 16, 16);
    connectionColumn->setSpacing(14);
    m_apiKey = new QLineEdit(m_connectionBox);
    m_apiKey->setPlaceholderText(QStringLiteral("API key"));
    m_apiKey->setAccessibleName(m_apiKey->placeholderText());
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_secret = new QLineEdit(m_connectionBox);
    m_secret->setPlaceholderText(QStringLiteral("API secret"));
    m_secret->setAccessibleName(m_secret->placeholderText());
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
    connect(m_apiKey, &QLineEdit::textChanged, this, &MasterTourView::updateEnabled);
    connect(m_secret, &QLineEdit::textChanged, this, &MasterTourView::updateEnabled);

    m_column->addStretch(1);

    MasterTourModel *model = m_model.get();
    connect(model, &MasterTourModel::errorChanged, this, &MasterTourView::updateMessages);
    connect(model, &MasterTourModel::noticeChanged, this, &MasterTourView::updateMessages);
    // A new connection can change both whether the box is shown and which tours and held changes
    // are listed.
    connect(model, &MasterTourModel::connectionChanged, this, [this] {
        updateConnectionBox();
        updateTours();
    });
    connect(model, &MasterTourModel::heldChanged, this, &MasterTourView::updateTours);
    connect(model, &MasterTourModel::runChanged, this, &MasterTourView::updateDetails);
    // On each change of busy or loading, the buttons are re-enabled or disabled, and once idle the
    // rows are filled again from the model, so a checkbox the user clicked is set back to the
    // server's "synced" value.
    auto idleChanged = [this] {
        updateEnabled();
        // A refused switch goes back to what the server holds.
        if (!unavailable())
            updateTours();
    };
    connect(model, &MasterTourModel::busyChanged, this, idleChanged);
    connect(model, &MasterTourModel::loadingChanged, this, idleChanged);

    // The tour part must exist before updateTours, which shows or hides it and fills its lists.
    buildTourPart();
    updateMessages();
    updateConnectionBox();
    updateTours();
}

MasterTourView::~MasterTourView()
{
    // The screen's own load ends with it; tasks started by buttons go on with the model.
    m_watch.reset();
    // The model can outlive the view through tasks started by its buttons, so its signals stop
    // reaching this view before the rest of it is torn down.
    m_model->disconnect(this);
}

bool MasterTourView::unavailable() const
{
    return m_model->busy() || m_model->loading();
}

void MasterTourView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring the window from minimised neither reloads nor clears a shown failure.
    if (event->spontaneous() || m_watch)
        return;
    m_watch = std::make_unique<CancellationSource>();
    start(m_model, m_model->watch(m_store, m_watch->token()));
}

void MasterTourView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;      // minimised: the screen is still the one on show
    m_watch.reset(); // fires: the poll stops with the screen
    // Typed credentials do not stay in the fields of a screen that is no longer shown.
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
    // Resolves one held change: "keep" or "overwrite" applied to a list holding only `id`.
    request(QStringLiteral("master-tour/held/resolve"), QStringLiteral("POST"),
            JSONValue::Object{{QStringLiteral("choice"), choice},
                              {QStringLiteral("ids"), JSONValue::Array{JSONValue(id)}}});
}

void MasterTourView::saveConnection()
{
    // A call that does not come from an enabled, shown Save button sends nothing.
    if (!m_save->isEnabled() || !m_connectionBox->isVisible())
        return;
    // The body is built before the fields are wiped; in the other order an empty key and secret
    // would be sent.
    JSONValue::Object body{{QStringLiteral("api_key"), m_apiKey->text()},
                           {QStringLiteral("api_secret"), m_secret->text()}};
    // The typed secret leaves the fields at once; they are wiped again when the save returns.
    clearSecrets();
    start(m_model, saveAndWipe(m_model, m_store, std::move(body), m_apiKey, m_secret));
}

void MasterTourView::askDisconnect()
{
    // A second click while the stored dialog is set opens no second dialog.
    if (m_disconnectDialog)
        return;
    auto *box = new ConfirmationDialog(QStringLiteral("Disconnect Master Tour?"), this);
    box->setMessage(QStringLiteral("Imported records stay in Tolvan."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm =
        box->addAction(QStringLiteral("Disconnect"), ConfirmationDialog::Style::Destructive);
    // The request goes out only from the Disconnect button; closing the dialog any other way sends
    // nothing.
    connect(confirm, &QPushButton::clicked, this,
            [this] { request(QStringLiteral("master-tour"), QStringLiteral("DELETE")); });
    m_disconnectDialog = box;
    box->open();
}

void MasterTourView::askSyncAll()
{
    // Same single-dialog rule as askDisconnect.
    if (m_syncAllDialog)
        return;
    auto *box =
        new ConfirmationDialog(QStringLiteral("Sync every available Master Tour tour?"), this);
    box->setMessage(QStringLiteral(
        "The latest tour list will be fetched first. Imports run on the server and continue if "
        "you leave this screen. Your hourly sync choices stay unchanged."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *confirm =
        box->addAction(QStringLiteral("Sync All Tours"), ConfirmationDialog::Style::Prominent);
    connect(confirm, &QPushButton::clicked, this,
            [this] { start(m_model, m_model->syncAll(m_store)); });
    m_syncAllDialog = box;
    box->open();
}

void MasterTourView::updateMessages()
{
    const std::optional<QString> error = m_model->error();
    PlainText::set(m_error, error.value_or(QString()));
    // Visibility follows whether a message is set, not whether it has text.
    m_error->setVisible(error.has_value());
    const std::optional<QString> notice = m_model->notice();
    PlainText::set(m_notice, notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
}

void MasterTourView::updateConnectionBox()
{
    const bool connected = m_model->connected();
    // Accounts that cannot manage the link see no connection box at all, connected or not.
    m_connectionBox->setVisible(m_model->canManage());
    PlainText::setTitle(m_connectionBox,
                        connected ? QStringLiteral("Connected · ") +
                                        m_model->connection()[QStringLiteral("key_hint")].display()
                                  : QStringLiteral("Connect Master Tour"));
    m_disconnect->setVisible(connected);
    updateEnabled();
}

void MasterTourView::updateEnabled()
{
    const bool idle = !unavailable();
    m_spinner->setRunning(!idle);
    FocusKeeper::setEnabled(m_refresh, idle);
    const bool hasKey = !m_apiKey->text().isEmpty();
    const bool hasSecret = !m_secret->text().isEmpty();
    // A key is always needed; a secret only before connecting. For example, connected with a key
    // typed and the secret empty, Save is enabled.
    FocusKeeper::setEnabled(m_save, idle && hasKey && (m_model->connected() || hasSecret));
    FocusKeeper::setEnabled(m_disconnect, idle);
    // Controls of deleted rows turn into null QPointers and are dropped here before any is used.
    m_actions.removeAll(nullptr);
    for (const QPointer<QWidget> &control : std::as_const(m_actions))
        FocusKeeper::setEnabled(control, idle && control->property(allowedKey).toBool());
}

void MasterTourView::setAllowed(QWidget *control, bool allowed)
{
    // Kept as a property so updateEnabled can recombine it with idleness later without asking the
    // row.
    control->setProperty(allowedKey, allowed);
    if (!m_actions.contains(control))
        m_actions.append(control);
    FocusKeeper::setEnabled(control, !unavailable() && allowed);
}

QPushButton *MasterTourView::actionButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    setAllowed(button, true);
    return button;
}

namespace {

// Puts `rows` in the order of `keys`, keeping the row of each key (the first unused one when
// keys repeat) and making the missing ones; rows whose key is gone leave. The layout follows.
template <typename Row, typename Key, typename Make>
void matchRows(std::vector<std::unique_ptr<Row>> &rows, const QList<Key> &keys, QVBoxLayout *layout,
               Make make)
{
    std::vector<std::unique_ptr<Row>> next;
    next.reserve(keys.size());
    for (const Key &key : keys) {
        // A row already taken is a null unique_ptr in `rows`, so a repeated key finds the next row
        // with that key or gets a new one. For example rows [a, b] and keys [b, a, b] give b, a
        // and a new b.
        auto found = std::find_if(rows.begin(), rows.end(),
                                  [&](const auto &row) { return row && row->key == key; });
        next.push_back(found != rows.end() ? std::move(*found) : make(key));
    }
    // Whatever is still in `rows` lost its key; it is hidden at once because deleteLater deletes
    // it only when control returns to the event loop.
    for (const auto &gone : rows)
        if (gone && gone->box) {
            layout->removeWidget(gone->box);
            gone->box->hide();
            gone->box->deleteLater();
        }
    rows = std::move(next);
    // Assumes the layout holds only row boxes: index i must show row i, and a box that is missing
    // or out of place is moved there; a new box is not in the layout yet, so removeWidget does
    // nothing for it.
    for (int i = 0; i < int(rows.size()); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (!item || item->widget() != rows[i]->box.data()) {
            layout->removeWidget(rows[i]->box);
            layout->insertWidget(i, rows[i]->box);
        }
    }
}

} // namespace

void MasterTourView::buildTourPart()
{
    // Everything below the connection box lives in this one widget, so updateTours can hide all of
    // it when not connected.
    auto *part = new QWidget(m_column->parentWidget());
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);

    auto *toolbar = new QHBoxLayout;
    QPushButton *refreshList = actionButton(QStringLiteral("Refresh Tour List"), part);
    connect(refreshList, &QPushButton::clicked, this,
            [this] { request(QStringLiteral("master-tour/refresh"), QStringLiteral("POST")); });
    QPushButton *syncAll = actionButton(QStringLiteral("Sync All Tours…"), part);
    ShellStyle::makeProminent(syncAll);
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

    // Shown by updateTourRows only when the connected account lists no tours.
    m_noTours = new EmptyState(
        QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"),
        QStringLiteral("No tours found"),
        QStringLiteral("Refresh the tour list to check your Master Tour account."), part);
    layout->addWidget(m_noTours);
    m_tourList = new QVBoxLayout;
    m_tourList->setContentsMargins(0, 0, 0, 0);
    m_tourList->setSpacing(22);
    layout->addLayout(m_tourList);

    // Starts empty; updateDetails adds the run tree and hides the box when no run is chosen.
    m_details = new QGroupBox(QStringLiteral("Import details"), part);
    auto *detailsLayout = new QVBoxLayout(m_details);
    detailsLayout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(m_details);

    m_heldHeading = ShellStyle::plainLabel(QString(), part);
    m_heldHeading->setFont(ShellStyle::font(17, QFont::Bold));
    layout->addWidget(m_heldHeading);
    m_noHeld = secondaryLabel(QStringLiteral("No changes need your review."), part);
    layout->addWidget(m_noHeld);
    m_heldList = new QVBoxLayout;
    m_heldList->setContentsMargins(0, 0, 0, 0);
    m_heldList->setSpacing(22);
    layout->addLayout(m_heldList);

    m_tourPart = part;
    // Before the closing stretch.
    m_column->insertWidget(m_column->count() - 1, part);
}

void MasterTourView::updateTours()
{
    const bool connected = m_model->connected();
    m_tourPart->setVisible(connected);
    if (!connected) {
        // Nothing of a connection that is gone stays behind, hidden or not.
        matchRows(m_tourRows, QList<QString>{}, m_tourList,
                  [this](const QString &id) { return makeTourRow(id); });
        matchRows(m_heldRows, QList<qint64>{}, m_heldList,
                  [this](qint64 id) { return makeHeldRow(id); });
        updateDetails();
        return;
    }
    updateTourRows();
    updateDetails();
    updateHeldRows();
}

void MasterTourView::updateTourRows()
{
    const QList<MasterTourItem> items = m_model->tours();
    QList<QString> ids;
    ids.reserve(items.size());
    for (const MasterTourItem &item : items)
        ids.append(item.id());
    matchRows(m_tourRows, ids, m_tourList, [this](const QString &id) { return makeTourRow(id); });
    // After matchRows the rows are in the same order and number as `items`, so index i of one is
    // index i of the other.
    for (qsizetype i = 0; i < items.size(); ++i)
        fillTourRow(*m_tourRows[size_t(i)], items[i]);
    m_noTours->setVisible(items.isEmpty());
}

std::unique_ptr<MasterTourView::TourRow> MasterTourView::makeTourRow(const QString &id)
{
    auto row = std::make_unique<TourRow>();
    row->key = id;
    auto *box = plainBox(m_tourPart);
    row->box = box;
    // The object name includes the tour id, which isSafePathPiece may still reject; such a row
    // shows but its server actions stay disabled.
    box->setObjectName(QStringLiteral("tour-") + id);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(18);

    row->text = new QVBoxLayout;
    row->text->setSpacing(6);
    row->name = ShellStyle::plainLabel(QString(), box);
    row->name->setFont(ShellStyle::headline());
    row->text->addWidget(row->name);
    row->artist = secondaryLabel(QString(), box);
    row->text->addWidget(row->artist);
    layout->addLayout(row->text, 1);

    // The controls read their target when used, so a reply that changes it needs no new ones.
    row->keep = new QCheckBox(QStringLiteral("Keep in sync"), box);
    // Reacts to `clicked`, which Qt emits only for user interaction, so fillTourRow's setChecked
    // sends no request.
    connect(row->keep, &QCheckBox::clicked, this, [this, keep = row->keep](bool on) {
        const QString target = keep->property(pathKey).toString();
        // An empty target marks an unsafe id; the click then sends nothing.
        if (!target.isEmpty())
            request(target, QStringLiteral("PUT"),
                    JSONValue::Object{{QStringLiteral("synced"), on}});
    });
    layout->addWidget(row->keep);
    row->sync = actionButton(QStringLiteral("Sync Now"), box);
    connect(row->sync, &QPushButton::clicked, this, [this, sync = row->sync] {
        const QString target = sync->property(pathKey).toString();
        if (!target.isEmpty())
            request(target + QStringLiteral("/sync"), QStringLiteral("POST"));
    });
    layout->addWidget(row->sync);
    row->details = new QPushButton(QStringLiteral("Details"), box);
    connect(row->details, &QPushButton::clicked, this, [this, details = row->details] {
        // Reads the run id stored by fillTourRow at click time, so a later poll's new run is the
        // one loaded.
        start(m_model,
              inspectAndShow(m_model, m_store, details->property(runKey).toLongLong(), m_details));
    });
    // A tour with no import yet has no "Details": its switch and "Sync Now" close the row.
    layout->addWidget(row->details);
    return row;
}

void MasterTourView::fillTourRow(TourRow &row, const MasterTourItem &item)
{
    const JSONValue tour = item.value();
    const auto setText = [](QLabel *label, const QString &text) { PlainText::set(label, text); };
    setText(row.name, tour[QStringLiteral("name")].display());
    setText(row.artist, tour[QStringLiteral("artist")].display());

    const JSONValue run = tour[QStringLiteral("run")];
    // An unchanged run leaves the block and its widgets alone.
    if (run != row.run) {
        // A running import moves on with every poll: its texts and bar change in place. A run
        // of another kind gets a new block (it holds nothing the user can focus).
        if (row.runBlock && runShape(run) == runShape(row.run)) {
            updateRunSummary(row.runBlock, run);
        } else {
            delete row.runBlock;
            // A null run leaves the row with no block; any other run gets a new block placed under
            // the name and artist.
            row.runBlock = run.isNull() ? nullptr : runSummary(run, row.box);
            if (row.runBlock)
                row.text->addWidget(row.runBlock);
        }
        row.run = run;
    }

    const std::optional<QString> path = item.path();
    const QString target = path.value_or(QString());
    row.keep->setProperty(pathKey, target);
    row.sync->setProperty(pathKey, target);
    const bool synced = MasterTourItem::flag(tour[QStringLiteral("synced")]);
    if (row.keep->isChecked() != synced)
        row.keep->setChecked(synced);
    // Keeping in sync needs a server path, so a tour with an unsafe id cannot be switched.
    setAllowed(row.keep, path.has_value());

    const bool active = item.active();
    const QString syncTitle = active ? QStringLiteral("Syncing…") : QStringLiteral("Sync Now");
    if (row.sync->text() != syncTitle)
        row.sync->setText(syncTitle);
    // Disabled while its import is queued or running, then titled "Syncing…".
    setAllowed(row.sync, !active && path.has_value());

    const std::optional<qint64> runID = run[QStringLiteral("id")].integer();
    // "Details" shows only when the run is an object with an integer id; otherwise it stays hidden
    // and runKey holds 0.
    const bool hasDetails = runID && run.isObject();
    row.details->setProperty(runKey, runID.value_or(0));
    row.details->setVisible(hasDetails);
}

QWidget *MasterTourView::runSummary(const JSONValue &run, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    const QString status = run[QStringLiteral("status")].display();
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(new StatusPill(status, block));
    // The message label is made only when the run has text in "message", which is why runShape
    // tells runs with and without a message apart.
    if (const std::optional<QString> message = run[QStringLiteral("message")].text()) {
        QLabel *label = new WrappingLabel(*message, block);
        label->setObjectName(QStringLiteral("runMessage"));
        label->setFont(ShellStyle::caption());
        statusRow->addWidget(label, 1);
    }
    statusRow->addStretch(0);
    column->addLayout(statusRow);

    // Queued and running runs get a progress bar out of 1000 and the current step; done and failed
    // runs get the report line; any other status shows only its pill.
    if (status == QStringLiteral("running") || status == QStringLiteral("queued")) {
        auto *bar = new QProgressBar(block);
        bar->setRange(0, 1000);
        bar->setValue(perMille(run));
        bar->setTextVisible(false);
        bar->setMaximumWidth(260);
        column->addWidget(bar);
        QLabel *current = secondaryLabel(run[QStringLiteral("current")].display(), block, true);
        current->setObjectName(QStringLiteral("runCurrent"));
        column->addWidget(current);
    } else if (status == QStringLiteral("done") || status == QStringLiteral("failed")) {
        QLabel *report = secondaryLabel(reportLine(run), block, true);
        report->setObjectName(QStringLiteral("runReport"));
        column->addWidget(report);
    }
    return block;
}

void MasterTourView::updateDetails()
{
    // While disconnected the chosen run is treated as none, so the details box hides.
    const JSONValue run = m_model->connected() ? m_model->run() : JSONValue();
    m_details->setVisible(!run.isNull());
    // An equal run keeps its tree and the groups the user opened in it.
    if (run.isNull() || (m_detailsTree && m_detailsTree->value() == run))
        return;
    // A new run is a new tree; the same run keeps the groups the user opened.
    delete m_detailsTree;
    m_detailsTree = new ValueTreeView(run, 0, m_details);
    m_details->layout()->addWidget(m_detailsTree);
}

void MasterTourView::updateHeldRows()
{
    const JSONValue heldItems = m_model->held()[QStringLiteral("items")];
    const JSONValue::Array changes =
        heldItems.isArray() ? heldItems.arrayValue() : JSONValue::Array{};
    // The count includes every item, while the rows below are made only for object items; with
    // three items of which one is not an object, the heading reads 3 and two rows show.
    m_heldHeading->setText(QStringLiteral("Held changes · ") + QString::number(changes.size()));
    m_noHeld->setVisible(changes.isEmpty());
    QList<JSONValue> shown;
    QList<qint64> ids;
    for (const JSONValue &change : changes)
        if (change.isObject()) {
            shown.append(change);
            // A held change's row key is the record id read through TolvanRecord.
            ids.append(TolvanRecord(change.objectValue()).id());
        }
    matchRows(m_heldRows, ids, m_heldList, [this](qint64 id) { return makeHeldRow(id); });
    for (qsizetype i = 0; i < shown.size(); ++i) {
        HeldRow &row = *m_heldRows[size_t(i)];
        // A row whose change is unchanged keeps its tree; any other gets a new tree placed above
        // its buttons.
        if (row.tree && row.tree->value() == shown[i])
            continue;
        delete row.tree;
        row.tree = new ValueTreeView(shown[i], 0, row.box);
        row.column->insertWidget(0, row.tree);
    }
}

std::unique_ptr<MasterTourView::HeldRow> MasterTourView::makeHeldRow(qint64 id)
{
    auto row = std::make_unique<HeldRow>();
    row->key = id;
    auto *box = plainBox(m_tourPart);
    row->box = box;
    row->column = new QVBoxLayout(box);
    row->column->setContentsMargins(14, 14, 14, 14);
    row->column->setSpacing(12);
    auto *buttons = new QHBoxLayout;
    QPushButton *keep = actionButton(QStringLiteral("Keep Tolvan"), box);
    QPushButton *overwrite = actionButton(QStringLiteral("Use Master Tour"), box);
    // Each button captures the record id the row was made for; the row is matched by that same id,
    // so the id stays correct.
    connect(keep, &QPushButton::clicked, this, [this, id] { resolve(id, QStringLiteral("keep")); });
    connect(overwrite, &QPushButton::clicked, this,
            [this, id] { resolve(id, QStringLiteral("overwrite")); });
    buttons->addWidget(keep);
    buttons->addWidget(overwrite);
    buttons->addStretch(1);
    row->column->addLayout(buttons);
    return row;
}
