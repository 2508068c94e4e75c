/*
 * Shows one day's sheet from a DaySheetModel and redraws its parts whenever the model signals a
 * change. The constructor lays out a fixed column (error, workflow status, share box, header,
 * editing rows, notes, blocks, other calls, empty state, tools holder) and wires each model signal
 * to a refresh method. refreshPage calls rebuildBlocks, which ends in refreshCalls, so a new day
 * flows down through all three. The blocks container, editor tools and sections tree are replaced
 * rather than edited, and are retired with deferred deletion. Loading starts on the first show,
 * and the PDF export runs as a coroutine guarded by a QPointer.
 */
#include "planning/views/DaySheetView.h"

#include "core/Async.h"
#include "planning/DaySheetModel.h"
#include "planning/DaySheetReading.h"
#include "planning/views/DaySheetBindings.h"
#include "planning/views/DaySheetBlockView.h"
#include "planning/views/DaySheetEditorTools.h"
#include "planning/views/DaySheetKeptCalls.h"
#include "planning/views/DaySheetLineEditor.h"
#include "planning/views/DaySheetPressNote.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/BusySpinner.h"
#include "ui/EmptyState.h"
#include "ui/LaterFrames.h"
#include "ui/LayoutTools.h"
#include "ui/ConfirmationDialog.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/SaveDownload.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "ui/StoreWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/ValueTreeView.h"
#include "ui/WorkflowStatus.h"
#include "ui/WrappingLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// The question put by the confirmation that askReset opens.
const QString resetQuestion =
    QStringLiteral("Reset the wording, visibility, notes, and sections for this day?");

// An icon-only button: the tip doubles as the accessible name because the button carries no text
// for a screen reader to read.
QPushButton *iconButton(const QIcon &icon, const QString &name, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    PlainText::setToolTip(button, tip);
    button->setAccessibleName(tip);
    button->setFixedWidth(32);
    return button;
}

// The forward chevron, and its mirror image for going back, so the pair always matches.
QIcon chevron(bool back, QWidget *widget)
{
    QIcon forward = symbolIcon(QStringLiteral("chevron.right"));
    // Falls back to the style's standard right arrow when no "chevron.right" symbol icon is found.
    if (forward.isNull())
        forward = widget->style()->standardIcon(QStyle::SP_ArrowRight);
    if (!back)
        return forward;
    // The back icon is built from the forward one at 16, 24 and 32 pixels, so it follows whichever
    // source the forward icon came from.
    QIcon mirrored;
    for (const int size : {16, 24, 32}) {
        const QPixmap pixmap = forward.pixmap(QSize(size, size));
        // mirrored(true, false) flips left to right only; the arrow keeps its vertical
        // orientation.
        mirrored.addPixmap(QPixmap::fromImage(pixmap.toImage().mirrored(true, false)));
    }
    return mirrored;
}

// Retires a child that is being replaced without deleting it under a running signal.
void retire(QWidget *widget)
{
    // Null is accepted so a member can be retired before it was ever built, as on the first
    // refresh.
    if (!widget)
        return;
    // hide() takes it off the page at once; deleteLater() defers the deletion to the event loop,
    // after the signal that caused the replacement has returned.
    widget->hide();
    widget->deleteLater();
}
} // namespace

DaySheetView::DaySheetView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new DaySheetModel(store, this))
{
    setObjectName(QStringLiteral("daySheetView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeaderRow());
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *scrollHost = new QWidget(this);
    layout->addWidget(scrollHost, 1);
    // Widgets below are parented to the column that holds the content layout, so they scroll with
    // it.
    auto *content = ScrollPage::installColumn(scrollHost, 1150, 30, 24);
    QWidget *column = content->parentWidget();

    // The failure and the workflow's status come first, over the share link and the header,
    // as items of the column. While editing the status keeps a line's room: its busy sign
    // comes and goes with every step, and the page under the user's hands stays where it is;
    // reading, nothing runs, and the first item stands at the column's margin.
    m_error = ShellStyle::errorLabel(column, QStringLiteral("daySheetError"));
    // Hidden until refreshError finds a message in the model.
    m_error->hide();
    ScrollPage::spaced(content, m_error);
    m_status = new WorkflowStatus(m_model->workflow(), column);
    ScrollPage::spaced(content, m_status, true);

    m_shareBox = new QGroupBox(QStringLiteral("Share link"), column);
    m_shareBox->setObjectName(QStringLiteral("shareBox"));
    auto *shareLayout = new QVBoxLayout(m_shareBox);
    shareLayout->setContentsMargins(8, 8, 8, 8);
    m_shareLabel = new WrappingLabel(QString(), m_shareBox);
    m_shareLabel->setObjectName(QStringLiteral("shareLink"));
    // The link can be selected and copied, but the label cannot be edited.
    m_shareLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shareLayout->addWidget(m_shareLabel);
    content->addWidget(m_shareBox);

    m_header = new SectionHeader(QString(), QString(), column);
    content->addWidget(m_header);

    m_editingRows = makeEditingRows(column);
    content->addWidget(m_editingRows);
    m_notesLabel = new PlainTextView(QString(), column);
    m_notesLabel->setObjectName(QStringLiteral("dayNotes"));
    content->addWidget(m_notesLabel);

    // This layout only ever holds the current blocks container, so rebuildBlocks can swap the
    // container without disturbing the items around it.
    m_blocksLayout = new QVBoxLayout;
    m_blocksLayout->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_blocksLayout);
    m_otherCalls = new DaySheetKeptCalls(m_model, column);
    content->addWidget(m_otherCalls);

    m_emptyState =
        new EmptyState(QStringLiteral("sun.max"), QStringLiteral("No plans for this day"),
                       QStringLiteral("Add a call or an event to start a day sheet."), column);
    m_emptyState->setObjectName(QStringLiteral("daySheetEmpty"));
    m_emptyState->setMinimumHeight(180);
    content->addWidget(m_emptyState);

    // The editor tools are inserted at index 0 of this holder by rebuildWorkflowParts, and the
    // sections tree is appended after them by refreshPage.
    m_toolsHolder = new QVBoxLayout;
    m_toolsHolder->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_toolsHolder);
    content->addStretch(1);

    // dateChanged is connected twice: refreshHeader brings the date picker in line, refreshPage
    // the content; Qt calls them in the order they were connected.
    connect(m_model, &DaySheetModel::dateChanged, this, &DaySheetView::refreshHeader);
    connect(m_model, &DaySheetModel::dateChanged, this, &DaySheetView::refreshPage);
    connect(m_model, &DaySheetModel::busyChanged, this, &DaySheetView::refreshHeader);
    // A change of editing mode affects both the header's switch and every part of the page.
    connect(m_model, &DaySheetModel::editingChanged, this, [this] {
        refreshHeader();
        refreshPage();
    });
    connect(m_model, &DaySheetModel::dayChanged, this, &DaySheetView::refreshPage);
    connect(m_model, &DaySheetModel::errorChanged, this, &DaySheetView::refreshError);
    connect(m_model, &DaySheetModel::shareChanged, this, &DaySheetView::refreshShare);
    // The status line and the editor tools are bound to one workflow, so a new workflow needs new
    // ones.
    connect(m_model, &DaySheetModel::workflowReplaced, this, &DaySheetView::rebuildWorkflowParts);
    // Store availability can change canEdit, which only the header shows.
    watchStore(store, this, availabilitySignals(), [this] { refreshHeader(); });
    // Nothing is disabled while a step runs: a press the workflow cannot take says so where
    // it was made (the control keeps the focus a press gives it, also in the call sheet).
    connect(m_model, &DaySheetModel::callsChanged, this, &DaySheetView::refreshCalls);
    // What said a press was not sent is over once a press goes.
    connect(m_model, &DaySheetModel::pressSent, this, [this] {
        // The note may sit on the status line or on the open call sheet's save button, so both are
        // cleared.
        DaySheetPressNote::hide(m_status);
        if (m_lineEditor)
            DaySheetPressNote::hide(m_lineEditor->saveButton());
    });
    connect(m_model, &DaySheetModel::pressNotSent, this, [this] {
        // The open call sheet is modal: the press was its "Save Call".
        if (m_lineEditor && m_lineEditor->isVisible()) {
            DaySheetPressNote::show(m_lineEditor->saveButton(), DaySheetModel::notSentText());
            return;
        }
        // Otherwise the note goes on the focused widget when it lies inside this view (the control
        // just pressed), and under the status line when focus is elsewhere.
        QWidget *focus = QApplication::focusWidget();
        const bool ours = focus && isAncestorOf(focus);
        DaySheetPressNote::show(ours ? focus : m_status, DaySheetModel::notSentText());
    });

    // Fills every part once before any model signal arrives; rebuildWorkflowParts already runs
    // refreshPage, and the later refreshPage compares with what is shown before rebuilding.
    rebuildWorkflowParts();
    refreshHeader();
    refreshError();
    refreshShare();
    refreshPage();
}

DaySheetView::~DaySheetView() = default;

QWidget *DaySheetView::makeHeaderRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("daySheetHeader"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(22, 22, 22, 22);

    auto *previous = iconButton(chevron(true, row), QStringLiteral("previousDay"),
                                QStringLiteral("Previous day"), row);
    // The model steps the date; the picker follows through dateChanged and refreshHeader, so the
    // buttons never touch the picker.
    connect(previous, &QPushButton::clicked, this, [this] { m_model->changeDay(-1); });
    layout->addWidget(previous);

    m_dateEdit = new QDateEdit(row);
    m_dateEdit->setObjectName(QStringLiteral("dayPicker"));
    m_dateEdit->setAccessibleName(QStringLiteral("Day"));
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setDate(m_model->date());
    // A date picked here goes to the model, and refreshHeader writes the model's date back with
    // signals blocked, so this lambda does not fire a second time.
    connect(m_dateEdit, &QDateEdit::dateChanged, this,
            [this](QDate date) { m_model->setDate(date); });
    layout->addWidget(m_dateEdit);

    auto *next =
        iconButton(chevron(false, row), QStringLiteral("nextDay"), QStringLiteral("Next day"), row);
    connect(next, &QPushButton::clicked, this, [this] { m_model->changeDay(1); });
    layout->addWidget(next);

    m_spinner = new BusySpinner(row);
    layout->addWidget(m_spinner);
    layout->addStretch(1);

    m_editSwitch = new QCheckBox(QStringLiteral("Edit day sheet"), row);
    m_editSwitch->setObjectName(QStringLiteral("editDaySheet"));
    // Wired straight to the model; the resulting editingChanged signal is what redraws the header
    // and page.
    connect(m_editSwitch, &QCheckBox::toggled, m_model, &DaySheetModel::setEditing);
    layout->addWidget(m_editSwitch);

    auto *pdf = new QPushButton(QStringLiteral("PDF…"), row);
    pdf->setObjectName(QStringLiteral("exportPDF"));
    // exportPDF is a coroutine; Async::launch starts it with this view as its owner, and the click
    // handler returns at once.
    connect(pdf, &QPushButton::clicked, this, [this] { Async::launch(this, exportPDF()); });
    layout->addWidget(pdf);

    m_shareButton = new QPushButton(QStringLiteral("Share Link…"), row);
    m_shareButton->setObjectName(QStringLiteral("shareLinkButton"));
    connect(m_shareButton, &QPushButton::clicked, m_model, &DaySheetModel::makeShareLink);
    layout->addWidget(m_shareButton);
    return row;
}

QWidget *DaySheetView::makeEditingRows(QWidget *parent)
{
    auto *rows = new QWidget(parent);
    rows->setObjectName(QStringLiteral("dayEditingRows"));
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLineEdit(rows);
    title->setObjectName(QStringLiteral("dayTitle"));
    title->setPlaceholderText(QStringLiteral("Day title"));
    title->setAccessibleName(QStringLiteral("Day title"));
    // bind keeps the field and the model's title in step, so the Save button below sends the
    // model's title and still gets what was typed.
    DaySheetBindings::bind(title, m_model, &DaySheetModel::title, &DaySheetModel::setTitle,
                           &DaySheetModel::titleChanged);
    titleRow->addWidget(title, 1);
    auto *saveTitle = new QPushButton(QStringLiteral("Save Title"), rows);
    saveTitle->setObjectName(QStringLiteral("saveTitle"));
    // Saving is a separate step: typing only changes the model's title, and "setTitle" is sent
    // only on this click.
    connect(saveTitle, &QPushButton::clicked, this,
            [this] { m_model->act(QStringLiteral("setTitle"), {JSONValue(m_model->title())}); });
    titleRow->addWidget(saveTitle);
    layout->addLayout(titleRow);

    auto *notes = new QPlainTextEdit(rows);
    notes->setObjectName(QStringLiteral("dayNotesEditor"));
    notes->setAccessibleName(QStringLiteral("Notes"));
    notes->setMinimumHeight(80);
    notes->setMaximumHeight(160);
    notes->setTabChangesFocus(true);
    notes->setFrameShape(QFrame::Box);
    notes->setLineWidth(1);
    DaySheetBindings::bind(notes, m_model, &DaySheetModel::notes, &DaySheetModel::setNotes,
                           &DaySheetModel::notesChanged);
    layout->addWidget(notes);

    auto *buttons = new QHBoxLayout;
    // Captures rows and buttons by reference, which is only valid while this function runs; each
    // click handler captures only this.
    const auto addButton = [&](const QString &text, const QString &name, auto onClick) {
        auto *button = new QPushButton(text, rows);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, onClick);
        buttons->addWidget(button);
    };
    addButton(QStringLiteral("Save Notes"), QStringLiteral("saveNotes"),
              [this] { m_model->act(QStringLiteral("setNotes"), {JSONValue(m_model->notes())}); });
    // "copyLast" and "addSection" carry no arguments; the model works out the rest from the
    // current day.
    addButton(QStringLiteral("Copy Previous Day"), QStringLiteral("copyLast"),
              [this] { m_model->act(QStringLiteral("copyLast"), {}); });
    addButton(QStringLiteral("Add Section"), QStringLiteral("addSection"),
              [this] { m_model->act(QStringLiteral("addSection"), {}); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return rows;
}

void DaySheetView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_started keeps the load to the first show; hiding and showing the view again does not
    // reload.
    if (!m_started) {
        m_started = true;
        // Once the screen shows: a day of many events is a frame of its own to lay out.
        LaterFrames::after(this, [this] { m_model->startLoad(); });
    }
}

void DaySheetView::refreshHeader()
{
    // The date is written only when it differs and with signals blocked, so the picker's
    // dateChanged does not call setDate back into the model.
    if (m_dateEdit->date() != m_model->date()) {
        const QSignalBlocker blocker(m_dateEdit);
        m_dateEdit->setDate(m_model->date());
    }
    // Users who cannot edit see neither the edit switch nor the share button.
    const bool canEdit = m_model->canEdit();
    m_editSwitch->setVisible(canEdit);
    m_shareButton->setVisible(canEdit);
    // Signals are blocked so that syncing the switch to the model does not call setEditing again.
    if (m_editSwitch->isChecked() != m_model->editing()) {
        const QSignalBlocker blocker(m_editSwitch);
        m_editSwitch->setChecked(m_model->editing());
    }
    m_spinner->setRunning(m_model->busy());
}

void DaySheetView::refreshError()
{
    // An absent error clears the text and hides the label; an empty-string error still shows the
    // label.
    PlainText::set(m_error, m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
}

void DaySheetView::refreshShare()
{
    // Same rule as the error: the box shows whenever the model has a share value, even an empty
    // one.
    PlainText::set(m_shareLabel, m_model->share().value_or(QString()));
    m_shareBox->setVisible(m_model->share().has_value());
}

void DaySheetView::refreshPage()
{
    const JSONValue &day = m_model->day();
    const bool editing = m_model->editing();
    // The status keeps its room while hidden only in editing mode; the policy is written only when
    // it differs.
    QSizePolicy statusPolicy = m_status->sizePolicy();
    if (statusPolicy.retainSizeWhenHidden() != editing) {
        statusPolicy.setRetainSizeWhenHidden(editing);
        m_status->setSizePolicy(statusPolicy);
    }
    m_header->setTitle(DaySheetReading::pageTitle(day));
    m_header->setSubtitle(DaySheetReading::pageSubtitle(day, m_model->dayKey()));
    m_editingRows->setVisible(editing);
    // The read-only notes show only while reading and only when the day's notes are text; editing
    // uses the notes editor in the editing rows instead.
    const auto notes = day[QStringLiteral("notes")].text();
    m_notesLabel->setText(notes.value_or(QString()));
    m_notesLabel->setVisible(!editing && notes.has_value());

    rebuildBlocks();

    // The tools exist once rebuildWorkflowParts has run, which the constructor does before its own
    // refreshPage.
    if (m_tools)
        m_tools->setVisible(editing);
    const JSONValue sections = day[QStringLiteral("sections")];
    // The tree is rebuilt on the first pass and whenever the day's sections differ from the last
    // shown value; an equal value keeps the existing tree.
    if (!m_sectionsTree || sections != m_shownSections) {
        retire(m_sectionsTree);
        m_shownSections = sections;
        m_sectionsTree = new ValueTreeView(sections, 0, m_emptyState->parentWidget());
        m_sectionsTree->setObjectName(QStringLiteral("daySections"));
        m_toolsHolder->addWidget(m_sectionsTree);
    }
    // The tree shows while reading; in editing mode the tools stand in its place.
    LayoutTools::setShown(m_sectionsTree, !editing);
}

void DaySheetView::rebuildBlocks()
{
    const JSONValue::Array blocks = m_model->blocks();
    const bool editing = m_model->editing();
    // The empty state follows the block count even when the early return below skips everything
    // else.
    m_emptyState->setVisible(blocks.isEmpty());
    // Nothing to do when the container exists and both the blocks and the mode are what is shown.
    if (m_blocks && blocks == m_shownBlocks && editing == m_shownEditing)
        return;
    // A change of mode replaces the container and drops every view, so each block is built anew;
    // in the same mode only the changed blocks are touched.
    if (!m_blocks || editing != m_shownEditing) {
        // Editing shows other controls in every block: a new set of blocks.
        retire(m_blocks);
        // The old views belonged to the retired container, so none of them may be reused.
        m_blockViews.clear();
        m_blocks = new QWidget(m_emptyState->parentWidget());
        m_blocks->setObjectName(QStringLiteral("daySheetBlocks"));
        auto *layout = new QVBoxLayout(m_blocks);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(24);
        m_blocksLayout->addWidget(m_blocks);
    }
    m_shownEditing = editing;

    // A page that gains several blocks shows the first at once and one more in each pass
    // after; a block already built stays, whatever the count.
    m_blockShare.begin(this, blocks.size());
    // A block is known by its place in the day (its calls by their ids, inside it): a reply
    // updates the blocks in place.
    const auto update = m_blockViews.update(
        blocks, [](const JSONValue &) { return QString(); },
        [this, editing](const JSONValue &block) {
            return new DaySheetBlockView(
                m_model, block, editing, [this](const TolvanRecord &line) { editLine(line); },
                m_blocks);
        },
        [](DaySheetBlockView *view, const JSONValue &block) {
            if (view->block() != block)
                view->setBlock(block);
        },
        [this] { return m_blockShare.mayMake(); });
    // When the update reports focusWent, the workflow gets the block view's notice.
    if (update.focusWent)
        m_model->workflow()->addNotice(DaySheetBlockView::wentNotice());
    m_shownBlocks = blocks;
    // When views are still waiting, the callback runs later; clearing m_shownBlocks defeats the
    // early return so the next pass builds more of them.
    m_blockShare.end(this, update.waiting, [this] {
        m_shownBlocks.clear(); // the blocks shown so far are not all of them
        rebuildBlocks();
    });
    // The layout is rearranged only when the update reports a new order, to match
    // m_blockViews.order().
    if (update.reordered)
        KeyedRowsPlacement::arrange(static_cast<QBoxLayout *>(m_blocks->layout()),
                                    {m_blockViews.order().cbegin(), m_blockViews.order().cend()});
    LayoutTools::setShown(m_blocks, !blocks.isEmpty());
    // Block views may be new or gone, so the kept calls are assigned again.
    refreshCalls();
}

void DaySheetView::refreshCalls()
{
    // Each call as a line of the block it was typed in; the others after the blocks.
    QHash<DaySheetBlockView *, QList<DaySheetCall>> held;
    QList<DaySheetCall> others;
    const QList<DaySheetBlockView *> &views = m_blockViews.order();
    // Each call goes to the first view, in display order, that holds it; a call that no view holds
    // goes to the other-calls panel.
    for (const DaySheetCall &call : m_model->keptCalls()) {
        const auto view =
            std::find_if(views.cbegin(), views.cend(),
                         [&call](const DaySheetBlockView *each) { return each->holds(call); });
        if (view == views.cend())
            others.append(call);
        else
            held[*view].append(call);
    }
    // Every view gets a list, empty when held has no entry for it, so calls a block no longer
    // holds are cleared from it.
    for (DaySheetBlockView *view : views)
        view->setKeptCalls(held.value(view));
    m_otherCalls->setCalls(others);
}

void DaySheetView::rebuildWorkflowParts()
{
    WorkflowModel *workflow = m_model->workflow();
    m_status->setModel(workflow);

    // The old tools were tied to the previous workflow, so they are retired rather than kept.
    retire(m_tools);
    m_tools = new DaySheetEditorTools(m_model, m_emptyState->parentWidget());
    connect(m_tools, &DaySheetEditorTools::resetRequested, this, &DaySheetView::askReset);
    // Index 0 keeps the tools above the sections tree in the same holder.
    m_toolsHolder->insertWidget(0, m_tools);
    m_tools->setVisible(m_model->editing());
    // While editing, the blocks are the workflow's.
    connect(workflow, &WorkflowModel::dataChanged, this, [this] {
        if (m_model->editing())
            refreshPage();
    });
    refreshPage();
}

void DaySheetView::editLine(const TolvanRecord &line)
{
    // Only one call sheet is open at a time; the previous one is closed before the new one is
    // made.
    if (m_lineEditor)
        m_lineEditor->close();
    // Only the id is captured, not the record, for the save callback to use.
    const qint64 id = line.id();
    // The callback may run after this view is gone, so it checks self before touching any member.
    QPointer<DaySheetView> self(this);
    auto *editor = new DaySheetLineEditor(
        line,
        [self, id](const QString &time, const QString &text) {
            if (!self)
                return;
            // Not sent while an earlier step runs: the sheet stays, with what was typed.
            if (!self->m_model->saveLine(id, time, text))
                return;
            // m_lineEditor may already be null if the sheet closed meanwhile, hence the check
            // before accepting.
            if (self->m_lineEditor)
                self->m_lineEditor->accept();
        },
        this);
    // The sheet deletes itself when closed, which also clears the m_lineEditor QPointer.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal with open() blocks only this window and returns at once, without a nested event
    // loop.
    editor->setWindowModality(Qt::WindowModal);
    m_lineEditor = editor;
    editor->open();
}

void DaySheetView::askReset()
{
    // A second request while the confirmation is open does nothing; the QPointer clears when the
    // dialog deletes itself.
    if (m_resetDialog)
        return;
    auto *dialog = new ConfirmationDialog(resetQuestion, this);
    dialog->setObjectName(QStringLiteral("resetDialog"));
    QAbstractButton *reset = dialog->addAction(QStringLiteral("Reset Day-Sheet Edits"),
                                               ConfirmationDialog::Style::Destructive);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished fires on any close; only a click on the reset button sends "resetEdits", and Escape
    // or closing the window sends nothing.
    connect(dialog, &QDialog::finished, this, [this, dialog, reset](int) {
        if (dialog->clickedButton() == reset)
            m_model->act(QStringLiteral("resetEdits"), {});
    });
    m_resetDialog = dialog;
    dialog->open();
}

QCoro::Task<> DaySheetView::exportPDF()
{
    QPointer<DaySheetView> self(this);
    DownloadedFile file;
    std::optional<QString> failure;
    try {
        // Any exception from the download is turned into a message rather than leaving the
        // coroutine.
        file = co_await m_model->downloadPDF();
    } catch (...) {
        failure = Async::errorMessage(std::current_exception());
    }
    // The view may have been deleted during the await, so nothing more is done when self is null.
    if (!self)
        co_return;
    if (failure) {
        // An empty failure message ends the export without setting an error.
        if (!failure->isEmpty())
            m_model->setError(failure);
        co_return;
    }
    // Only a Failed outcome is reported; every other outcome ends the export quietly.
    const SaveDownload::Result result = SaveDownload::offer(this, file);
    if (result.outcome == SaveDownload::Outcome::Failed)
        m_model->setError(result.error);
}
