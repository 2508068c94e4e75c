/*
 * Shows one set list's lines and lets a user allowed to update set lists swap a line with its
 * neighbour, saving the whole new order to the server. load reads the lines each time the
 * application shows the widget, and refresh rebuilds the model rows and move buttons from m_lines.
 * move swaps a copy, sets m_reordering and launches reorder, which posts the order and adopts it
 * only on success. While m_reordering is set, button moves are dropped, keyboard steps wait in
 * m_pendingSteps, and a finished load does not overwrite m_lines; m_followID keeps the highlight
 * on the moved line.
 */
#include "planning/views/RunningOrderView.h"

#include "core/Async.h"
#include "planning/views/PlanningLinesView.h"
#include "planning/views/PlanningStyle.h"
#include "store/OploStore.h"

#include <QLabel>
#include <QListView>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// The resource and action that mayReorder asks the store about; they decide whether rows get move
// buttons and whether any move runs.
const QString setListsResource = QStringLiteral("set-lists");
const QString updateAction = QStringLiteral("update");
} // namespace

RunningOrderView::RunningOrderView(OploStore *store, const TolvanRecord &setList, QWidget *parent)
    : QWidget(parent), m_store(store), m_setList(setList),
      m_errorLabel(PlanningStyle::errorLabel(this)), m_model(new PlanningLinesModel(this)),
      m_delegate(new PlanningLinesDelegate(this)),
      m_list(makePlanningList(m_model, m_delegate, this))
{
    setObjectName(QStringLiteral("runningOrder"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(PlanningStyle::title(QStringLiteral("Running order"), 22, this));
    column->addWidget(m_errorLabel);
    m_delegate->setRowPadding(10);
    m_list->setObjectName(QStringLiteral("runningOrderLines"));
    m_list->setAccessibleName(QStringLiteral("Running order"));
    column->addWidget(m_list, 1);

    // Button 0 is "Move up" and button 1 "Move down", the order refresh builds them in, so 0 maps
    // to a step of -1 and any other button to +1.
    connect(m_delegate, &PlanningLinesDelegate::buttonClicked, this,
            [this](int row, int button) { move(row, button == 0 ? -1 : 1); });
    // The arrows from the keyboard: Alt+Up and Alt+Down move the current line.
    for (const auto &[keys, step] : {std::pair{QKeySequence(Qt::ALT | Qt::Key_Up), -1},
                                     std::pair{QKeySequence(Qt::ALT | Qt::Key_Down), 1}}) {
        // WidgetShortcut fires only while the list itself has focus.
        auto *shortcut = new QShortcut(keys, m_list, nullptr, nullptr, Qt::WidgetShortcut);
        const int delta = step;
        connect(shortcut, &QShortcut::activated, this, [this, delta] {
            // With no current line or no permission the press is dropped, not queued.
            if (!m_list->currentIndex().isValid() || !mayReorder())
                return;
            // Presses made while a move is saved are kept and run, in order, on the line the
            // highlight is on, once the order they work from is saved.
            if (m_reordering)
                m_pendingSteps.append(delta);
            else
                move(m_list->currentIndex().row(), delta);
        });
    }
    // A change of permissions rebuilds the rows, adding or removing the move buttons, without
    // reading the lines again.
    if (m_store)
        connect(m_store, &OploStore::capabilitiesChanged, this, &RunningOrderView::refresh);
}

QString RunningOrderView::reorderItem(const TolvanRecord &line)
{
    // Example: a line with kind "song" and id 42 gives "song:42".
    return line.text(QStringLiteral("kind")) + QLatin1Char(':') + QString::number(lineID(line));
}

qint64 RunningOrderView::lineID(const TolvanRecord &line)
{
    // A line whose id has no integer value counts as 0.
    return line[QStringLiteral("id")].integer().value_or(0);
}

bool RunningOrderView::mayReorder() const
{
    // False without a store, so a detached view shows no buttons and refuses every move.
    return m_store && m_store->allows(setListsResource, updateAction);
}

void RunningOrderView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows the application makes start a load, and each of them reloads; shows the window
    // system reports on its own do not.
    if (!event->spontaneous())
        Async::launch(this, load(), [this](const QString &message) { setError(message); });
}

QCoro::Task<> RunningOrderView::load()
{
    // The guards let the coroutine notice that the view or the store was destroyed while it was
    // suspended; members are touched only after checking self.
    QPointer<RunningOrderView> self(this);
    QPointer<OploStore> store = m_store;
    if (!store)
        co_return;
    // Example: a set list with id 7 reads "set-lists/7/lines".
    const QString path = QStringLiteral("set-lists/") +
                         QString::number(m_setList[QStringLiteral("id")].integer().value_or(0)) +
                         QStringLiteral("/lines");
    try {
        QList<TolvanRecord> lines = co_await store->records(path, {}, m_lists.token());
        if (!self)
            co_return;
        // A reorder sent meanwhile holds the newer order; it wins over this read.
        if (!m_reordering) {
            m_lines = std::move(lines);
            refresh();
        }
    } catch (...) {
        if (!self)
            co_return;
        setError(Async::errorMessage(std::current_exception()));
    }
    // Emitted after a successful read, a failed one, or one set aside by a reorder; not when the
    // view is gone or there is no store.
    emit loaded();
}

void RunningOrderView::move(int row, int step)
{
    // One reorder at a time: a second press would work from a list the first one is about to
    // replace, and could silently undo it (keyboard presses meanwhile wait, see the shortcuts).
    // A row that no longer exists (the list changed between paint and press) is ignored rather
    // than swapped out of range.
    const qsizetype target = qsizetype(row) + step;
    // Example: with 3 lines, move(2, 1) gives target 3, outside the list, and returns; move(2, -1)
    // swaps rows 2 and 1.
    if (m_reordering || !mayReorder() || (step != -1 && step != 1) || row < 0 ||
        row >= m_lines.size() || target < 0 || target >= m_lines.size())
        return;
    // Set before refresh so the highlight goes by the moving line's id, not by its old row number.
    m_followID = lineID(m_lines.at(row));
    // The swap is made on a copy; m_lines keeps the saved order until the server accepts the new
    // one.
    QList<TolvanRecord> order = m_lines;
    order.swapItemsAt(row, target);
    // Set before refresh so every move button is built disabled while the save runs.
    m_reordering = true;
    refresh();
    Async::launch(this, reorder(std::move(order)),
                  [this](const QString &message) { setError(message); });
}

QCoro::Task<> RunningOrderView::reorder(QList<TolvanRecord> order)
{
    QPointer<RunningOrderView> self(this);
    QPointer<OploStore> store = m_store;
    // The body lists every line as kind:id in the new order, e.g. {"items": ["song:42",
    // "note:9"]}.
    JSONValue::Array items;
    for (const TolvanRecord &line : order)
        items.append(reorderItem(line));
    JSONValue::Object body{{QStringLiteral("items"), JSONValue(items)}};
    const QString path = QStringLiteral("oplo/set-lists/") +
                         QString::number(m_setList[QStringLiteral("id")].integer().value_or(0)) +
                         QStringLiteral("/reorder");
    std::optional<QString> failure;
    try {
        // With no store nothing is posted, and the new order is adopted as if saved.
        if (store)
            co_await store->call(path, QStringLiteral("POST"), body);
    } catch (...) {
        failure = Async::errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared on every outcome once the view still exists, so a failed save never leaves moves
    // blocked.
    m_reordering = false;
    if (failure) {
        // Moves queued behind a failed one would work from an order that was never saved.
        m_pendingSteps.clear();
        if (!failure->isEmpty())
            setError(*failure);
    } else {
        m_lines = std::move(order);
    }
    // Rebuilds from m_lines, the new order on success and the old one on failure, so a failed move
    // puts the line back; the buttons are enabled again.
    refresh();
    emit reorderFinished();
    // One queued step runs per finished save, on whatever row is current now; that move sets
    // m_reordering again, so the remaining steps wait for its save in turn.
    if (!m_pendingSteps.isEmpty() && m_list->currentIndex().isValid())
        move(m_list->currentIndex().row(), m_pendingSteps.takeFirst());
}

void RunningOrderView::setError(const QString &message)
{
    // Empty messages are ignored, so an earlier error stays shown; nothing here clears an error.
    if (message.isEmpty())
        return;
    m_error = message;
    PlanningStyle::showError(m_errorLabel, message);
}

void RunningOrderView::refresh()
{
    const bool allowed = mayReorder();
    // The highlight stays on its line wherever a move put it.
    const int current = m_list->currentIndex().row();
    // During a move the followed id wins; otherwise the current row's id is used, and -1 stands
    // for no current row.
    const qint64 currentID = m_followID.value_or(
        current >= 0 ? m_list->currentIndex().data(PlanningLinesModel::IDRole).toLongLong() : -1);
    QList<PlanningLine> rows;
    rows.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const TolvanRecord &line = m_lines.at(i);
        PlanningLine row;
        row.id = line[QStringLiteral("id")].integer().value_or(0);
        // Numbers count from 1 in list order: the third line shows "3".
        row.number = QString::number(i + 1);
        row.symbol = line.text(QStringLiteral("kind")) == QStringLiteral("note")
                         ? QStringLiteral("text.alignleft")
                         : QStringLiteral("music.note");
        row.title = line.text(QStringLiteral("title"));
        row.detail = line.text(QStringLiteral("detail"));
        // Without permission rows get no buttons at all, not disabled ones.
        if (allowed) {
            // Example: with 3 lines, row 0 enables only Move down, row 2 only Move up, row 1 both;
            // while a save runs, all are disabled.
            row.buttons = {
                {QStringLiteral("Move up"), QStringLiteral("chevron.up"), i > 0 && !m_reordering,
                 false},
                {QStringLiteral("Move down"), QStringLiteral("chevron.down"),
                 i < m_lines.size() - 1 && !m_reordering, false},
            };
        }
        rows.append(row);
    }
    m_model->setLines(std::move(rows));
    int row = -1;
    // Finds the tracked line's new row; skipped entirely when currentID is -1.
    for (qsizetype i = 0; currentID >= 0 && i < m_lines.size(); ++i) {
        if (lineID(m_lines.at(i)) == currentID) {
            row = int(i);
            break;
        }
    }
    // If that line is gone, the highlight keeps its old row number when that row still exists.
    if (row < 0 && current >= 0 && current < m_model->rowCount())
        row = current;
    if (row >= 0)
        m_list->setCurrentIndex(m_model->index(row, 0));
    // The follow id outlives the refresh that move makes and is dropped by the first refresh after
    // the save ends.
    if (!m_reordering)
        m_followID.reset();
}
