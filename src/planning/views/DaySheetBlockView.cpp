/*
 * Builds one block of the day sheet as a group box: a header with title and place, one
 * DaySheetLineRow per call kept in a KeyedRows list, the kept calls typed here but not yet added,
 * a collapsible group per detail key and, while editing, the add-call row bound to the model's
 * shared new-call texts. The constructor builds every widget once and then calls setBlock, the
 * same path each later block value takes; rows are matched by call id, the layout is refilled only
 * when the order changed, and a detail's tree is replaced only when its value changed. Buttons
 * call the DaySheetModel directly (toggle, act, checkIn, addBlockCall), and the view shows the
 * outcome only when a new block value comes through setBlock.
 */
#include "planning/views/DaySheetBlockView.h"

#include "planning/DaySheetModel.h"
#include "planning/DaySheetReading.h"
#include "planning/views/DaySheetBindings.h"
#include "planning/views/DaySheetKeptCalls.h"
#include "store/WorkflowModel.h"
#include "ui/DisclosureGroup.h"
#include "ui/FocusKeeper.h"
#include "ui/LayoutFence.h"
#include "ui/LayoutTools.h"
#include "ui/PlainText.h"
#include "ui/PlainTextView.h"
#include "ui/ShellStyle.h"
#include "ui/ValueTreeView.h"
#include "ui/WrappingLabel.h"
#include "ui/ScrollPage.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {
// A wrapping label the user can select text in with the mouse but not edit; used for the time,
// name, title and place.
QLabel *selectable(const QString &text, QWidget *parent)
{
    QLabel *label = new WrappingLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Every label text in this file is set through PlainText::set, so the row code never calls
// QLabel::setText itself.
void setText(QLabel *label, const QString &text)
{
    PlainText::set(label, text);
}

} // namespace

// One call of a block with the divider under it; kept while its id is listed. A call's
// wrapped, selectable texts are costly to measure, and a change anywhere on the page would
// measure every call again: the fence keeps its measures until its own content changes.
class DaySheetLineRow : public LayoutFence {
public:
    // The `editing` flag fixes for the row's whole life which controls it has: Edit, Hide / Show
    // and Remove, or the check-in column. All texts start empty and are filled by setLine.
    DaySheetLineRow(DaySheetModel *model, bool editing, DaySheetBlockView::EditLine editLine,
                    QWidget *parent)
        : LayoutFence(parent), m_model(model)
    {
        auto *content = new QWidget(this);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(15);
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("daySheetLine"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(14);

        m_time = selectable(QString(), row);
        m_time->setObjectName(QStringLiteral("lineTime"));
        m_time->setFont(DaySheetBlockView::timeFont());
        // A fixed width without wrapping keeps the times of all rows in one column, whatever their
        // length.
        m_time->setFixedWidth(60);
        m_time->setWordWrap(false);
        layout->addWidget(m_time, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_name = selectable(QString(), row);
        m_name->setObjectName(QStringLiteral("lineName"));
        m_name->setFont(ShellStyle::headline());
        texts->addWidget(m_name);
        m_description = new PlainTextView(QString(), row);
        m_description->setObjectName(QStringLiteral("lineDescription"));
        ShellStyle::makeSecondary(m_description);
        texts->addWidget(m_description);
        texts->addStretch(1);
        layout->addLayout(texts, 1);

        if (editing) {
            m_edit = new QPushButton(QStringLiteral("Edit"), row);
            m_edit->setObjectName(QStringLiteral("editLine"));
            connect(m_edit, &QPushButton::clicked, this, [this, editLine] {
                // `editLine` may be an empty std::function, and calling one would throw; `m_line`
                // is read at click time, so the button always edits the line last shown.
                if (editLine)
                    editLine(m_line);
            });
            auto *hide = new QPushButton(QStringLiteral("Hide / Show"), row);
            hide->setObjectName(QStringLiteral("toggleLine"));
            connect(hide, &QPushButton::clicked, this, [this] {
                // The key is "line:" and the call's id, e.g. id 42 gives "line:42"; the row does
                // not change here, only when a new line value reaches setLine.
                m_model->toggle(QStringLiteral("line:") + QString::number(m_line.id()));
            });
            auto *remove = new QPushButton(QStringLiteral("Remove"), row);
            remove->setObjectName(QStringLiteral("removeLine"));
            connect(remove, &QPushButton::clicked, this, [this] {
                // The call's id is the action's only argument; the row stays until a new block
                // value no longer lists it.
                m_model->act(QStringLiteral("removeLine"), {JSONValue(m_line.id())});
            });
            for (QPushButton *button : {m_edit, hide, remove})
                layout->addWidget(button, 0, Qt::AlignTop);
        } else {
            m_checkIn = new QWidget(row);
            m_checkIn->setObjectName(QStringLiteral("checkIn"));
            auto *checkIn = new QVBoxLayout(m_checkIn);
            checkIn->setContentsMargins(0, 0, 0, 0);
            checkIn->setSpacing(6);
            m_checkInButton = new QPushButton(m_checkIn);
            m_checkInButton->setObjectName(QStringLiteral("checkInButton"));
            // The state of the payload shown; the reload after a press brings the new one.
            connect(m_checkInButton, &QPushButton::clicked, this, [this] {
                m_model->checkIn(m_line.id(), DaySheetReading::isCheckedIn(m_line));
            });
            checkIn->addWidget(m_checkInButton, 0, Qt::AlignRight);
            m_count = ShellStyle::plainLabel(QString(), m_checkIn);
            m_count->setObjectName(QStringLiteral("checkInCount"));
            m_count->setFont(ShellStyle::caption());
            ShellStyle::makeSecondary(m_count);
            checkIn->addWidget(m_count, 0, Qt::AlignRight);
            m_missing = new WrappingLabel(QString(), m_checkIn);
            m_missing->setObjectName(QStringLiteral("checkInMissing"));
            m_missing->setFont(ShellStyle::caption());
            m_missing->setAlignment(Qt::AlignRight);
            checkIn->addWidget(m_missing, 0, Qt::AlignRight);
            layout->addWidget(m_checkIn, 0, Qt::AlignTop);
        }
        column->addWidget(row);
        column->addWidget(ShellStyle::divider(content));
        // The whole row and its divider become the fence's content, so the fence measures them as
        // one.
        setContent(content);
    }

    void setLine(const TolvanRecord &line)
    {
        // After the first show, an unchanged record leaves every widget alone, so the fence keeps
        // its measures; `m_shown` makes the first call fill the row even when the fields equal the
        // empty default.
        if (m_shown && line.fields == m_line.fields)
            return;
        m_shown = true;
        m_line = line;
        setText(m_time, line[QStringLiteral("time")].text().value_or(QString()));
        setText(m_name, line[QStringLiteral("name")].text().value_or(QString()));
        // An empty description still takes its line, so every call has the same shape.
        m_description->setText(line[QStringLiteral("description")].text().value_or(QString()));
        // While editing there is no check-in column, so everything below applies to the view mode
        // only.
        if (!m_checkIn)
            return;
        const bool shows = DaySheetReading::showsCheckIn(line);
        m_checkIn->setVisible(shows);
        if (!shows)
            return;
        const QString title = DaySheetReading::isCheckedIn(line) ? QStringLiteral("Undo Check-In")
                                                                 : QStringLiteral("I’m Here");
        // The title is only set when it differs, so a reload with the same state does not touch
        // the button.
        if (m_checkInButton->text() != title)
            m_checkInButton->setText(title);
        setText(m_count, DaySheetReading::checkInCaption(line));
        const auto missing = DaySheetReading::missingCaption(line);
        setText(m_missing, missing.value_or(QString()));
        // With no missing caption the label is hidden, so it takes no space under the count.
        m_missing->setVisible(missing.has_value());
    }

private:
    DaySheetModel *m_model;
    // The last record shown; the button handlers read its id and check-in state from here at click
    // time.
    TolvanRecord m_line;
    bool m_shown = false;
    QLabel *m_time;
    QLabel *m_name;
    PlainTextView *m_description;
    QPushButton *m_edit = nullptr;
    QWidget *m_checkIn = nullptr;
    QPushButton *m_checkInButton = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_missing = nullptr;
};

// `m_editing` is const: a block is built for editing or for viewing and never switches; a switch
// needs a new view.
DaySheetBlockView::DaySheetBlockView(DaySheetModel *model, const JSONValue &block, bool editing,
                                     EditLine editLine, QWidget *parent)
    : QGroupBox(parent), m_model(model), m_editing(editing), m_editLine(std::move(editLine))
{
    setObjectName(QStringLiteral("daySheetBlock"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(15);

    // Header: title and place on the left, the block's hide/show on the right.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    m_title = selectable(QString(), this);
    m_title->setObjectName(QStringLiteral("blockTitle"));
    m_title->setFont(ShellStyle::font(22, QFont::Bold));
    titles->addWidget(m_title);
    m_place = selectable(QString(), this);
    m_place->setObjectName(QStringLiteral("blockPlace"));
    ShellStyle::makeSecondary(m_place);
    titles->addWidget(m_place);
    header->addLayout(titles, 1);
    if (editing) {
        m_hide = new QPushButton(QStringLiteral("Hide / Show"), this);
        m_hide->setObjectName(QStringLiteral("toggleBlock"));
        connect(m_hide, &QPushButton::clicked, this, [this] {
            // A block without an event id has no key to toggle; setBlock also hides the button for
            // such a block.
            if (const auto eventID = DaySheetReading::blockEventID(m_block))
                m_model->toggle(QStringLiteral("block:") + QString::number(*eventID));
        });
        header->addWidget(m_hide, 0, Qt::AlignTop);
    }
    layout->addLayout(header);

    // This layout holds only the call rows, so placeLines can empty and refill it without touching
    // the header, the kept calls or the details.
    m_linesLayout = new QVBoxLayout;
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(15);
    layout->addLayout(m_linesLayout);
    m_kept = new DaySheetKeptCalls(model, this);
    layout->addWidget(m_kept);

    // One group per detail key is made up front and hidden; setBlock shows and fills each. Its
    // stored value starts null, so only a differing value fills the group.
    for (const QString &key : DaySheetReading::detailKeys()) {
        auto *group = new DisclosureGroup(DaySheetReading::detailLabel(key), this);
        group->setObjectName(QStringLiteral("detail_") + key);
        group->hide();
        m_details.insert(key, {group, JSONValue()});
        layout->addWidget(group);
    }

    // `m_addRow` stays null in view mode, which keepAddRowInSight relies on.
    if (editing) {
        m_addRow = addCallRow();
        layout->addWidget(m_addRow);
    }
    // The first block value goes through the same path as every later one.
    setBlock(block);
}

DaySheetBlockView::~DaySheetBlockView() = default;

QFont DaySheetBlockView::timeFont()
{
    // The system's fixed-width font, so digits of different times line up; 13 px demi-bold for
    // every time.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    mono.setWeight(QFont::DemiBold);
    return mono;
}

QString DaySheetBlockView::wentNotice()
{
    return QStringLiteral("The part of the day sheet you were in was removed or changed on the "
                          "server.");
}

// Header, rows and details are updated in place from the new value; no widget is rebuilt when its
// part of the block is unchanged.
void DaySheetBlockView::setBlock(const JSONValue &block)
{
    setText(m_title, DaySheetReading::blockTitle(block));
    setText(m_place, DaySheetReading::blockSubtitle(block));
    // The hide/show button is shown only for a block that has an event id to build its key from.
    if (m_hide)
        m_hide->setVisible(DaySheetReading::blockEventID(block).has_value());

    // Calls are kept by id (a missing one reads as 0, a repeated one by its occurrence).
    const bool first = m_lines.isEmpty() && m_block.isNull();
    // KeyedRows gets the new lines with a key (the id as text), a factory for a new row and a
    // setter for a kept one; it reports whether the order changed, whether the focused row went
    // and which rows were added.
    const auto update = m_lines.update(
        DaySheetReading::scheduleLines(block),
        [](const TolvanRecord &line) { return QString::number(line.id()); },
        [this](const TolvanRecord &) {
            return new DaySheetLineRow(m_model, m_editing, m_editLine, this);
        },
        [](DaySheetLineRow *row, const TolvanRecord &line) { row->setLine(line); });
    // Stored after `first` was computed, since `first` tests the previous block.
    m_block = block;
    // The layout is refilled only when the rows' order changed.
    if (update.reordered)
        placeLines();
    // The focus was inside a row that went with this value, so the workflow's status tells the
    // user.
    if (update.focusWent)
        m_model->workflow()->addNotice(wentNotice());

    for (const QString &key : DaySheetReading::detailKeys()) {
        Detail &detail = m_details[key];
        const bool shown = DaySheetReading::detailShown(block, key);
        // Visibility is set on every pass, also when the value did not change.
        detail.group->setVisible(shown);
        const JSONValue value = block[key];
        // A hidden or unchanged detail keeps its tree and stored value; a group shown again with
        // the same value is not rebuilt.
        if (!shown || value == detail.value)
            continue;
        detail.value = value;
        // Only the tree is replaced; an open group stays open.
        DisclosureGroup *group = detail.group;
        LayoutTools::clear(group->bodyLayout());
        // The builder holds its own copy of the value, so the tree is built from it whenever the
        // group builds its body.
        group->setBuilder([value, group](QVBoxLayout *body) {
            body->setContentsMargins(10, 10, 10, 10);
            body->addWidget(new ValueTreeView(value, 0, group->body()));
        });
    }
    // Rows added by a later value push the add row down; the first fill never scrolls.
    if (!first && !update.added.isEmpty())
        keepAddRowInSight();
}

bool DaySheetBlockView::holds(const DaySheetCall &call) const
{
    // A call with `panel` set belongs to no block; any other must carry an event id equal, as a
    // JSON value, to this block's event id.
    return !call.panel && call.eventID == m_block[QStringLiteral("event")][QStringLiteral("id")];
}

void DaySheetBlockView::setKeptCalls(const QList<DaySheetCall> &calls)
{
    // A line that comes above the row being typed in pushes it down: it stays in sight.
    const bool more = calls.size() > std::exchange(m_keptCount, calls.size());
    m_kept->setCalls(calls);
    if (more)
        keepAddRowInSight();
}

void DaySheetBlockView::placeLines()
{
    // Deleting the layout items leaves the row widgets alive; they are added again in KeyedRows
    // order below.
    while (QLayoutItem *item = m_linesLayout->takeAt(0))
        delete item;
    for (DaySheetLineRow *row : m_lines.order())
        m_linesLayout->addWidget(row);
}

void DaySheetBlockView::keepAddRowInSight()
{
    // Calls that come in above the row being typed in push it down: it stays where the user
    // can see what they type.
    QWidget *focus = QApplication::focusWidget();
    // Only when the focus is inside this block's add row; a user typing elsewhere is not scrolled
    // away.
    if (m_addRow && focus && m_addRow->isAncestorOf(focus))
        ScrollPage::reveal(m_addRow);
}

QWidget *DaySheetBlockView::addCallRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("addCallRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *time = new QLineEdit(row);
    time->setObjectName(QStringLiteral("newTime"));
    time->setPlaceholderText(QStringLiteral("Time"));
    time->setAccessibleName(QStringLiteral("Time"));
    time->setFixedWidth(80);
    // The time and call texts live in the model, so every block's add row shows the same texts and
    // a change in one reaches all.
    DaySheetBindings::bind(time, m_model, &DaySheetModel::newTime, &DaySheetModel::setNewTime,
                           &DaySheetModel::newTimeChanged);
    layout->addWidget(time);

    auto *text = new QLineEdit(row);
    text->setObjectName(QStringLiteral("newLine"));
    text->setPlaceholderText(QStringLiteral("Add a call…"));
    text->setAccessibleName(QStringLiteral("Add a call…"));
    DaySheetBindings::bind(text, m_model, &DaySheetModel::newLine, &DaySheetModel::setNewLine,
                           &DaySheetModel::newLineChanged);
    layout->addWidget(text, 1);

    auto *add = new QPushButton(QStringLiteral("Add"), row);
    add->setObjectName(QStringLiteral("addCall"));
    // The field empties as the call goes: a focus on "Add" then waits in the block instead of
    // going to another control of the window.
    const auto update = [this, add] {
        // Runs on each change of the call text and once now, so the button starts disabled for an
        // empty text.
        FocusKeeper::setEnabled(add, !m_model->newLine().isEmpty());
    };
    connect(m_model, &DaySheetModel::newLineChanged, add, update);
    update();
    connect(add, &QPushButton::clicked, this, [this, time] {
        // Tests the model's text as it is, so a text of spaces still passes here; only Return in
        // the field drops it, through returnAdds.
        if (m_model->newLine().isEmpty())
            return;
        // The event id goes back exactly as the server sent it (a number or a text). The call
        // is taken at once, also while an earlier step runs (it follows that step).
        m_model->addBlockCall(m_block[QStringLiteral("event")][QStringLiteral("id")]);
        // Ready for the next call at once, whenever the server answers for this one.
        time->setFocus(Qt::OtherFocusReason);
        ScrollPage::reveal(m_addRow);
    });
    DaySheetBindings::returnAdds(text, add);
    layout->addWidget(add);
    return row;
}
