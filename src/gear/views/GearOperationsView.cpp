#include "gear/views/GearOperationsView.h"

#include "core/Async.h"
#include "core/Saturating.h"
#include "gear/GearChecklistModel.h"
#include "gear/GearEventListModel.h"
#include "gear/GearRecentModel.h"
#include "gear/views/GearChecklistDelegate.h"
#include "gear/views/GearEventPicker.h"
#include "gear/views/GearLineDelegate.h"
#include "gear/views/GearManifestSheet.h"
#include "gear/views/GearSheet.h"
#include "gear/views/GearStageCard.h"
#include "gear/views/GearWarehouseView.h"
#include "gear/views/ScanBurst.h"
#include "store/OploStore.h"
#include "ui/BusySpinner.h"
#include "ui/CappedLabel.h"
#include "ui/DisclosureGroup.h"
#include "ui/EmptyState.h"
#include "ui/ConfirmationDialog.h"
#include "ui/PlainText.h"
#include "ui/RowKeys.h"
#include "ui/FocusKeeper.h"
#include "ui/LaterFrames.h"
#include "ui/SegmentedPicker.h"
#include "ui/ScrollPage.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString prompt(GearPhase phase)
{
    switch (phase.value()) {
    case GearPhase::loadIn:
        return QStringLiteral("Confirm equipment received by the venue crew.");
    case GearPhase::loadOut:
        return QStringLiteral("Confirm equipment sent by the venue crew.");
    case GearPhase::truckLoad:
        return QStringLiteral("Confirm equipment physically placed on the truck.");
    case GearPhase::truckUnload:
        return QStringLiteral("Confirm equipment physically removed from the truck.");
    }
    return {};
}

} // namespace

GearOperationsView::GearOperationsView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new GearOperationsModel(this))
{
    m_column = new QVBoxLayout(this);
    buildHeader(m_column);

    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    auto *warning = new QLabel(m_errorRow);
    warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_errorText = new WrappingLabel(QString(), m_errorRow);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ShellStyle::makeError(m_errorText);
    errorLayout->addWidget(warning, 0, Qt::AlignTop);
    errorLayout->addWidget(m_errorText, 1);

    m_notice = new WrappingLabel(QString(), this);
    m_notice->setObjectName(QStringLiteral("gearNotice"));
    ShellStyle::makeSecondary(m_notice);
    m_notice->setAccessibleDescription(QStringLiteral("Updates frequently"));
    // Empty, it keeps the room of the line it will hold.
    m_notice->setMinimumHeight(m_notice->fontMetrics().lineSpacing());
    m_errorRow->hide();
    m_notice->hide();
    // Items of the column while they show, one spacing under the header and apart.
    auto *messages = new QWidget(this);
    messages->setObjectName(QStringLiteral("gearMessages"));
    auto *stack = new QVBoxLayout(messages);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_errorRow);
    stack->addWidget(m_notice);
    ScrollPage::spacedUnder(m_column, m_column->itemAt(0)->layout(), messages);

    m_pages = new QStackedWidget(this);
    m_disabledPage = new EmptyState(
        QStringLiteral("shippingbox"), QStringLiteral("Gear is disabled"),
        QStringLiteral("Enable the Gear module in crew settings to use equipment handoffs."),
        m_pages);
    m_noEventPage = new EmptyState(
        QStringLiteral("calendar"), QStringLiteral("Choose an event"),
        QStringLiteral("Add a tour manifest and choose one of its dates to begin a handoff."),
        m_pages);
    m_eventPage = buildContent();
    m_pages->addWidget(m_disabledPage);
    m_pages->addWidget(m_noEventPage);
    m_pages->addWidget(m_eventPage);
    m_column->addWidget(m_pages, 1);
    // Where the pages lie decides the room the loading box needs.
    m_pages->installEventFilter(this);

    m_overlay = new QFrame(this);
    m_overlay->setObjectName(QStringLiteral("gearLoadingOverlay"));
    m_overlay->setFrameShape(QFrame::StyledPanel);
    m_overlay->setAutoFillBackground(true);
    m_overlay->setStyleSheet(
        QStringLiteral("#gearLoadingOverlay { border-radius: 12px; border: 1px solid palette(mid); "
                       "background: palette(window); }"));
    auto *overlayLayout = new QHBoxLayout(m_overlay);
    overlayLayout->setContentsMargins(24, 24, 24, 24);
    auto *spinner = new BusySpinner(m_overlay);
    spinner->setRunning(true);
    overlayLayout->addWidget(spinner);
    overlayLayout->addWidget(
        ShellStyle::plainLabel(QStringLiteral("Loading gear\u2026"), m_overlay));
    m_overlay->hide();

    connect(m_model, &GearOperationsModel::changed, this, &GearOperationsView::render);
    connect(m_model, &GearOperationsModel::rowsChanged, this, &GearOperationsView::renderRows);
    // The scan field is the scanner's input and belongs to it alone: the model's code is the
    // one being resolved, not what is being typed meanwhile.
    connect(m_model, &GearOperationsModel::fieldsChanged, this, [this] {
        if (m_truckField->text() != m_model->truck())
            m_truckField->setText(m_model->truck());
        if (m_notesField->text() != m_model->notes())
            m_notesField->setText(m_model->notes());
    });
    connect(m_model, &GearOperationsModel::equipmentScanned, this,
            [this](const GearRow &row) { openQuantitySheet(row); });
    connect(m_model, &GearOperationsModel::codeReturned, this,
            &GearOperationsView::offerReturnedCode);
    connect(store, &OploStore::eventsChanged, this, &GearOperationsView::render);

    m_burst = new ScanBurst([this](QWidget *widget) { return watchesForScans(widget); },
                            [this] { return m_model->shortestCode(); }, this);
    qApp->installEventFilter(m_burst);
    // A scan moves no focus: the user's field keeps it, with its caret.
    m_burst->setScanField([this](QWidget *widget) { return widget == m_scanField; });
    m_burst->setCodes([this]() -> const QStringList & { return m_model->manifestCodes(); });
    connect(m_burst, &ScanBurst::scanned, this, [this](const QString &code) {
        m_leftAsTyped.reset();
        m_model->enterCode(code, m_store);
    });
    connect(m_burst, &ScanBurst::unmatched, this, &GearOperationsView::tellLeftAsTyped);
    m_burst->setGuarded([this](QWidget *widget) {
        return m_sheet && (widget == m_sheet || m_sheet->isAncestorOf(widget));
    });
    applyCompact();
    renderRows();
    render();
}

GearOperationsView::~GearOperationsView()
{
    qApp->removeEventFilter(m_burst);
    // Codes still waiting to be sent wait for the next screen of their user and crew.
    m_model->park(m_store, leaving());
    if (m_sheet)
        delete m_sheet.data();
}

void GearOperationsView::buildHeader(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_pageTitle = ShellStyle::plainLabel(QStringLiteral("Gear"), this);
    m_pageTitle->setFont(ShellStyle::largeTitle());
    // At most two lines, cut with a mark: a long name never pushes the stage cards down.
    m_eventLine = new CappedLabel(QString(), 2, this);
    m_eventLine->setObjectName(QStringLiteral("gearEventLine"));
    QFont eventFont = ShellStyle::title3();
    eventFont.setWeight(QFont::DemiBold);
    m_eventLine->setFont(eventFont);
    m_detailLine = ShellStyle::plainLabel(QString(), this);
    ShellStyle::makeSecondary(m_detailLine);
    // Elided to the width it gets (the whole line in its tooltip), never widening the window.
    m_detailLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detailLine->setMinimumWidth(0);
    m_detailLine->installEventFilter(this);
    titles->addWidget(m_pageTitle);
    titles->addWidget(m_eventLine);
    titles->addWidget(m_detailLine);
    row->addLayout(titles, 1);

    m_changeEvent = new QPushButton(symbolIcon(QStringLiteral("calendar")),
                                    QStringLiteral("Change Event\u2026"), this);
    m_changeEvent->setAutoDefault(false);
    connect(m_changeEvent, &QPushButton::clicked, this, &GearOperationsView::openEventPicker);
    m_menu = new QMenu(this);
    m_manifestAction = m_menu->addAction(QStringLiteral("Tour Manifest\u2026"), this,
                                         &GearOperationsView::openManifest);
    m_historyAction = m_menu->addAction(QStringLiteral("Recent Movements\u2026"), this,
                                        &GearOperationsView::openHistory);
    m_warehouseAction = m_menu->addAction(QStringLiteral("Warehouse Movements\u2026"), this,
                                          &GearOperationsView::openWarehouse);
    m_actions = new QToolButton(this);
    m_actions->setIcon(symbolIcon(QStringLiteral("ellipsis.circle")));
    if (m_actions->icon().isNull())
        m_actions->setText(QStringLiteral("\u22ef"));
    m_actions->setAccessibleName(QStringLiteral("More gear actions"));
    m_actions->setToolTip(QStringLiteral("More gear actions"));
    m_actions->setAutoRaise(true);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actions->setMenu(m_menu);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    if (m_refresh->icon().isNull())
        m_refresh->setText(QStringLiteral("\u21bb"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh gear"));
    m_refresh->setToolTip(QStringLiteral("Refresh gear"));
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, &GearOperationsView::refresh);
    // A click on a button leaves the focus where the scanner types.
    for (QWidget *control : std::initializer_list<QWidget *>{m_changeEvent, m_actions, m_refresh})
        control->setFocusPolicy(Qt::TabFocus);
    row->addWidget(m_changeEvent, 0, Qt::AlignTop);
    row->addWidget(m_actions, 0, Qt::AlignTop);
    row->addWidget(m_refresh, 0, Qt::AlignTop);
    column->addLayout(row);
}

QWidget *GearOperationsView::buildContent()
{
    auto *page = new QWidget(m_pages);
    m_eventLayout = new QVBoxLayout(page);
    m_eventLayout->setContentsMargins(0, 0, 0, 0);

    auto makeCard = [this, page](GearPhase phase) {
        auto *card = new GearStageCard(phase, page);
        card->setFocusPolicy(Qt::TabFocus);
        connect(card, &GearStageCard::clicked, this,
                [this, phase] { choosePhase(phase); });
        m_cards.append(card);
        return card;
    };
    auto *venue = new QHBoxLayout;
    venue->setSpacing(12);
    venue->addWidget(makeCard(GearPhase::loadIn));
    venue->addWidget(makeCard(GearPhase::loadOut));
    m_eventLayout->addLayout(venue);

    m_truckGroup = new DisclosureGroup(QStringLiteral("Truck confirmations"), page);
    m_truckGroup->toggle()->setFont(ShellStyle::headline());
    m_truckGroup->setSymbol(QStringLiteral("truck.box"));
    m_truckGroup->toggle()->setFocusPolicy(Qt::TabFocus);
    m_truckGroup->bodyLayout()->setSpacing(10);
    m_truckGroup->bodyLayout()->setContentsMargins(0, 8, 0, 0);
    m_truckHint = new WrappingLabel(
        QStringLiteral("Optional \u2022 The truck crew can confirm the physical move separately "
                       "from the venue handoff."),
        m_truckGroup->body());
    m_truckHint->setFont(ShellStyle::callout());
    ShellStyle::makeSecondary(m_truckHint);
    m_truckGroup->bodyLayout()->addWidget(m_truckHint);
    auto *trucks = new QHBoxLayout;
    trucks->setSpacing(12);
    trucks->addWidget(makeCard(GearPhase::truckLoad));
    trucks->addWidget(makeCard(GearPhase::truckUnload));
    m_truckGroup->bodyLayout()->addLayout(trucks);
    connect(m_truckGroup, &DisclosureGroup::expandedChanged, this, [this](bool expanded) {
        if (!expanded && m_model->phase().isTruck())
            choosePhase(GearPhase::loadIn);
    });
    m_eventLayout->addWidget(m_truckGroup);
    m_eventLayout->addWidget(ShellStyle::divider(page));

    auto *stageRow = new QHBoxLayout;
    auto *stageTexts = new QVBoxLayout;
    stageTexts->setSpacing(4);
    m_stageTitle = ShellStyle::plainLabel(QString(), page);
    m_stageTitle->setFont(ShellStyle::font(17, QFont::Bold));
    m_stagePrompt = ShellStyle::plainLabel(QString(), page);
    m_stagePrompt->setFont(ShellStyle::callout());
    ShellStyle::makeSecondary(m_stagePrompt);
    stageTexts->addWidget(m_stageTitle);
    stageTexts->addWidget(m_stagePrompt);
    stageRow->addLayout(stageTexts, 1);
    m_confirm = new QPushButton(QStringLiteral("Confirm Complete\u2026"), page);
    m_confirm->setAutoDefault(false);
    m_confirm->setFocusPolicy(Qt::TabFocus);
    connect(m_confirm, &QPushButton::clicked, this, &GearOperationsView::askCompletion);
    stageRow->addWidget(m_confirm, 0, Qt::AlignTop);
    m_eventLayout->addLayout(stageRow);

    auto *scanRow = new QHBoxLayout;
    m_scanField = new QLineEdit(page);
    m_scanField->setPlaceholderText(QStringLiteral("Scan a code, then press Return"));
    m_scanField->setAccessibleName(QStringLiteral("Scan a code, then press Return"));
    // The instruction shows whole at the smallest window; the truck and note fields give way.
    m_scanField->setMinimumWidth(
        m_scanField->fontMetrics().horizontalAdvance(m_scanField->placeholderText()) + 24);
    m_scanButton = new QPushButton(QStringLiteral("Scan"), page);
    m_scanButton->setAutoDefault(false);
    m_scanButton->setFocusPolicy(Qt::TabFocus);
    m_truckField = new QLineEdit(page);
    m_truckField->setPlaceholderText(QStringLiteral("Truck (optional)"));
    m_truckField->setAccessibleName(m_truckField->placeholderText());
    m_truckField->setMaximumWidth(160);
    m_notesField = new QLineEdit(page);
    m_notesField->setPlaceholderText(QStringLiteral("Note (optional)"));
    m_notesField->setAccessibleName(m_notesField->placeholderText());
    m_notesField->setMaximumWidth(220);
    // The busy sign and the count of waiting codes sit in a box of fixed width at the end of
    // the row, so neither moves a field while it comes and goes.
    auto *status = new QWidget(page);
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_busySign = new BusySpinner(status);
    m_waiting = ShellStyle::plainLabel(QString(), status);
    ShellStyle::makeSecondary(m_waiting);
    m_refusedCount = ShellStyle::plainLabel(QString(), status);
    ShellStyle::makeError(m_refusedCount);
    auto *counts = new QVBoxLayout;
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(0);
    counts->addWidget(m_waiting);
    counts->addWidget(m_refusedCount);
    statusLayout->addWidget(m_busySign);
    statusLayout->addLayout(counts, 1);
    status->setFixedSize(
        m_busySign->sizeHint().width() + 8 +
            m_waiting->fontMetrics().horizontalAdvance(QStringLiteral("9999 codes waiting")),
        std::max(m_busySign->sizeHint().height(), m_waiting->fontMetrics().height() * 2));
    {
        QSizePolicy keep = m_busySign->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_busySign->setSizePolicy(keep);
    }
    scanRow->addWidget(m_scanField, 1);
    scanRow->addWidget(m_scanButton);
    scanRow->addWidget(m_truckField, 1);
    scanRow->addWidget(m_notesField, 1);
    scanRow->addWidget(status);
    m_eventLayout->addLayout(scanRow);

    // Under the scan row: the state of a paused queue and the codes that were refused, shown
    // only while there are any (their room would stand empty over the checklist the rest of
    // the time; the scan row above them never moves).
    auto *scanNotes = new QWidget(page);
    m_scanNotes = scanNotes;
    auto *notesLayout = new QGridLayout(scanNotes);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->setHorizontalSpacing(8);
    notesLayout->setVerticalSpacing(4);
    // Wrapped whole at every width: the end of the line says where the text went.
    m_scanStatus = new WrappingLabel(QString(), scanNotes);
    {
        QSizePolicy policy = m_scanStatus->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        m_scanStatus->setSizePolicy(policy);
    }
    m_scanStatus->setAccessibleDescription(QStringLiteral("Updates frequently"));
    m_clearRefused = new QPushButton(QStringLiteral("Clear Refused"), scanNotes);
    m_clearRefused->setAutoDefault(false);
    m_clearRefused->setFocusPolicy(Qt::TabFocus);
    connect(m_clearRefused, &QPushButton::clicked, m_model, &GearOperationsModel::clearRefused);
    m_refusedList = new QListWidget(scanNotes);
    m_refusedList->setAccessibleName(QStringLiteral("Refused codes"));
    m_refusedList->setSelectionMode(QAbstractItemView::NoSelection);
    m_refusedList->setFocusPolicy(Qt::TabFocus);
    m_refusedList->setUniformItemSizes(true);
    m_refusedList->setTextElideMode(Qt::ElideRight);
    m_refusedList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_refusedList->setFixedHeight(m_refusedList->fontMetrics().lineSpacing() * 3 + 8 +
                                  2 * m_refusedList->frameWidth());
    notesLayout->addWidget(m_scanStatus, 0, 0);
    notesLayout->addWidget(m_clearRefused, 0, 1, 2, 1, Qt::AlignTop);
    notesLayout->addWidget(m_refusedList, 1, 0);
    notesLayout->setColumnStretch(0, 1);
    m_eventLayout->addWidget(scanNotes);
    connect(m_scanField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_scanButton->setEnabled(m_scanField->isEnabled() && !text.trimmed().isEmpty());
    });
    m_scanField->installEventFilter(this);
    connect(m_truckField, &QLineEdit::textEdited, m_model, &GearOperationsModel::setTruck);
    connect(m_notesField, &QLineEdit::textEdited, m_model, &GearOperationsModel::setNotes);
    connect(m_scanField, &QLineEdit::returnPressed, this, &GearOperationsView::scan);
    connect(m_scanButton, &QPushButton::clicked, this, &GearOperationsView::scan);

    auto *searchRow = new QHBoxLayout;
    m_searchField = new QLineEdit(page);
    m_searchField->setPlaceholderText(QStringLiteral("Search cases and equipment"));
    m_searchField->setAccessibleName(m_searchField->placeholderText());
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMaximumWidth(320);
    m_filter = new SegmentedPicker(page);
    m_filter->setSegments({{QStringLiteral("All"), QStringLiteral("All")},
                           {QStringLiteral("Remaining"), QStringLiteral("Remaining")},
                           {QStringLiteral("Recorded"), QStringLiteral("Recorded")}});
    m_filter->setCurrentKey(QStringLiteral("All"));
    m_filter->setFixedWidth(260);
    m_filter->setAccessibleName(QStringLiteral("Show"));
    m_filter->setFocusPolicy(Qt::TabFocus);
    searchRow->addWidget(m_searchField, 1);
    searchRow->addStretch(0);
    searchRow->addWidget(ShellStyle::plainLabel(QStringLiteral("Show"), page));
    searchRow->addWidget(m_filter);
    m_eventLayout->addLayout(searchRow);

    m_checklist = new GearChecklistModel(this);
    m_delegate = new GearChecklistDelegate(this);
    m_table = new QTableView(page);
    m_table->setModel(m_checklist);
    m_table->setItemDelegate(m_delegate);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the rows; a click on "Record" leaves the focus in the scan field.
    m_table->setFocusPolicy(Qt::TabFocus);
    // Tab passes through the rows; the arrows move among them.
    m_table->setTabKeyNavigation(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QStyleOptionViewItem option;
    option.initFrom(m_table);
    m_table->verticalHeader()->setDefaultSectionSize(m_delegate->sizeHint(option, {}).height());
    QHeaderView *header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(90);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    m_table->viewport()->installEventFilter(this);
    m_table->setMinimumHeight(100);
    m_eventLayout->addWidget(m_table, 1);
    m_emptyTable = ShellStyle::plainLabel(QString(), m_table->viewport());
    ShellStyle::makeSecondary(m_emptyTable);
    auto *emptyLayout = new QVBoxLayout(m_table->viewport());
    emptyLayout->addWidget(m_emptyTable, 0, Qt::AlignCenter);
    connect(m_delegate, &GearChecklistDelegate::recordClicked, this,
            [this](const QModelIndex &index) { recordRow(m_checklist->gearRow(index.row())); });
    connect(m_delegate, &GearChecklistDelegate::correctClicked, this,
            [this](const QModelIndex &index, const QPoint &at) {
                showCorrectionMenu(m_checklist->gearRow(index.row()), at);
            });
    RowKeys::install(m_table, {[this](const QModelIndex &index, int) {
                                   const GearRow &row = m_checklist->gearRow(index.row());
                                   if (!m_delegate->canRecord(row.remaining()))
                                       return false;
                                   recordRow(row);
                                   return true;
                               },
                               [this](const QModelIndex &index, const QPoint &at) {
                                   const GearRow &row = m_checklist->gearRow(index.row());
                                   if (m_delegate->canCorrect(row.loaded))
                                       showCorrectionMenu(row, at);
                               }});
    // The row's actions live in the last column: the current cell stays there, so arrows
    // move between rows and the focus shows on what Return presses.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.column() != GearChecklistModel::actionColumn)
                    m_table->setCurrentIndex(
                        m_checklist->index(current.row(), GearChecklistModel::actionColumn));
            });
    // The row the keyboard is on stays current across a reply, a filter or a search: the same
    // gear, else the nearest that followed it, else the same place.
    connect(m_checklist, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_keptRows.clear();
        const QModelIndex current = m_table->currentIndex();
        if (!current.isValid())
            return;
        m_keptPlace = current.row();
        for (int row = current.row(); row < m_checklist->rowCount() && m_keptRows.size() < 200;
             ++row)
            m_keptRows.append(m_checklist->gearRow(row).id());
    });
    connect(m_checklist, &QAbstractItemModel::modelReset, this, [this] {
        const QStringList kept = std::exchange(m_keptRows, {});
        const int rows = m_checklist->rowCount();
        if (kept.isEmpty() || rows == 0)
            return;
        int target = -1;
        for (const QString &id : kept) {
            for (int row = 0; row < rows && target < 0; ++row)
                if (m_checklist->gearRow(row).id() == id)
                    target = row;
            if (target >= 0)
                break;
        }
        if (target < 0)
            target = std::min(m_keptPlace, rows - 1);
        m_table->selectionModel()->setCurrentIndex(
            m_checklist->index(target, GearChecklistModel::actionColumn),
            QItemSelectionModel::NoUpdate);
        m_table->scrollTo(m_table->currentIndex());
    });
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_checklist->setSearch(text);
        render();
    });
    connect(m_filter, &SegmentedPicker::picked, this, [this](const QString &key) {
        m_checklist->setFilter(key);
        render();
    });

    m_readOnly = ShellStyle::plainLabel(
        QStringLiteral("You have read-only access to gear movements."), page);
    m_readOnly->setFont(ShellStyle::callout());
    ShellStyle::makeSecondary(m_readOnly);
    m_eventLayout->addWidget(m_readOnly);
    return page;
}

std::optional<TolvanRecord> GearOperationsView::event() const
{
    if (const TolvanRecord *record = m_store->eventWithID(m_model->eventID()))
        return *record;
    return std::nullopt;
}

bool GearOperationsView::locked() const
{
    return m_model->busy() || m_model->loading();
}

QTimeZone GearOperationsView::zone() const
{
    // The store read the zone with the event's start; naming it again costs a database look-up.
    const EventStart *start = m_store->startOfEventWithID(m_model->eventID());
    return start ? start->zone : QTimeZone::systemTimeZone();
}

GearStageCard *GearOperationsView::stageCard(GearPhase phase) const
{
    for (GearStageCard *card : m_cards)
        if (card->phase() == phase)
            return card;
    return nullptr;
}

QString GearOperationsView::pageName() const
{
    if (m_pages->currentWidget() == m_disabledPage)
        return QStringLiteral("disabled");
    if (m_pages->currentWidget() == m_noEventPage)
        return QStringLiteral("noEvent");
    return QStringLiteral("event");
}

void GearOperationsView::renderRows()
{
    m_checklist->setTimeZone(zone());
    m_checklist->setRows(m_model->rows());
    render();
}

void GearOperationsView::render()
{
    const GearSnapshot &snapshot = m_model->snapshot();
    const auto chosen = event();
    const bool isLocked = locked();
    const bool ready = m_model->ready();
    const bool canMove = snapshot.canMove();

    m_eventLine->setText(chosen ? GearText::of((*chosen)["name"])
                                : QStringLiteral("Event handoffs"));
    m_detailText = chosen ? GearEventPicker::detail(*chosen) : QString();
    elideDetail();
    m_detailLine->setVisible(chosen.has_value());
    FocusKeeper::setEnabled(m_changeEvent, !isLocked && ready);
    FocusKeeper::setEnabled(m_actions, !isLocked);
    m_manifestAction->setEnabled(chosen.has_value());
    m_warehouseAction->setEnabled(ready);
    FocusKeeper::setEnabled(m_refresh, !isLocked);

    // From the first handoff on a date and stage on (a move or confirmation on its way, a code
    // waiting, a message shown), the lines keep a line's room until another date or stage is
    // chosen: a late reply's notice or refusal lands in room already there and moves no row
    // under the pointer. The room comes with the user's own action, not with the reply.
    const std::pair<qint64, GearPhase> stage{m_model->eventID(), m_model->phase()};
    if (stage != m_roomFor) {
        m_roomFor = stage;
        m_roomKept = false;
    }
    const bool hasError = m_model->error().has_value();
    const bool hasNotice = m_model->notice().has_value();
    m_roomKept = m_roomKept || hasError || hasNotice || m_model->busy() ||
                 !m_model->waitingScans().isEmpty();
    PlainText::set(m_errorText, m_model->error().value_or(QString()));
    m_errorRow->setVisible(hasError);
    PlainText::set(m_notice, m_model->notice().value_or(QString()));
    m_notice->setVisible(hasNotice || (m_roomKept && !hasError));

    if (ready && !snapshot.enabled())
        m_pages->setCurrentWidget(m_disabledPage);
    else if (!chosen)
        m_pages->setCurrentWidget(m_noEventPage);
    else
        m_pages->setCurrentWidget(m_eventPage);

    const QTimeZone tz = zone();
    m_checklist->setTimeZone(tz);
    for (GearStageCard *card : m_cards) {
        const auto [loaded, expected] = snapshot.counts(m_model->eventID(), card->phase());
        const JSONValue load = snapshot.load(m_model->eventID(), card->phase());
        card->setState(loaded, expected, load["done"], card->phase() == m_model->phase(), tz);
        FocusKeeper::setEnabled(card, !isLocked);
    }
    m_truckGroup->setVisible(snapshot.truckSteps());
    FocusKeeper::setEnabled(m_truckGroup, !isLocked);
    m_stageTitle->setText(m_model->phase().label());
    m_stagePrompt->setText(prompt(m_model->phase()));

    // Never disabled for a running move or reload: what the scanner types meanwhile waits.
    const bool scanEnabled = ready && canMove;
    FocusKeeper::setEnabled(m_scanField, scanEnabled);
    FocusKeeper::setEnabled(m_scanButton, scanEnabled && !m_scanField->text().trimmed().isEmpty());
    FocusKeeper::setEnabled(m_truckField, scanEnabled);
    FocusKeeper::setEnabled(m_notesField, scanEnabled);
    // The failed code put back for its retry leaves the field once it is no longer waiting for
    // it (retried, given up), so one Return cannot send it again.
    if (!m_offered.isEmpty() && !m_model->scansPaused()) {
        if (m_scanField->text() == m_offered)
            m_scanField->clear();
        m_offered.clear();
    }
    m_busySign->setRunning(isLocked);
    const qsizetype queued = m_model->waitingScans().size();
    m_waiting->setText(queued == 0   ? QString()
                       : queued == 1 ? QStringLiteral("1 code waiting")
                                     : QString::number(queued) + QStringLiteral(" codes waiting"));
    renderScanStatus();
    // A date or stage chosen to follow the waiting codes, once they have gone.
    if (m_switch && !m_settleScheduled && !isLocked && !m_sheet) {
        m_settleScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_settleScheduled = false;
                settleSwitch();
            },
            Qt::QueuedConnection);
    }
    FocusKeeper::setEnabled(m_confirm, !isLocked && ready && canMove &&
                                           !m_model->rows().isEmpty() &&
                                           !m_model->completionNeedsReload());
    m_confirm->setToolTip(m_model->completionNeedsReload()
                              ? QStringLiteral("Refresh first: the last confirmation may have "
                                               "reached Tolvan.")
                              : QString());
    m_readOnly->setVisible(!canMove);
    m_delegate->setActions(!isLocked && ready && canMove, canMove && snapshot.canFix(),
                           !isLocked && ready);
    m_table->viewport()->update();
    const QString empty = m_checklist->emptyText();
    m_emptyTable->setText(empty);
    m_emptyTable->setVisible(!empty.isEmpty());

    m_overlay->setVisible((m_model->loading() || m_loadComing) && !ready);
    placeOverlay();
    if (m_overlay->isVisible())
        m_overlay->raise();

    // The scanner's field takes the focus when it can first be used; afterwards the focus is
    // the user's.
    if (scanEnabled && !m_scanWasEnabled)
        refocusScan();
    m_scanWasEnabled = m_scanWasEnabled || scanEnabled;
}

void GearOperationsView::tellLeftAsTyped(const QString &text, QWidget *where)
{
    QString field = QStringLiteral("the field it was typed into");
    if (where == m_notesField)
        field = QStringLiteral("the Note field");
    else if (where == m_truckField)
        field = QStringLiteral("the Truck field");
    else if (where == m_searchField)
        field = QStringLiteral("the search field");
    m_leftAsTyped = LeftAsTyped{QStringLiteral("\u201c") + PlainText::capped(text.trimmed()) +
                                    QStringLiteral("\u201d looks like a scan but matches no code "
                                                   "on this manifest; it was left in ") +
                                    field + QLatin1Char('.'),
                                m_model->eventID(), m_model->phase()};
    renderScanStatus();
}

void GearOperationsView::renderScanStatus()
{
    const QStringList waiting = m_model->waitingCodes();
    QString status;
    if (m_switch && !waiting.isEmpty() && !m_model->scansPaused())
        status = QStringLiteral("Switching to ") + PlainText::capped(m_switch->next) +
                 QStringLiteral(" once the waiting codes are sent.");
    // The paused code's move may have reached the server (a reply that broke off, a time-out),
    // so the line says only that it was not confirmed; its retry carries the same key.
    if (m_model->scansPaused() && !waiting.isEmpty()) {
        status = QStringLiteral("Sending paused: ") + PlainText::capped(waiting.first().trimmed()) +
                 QStringLiteral(" was not confirmed. Return retries it; Escape gives ") +
                 (waiting.size() == 1 ? QStringLiteral("it up.")
                                      : QStringLiteral("up all %1 waiting codes.").arg(waiting.size()));
    }
    // Told until the next scan or another date or stage.
    if (m_leftAsTyped && (m_leftAsTyped->eventID != m_model->eventID() ||
                          m_leftAsTyped->phase != m_model->phase()))
        m_leftAsTyped.reset();
    if (m_leftAsTyped)
        status = status.isEmpty() ? m_leftAsTyped->text
                                  : status + QLatin1Char('\n') + m_leftAsTyped->text;
    if (m_scanStatus->source() != status)
        m_scanStatus->setSource(status);
    m_scanStatus->setVisible(!status.isEmpty());

    const QList<GearRefusal> &refused = m_model->refusedCodes();
    m_refusedCount->setText(refused.isEmpty() ? QString()
                                              : QString::number(refused.size()) +
                                                    QStringLiteral(" refused"));
    // Refusals are only added in front or cleared all at once.
    if (refused.size() != m_shownRefusals) {
        if (refused.size() < m_shownRefusals || m_shownRefusals < 0)
            m_refusedList->clear();
        const qsizetype added = refused.size() - m_refusedList->count();
        for (qsizetype i = added - 1; i >= 0; --i) {
            const GearRefusal &refusal = refused.at(i);
            QString message = PlainText::capped(refusal.message);
            message.replace(QLatin1Char('\n'), QLatin1Char(' '));
            const QString line = PlainText::capped(refusal.code) + QStringLiteral(" \u00b7 ") +
                                 refusal.at.toString(QStringLiteral("HH:mm:ss")) +
                                 QStringLiteral(" \u2014 ") + message;
            auto *item = new QListWidgetItem(line);
            item->setToolTip(PlainText::tip(line));
            m_refusedList->insertItem(0, item);
        }
        m_refusedList->scrollToTop();
        m_shownRefusals = refused.size();
    }
    m_refusedList->setVisible(!refused.isEmpty());
    m_clearRefused->setVisible(!refused.isEmpty());
    m_scanNotes->setVisible(!refused.isEmpty() || !status.isEmpty());
}

void GearOperationsView::applyCompact()
{
    const int margin = m_compact ? 16 : 24;
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(m_compact ? 10 : 16);
    m_eventLayout->setSpacing(m_compact ? 10 : 16);
    m_pageTitle->setVisible(!m_compact);
    m_stagePrompt->setVisible(!m_compact);
    m_truckHint->setVisible(!m_compact);
    for (GearStageCard *card : m_cards)
        card->setCompact(m_compact);
}

void GearOperationsView::placeOverlay()
{
    m_overlay->adjustSize();
    const QSize size = m_overlay->sizeHint();
    // Centred over the whole column, header and page alike.
    m_overlay->setGeometry(
        QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    // The "Choose an event" panel under it makes room, so the box hides none of it: the
    // panel's content is centred, so a top margin moves it down by half its height.
    int room = 0;
    if (!m_overlay->isHidden() && m_pages->currentWidget() == m_noEventPage) {
        m_noEventPage->setContentsMargins(0, 0, 0, 0);
        m_noEventPage->layout()->activate();
        const QRect content = m_noEventPage->childrenRect();
        const int top = m_noEventPage->mapTo(this, content.topLeft()).y();
        room = std::max(0, 2 * (m_overlay->geometry().bottom() + 12 - top));
    }
    if (m_noEventPage->contentsMargins().top() != room)
        m_noEventPage->setContentsMargins(0, room, 0, 0);
}

void GearOperationsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = event->size().height() < 650;
    if (compact != m_compact) {
        m_compact = compact;
        applyCompact();
    }
    placeOverlay();
}

void GearOperationsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A screen taken off (replaced by a refresh, its section left) hands its waiting codes
    // on at once: the screen built in its place may load before this one is deleted. Shown
    // again, its next load takes them back.
    if (!event->spontaneous())
        m_model->park(m_store, leaving());
}

bool GearOperationsView::leaving() const
{
    // A screen rebuilt in place (a refresh) is followed by one for the same user, crew and
    // section, which takes the codes over at once; a workspace being cleared (a crew switch
    // begins) has no such successor.
    return !m_store || !m_store->user() || m_store->section() != OploSection::gear ||
           !m_model->workspace() || *m_model->workspace() != m_store->workspaceID() ||
           !m_store->lastSynced() || !m_store->sectionAvailable(OploSection::gear);
}

void GearOperationsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The load goes once the screen shows: in preview it is answered at once, and reading a
    // manifest of thousands of lines is a frame of its own. Until then the screen says it loads.
    if (!event->spontaneous() && !m_loadComing) {
        m_loadComing = true;
        render();
        LaterFrames::after(this, [this] {
            if (m_loadComing)
                refresh();
        });
    }
}

void GearOperationsView::refresh()
{
    m_loadComing = false;
    Async::launch(m_model, m_model->load(m_store));
}

void GearOperationsView::refocusScan()
{
    if (m_scanField->isEnabled() && !m_sheet && m_pages->currentWidget() == m_eventPage)
        m_scanField->setFocus(Qt::OtherFocusReason);
}

QWidget *GearOperationsView::focusNow() const
{
    // The window's focus child stays while a menu or a sheet of it has the keyboard.
    return window()->focusWidget();
}

void GearOperationsView::present(QDialog *sheet, QWidget *opener, const QString &row)
{
    if (m_sheet)
        m_sheet->close();
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> back = opener ? opener : focusNow();
    // A row action comes back to its row when the keyboard was on the checklist.
    const QString backRow = back == m_table ? row : QString();
    // Codes scanned while a sheet is open wait for it to close.
    m_model->holdScans(true);
    connect(sheet, &QDialog::finished, this, [this, sheet, back, backRow] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        m_burst->flush();
        m_model->holdScans(false);
        giveFocusBack(back, backRow);
        render();
    });
    sheet->open();
}

void GearOperationsView::giveFocusBack(QWidget *opener, const QString &row)
{
    if (!opener || !opener->isVisible())
        return;
    if (opener == m_table && !row.isEmpty()) {
        for (int i = 0; i < m_checklist->rowCount(); ++i)
            if (m_checklist->gearRow(i).id() == row) {
                m_table->selectionModel()->setCurrentIndex(
                    m_checklist->index(i, GearChecklistModel::actionColumn),
                    QItemSelectionModel::NoUpdate);
                break;
            }
    }
    // A control disabled while the action's request runs gets it when the request ends.
    FocusKeeper::giveFocus(opener);
}

void GearOperationsView::scan()
{
    const QString code = m_scanField->text();
    // Return on the failed code, or on an empty field, retries it.
    if (m_model->scansPaused() &&
        (code.trimmed().isEmpty() ||
         code.trimmed() == m_model->waitingCodes().value(0).trimmed())) {
        m_scanField->clear();
        m_model->retryWaiting();
        return;
    }
    if (code.trimmed().isEmpty())
        return;
    // The field is free for the next code at once; this one waits its turn in the model.
    m_scanField->clear();
    m_model->enterCode(code, m_store);
}

void GearOperationsView::offerReturnedCode(const QString &code)
{
    // Shown selected, so the scanner's next code replaces it and Return retries it; never
    // written over a code being typed.
    if (!m_scanField->text().isEmpty() && !m_scanField->hasSelectedText())
        return;
    m_scanField->setText(code);
    m_scanField->selectAll();
    m_offered = code;
}

bool GearOperationsView::watchesForScans(QWidget *widget) const
{
    if (!isVisible())
        return false;
    // Once loaded, only a screen that can record takes codes; before that they wait for it.
    const GearSnapshot &snapshot = m_model->snapshot();
    if (m_model->ready() &&
        (!snapshot.enabled() || !snapshot.canMove() || m_model->eventID() < 1))
        return false;
    // Anywhere in the screen's window (the sidebar too), and in its sheets, dialogs and menus.
    if (widget->window() == window())
        return true;
    for (QWidget *parent = widget; parent; parent = parent->parentWidget())
        if (parent == this)
            return true;
    return false;
}

bool GearOperationsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        layoutColumns();
    else if (watched == m_pages &&
             (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverlay();
    else if (watched == m_detailLine && event->type() == QEvent::Resize)
        elideDetail();
    else if (watched == m_scanField && event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
             !m_model->waitingScans().isEmpty()) {
        askDropWaiting();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GearOperationsView::elideDetail()
{
    const int width = m_detailLine->width();
    const QString shown =
        PlainText::elided(m_detailText, m_detailLine->fontMetrics(), std::max(0, width));
    if (m_detailLine->text() != shown)
        PlainText::set(m_detailLine, shown);
    PlainText::setToolTip(m_detailLine, shown == m_detailText ? QString() : m_detailText);
}

void GearOperationsView::layoutColumns()
{
    // Minimum and ideal widths; the first column takes what is left beyond the ideals.
    constexpr int minimum[] = {160, 110, 110, 100, 90};
    constexpr int ideal[] = {220, 130, 140, 140, 90};
    const int available = m_table->viewport()->width();
    int minimumSum = 0;
    int idealSum = 0;
    for (int c = 0; c < GearChecklistModel::columnCount_; ++c) {
        minimumSum += minimum[c];
        idealSum += ideal[c];
    }
    QHeaderView *header = m_table->horizontalHeader();
    int widths[GearChecklistModel::columnCount_];
    if (available >= idealSum) {
        std::copy(std::begin(ideal), std::end(ideal), widths);
        widths[GearChecklistModel::gearColumn] += available - idealSum;
    } else {
        // Between the minimums and the ideals every column gives up the same share.
        std::copy(std::begin(minimum), std::end(minimum), widths);
        const int spare = std::max(0, available - minimumSum);
        const int room = idealSum - minimumSum;
        int given = 0;
        for (int c = 0; c < GearChecklistModel::columnCount_; ++c) {
            const int share = (ideal[c] - minimum[c]) * spare / room;
            widths[c] += share;
            given += share;
        }
        widths[GearChecklistModel::gearColumn] += std::min(spare, room) - given;
    }
    for (int c = 0; c < GearChecklistModel::columnCount_; ++c)
        if (header->sectionSize(c) != widths[c])
            header->resizeSection(c, widths[c]);
    // Under the minimums the table scrolls sideways; "Record" then moves next to the name so
    // it stays in view.
    const bool compact = available < minimumSum;
    if (compact != m_compactColumns) {
        m_compactColumns = compact;
        header->moveSection(header->visualIndex(GearChecklistModel::actionColumn),
                            compact ? 1 : GearChecklistModel::columnCount_ - 1);
    }
}

void GearOperationsView::recordRow(const GearRow &row)
{
    if (row.isCase)
        Async::launch(m_model, m_model->record(row, 1, std::nullopt, m_store));
    else
        openQuantitySheet(row);
}

void GearOperationsView::openQuantitySheet(const GearRow &row)
{
    m_quantity = 1;
    const GearPhase phase = m_model->phase();
    auto *sheet = new GearSheet(phase.label() + QStringLiteral(" \u00b7 ") + row.name(),
                                QSize(460, 280), this);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 20, 24, 24);
    body->setSpacing(12);
    auto *description = new WrappingLabel(QString(), sheet);
    PlainText::set(description, row.description());
    ShellStyle::makeSecondary(description);
    description->setVisible(!row.description().isEmpty());
    body->addWidget(description);
    QSpinBox *quantity = nullptr;
    if (!row.isCase) {
        const qint64 remaining = std::max<qint64>(0, row.remaining());
        quantity = new QSpinBox(sheet);
        quantity->setObjectName(QStringLiteral("quantity"));
        quantity->setRange(1, int(std::clamp<qint64>(remaining, 1, 1000000)));
        quantity->setValue(1);
        quantity->setPrefix(QStringLiteral("Quantity: "));
        quantity->setSuffix(QStringLiteral(" of ") + QString::number(remaining) +
                            QStringLiteral(" remaining"));
        quantity->setAccessibleName(QStringLiteral("Quantity"));
        connect(quantity, &QSpinBox::valueChanged, this, [this](int value) { m_quantity = value; });
        body->addWidget(quantity);
    }
    auto *truck = new QLineEdit(m_model->truck(), sheet);
    truck->setPlaceholderText(QStringLiteral("Truck (optional)"));
    truck->setAccessibleName(QStringLiteral("Truck (optional)"));
    connect(truck, &QLineEdit::textEdited, m_model, &GearOperationsModel::setTruck);
    body->addWidget(truck);
    auto *notes = new QLineEdit(m_model->notes(), sheet);
    notes->setPlaceholderText(QStringLiteral("Note (optional)"));
    notes->setAccessibleName(QStringLiteral("Note (optional)"));
    connect(notes, &QLineEdit::textEdited, m_model, &GearOperationsModel::setNotes);
    body->addWidget(notes);
    // The fields follow a move that empties the note meanwhile, unless typed in.
    connect(m_model, &GearOperationsModel::fieldsChanged, sheet, [this, truck, notes] {
        if (!truck->isModified() && truck->text() != m_model->truck())
            truck->setText(m_model->truck());
        if (!notes->isModified() && notes->text() != m_model->notes())
            notes->setText(m_model->notes());
    });
    body->addStretch(1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *record = new QPushButton(QStringLiteral("Record ") + phase.label(), sheet);
    ShellStyle::makeProminent(record);
    actions->addWidget(record);
    body->addLayout(actions);
    sheet->contentLayout()->addLayout(body);
    sheet->setMinimumHeight(sheet->sizeHint().height());
    // Once: a second press queued for the closing sheet records nothing more.
    auto recorded = std::make_shared<bool>(false);
    connect(record, &QPushButton::clicked, this, [this, sheet, row, truck, notes, recorded] {
        if (std::exchange(*recorded, true))
            return;
        const int quantity = m_quantity;
        // What the sheet shows goes with the move, whatever is typed into the scan row later.
        const GearMoveText text{truck->text(), notes->text()};
        // The move starts before the sheet lets the waiting codes go.
        Async::launch(m_model, m_model->record(row, quantity, std::nullopt, m_store, text));
        sheet->close();
    });
    present(sheet, nullptr, row.id());
    if (quantity) {
        quantity->setFocus();
        quantity->selectAll();
    } else {
        truck->setFocus();
    }
}

void GearOperationsView::openTruckSheet(const GearRow &row)
{
    m_model->setTruck(row.truck);
    emit m_model->fieldsChanged();
    auto *sheet =
        new GearSheet(QStringLiteral("Change truck \u00b7 ") + row.name(), QSize(420, 190), this);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(18);
    auto *field = new QLineEdit(m_model->truck(), sheet);
    field->setPlaceholderText(QStringLiteral("Truck (blank uses the manifest)"));
    field->setAccessibleName(field->placeholderText());
    connect(field, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model->setTruck(text);
        if (m_truckField->text() != text)
            m_truckField->setText(text);
    });
    auto *save = new QPushButton(QStringLiteral("Save Truck"), sheet);
    ShellStyle::makeProminent(save);
    body->addWidget(field);
    body->addWidget(save, 0, Qt::AlignLeft);
    body->addStretch(1);
    sheet->contentLayout()->addLayout(body);
    connect(save, &QPushButton::clicked, this, [this, sheet, row] {
        Async::launch(m_model, m_model->record(row, 1, QStringLiteral("truck"), m_store));
        sheet->close();
    });
    present(sheet, nullptr, row.id());
    field->setFocus();
}

void GearOperationsView::showCorrectionMenu(const GearRow &row, const QPoint &at)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("correctionMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Correct ") + row.name());
    if (row.isCase)
        menu->addAction(QStringLiteral("Change Truck\u2026"), this,
                        [this, row] { openTruckSheet(row); });
    menu->addAction(QStringLiteral("Undo Record\u2026"), this, [this, row] { askUndo(row); });
    menu->popup(at);
}

void GearOperationsView::askUndo(const GearRow &row)
{
    const auto chosen = event();
    auto *box = new ConfirmationDialog(
        QStringLiteral("Undo this ") + m_model->phase().label() + QStringLiteral(" record?"), this);
    box->setMessageLines(
        {QStringLiteral("This removes the selected stage\u2019s record for ") + row.name() +
         QStringLiteral(" at ") +
         (chosen ? GearText::of((*chosen)["name"]) : QStringLiteral("this event")) +
         QStringLiteral(". Other handoff stages are preserved.")});
    QPushButton *undo =
        box->addAction(QStringLiteral("Undo Record"), ConfirmationDialog::Style::Destructive);
    // Return cancels (the sheet's default): a code typed while it is up must not remove a
    // record.
    connect(undo, &QPushButton::clicked, this, [this, row] {
        Async::launch(m_model, m_model->record(row, std::max<qint64>(1, row.loaded),
                                               QStringLiteral("undo"), m_store));
    });
    present(box, nullptr, row.id());
}

void GearOperationsView::choosePhase(GearPhase phase, QWidget *opener)
{
    if (phase == m_model->phase())
        return;
    whenNoCodesWait(Switch{phase.label(), [this, phase] { m_model->selectPhase(phase); },
                           opener ? opener : focusNow(), {}});
}

namespace {

QList<quint64> serialsOf(const QList<GearScan> &scans)
{
    QList<quint64> serials;
    serials.reserve(scans.size());
    for (const GearScan &scan : scans)
        serials << scan.serial;
    return serials;
}

// Keeps a question about the waiting codes up to date while it is open: codes scanned
// meanwhile wait, and are counted; none left closes it.
// What giving up `count` waiting codes leaves: a code whose move went out unconfirmed may be
// recorded already, and scanning it again would record a second move.
QString giveUpMessage(const std::optional<GearScan> &maybe, qsizetype count)
{
    if (!maybe)
        return count == 1
                   ? QStringLiteral("It has not been sent to Tolvan. Scan it again to record it.")
                   : QStringLiteral("They have not been sent to Tolvan. Scan them again to "
                                    "record them.");
    const QString check = QStringLiteral(" was sent, but Tolvan’s answer did not arrive: it may "
                                         "already be recorded. Check the recent movements list "
                                         "before you scan it again.");
    if (count == 1)
        return QStringLiteral("It") + check;
    const qsizetype others = count - 1;
    return PlainText::capped(maybe->code.trimmed()) + check +
           (others == 1 ? QStringLiteral(" The other code has not been sent; scan it again to "
                                         "record it.")
                        : QStringLiteral(" The other %1 codes have not been sent; scan them again "
                                         "to record them.")
                              .arg(others));
}

void followWaiting(ConfirmationDialog *box, GearOperationsModel *model,
                   std::function<void(ConfirmationDialog *, qsizetype)> show)
{
    auto shown = std::make_shared<qsizetype>(model->waitingScans().size());
    show(box, *shown);
    QObject::connect(model, &GearOperationsModel::changed, box, [box, model, show, shown] {
        const qsizetype count = model->waitingScans().size();
        if (count == *shown)
            return;
        *shown = count;
        if (count == 0)
            box->reject();
        else
            show(box, count);
    });
}

} // namespace

void GearOperationsView::whenNoCodesWait(Switch change)
{
    // A new choice replaces one waiting for codes to go.
    m_switch.reset();
    m_model->sendOnly(std::nullopt);
    if (m_model->waitingScans().isEmpty()) {
        change.choose();
        return;
    }
    askSwitch(std::move(change));
}

void GearOperationsView::askSwitch(Switch change)
{
    // Codes wait for the chosen date and stage: never sent to another, never dropped unasked.
    auto *box = new ConfirmationDialog(QString(), this);
    const QString stage = m_model->phase().label();
    const QString next = change.next;
    followWaiting(box, m_model, [stage, next](ConfirmationDialog *box, qsizetype count) {
        box->setTitle((count == 1 ? QStringLiteral("1 code waits for ")
                                  : QStringLiteral("%1 codes wait for ").arg(count)) +
                      stage);
        box->setMessageLines({QStringLiteral("Send them first and then switch to ") + next +
                              QStringLiteral(", or give them up and switch now.")});
    });
    QPushButton *send =
        box->addAction(QStringLiteral("Send Them First"), ConfirmationDialog::Style::Prominent);
    QPushButton *drop =
        box->addAction(QStringLiteral("Give Them Up"), ConfirmationDialog::Style::Destructive);
    // Return cancels (the sheet's default). Answered for the codes it names now (before the
    // sheet closes); codes scanned after the answer are asked about before the switch.
    const auto answer = [this, change](bool sending) {
        const QList<quint64> named = serialsOf(m_model->waitingScans());
        m_switch = change;
        if (sending) {
            m_switch->named = named;
            m_model->sendOnly(named);
            m_model->retryWaiting();
        } else {
            m_model->dropWaitingCodes(named);
            m_switch->named.clear();
            m_model->sendOnly(QList<quint64>{});
        }
    };
    connect(send, &QPushButton::clicked, this, [answer] { answer(true); });
    connect(drop, &QPushButton::clicked, this, [answer] { answer(false); });
    present(box, change.opener);
    connect(box, &QDialog::finished, this, [this] {
        if (m_switch)
            return;
        // Not switching: the codes go on to the stage they were scanned for.
        m_model->sendOnly(std::nullopt);
        // A collapsed truck group shows its chosen stage again.
        if (m_model->phase().isTruck())
            m_truckGroup->setExpanded(true);
    });
}

void GearOperationsView::settleSwitch()
{
    if (!m_switch || m_sheet || locked() || m_model->anyPending(m_switch->named))
        return;
    Switch change = std::move(*m_switch);
    m_switch.reset();
    if (m_model->waitingScans().isEmpty()) {
        m_model->sendOnly(std::nullopt);
        change.choose();
        if (change.opener)
            FocusKeeper::giveFocus(change.opener);
        return;
    }
    // Scanned after the answer, for the stage still shown: the user says where they go.
    change.named.clear();
    m_model->sendOnly(QList<quint64>{});
    askSwitch(std::move(change));
}

void GearOperationsView::askDropWaiting()
{
    if (m_model->waitingScans().isEmpty())
        return;
    auto *box = new ConfirmationDialog(QString(), this);
    QPushButton *drop =
        box->addAction(QStringLiteral("Give Up Codes"), ConfirmationDialog::Style::Destructive);
    followWaiting(box, m_model, [drop, model = m_model](ConfirmationDialog *box, qsizetype count) {
        box->setTitle(count == 1 ? QStringLiteral("Give up 1 waiting code?")
                                 : QStringLiteral("Give up %1 waiting codes?").arg(count));
        box->setMessage(giveUpMessage(model->mayBeRecorded(), count));
        drop->setText(count == 1 ? QStringLiteral("Give Up Code") : QStringLiteral("Give Up Codes"));
    });
    // Return keeps the codes (the sheet's default is Cancel): a scanner's Return must never
    // give them up. Gives up the codes the question counts when it is answered.
    connect(drop, &QPushButton::clicked, this,
            [this] { m_model->dropWaitingCodes(serialsOf(m_model->waitingScans())); });
    present(box);
}

void GearOperationsView::askCompletion()
{
    const auto completion = m_model->completion(m_store);
    if (!completion)
        return;
    QString counts = QString::number(completion->loaded) + QStringLiteral(" of ") +
                     QString::number(completion->expected) + QStringLiteral(" recorded.");
    if (completion->loaded < completion->expected)
        counts += QLatin1Char(' ') + QString::number(Saturating::subtract(completion->expected, completion->loaded)) +
                  QStringLiteral(" still missing.");
    const QStringList lines{
        GearText::of(completion->event["name"]),
        GearEventPicker::detail(completion->event),
        counts,
        completion->phase.isTruck() ? QStringLiteral("This confirms the truck step only.")
                                    : QStringLiteral("Crew managers will be notified."),
    };
    const QString title =
        QStringLiteral("Confirm ") + completion->phase.label() + QStringLiteral(" complete?");
    auto *box = new ConfirmationDialog(title, this);
    box->setMessageLines(lines);
    QPushButton *confirm =
        box->addAction(QStringLiteral("Confirm Complete"), ConfirmationDialog::Style::Prominent);
    const GearCompletion waiting = *completion;
    connect(confirm, &QPushButton::clicked, this,
            [this, waiting] { Async::launch(m_model, m_model->complete(waiting, m_store)); });
    present(box);
}

void GearOperationsView::openEventPicker()
{
    auto sheet = std::make_shared<QPointer<QDialog>>();
    QPointer<QWidget> opener = focusNow();
    auto *picker = new GearEventPicker(
        m_model->snapshot().events(m_store->events()), m_model->eventID(),
        [this, sheet, opener](qint64 id) {
            if (*sheet)
                (*sheet)->close();
            if (id == m_model->eventID())
                return;
            QString name = QStringLiteral("another date");
            if (const TolvanRecord *record = m_store->eventWithID(id))
                name = GearText::of((*record)["name"]);
            whenNoCodesWait(Switch{name, [this, id] { m_model->selectEvent(id); }, opener, {}});
        },
        this);
    *sheet = picker;
    present(picker, opener);
}

void GearOperationsView::openManifest()
{
    auto *sheet = new GearSheet(QStringLiteral("Manifest"), QSize(840, 560), this);
    if (const auto tour = m_model->snapshot().tour(m_model->eventID()))
        sheet->contentLayout()->addWidget(makeManifestContent(m_store, *tour, sheet), 1);
    connect(sheet, &QDialog::finished, this, [this] { refresh(); });
    present(sheet);
}

void GearOperationsView::openHistory()
{
    auto *sheet = new GearSheet(QStringLiteral("Recent movements"), QSize(720, 500), this);
    auto *list = new QListView(sheet);
    auto *recent = new GearRecentModel(list);
    recent->setMovements(m_model->snapshot().value()["recent"], zone());
    list->setModel(recent);
    list->setItemDelegate(
        new GearLineDelegate(GearRecentModel::SecondaryRole, GearRecentModel::NotesRole, 0, list));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFrameShape(QFrame::NoFrame);
    sheet->contentLayout()->addWidget(list, 1);
    // The list follows reloads while it is open.
    connect(m_model, &GearOperationsModel::rowsChanged, recent, [this, recent] {
        recent->setMovements(m_model->snapshot().value()["recent"], zone());
    });
    present(sheet);
}

void GearOperationsView::openWarehouse()
{
    auto *sheet = new GearSheet(QStringLiteral("Warehouse movements"), QSize(700, 470), this);
    sheet->contentLayout()->addWidget(new GearWarehouseView(m_store, m_model, sheet), 1);
    present(sheet);
}
