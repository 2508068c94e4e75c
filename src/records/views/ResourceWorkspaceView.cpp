/*
 * Shows one kind of resource as a list and a detail side: the list pane draws the list model's
 * rows through a RecordFilterModel (search, and dates for events), and the detail side shows the
 * selected record with a header, a strip of tabs (details plus each available relation) and that
 * tab's content. The model holds the selection: a row the user picks goes to userPicked, which
 * asks the model to select it, and the model's stateChanged runs sync, which refreshes the list,
 * mirrors the model's selection into the list with m_syncing set so the echo is not taken as a new
 * pick, and rebuilds the detail. Forms, the delete sheet and tool sheets are separate dialogs held
 * in members checked before another opens. Content is kept by an identity string, and tab buttons
 * and action rows by keys, so a reload leaves unchanged widgets and their focus in place.
 */
#include "records/views/ResourceWorkspaceView.h"

#include "core/Async.h"
#include "forms/views/ResourceFormView.h"
#include "records/RecordFilterModel.h"
#include "records/RecordTools.h"
#include "records/views/DeleteRecordSheet.h"
#include "records/views/RecordDetailsView.h"
#include "records/views/RecordRowDelegate.h"
#include "records/views/RelatedRecordsView.h"
#include "store/OploStore.h"
#include "ui/RowKeys.h"
#include "ui/BusySpinner.h"
#include "ui/ElidedLabel.h"
#include "ui/EmptyState.h"
#include "ui/PlainText.h"
#include "ui/RebuildMemory.h"
#include "ui/FocusKeeper.h"
#include "ui/LaterFrames.h"
#include "ui/SaveDownload.h"
#include "ui/ListDetailFrame.h"
#include "ui/ScrollPage.h"
#include "ui/ShellStyle.h"
#include "ui/StoreWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/SymbolLabel.h"
#include "ui/TaskButton.h"
#include "ui/WebLink.h"
#include "ui/WrappingLabel.h"
#include "ui/TextColors.h"
#include "records/views/TabStrip.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// "schedule entry" -> "Schedule Entry".
QString capitalizedWords(const QString &text)
{
    // The text is lowered, then each non-space character after whitespace (or at the start) is
    // raised: "Create schedule entry" gives "Create Schedule Entry", while "day-sheet" gives
    // "Day-sheet" because a hyphen does not start a word.
    QString out = text.toLower();
    bool start = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return out;
}

// The actions' work, as free coroutines: everything they need is taken by value, so a
// button deleted while its task runs leaves nothing dangling.
QCoro::Task<> runExport(QPointer<ResourceWorkspaceView> self, QString path)
{
    // The export runs only if the screen still exists when the task starts.
    if (self)
        co_await self->exportFile(path);
}

// Posts {"ids": [id]} to the action's path; the notice is set only if the store outlived the
// await.
QCoro::Task<> markRead(QPointer<OploStore> store, QString path, qint64 id)
{
    if (!store)
        co_return;
    JSONValue::Object body{{QStringLiteral("ids"), JSONValue(JSONValue::Array{JSONValue(id)})}};
    co_await store->call(path, QStringLiteral("POST"), body);
    if (store)
        store->setSavedNotice(QStringLiteral("Marked as read."));
}

// After the post the notice is set and, if the screen still exists, the same record is selected
// again through the model.
QCoro::Task<> saveVenue(QPointer<ResourceWorkspaceView> self, QPointer<OploStore> store,
                        QString path, qint64 id)
{
    if (!store)
        co_return;
    co_await store->call(path, QStringLiteral("POST"));
    if (!store)
        co_return;
    store->setSavedNotice(QStringLiteral("Saved to your venues."));
    if (self)
        co_await self->model()->select(id, store);
}
// The colour of the notice row's text.
const QColor kGreen(0x2e, 0x9d, 0x4a);
} // namespace

// The model is made this view's child, so it goes with the screen. The filter's clock asks the
// store for the time and falls back to the system clock once the store is gone.
ResourceWorkspaceView::ResourceWorkspaceView(OploStore *store, ResourceDefinition definition,
                                             std::optional<QString> path, JSONValue::Object preset,
                                             ResourceListModel *model, QWidget *parent)
    : QWidget(parent), m_store(store), m_definition(std::move(definition)), m_path(std::move(path)),
      m_preset(std::move(preset)), m_model(model)
{
    setObjectName(QStringLiteral("resourceWorkspace"));
    m_model->setParent(this);
    m_filter = new RecordFilterModel(m_model, this);
    if (store)
        m_filter->setClock([store = QPointer<OploStore>(store)] {
            return store ? store->now() : QDateTime::currentDateTime();
        });

    // The list pane fills the frame's column; the detail side is built as one widget and handed to
    // the frame.
    const ListDetailFrame frame = ListDetailFrame::install(this, m_definition.title);
    buildListPane(frame);
    frame.setDetail(buildDetailSide());

    connect(m_model, &ResourceListModel::stateChanged, this, &ResourceWorkspaceView::sync);
    // A new filter result only changes the list's count and empty text, so updateList is enough;
    // selection and detail follow the model's stateChanged.
    connect(m_filter, &RecordFilterModel::filtered, this, &ResourceWorkspaceView::updateList);
    if (store) {
        // The store changes named by availabilitySignals run a full sync, since they can change
        // the permissions and modules that decide the buttons and tabs.
        QList<StoreSignal> watched = availabilitySignals();
        watchStore(store, this, watched, [this] { sync(); });
    }
    sync();

    // Opened to show one record (from the calendar, the map, a saved form): a focus coming
    // into the screen goes to that record's row, not to the first button.
    if (initialFocus())
        FocusKeeper::setEntry(this, m_list);

    // The appearance load, once the screen's first frame shows (in preview it is answered at
    // once, and thousands of rows are a frame of their own); it ends with the screen (the
    // model checks it still exists).
    if (store)
        LaterFrames::after(this, [this, store = QPointer<OploStore>(store)] {
            if (store)
                Async::launch(m_model, m_model->load(store, initialFocus()));
        });
}

// The sheets are parented to the window, not to this view, so they are deleted here explicitly.
ResourceWorkspaceView::~ResourceWorkspaceView()
{
    // Sheets are top-level windows; they go with the screen.
    delete m_toolSheet;
    delete m_deleteSheet;
}

// The definition's singular noun with every word capitalized: "schedule entry" gives "Create
// Schedule Entry".
QString ResourceWorkspaceView::createText() const
{
    return capitalizedWords(QStringLiteral("Create ") + m_definition.singular());
}

void ResourceWorkspaceView::buildListPane(const ListDetailFrame &frame)
{
    QWidget *pane = frame.column;
    pane->setObjectName(QStringLiteral("listPane"));
    QVBoxLayout *layout = frame.columnLayout;

    // The create button exists only with create permission; m_create stays null otherwise and
    // later code checks it.
    if (m_store && m_store->allows(m_definition.id, QStringLiteral("create"))) {
        m_create = new QPushButton(symbolIcon(QStringLiteral("plus")),
                                   PlainText::mnemonicFree(createText()), pane);
        m_create->setObjectName(QStringLiteral("create"));
        ShellStyle::makeProminent(m_create);
        m_create->setMinimumHeight(30);
        connect(m_create, &QPushButton::clicked, this, &ResourceWorkspaceView::create);
        layout->addWidget(m_create, 0, Qt::AlignLeft);
    }

    m_search = new QLineEdit(pane);
    m_search->setObjectName(QStringLiteral("find"));
    m_search->setPlaceholderText(QStringLiteral("Find ") + m_definition.singular() +
                                 QStringLiteral("…"));
    // A placeholder is no name: a screen reader reads this one while the field is empty only.
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_filter, &RecordFilterModel::setSearch);
    layout->addWidget(m_search);

    // Only events get the date filter; the visible item text itself ("All dates", "Upcoming",
    // "Past") is what setDateFilter receives.
    if (m_definition.id == u"events") {
        m_dates = new QComboBox(pane);
        m_dates->setObjectName(QStringLiteral("dates"));
        m_dates->setAccessibleName(QStringLiteral("Dates"));
        m_dates->addItems(
            {QStringLiteral("All dates"), QStringLiteral("Upcoming"), QStringLiteral("Past")});
        connect(m_dates, &QComboBox::currentTextChanged, m_filter,
                &RecordFilterModel::setDateFilter);
        layout->addWidget(m_dates);
    }

    auto *countRow = new QHBoxLayout;
    m_count = ShellStyle::plainLabel(QString(), pane);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setFont(ShellStyle::caption());
    ShellStyle::makeSecondary(m_count);
    m_countSpinner = new BusySpinner(pane, 12);
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    countRow->addWidget(m_countSpinner);
    layout->addLayout(countRow);

    m_list = new QListView(pane);
    m_list->setObjectName(QStringLiteral("records"));
    // Each row as tall as its own title and summary, laid out again at a new width. A long
    // list lays out a batch of rows per pass, the first batch before the first paint: each
    // row's title and summary are worked out as it is first laid out.
    m_list->setWordWrap(true);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(listBatch);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *rows = new RecordRowDelegate(ResourceListModel::TitleRole, ResourceListModel::SummaryRole,
                                       ResourceListModel::IdRole, m_list);
    // Titles wrap to at most 2 lines and summaries to 3, the last line ending in "…" when text
    // remains.
    rows->setLineLimits(2, 3);
    m_list->setItemDelegate(rows);
    m_list->setModel(m_filter);
    // A record is read when the user picks its row (a click, the arrows, Return or Space);
    // Tab into the list only makes a row current.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        const QModelIndexList picked = m_list->selectionModel()->selectedIndexes();
        if (!picked.isEmpty())
            userPicked(m_filter->idAt(picked.first().row()));
    });
    // A key press on a row selects it, which raises selectionChanged above and so picks it like a
    // click.
    RowKeys::install(m_list, {[this](const QModelIndex &row, int) {
                                  m_list->selectionModel()->select(
                                      row, QItemSelectionModel::ClearAndSelect);
                                  return true;
                              },
                              {}});
    // Read while the rows are those shown: by a reset the source may already hold others.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_keptCurrent = m_filter->idAt(current.row());
            });
    // The scroll position is read before the rows go, while the range still matches them.
    connect(m_filter, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_keptScroll = m_list->verticalScrollBar()->value(); });
    connect(m_filter, &QAbstractItemModel::modelReset, this, [this] {
        // The rows came again: the same record stays current and the list where it was.
        const int scroll = std::exchange(m_keptScroll, -1);
        syncSelection();
        // When the model's selection is not shown, the current row returns to the record that was
        // current before; NoUpdate leaves it unselected, and m_syncing keeps this from counting as
        // a pick.
        if (!m_list->currentIndex().isValid() && m_keptCurrent) {
            const int row = m_filter->rowOfID(*m_keptCurrent);
            if (row >= 0) {
                m_syncing = true;
                m_list->selectionModel()->setCurrentIndex(m_filter->index(row),
                                                          QItemSelectionModel::NoUpdate);
                m_syncing = false;
            }
        }
        if (scroll >= 0) {
            // Laid out now, so the range holds the kept place: a restore put off to the event
            // loop came after whatever scrolled the list in between and moved it back. At the
            // top, with the current row in the first batch, the first batch holds it.
            if (scroll > 0 || m_list->currentIndex().row() >= listBatch)
                layOutWholeList();
            else
                m_list->doItemsLayout();
            m_list->verticalScrollBar()->setValue(scroll);
            if (m_list->currentIndex().isValid())
                m_list->scrollTo(m_list->currentIndex());
        }
    });
    layout->addWidget(m_list, 1);

    // On the list's viewport, centred by a layout, so it stays in the middle of the rows' area.
    m_emptyText = new WrappingLabel(QString(), m_list);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    ShellStyle::makeSecondary(m_emptyText);
    auto *overlay = new QVBoxLayout(m_list->viewport());
    overlay->addWidget(m_emptyText, 0, Qt::AlignCenter);
    m_listSpinner = BusySpinner::over(m_list);

    m_refresh = new QPushButton(symbolIcon(QStringLiteral("arrow.clockwise")),
                                QStringLiteral("Refresh list"), pane);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    connect(m_refresh, &QPushButton::clicked, this, &ResourceWorkspaceView::refresh);
    layout->addWidget(m_refresh, 0, Qt::AlignLeft);
}

// The side stacks the message strip, the selected record's pane and a placeholder; updateDetail
// shows either the pane or the placeholder.
QWidget *ResourceWorkspaceView::buildDetailSide()
{
    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("detailSide"));
    m_detailSideLayout = new QVBoxLayout(side);
    m_detailSideLayout->setContentsMargins(0, 0, 0, 0);
    m_detailSideLayout->setSpacing(0);

    m_errorRow = new QWidget(side);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(16, 16, 16, 16);
    auto *errorIcon = new QLabel(m_errorRow);
    errorIcon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle")).pixmap(16, 16));
    m_errorText = new WrappingLabel(QString(), m_errorRow);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShellStyle::makeError(m_errorText);
    m_tryAgain = new QPushButton(QStringLiteral("Try again"), m_errorRow);
    m_tryAgain->setObjectName(QStringLiteral("tryAgain"));
    connect(m_tryAgain, &QPushButton::clicked, this, &ResourceWorkspaceView::refresh);
    errorLayout->addWidget(errorIcon);
    errorLayout->addWidget(m_errorText, 1);
    errorLayout->addWidget(m_tryAgain);

    m_noticeRow = new QWidget(side);
    auto *noticeLayout = new QHBoxLayout(m_noticeRow);
    noticeLayout->setContentsMargins(16, 16, 16, 16);
    auto *noticeIcon = new QLabel(m_noticeRow);
    noticeIcon->setPixmap(symbolIcon(QStringLiteral("checkmark.circle")).pixmap(16, 16));
    m_noticeText = new ElidedLabel(QString(), m_noticeRow);
    m_noticeText->setObjectName(QStringLiteral("noticeText"));
    m_noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShellStyle::paintText(m_noticeText, kGreen);
    noticeLayout->addWidget(noticeIcon);
    noticeLayout->addWidget(m_noticeText, 1);
    // The two rows share a strip with their room kept: the record's header never moves when
    // either comes or goes.
    ShellStyle::keepRoom(m_errorText);
    // Both rows share one strip from ScrollPage::messageStrip; updateDetail shows or hides each.
    m_detailSideLayout->addWidget(ScrollPage::messageStrip({m_errorRow, m_noticeRow}, side));

    // The selected record's pane.
    m_detail = new QWidget(side);
    m_detail->setObjectName(QStringLiteral("recordDetail"));
    auto *detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);

    auto *header = new QWidget(m_detail);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 24, 24, 24);
    headerLayout->setSpacing(16);
    m_title = new WrappingLabel(QString(), header);
    m_title->setObjectName(QStringLiteral("recordTitle"));
    m_title->setFont(ShellStyle::font(20, QFont::Bold));
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary = new WrappingLabel(QString(), header);
    m_summary->setObjectName(QStringLiteral("recordSummary"));
    ShellStyle::makeSecondary(m_summary);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_summary);
    auto *commands = new QHBoxLayout;
    m_edit = new QPushButton(
        symbolIcon(QStringLiteral("pencil")),
        PlainText::mnemonicFree(QStringLiteral("Edit ") + m_definition.singular()), header);
    m_edit->setObjectName(QStringLiteral("edit"));
    ShellStyle::makeProminent(m_edit);
    m_edit->setMinimumHeight(30);
    connect(m_edit, &QPushButton::clicked, this, &ResourceWorkspaceView::edit);
    m_viewOnly = ShellStyle::plainLabel(QStringLiteral("View only"), header);
    m_viewOnly->setObjectName(QStringLiteral("viewOnly"));
    ShellStyle::makeSecondary(m_viewOnly);
    m_more = new QToolButton(header);
    m_more->setObjectName(QStringLiteral("moreActions"));
    m_more->setText(QStringLiteral("More actions"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(m_more);
    QAction *remove = PlainText::addAction(menu, QStringLiteral("Delete ") +
                                                     m_definition.singular() + QStringLiteral("…"));
    remove->setObjectName(QStringLiteral("deleteAction"));
    connect(remove, &QAction::triggered, this, &ResourceWorkspaceView::askDelete);
    m_more->setMenu(menu);
    // Runs while the record's details are still being read (updateDetail).
    m_detailSpinner = new BusySpinner(header);
    commands->addWidget(m_edit);
    commands->addWidget(SymbolLabel::row(QStringLiteral("lock"), m_viewOnly, 14, header));
    commands->addWidget(m_more);
    commands->addWidget(m_detailSpinner);
    commands->addStretch(1);
    headerLayout->addLayout(commands);
    detailLayout->addWidget(header);

    // One row of tabs, scrolling sideways in a pane narrower than the row.
    m_tabStrip = new TabStrip(16, m_detail);
    m_tabStrip->setObjectName(QStringLiteral("tabStrip"));
    m_tabRow = m_tabStrip->row();
    m_tabRow->setContentsMargins(24, 0, 24, 0);
    m_tabRow->setSpacing(8);
    detailLayout->addWidget(m_tabStrip);
    detailLayout->addWidget(ShellStyle::divider(m_detail));
    // Holds the single content widget of the chosen tab, swapped by rebuildContent.
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addLayout(m_contentLayout, 1);
    m_detailSideLayout->addWidget(m_detail, 1);

    const QString noun = m_definition.singular();
    // Its title and text are empty here; updateDetail fills them in by whether the model has any
    // rows.
    m_placeholder = new EmptyState(m_definition.symbol, QString(), QString(), side);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    if (m_store && m_store->allows(m_definition.id, QStringLiteral("create"))) {
        m_placeholderCreate = m_placeholder->addButton(PlainText::mnemonicFree(createText()));
        connect(m_placeholderCreate, &QPushButton::clicked, this, &ResourceWorkspaceView::create);
    }
    m_detailSideLayout->addWidget(m_placeholder, 1);
    return side;
}

// A relation is dropped when its module is off (people by key, gear by special, or the target
// resource's own module) or the user may not read its resource; the rest keep the definition's
// order. With no store the list is empty.
QList<ResourceRelation> ResourceWorkspaceView::availableRelations() const
{
    QList<ResourceRelation> relations;
    if (!m_store)
        return relations;
    for (const ResourceRelation &relation : m_definition.relations) {
        if (relation.key == u"people" && !m_store->moduleEnabled(QStringLiteral("people")))
            continue;
        if (relation.special == QStringLiteral("gear") &&
            !m_store->moduleEnabled(QStringLiteral("gear")))
            continue;
        if (const auto target = m_store->catalog().resource(relation.resource);
            target && !m_store->moduleEnabled(target->module))
            continue;
        if (!m_store->allows(relation.resource, QStringLiteral("read")))
            continue;
        relations.append(relation);
    }
    return relations;
}

// Create, refresh and the record's commands are held back while the model loads or deletes.
bool ResourceWorkspaceView::locked() const
{
    return m_model->loading() || m_model->deleting();
}

// Events take the store's focused event; other kinds take the store's resource focus only when it
// names this kind.
std::optional<qint64> ResourceWorkspaceView::initialFocus() const
{
    if (!m_store)
        return std::nullopt;
    if (m_definition.id == u"events")
        return m_store->focusedEventID();
    if (const auto &focus = m_store->resourceFocus(); focus && focus->resource == m_definition.id)
        return focus->id;
    return std::nullopt;
}

// A new record: no existing record, prefilled from the screen's preset.
void ResourceWorkspaceView::create()
{
    if (m_store && !locked())
        openForm(ResourceEditing(m_definition, std::nullopt, m_preset));
}

// Checks the edit button's state as well, so a call while it is disabled or hidden does nothing.
void ResourceWorkspaceView::edit()
{
    const auto record = m_model->selectedRecord();
    if (m_store && record && m_edit->isEnabled())
        openForm(ResourceEditing(m_definition, *record, m_preset));
}

ResourceFormView *ResourceWorkspaceView::formSheet() const
{
    return m_formSheet;
}

// One form at a time; a call while one is open is ignored.
void ResourceWorkspaceView::openForm(ResourceEditing editing)
{
    if (m_formSheet)
        return;
    m_formSheet =
        ResourceFormView::present(m_store, std::move(editing), this, [this] { formSaved(); });
}

void ResourceWorkspaceView::formSaved()
{
    // The list reloads where it is (search, dates, tab and scroll stay); a saved record of
    // this kind becomes the selection, any other save keeps the current one.
    if (!m_store)
        return;
    // By default the current selection is kept; a focus the store holds for this kind wins, which
    // is how a newly saved record becomes the selection.
    std::optional<qint64> prefer = m_model->selection();
    if (const auto &focus = m_store->resourceFocus(); focus && focus->resource == m_definition.id)
        prefer = focus->id;
    Async::launch(m_model, m_model->load(m_store, prefer));
}

// No sheet opens when one is already open or the model offers no deletion for the selection; the
// sheet is parented to the window and deletes itself on close.
void ResourceWorkspaceView::askDelete()
{
    if (!m_store || m_deleteSheet)
        return;
    const auto request = m_model->deletion(m_store);
    if (!request)
        return;
    auto *sheet = new DeleteRecordSheet(m_store, *request, m_model, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_deleteSheet = sheet;
    // After the delete the focus goes to the row that followed the deleted one (the one
    // before it at the end of the list), current but not opened: the buttons the user used
    // went with the record's details.
    const int place = m_filter->rowOfID(request->record.id());
    connect(sheet, &QDialog::accepted, this, [this, place] {
        const int rows = m_filter->rowCount();
        if (rows > 0 && place >= 0) {
            m_syncing = true;
            m_list->selectionModel()->setCurrentIndex(m_filter->index(std::min(place, rows - 1)),
                                                      QItemSelectionModel::NoUpdate);
            m_syncing = false;
        }
        m_list->setFocus(Qt::OtherFocusReason);
    });
    sheet->open();
}

// A tab already chosen changes nothing; any other rebuilds the detail for it.
void ResourceWorkspaceView::setTab(const QString &tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    updateDetail();
}

void ResourceWorkspaceView::setOperation(std::optional<QString> operation)
{
    // The new operation is stored first. m_toolSheet is cleared before the old sheet closes, so
    // that sheet's finished handler no longer sees itself as current and does not reset the
    // operation just stored.
    m_operation = std::move(operation);
    if (m_toolSheet) {
        QDialog *old = m_toolSheet;
        m_toolSheet = nullptr;
        old->close();
        old->deleteLater();
    }
    const auto record = m_model->selectedRecord();
    // An empty operation or no selected record only closes the old sheet.
    if (!m_operation || !record)
        return;
    auto *sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("toolSheet"));
    sheet->setModal(true);
    sheet->resize(800, 670);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), sheet);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    bar->addWidget(close);
    layout->addLayout(bar);
    // Any operation other than "tour-design" opens the shift schedule tool.
    const bool design = *m_operation == u"tour-design";
    const QString tool = design ? QStringLiteral("tour-design") : QStringLiteral("schedule-shift");
    // Named after the action that opened it, as every other sheet is, not the program's name.
    sheet->setWindowTitle(design ? QStringLiteral("Day-Sheet Design")
                                 : QStringLiteral("Shift Schedule"));
    layout->addWidget(makeRecordTool(tool, m_store, *record, sheet), 1);
    // Only the sheet still current resets the operation; a replaced one is just deleted later.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_toolSheet == sheet) {
            m_toolSheet = nullptr;
            m_operation.reset();
        }
        sheet->deleteLater();
    });
    m_toolSheet = sheet;
    sheet->open();
}

// Ignored while the model loads or deletes, so a second press does not start a second load.
void ResourceWorkspaceView::refresh()
{
    if (m_store && !locked())
        Async::launch(m_model, m_model->load(m_store));
}

// A pick starts on the details tab; updateDetail runs at once with what the model holds while the
// selection is read.
void ResourceWorkspaceView::userPicked(std::optional<qint64> id)
{
    if (!m_store)
        return;
    m_tab = QStringLiteral("details");
    Async::launch(m_model, m_model->select(id, m_store));
    updateDetail();
}

// One full pass so every row has a place, then back to batched mode for later layouts.
void ResourceWorkspaceView::layOutWholeList()
{
    m_list->setLayoutMode(QListView::SinglePass);
    m_list->doItemsLayout();
    m_list->setLayoutMode(QListView::Batched);
}

// The list is changed only when its current or selected row differs from the model's, so an
// unchanged selection does not scroll the list again.
void ResourceWorkspaceView::syncSelection()
{
    // Shows the model's selection in the list; a hidden selection shows no row.
    m_syncing = true;
    const auto selection = m_model->selection();
    const int row = selection ? m_filter->rowOfID(*selection) : -1;
    if (row >= 0) {
        const QModelIndex index = m_filter->index(row);
        if (m_list->currentIndex() != index || !m_list->selectionModel()->isSelected(index)) {
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            if (row >= listBatch)
                layOutWholeList(); // the row may wait for a later batch
            m_list->scrollTo(index);
        }
    } else {
        m_list->selectionModel()->clear();
    }
    m_syncing = false;
}

// The list first, so the selection is looked up in the current rows, then the detail.
void ResourceWorkspaceView::sync()
{
    updateList();
    syncSelection();
    updateDetail();
}

void ResourceWorkspaceView::updateList()
{
    const bool busy = locked();
    const qsizetype shown = m_filter->rowCount();
    // One row takes the singular noun, any other count the lowered title: "1 event", "3 events",
    // "0 events".
    const QString noun = shown == 1 ? m_definition.singular() : m_definition.title.toLower();
    // Until the crew's list has been read once, a count or "No … yet." would be a wrong
    // statement: the first load shows the list's spinner, a failed one its error alone.
    const bool listed = m_model->listed();
    m_count->setText(listed ? QString::asprintf("%lld ", static_cast<long long>(shown)) + noun
                            : QString());
    // Once listed, a reload shows only the small spinner by the count; before, the spinner over
    // the list.
    m_countSpinner->setRunning(m_model->loading() && listed);
    m_listSpinner->setRunning(m_model->loading() && !listed);
    FocusKeeper::setEnabled(m_list, !m_model->deleting());
    // No rows at all reads "No … yet."; rows that the search or dates hide read "No matches".
    if (listed && shown == 0 && !m_model->loading()) {
        m_emptyText->setText(
            m_model->rows().isEmpty()
                ? QStringLiteral("No ") + m_definition.title.toLower() + QStringLiteral(" yet.")
                : QStringLiteral("No matches. Try another search or date filter."));
        m_emptyText->show();
    } else {
        m_emptyText->hide();
    }
    if (m_create)
        FocusKeeper::setEnabled(m_create, !busy);
    FocusKeeper::setEnabled(m_refresh, !busy);
    if (m_placeholderCreate)
        FocusKeeper::setEnabled(m_placeholderCreate, !busy);
}

void ResourceWorkspaceView::updateDetail()
{
    const bool busy = locked();
    const auto &error = m_model->error();
    m_errorRow->setVisible(error.has_value());
    PlainText::set(m_errorText, error.value_or(QString()));
    FocusKeeper::setEnabled(m_tryAgain, !busy);
    const auto &notice = m_model->notice();
    m_noticeRow->setVisible(notice.has_value());
    m_noticeText->setWholeText(notice.value_or(QString()));

    const auto record = m_model->selectedRecord();
    // With nothing selected the content is deleted and the placeholder explains what to do; it
    // stays hidden until the list has been read once.
    if (!record) {
        m_detail->hide();
        if (m_content) {
            m_content->deleteLater();
            m_content = nullptr;
            m_contentIdentity.clear();
        }
        const bool any = !m_model->rows().isEmpty();
        const QString noun = m_definition.singular();
        auto *title = m_placeholder->findChild<QLabel *>(QStringLiteral("emptyStateTitle"));
        auto *text = m_placeholder->findChild<QLabel *>(QStringLiteral("emptyStateText"));
        const QString heading =
            (any ? QStringLiteral("Choose a ") : QStringLiteral("Create your first ")) + noun;
        const QString description =
            any ? m_definition.guide()
                : QStringLiteral("Use ") + createText() + QStringLiteral(" to get started.");
        if (title)
            PlainText::set(title, heading);
        if (text)
            PlainText::set(text, description);
        m_placeholder->setVisible(m_model->listed());
        return;
    }
    m_placeholder->hide();
    m_detail->show();

    PlainText::set(m_title, m_definition.titleOf(*record));
    const QString summary = m_definition.summaryOf(*record);
    PlainText::set(m_summary, summary);
    m_summary->setVisible(!summary.isEmpty());
    // Edit and More need the model idle, ready and with the record's details read.
    const bool ready = !busy && m_model->ready() && m_model->detailReady();
    const bool canUpdate = m_store && m_store->allows(m_definition.id, QStringLiteral("update"));
    const bool canDelete = m_store && m_store->allows(m_definition.id, QStringLiteral("delete"));
    m_edit->setVisible(canUpdate);
    FocusKeeper::setEnabled(m_edit, ready);
    // The label's parent is the row SymbolLabel::row built with the lock, so both hide together.
    m_viewOnly->parentWidget()->setVisible(!canUpdate); // the label with its lock
    m_more->setVisible(canDelete);
    FocusKeeper::setEnabled(m_more, ready);
    // The spinner stops on an error, so a failed read does not spin on.
    m_detailSpinner->setRunning(!m_model->detailReady() && !error);

    const QList<ResourceRelation> relations = availableRelations();
    rebuildTabs(relations);
    rebuildContent(*record, relations);
}

// The strip shows only when there is a tab besides details. The keyed set's key joins a tab's key
// and label with \x1f, so a relabelled tab gets a new button; buttons move in the row only when
// the order changed or one was added.
void ResourceWorkspaceView::rebuildTabs(const QList<ResourceRelation> &relations)
{
    QStringList keys{QStringLiteral("details")};
    for (const ResourceRelation &relation : relations)
        keys.append(relation.key);
    m_tabStrip->setVisible(!relations.isEmpty());
    if (keys != m_tabKeys) {
        m_tabKeys = keys;
        // Tabs that stay keep their buttons, and a focus on one of them.
        QList<std::pair<QString, QString>> tabs;
        for (int i = 0; i < keys.size(); ++i)
            tabs.append({keys[i], i == 0 ? QStringLiteral("Details") : relations[i - 1].label});
        const auto update = m_tabRowSet.update(
            tabs,
            [](const std::pair<QString, QString> &tab) {
                return tab.first + QLatin1Char('\x1f') + tab.second;
            },
            [this](const std::pair<QString, QString> &tab) {
                auto *button =
                    new QPushButton(PlainText::mnemonicFree(tab.second), m_tabStrip->tabParent());
                button->setObjectName(QStringLiteral("tab:") + tab.first);
                const QString key = tab.first;
                connect(button, &QPushButton::clicked, this, [this, key] { setTab(key); });
                return button;
            },
            [](QPushButton *, const std::pair<QString, QString> &) {});
        // A child added to a shown widget stays hidden until shown (KeyedRows shows it), and
        // the strip's height is measured from the buttons it shows.
        m_tabButtons = m_tabRowSet.order();
        if (update.reordered || !update.added.isEmpty()) {
            for (QPushButton *button : std::as_const(m_tabButtons))
                m_tabRow->removeWidget(button);
            for (int i = 0; i < m_tabButtons.size(); ++i)
                m_tabRow->insertWidget(i, m_tabButtons[i]);
        }
    }
    // The chosen tab is brought into the strip's sight when it changes or its row does.
    const bool reveal = m_revealedTab != m_tab || m_revealedKeys != m_tabKeys;
    m_revealedTab = m_tab;
    m_revealedKeys = m_tabKeys;
    // m_tabButtons follows the same order as m_tabKeys, so index i names the same tab in both.
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QPushButton *button = m_tabButtons[i];
        const bool chosen = m_tabKeys[i] == m_tab;
        button->setProperty("chosen", chosen);
        // Each button starts again from the view's palette, so a tab that stops being chosen loses
        // the accent colour.
        QPalette palette = this->palette();
        if (chosen) {
            palette.setColor(QPalette::ButtonText, TextColors::accentText(palette));
            QFont font = button->font();
            font.setBold(true);
            button->setFont(font);
        } else {
            // Plain text, not the dimmed one: a dimmed tab reads as one that cannot be chosen.
            button->setFont(this->font());
        }
        button->setPalette(palette);
        if (chosen && reveal)
            m_tabStrip->reveal(button);
    }
}

// The identity names what the content shows: record 42 on the "items" tab gives "42-items", its
// details "details:42". The same identity keeps the content (the details tab is updated in place);
// a new one retires the old widget through retireView and builds the new one.
void ResourceWorkspaceView::rebuildContent(const TolvanRecord &record,
                                           const QList<ResourceRelation> &relations)
{
    const ResourceRelation *relation = nullptr;
    for (const ResourceRelation &candidate : relations) {
        if (candidate.key == m_tab) {
            relation = &candidate;
            break;
        }
    }
    // A relation's content lives as long as the same record and relation show; the details
    // tab as long as the same record shows, its parts following every change of the record,
    // its choices and the permissions in place (updateDetailsTab).
    const QString identity =
        relation ? QString::number(record.id()) + QLatin1Char('-') + relation->key
                 : QStringLiteral("details:") + QString::number(record.id());
    if (identity == m_contentIdentity && m_content) {
        if (!relation)
            updateDetailsTab(record);
        return;
    }
    m_contentIdentity = identity;
    if (m_content) {
        m_contentLayout->removeWidget(m_content);
        retireView(m_content, m_store);
        m_content = nullptr;
    }
    if (relation) {
        const QString special = relation->special.value_or(QString());
        // The "running-order" and "gear" relations get their own tools; every other relation a
        // RelatedRecordsView.
        if (special == u"running-order" || special == u"gear")
            m_content = makeRelationTool(special, m_store, record, m_detail);
        else
            m_content = new RelatedRecordsView(m_store, m_definition, record, *relation, m_detail);
    } else {
        m_content = buildDetailsTab(record);
    }
    // A widget that names itself keeps its name; otherwise it takes the identity.
    m_content->setObjectName(m_content->objectName().isEmpty() ? identity
                                                               : m_content->objectName());
    m_contentLayout->addWidget(m_content);
    m_content->show();
}

// The details view and its seed are reset so updateDetailsTab builds a fresh view in this new
// body, and the action rows are cleared for the same reason.
QWidget *ResourceWorkspaceView::buildDetailsTab(const TolvanRecord &record)
{
    auto *scroll = new QScrollArea(m_detail);
    scroll->setObjectName(QStringLiteral("detailsTab"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    m_detailsView = nullptr;
    m_detailsSeed = 0;
    m_actionsLayout = new QVBoxLayout;
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(24);
    layout->addLayout(m_actionsLayout);
    layout->addStretch(1);
    m_actionRows.clear();
    scroll->setWidget(body);
    m_detailsBody = body;
    updateDetailsTab(record);
    return scroll;
}

void ResourceWorkspaceView::updateDetailsTab(const TolvanRecord &record)
{
    // Nothing to update before buildDetailsTab has made the body.
    if (!m_detailsBody)
        return;
    // The tools' place is taken before the details are built anew, which lays the page out.
    m_actionRows.holdPlace();
    const auto allowed = [store = m_store](const QString &resource, const QString &action) {
        return store && store->allows(resource, action);
    };
    // The seed hashes the record, each reference list's key and size, and the update permission: a
    // reference list growing from 3 to 4 entries, or a permission change, makes a new view; an
    // unchanged seed keeps the one shown.
    size_t seed = qHash(record);
    for (auto it = m_model->references().cbegin(); it != m_model->references().cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value().size());
    seed = qHashMulti(seed, allowed(m_definition.id, QStringLiteral("update")));
    if (!m_detailsView || seed != m_detailsSeed) {
        // The record's values are shown anew; the groups opened and the focus in them stay.
        m_detailsSeed = seed;
        const ResourceCatalog &catalog = m_store ? m_store->catalog() : ResourceCatalog::bundled();
        auto *fresh = new RecordDetailsView(m_definition, record, m_model->references(), catalog,
                                            m_detailsBody);
        auto *layout = static_cast<QVBoxLayout *>(m_detailsBody->layout());
        // The new view is inserted above the old one before that is removed, so the state
        // RebuildMemory kept and the focus FocusKeeper moves have somewhere to go.
        layout->insertWidget(0, fresh);
        fresh->show();
        if (QWidget *old = m_detailsView) {
            RebuildMemory::take(old).restore(fresh);
            layout->removeWidget(old);
            FocusKeeper::retire(old, fresh);
        }
        m_detailsView = fresh;
    }

    // The record's tools are kept while they stay the same, so a reply leaves the one the
    // user is on, and its focus, alone.
    const QList<RecordAction> actions = resourceActions(m_definition.id, record, allowed);
    // An action's key joins its kind, text, path and URL with \x1f; an action differing in any of
    // them gets a new widget, and rows are placed again only when one was added or the order
    // changed.
    const auto update = m_actionRows.update(
        actions,
        [](const RecordAction &action) {
            return QString::number(int(action.kind)) + QLatin1Char('\x1f') + action.text +
                   QLatin1Char('\x1f') + action.path + QLatin1Char('\x1f') +
                   action.url.toString();
        },
        [this, &record](const RecordAction &action) {
            QWidget *widget = actionWidget(action, record);
            widget->setParent(m_detailsBody);
            return widget;
        },
        [](QWidget *, const RecordAction &) {});
    if (update.reordered || !update.added.isEmpty())
        m_actionRows.placeIn(m_actionsLayout, Qt::AlignLeft);
}

// The record's action widgets all carry the object name "recordAction"; with no content there are
// none.
QList<QPushButton *> ResourceWorkspaceView::actionButtons() const
{
    if (!m_content)
        return {};
    return m_content->findChildren<QPushButton *>(QStringLiteral("recordAction"));
}

void ResourceWorkspaceView::reportError(const QString &message)
{
    // A successful run clears nothing: only the list model clears its error.
    if (!message.isEmpty() && m_model)
        m_model->setError(message);
}

// Links open their URL, the schedule and design actions open a tool sheet through setOperation,
// and the rest become TaskButtons running a coroutine.
QWidget *ResourceWorkspaceView::actionWidget(const RecordAction &action, const TolvanRecord &record)
{
    using Kind = RecordAction::Kind;
    const QString text = PlainText::mnemonicFree(action.text);
    if (action.kind == Kind::link) {
        auto *link = new QPushButton(text);
        link->setObjectName(QStringLiteral("recordAction"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        PlainText::setToolTip(link, action.url.toString());
        ShellStyle::paintText(link, TextColors::accentText(link->palette()));
        const QUrl url = action.url;
        connect(link, &QPushButton::clicked, link, [url] { WebLink::open(url); });
        return link;
    }
    if (action.kind == Kind::shiftSchedule || action.kind == Kind::tourDesign) {
        auto *button = new QPushButton(text);
        button->setObjectName(QStringLiteral("recordAction"));
        const QString operation = action.kind == Kind::tourDesign
                                      ? QStringLiteral("tour-design")
                                      : QStringLiteral("schedule-shift");
        connect(button, &QPushButton::clicked, this,
                [this, operation] { setOperation(operation); });
        return button;
    }
    // The work is built from values and guarded pointers only, so it stays valid if the screen or
    // the store goes while it runs.
    QPointer<ResourceWorkspaceView> self(this);
    QPointer<OploStore> store = m_store;
    const QString path = action.path;
    const qint64 id = record.id();
    TaskButton::Work work;
    switch (action.kind) {
    case Kind::download:
        work = [self, path] { return runExport(self, path); };
        break;
    case Kind::markRead:
        work = [store, path, id] { return markRead(store, path, id); };
        break;
    case Kind::saveVenue:
        work = [self, store, path, id] { return saveVenue(self, store, path, id); };
        break;
    // Kinds with no case here leave the work empty.
    default:
        break;
    }
    // Disabled while its own task runs, so a double press sends nothing twice.
    auto *button = new TaskButton(text, std::move(work));
    button->setObjectName(QStringLiteral("recordAction"));
    // Errors go to the list model's error row, only while the screen exists.
    button->setErrorHandler([self](const QString &message) {
        if (self)
            self->reportError(message);
    });
    return button;
}

QCoro::Task<> ResourceWorkspaceView::exportFile(QString path)
{
    // The guards are taken before the await; after it, this may be gone, so only self is used.
    QPointer<ResourceWorkspaceView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    const DownloadedFile file = co_await store->download(path);
    if (!self)
        co_return;
    // Only a failed save is reported; any other outcome passes quietly.
    const SaveDownload::Result result = SaveDownload::offer(self, file);
    if (self && result.outcome == SaveDownload::Outcome::Failed)
        self->reportError(result.error);
}
