/*
 * Builds the Expenses screen and the My pay screen. ExpensesModel loads the claims,
 * ExpenseListModel lists them, and ExpenseListView with ExpenseRowDelegate paints each claim with
 * drawn action buttons. Mouse clicks, the context menu and the keyboard all route an action into
 * ExpensesView::trigger. That downloads a receipt, asks the model to act on the claim, or opens
 * RecordPaymentSheet, whose fields write straight into strings the view owns, so they carry over
 * between payments. refresh() keeps the error label, tabs and empty notice in step with the
 * model's changed signal. MyPayView shows the "pay" reply as a value tree and drops replies from
 * any load that is no longer the newest.
 */
#include "money/views/ExpensesView.h"
#include "money/views/SheetButton.h"

#include "core/Async.h"
#include "forms/views/ResourceFormView.h"
#include "money/ExpensesModel.h"
#include "store/OploStore.h"
#include "ui/BusySpinner.h"
#include "ui/PlainText.h"
#include "ui/RowKeys.h"
#include "ui/SaveDownload.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/SegmentedPicker.h"
#include "ui/ShellStyle.h"
#include "ui/StatusPill.h"
#include "ui/ValueTreeView.h"
#include "ui/TextColors.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimeZone>
#include <QVBoxLayout>

#include <functional>

namespace {
// rowMargin pads each row top and bottom, lineGap separates the three lines, and buttonGap
// separates neighbouring buttons.
constexpr int rowMargin = 10;
constexpr int lineGap = 12;
constexpr int buttonGap = 8;

// Row data without ActionsRole yields an empty list, which means no button line at all.
QList<ExpenseAction> actionsOf(const QModelIndex &index)
{
    QList<ExpenseAction> out;
    for (int action : index.data(ExpenseListModel::ActionsRole).value<QList<int>>())
        out << ExpenseAction(action);
    return out;
}

// One claim painted as three lines: title, amount and status pill; details; its buttons.
// The buttons are drawn, not widgets, and answer clicks through editorEvent; the row's
// context menu (also from the keyboard) offers the same actions.
class ExpenseRowDelegate : public QStyledItemDelegate {
public:
    using Trigger = std::function<void(const QModelIndex &, ExpenseAction)>;
    // The keyboard's button on a row: its position among the row's actions, or -1.
    using FocusedButton = std::function<int(const QModelIndex &)>;
    ExpenseRowDelegate(Trigger trigger, FocusedButton focused, QObject *parent)
        : QStyledItemDelegate(parent), m_trigger(std::move(trigger)), m_focused(std::move(focused))
    {
    }

    static int lineHeight(const QFont &font) { return QFontMetrics(font).height(); }
    static int buttonHeight() { return QFontMetrics(QApplication::font()).height() + 10; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Example: headline height 20, caption 15 and application font height 16 give 20 + 22 + 12
        // + 15 = 69. With actions, 12 + 26 is added, for 107.
        int height = rowMargin * 2 + std::max(lineHeight(ShellStyle::headline()), 22) + lineGap +
                     lineHeight(ShellStyle::caption());
        if (!actionsOf(index).isEmpty())
            height += lineGap + buttonHeight();
        return QSize(option.rect.width(), height);
    }

    // paint and editorEvent both use these rects, so drawn buttons and hit areas always agree.
    QList<QPair<ExpenseAction, QRect>> buttonRects(const QStyleOptionViewItem &option,
                                                   const QModelIndex &index) const
    {
        QList<QPair<ExpenseAction, QRect>> out;
        const QList<ExpenseAction> actions = actionsOf(index);
        if (actions.isEmpty())
            return out;
        const QFontMetrics metrics(QApplication::font());
        // Buttons start at the row's 12-pixel inset. Example: labels 40 and 60 pixels wide give
        // rects at left+12 (width 64) and left+84 (width 84).
        int x = option.rect.left() + 12;
        // The + 1 is needed because QRect::bottom() is inclusive; the buttons end rowMargin above
        // the row's last pixel.
        const int y = option.rect.bottom() - rowMargin - buttonHeight() + 1;
        for (ExpenseAction action : actions) {
            const int width = metrics.horizontalAdvance(ExpensesModel::actionLabel(action)) + 24;
            out.append({action, QRect(x, y, width, buttonHeight())});
            x += width + buttonGap;
        }
        return out;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        const QPalette &palette = option.palette;
        // A chosen claim is tinted, not filled: its buttons stay buttons.
        const QColor fill = option.state & QStyle::State_Selected
                                ? palette.color(QPalette::Highlight).lighter(190)
                                : palette.color(QPalette::Base);
        // Unselected rows are not filled, leaving the view's own background.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, fill);
        const QRect area = option.rect.adjusted(12, rowMargin, -12, -rowMargin);

        // Line 1: title, amount, status pill.
        StatusPill pill(index.data(ExpenseListModel::StatusRole).toString());
        const QSize pillSize = pill.sizeHint();
        // Line one is as tall as the larger of the headline font and the pill.
        const int lineOne = std::max(lineHeight(ShellStyle::headline()), pillSize.height());
        const QFont mono = ShellStyle::monospacedDigits(option.font);
        const QString amount = index.data(ExpenseListModel::AmountRole).toString();
        const int amountWidth = QFontMetrics(mono).horizontalAdvance(amount);
        const QRect pillRect(area.right() - pillSize.width() + 1, area.top(), pillSize.width(),
                             lineOne);
        // The pill is right-aligned and the amount sits 10 pixels to its left; the title gets what
        // remains, less a 12-pixel gap, and is elided to fit.
        const QRect amountRect(pillRect.left() - 10 - amountWidth, area.top(), amountWidth,
                               lineOne);
        QFont headline = ShellStyle::headline();
        painter->setFont(headline);
        painter->setPen(palette.color(QPalette::WindowText));
        const QRect titleRect(area.left(), area.top(), amountRect.left() - 12 - area.left(),
                              lineOne);
        painter->drawText(
            titleRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(headline).elidedText(index.data(ExpenseListModel::TitleRole).toString(),
                                              Qt::ElideRight, titleRect.width()));
        painter->setFont(mono);
        painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amount);
        // The pill is a widget that is never shown, only rendered, so it is sized to its hint
        // first.
        pill.resize(pillSize);
        painter->save();
        // The pill is centred vertically within line one.
        painter->translate(pillRect.left(), pillRect.top() + (lineOne - pillSize.height()) / 2);
        pill.render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter->restore();

        // Line 2: details.
        const QColor secondary = TextColors::dimmed(palette.color(QPalette::WindowText), fill);
        painter->setFont(ShellStyle::caption());
        painter->setPen(secondary);
        painter->drawText(QRect(area.left(), area.top() + lineOne + lineGap, area.width(),
                                lineHeight(ShellStyle::caption())),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(ExpenseListModel::DetailsRole).toString());

        // Line 3: the buttons; the keyboard's one carries the focus frame.
        const int focused = m_focused ? m_focused(index) : -1;
        // The position counts buttons in the order of the row's actions, the same index that
        // focusedButton returns.
        int position = 0;
        for (const auto &[action, rect] : buttonRects(option, index)) {
            QStyleOptionButton button;
            button.rect = rect;
            button.text = ExpensesModel::actionLabel(action);
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            button.palette = palette;
            // Withdraw is drawn in the error colour.
            if (action == ExpenseAction::withdraw)
                button.palette.setColor(QPalette::ButtonText, ShellStyle::errorColor(palette));
            // A button looks sunken while a press on it, in this row, is held.
            if (m_pressed == QPair<QPersistentModelIndex, int>(index, int(action)))
                button.state |= QStyle::State_Sunken;
            if (position++ == focused)
                button.state |= QStyle::State_HasFocus;
            QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter,
                                               option.widget);
        }
        painter->setPen(palette.color(QPalette::Midlight));
        // A thin divider inset 12 pixels on each side separates rows.
        painter->drawLine(option.rect.bottomLeft() + QPoint(12, 0),
                          option.rect.bottomRight() - QPoint(12, 0));
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Only left-button presses and releases are handled; everything else is left to the view.
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        for (const auto &[action, rect] : buttonRects(option, index)) {
            // The mouse position and option.rect share the viewport's coordinates.
            if (!rect.contains(mouse->position().toPoint()))
                continue;
            if (event->type() == QEvent::MouseButtonPress) {
                // A press on a button is consumed, so the view does not handle it, and is only
                // remembered; nothing runs yet.
                m_pressed = {QPersistentModelIndex(index), int(action)};
                return true;
            }
            // The action runs only when the release lands on the same button of the same row as
            // the press, so dragging off a button cancels it.
            const bool wasPressed =
                m_pressed == QPair<QPersistentModelIndex, int>(index, int(action));
            m_pressed = {};
            if (wasPressed)
                m_trigger(index, action);
            return true;
        }
        // A press or release outside every button clears the pressed state and is left to the
        // view.
        m_pressed = {};
        return false;
    }

private:
    Trigger m_trigger;
    FocusedButton m_focused;
    // The row and action of the held press, or empty when none is held.
    QPair<QPersistentModelIndex, int> m_pressed;
};

// The list with the row's actions in its context menu (mouse and keyboard). From the keyboard
// the current row's buttons are reached too: Left and Right move between them, Return or Space
// presses the one with the focus frame, the Menu key or Shift+F10 opens the row's menu.
class ExpenseListView : public QListView {
public:
    // Must be set before the delegate is built, because the delegate keeps its own copy.
    std::function<void(const QModelIndex &, ExpenseAction)> trigger;
    explicit ExpenseListView(QWidget *parent) : QListView(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        installRowKeys();
    }

    int focusedButton(const QModelIndex &index) const
    {
        // Only the current row of a focused list shows a keyboard button.
        if (!hasFocus() || index != currentIndex())
            return -1;
        const qsizetype count = actionsOf(index).size();
        // Clamped to the last action, because m_button can outlive a row whose actions have
        // shrunk.
        return count == 0 ? -1 : int(std::min<qsizetype>(m_button, count - 1));
    }

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        // Each newly current row starts at its first button.
        m_button = 0;
        QListView::currentChanged(current, previous);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const QModelIndex index = currentIndex();
        const QList<ExpenseAction> actions = actionsOf(index);
        // Keypad arrows still count as plain keys; any other modifier, such as Shift for extending
        // the selection, goes to the base class.
        const bool plain = (event->modifiers() | Qt::KeypadModifier) == Qt::KeypadModifier;
        if (actions.isEmpty() || !plain) {
            QListView::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int step = event->key() == Qt::Key_Right ? 1 : -1;
            const int at = focusedButton(index);
            // Example: with 3 actions and the view unfocused (at = -1), Right gives 0 and Left
            // clamps -2 to 0; from button 2, Right stays at 2.
            m_button = std::clamp(at + step, 0, int(actions.size()) - 1);
            // Only the current row is repainted.
            viewport()->update(visualRect(index));
            return;
        }
        default:
            QListView::keyPressEvent(event);
        }
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QListView::focusInEvent(event);
        // Focus without a current row selects the first one, so the button keys have a row to work
        // on.
        if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
            setCurrentIndex(model()->index(0, 0));
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Over empty space indexAt gives an invalid index, whose action list is empty, so no menu
        // opens.
        showMenu(indexAt(event->pos()), event->globalPos());
    }

private:
    // Return, Enter and Space press the focused button; the Menu key and Shift+F10 open the
    // row's menu under the row (the kit's keyboard path for painted row actions).
    void installRowKeys()
    {
        RowKeys::install(
            this, {[this](const QModelIndex &index, int) {
                       const QList<ExpenseAction> actions = actionsOf(index);
                       if (actions.isEmpty())
                           return false;
                       // An unfocused list gives -1 from focusedButton, which falls back to the
                       // first action.
                       trigger(QPersistentModelIndex(index),
                               actions.at(std::max(0, focusedButton(index))));
                       return true;
                   },
                   [this](const QModelIndex &index, const QPoint &globalPos) {
                       showMenu(index, globalPos);
                   }});
    }

    void showMenu(const QModelIndex &index, const QPoint &globalPos)
    {
        const QList<ExpenseAction> actions = actionsOf(index);
        if (actions.isEmpty())
            return;
        QMenu menu(this);
        for (ExpenseAction action : actions) {
            // A persistent index, so a row removed while the menu is open is caught by isValid
            // before triggering.
            QPersistentModelIndex row(index);
            connect(PlainText::addAction(&menu, ExpensesModel::actionLabel(action)),
                    &QAction::triggered, this, [this, row, action] {
                        if (row.isValid())
                            trigger(row, action);
                    });
        }
        // exec blocks until the menu closes; the menu and its actions go away at the end of this
        // scope.
        menu.exec(globalPos);
    }

    // Can exceed the current row's action count; it is always read through focusedButton's clamp.
    int m_button = 0;
};
} // namespace

// Edits the caller's three strings through the given pointers, writing on every user change, so
// the values outlive the dialog. The strings must outlive the sheet.
RecordPaymentSheet::RecordPaymentSheet(const TolvanRecord &claim, QString *paidOn, QString *how,
                                       QString *note, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("recordPayment"));
    setWindowTitle(QStringLiteral("Record reimbursement"));
    setFixedWidth(450);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);
    auto *title = new QLabel(QStringLiteral("Record reimbursement"), this);
    title->setFont(ShellStyle::font(20, QFont::Bold));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *amount = ShellStyle::plainLabel(ExpensesModel::amountLine(claim), this);
    amount->setObjectName(QStringLiteral("paymentAmount"));
    layout->addWidget(amount, 0, Qt::AlignHCenter);

    m_paidOn = new QLineEdit(*paidOn, this);
    m_paidOn->setObjectName(QStringLiteral("paidOn"));
    m_paidOn->setPlaceholderText(QStringLiteral("Paid on · YYYY-MM-DD"));
    m_paidOn->setAccessibleName(QStringLiteral("Paid on"));
    // textEdited fires only on user edits, not on the initial text passed to the constructor.
    connect(m_paidOn, &QLineEdit::textEdited, this, [paidOn](const QString &t) { *paidOn = t; });
    layout->addWidget(m_paidOn);

    auto *methodRow = new QHBoxLayout;
    auto *methodLabel = new QLabel(QStringLiteral("Method"), this);
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("paymentMethod"));
    methodLabel->setBuddy(m_method);
    // Each item shows the label and stores the lower-case value in its data.
    for (const auto &[label, value] : {std::pair{"Transfer", "transfer"}, std::pair{"Cash", "cash"},
                                       std::pair{"Other", "other"}})
        PlainText::addItem(m_method, QString::fromUtf8(label), QString::fromUtf8(value));
    // When *how matches no stored value, findData gives -1 and no item is current.
    m_method->setCurrentIndex(m_method->findData(*how));
    connect(m_method, &QComboBox::activated, this,
            [this, how](int) { *how = m_method->currentData().toString(); });
    methodRow->addWidget(methodLabel);
    methodRow->addWidget(m_method, 1);
    layout->addLayout(methodRow);

    m_note = new QLineEdit(*note, this);
    m_note->setObjectName(QStringLiteral("paymentNote"));
    m_note->setPlaceholderText(QStringLiteral("Note"));
    m_note->setAccessibleName(QStringLiteral("Note"));
    connect(m_note, &QLineEdit::textEdited, this, [note](const QString &t) { *note = t; });
    layout->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    auto *cancel = sheetButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelPayment"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_record = sheetButton(QStringLiteral("Record Paid"), this);
    m_record->setObjectName(QStringLiteral("recordPaid"));
    ShellStyle::makeProminent(m_record);
    // The signal is emitted before accept(), so its handler reads the values while the sheet still
    // exists.
    connect(m_record, &QPushButton::clicked, this, [this] {
        emit recordPaid();
        accept();
    });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_record);
    layout->addLayout(buttons);
}

ExpensesView::ExpensesView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new ExpensesModel(store, this)),
      m_list(new ExpenseListModel(m_model, this))
{
    setObjectName(QStringLiteral("expenses"));
    // The payment date starts as the current moment in the system time zone, in yyyy-MM-dd form.
    m_paidOnValue = TourDate::display(QDateTime::currentDateTime(), QTimeZone::systemTimeZone(),
                                      QStringLiteral("yyyy-MM-dd"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(18);

    auto *header = new QHBoxLayout;
    header->addWidget(
        new SectionHeader(QStringLiteral("Expenses"),
                          QStringLiteral("Receipts, claims, approvals, and reimbursement"), this),
        1);
    auto *create = sheetButton(QStringLiteral("New Expense"), this);
    create->setObjectName(QStringLiteral("newExpense"));
    connect(create, &QPushButton::clicked, this, &ExpensesView::newExpense);
    header->addWidget(create, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_error = ShellStyle::errorLabel(this);
    m_error->hide();
    m_error->setObjectName(QStringLiteral("expensesError"));
    ScrollPage::spacedUnder(layout, header, m_error);

    m_tabs = new SegmentedPicker(this);
    m_tabs->setObjectName(QStringLiteral("claimTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Claims"));
    // Picking a tab switches the model, and the model's changed signal then runs refresh().
    connect(m_tabs, &SegmentedPicker::picked, m_model, &ExpensesModel::setTab);
    layout->addWidget(m_tabs, 0, Qt::AlignLeading);

    auto *listArea = new QWidget(this);
    auto *stack = new QGridLayout(listArea);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *view = new ExpenseListView(listArea);
    // Every action from the list turns the row back into its record before reaching
    // ExpensesView::trigger. This must be assigned before the delegate below copies it.
    view->trigger = [this](const QModelIndex &index, ExpenseAction action) {
        trigger(index.data(ExpenseListModel::RecordRole).value<TolvanRecord>(), action);
    };
    m_view = view;
    m_view->setObjectName(QStringLiteral("claimList"));
    m_view->setModel(m_list);
    m_view->setItemDelegate(new ExpenseRowDelegate(
        view->trigger, [view](const QModelIndex &index) { return view->focusedButton(index); },
        m_view));
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setUniformItemSizes(false);
    m_view->setMouseTracking(true);
    m_view->setAccessibleName(QStringLiteral("Claims"));
    stack->addWidget(m_view, 0, 0);
    m_emptyNotice = new QLabel(QStringLiteral("No expenses here."), listArea);
    m_emptyNotice->setObjectName(QStringLiteral("noExpenses"));
    ShellStyle::makeSecondary(m_emptyNotice);
    // Transparent to the mouse, so clicks reach the list that shares its grid cell.
    m_emptyNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_emptyNotice, 0, 0, Qt::AlignCenter);
    m_spinner = BusySpinner::over(m_view);
    layout->addWidget(listArea, 1);

    connect(m_model, &ExpensesModel::changed, this, &ExpensesView::refresh);
    // Puts the tabs and labels in their initial state before any load.
    refresh();
}

void ExpensesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows that come from the window system (spontaneous ones) do not reload; only shows the
    // application performs do.
    if (!event->spontaneous())
        reload();
}

void ExpensesView::reload()
{
    m_spinner->runLoad(m_model->load(), [this] { refresh(); });
    refresh(); // the notice of the last load goes while this one runs
}

void ExpensesView::refresh()
{
    const auto error = m_model->error();
    PlainText::set(m_error, error.value_or(QString()));
    m_error->setVisible(error.has_value());

    // "My Claims" is always offered; reviewers also get "To Review" and "Crew History".
    QList<SegmentedPicker::Segment> segments{{QStringLiteral("data"), QStringLiteral("My Claims")}};
    if (m_model->isReviewer()) {
        segments.append({QStringLiteral("review"), QStringLiteral("To Review")});
        segments.append({QStringLiteral("history"), QStringLiteral("Crew History")});
    }
    m_tabs->setSegments(segments);
    // A tab no longer offered stays chosen (and lists nothing) until another is picked.
    m_tabs->setCurrentKey(m_model->tab());
    // "No expenses here." is a finding: only a load that succeeded says so, and not while
    // another one runs.
    m_emptyNotice->setVisible(m_list->rowCount() == 0 && m_model->listed() &&
                              !m_spinner->isRunning());
}

void ExpensesView::newExpense()
{
    if (!m_store)
        return;
    const auto definition = m_store->catalog().resource(QStringLiteral("expenses"));
    // Nothing happens without an "expenses" definition in the catalog, or while a form sheet is
    // already held.
    if (!definition || m_formSheet)
        return;
    // This screen's own sheet: a save reloads the claims here, keeping the tab and the
    // payment fields.
    m_formSheet = ResourceFormView::present(m_store, ResourceEditing(*definition), this,
                                            [this] { reload(); });
}

ResourceFormView *ExpensesView::formSheet() const
{
    return m_formSheet;
}

void ExpensesView::trigger(const TolvanRecord &claim, ExpenseAction action)
{
    // Approve, reject and paid are POSTs named after the action; withdraw is a DELETE with no
    // action name.
    switch (action) {
    case ExpenseAction::receipt:
        downloadReceipt(claim);
        break;
    case ExpenseAction::approve:
        act(claim, QStringLiteral("approve"), QStringLiteral("POST"));
        break;
    case ExpenseAction::reject:
        act(claim, QStringLiteral("reject"), QStringLiteral("POST"));
        break;
    case ExpenseAction::recordPayment:
        openPayment(claim);
        break;
    case ExpenseAction::withdraw:
        // No confirmation: a pending claim can be filed again.
        act(claim, QString(), QStringLiteral("DELETE"));
        break;
    }
}

void ExpensesView::act(const TolvanRecord &claim, const QString &action, const QString &method,
                       JSONValue::Object body)
{
    // The model's request is started here and not awaited.
    Async::launch(this, m_model->act(claim, action, method, std::move(body)));
}

void ExpensesView::openPayment(const TolvanRecord &claim)
{
    // Only one payment sheet at a time; the old one deletes itself on close.
    if (m_paymentSheet)
        m_paymentSheet->close();
    // The sheet writes into the view's strings, so a second payment starts from the first one's
    // date, method and note.
    auto *sheet = new RecordPaymentSheet(claim, &m_paidOnValue, &m_howValue, &m_noteValue, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_paymentSheet = sheet;
    // The claim is captured by value. The body is built when the button is pressed, from the
    // strings as they are at that moment.
    connect(sheet, &RecordPaymentSheet::recordPaid, this, [this, claim] {
        JSONValue::Object body{{QStringLiteral("paid_on"), JSONValue(m_paidOnValue)},
                               {QStringLiteral("how"), JSONValue(m_howValue)},
                               {QStringLiteral("note"), JSONValue(m_noteValue)}};
        act(claim, QStringLiteral("paid"), QStringLiteral("POST"), body);
    });
    // open() shows the window-modal sheet without blocking, unlike exec().
    sheet->open();
}

void ExpensesView::downloadReceipt(const TolvanRecord &claim)
{
    // A lambda without captures: its arguments are copied into the coroutine frame, while lambda
    // captures would not survive the suspension.
    auto task = [](QPointer<ExpensesView> self, QPointer<OploStore> store,
                   qint64 id) -> QCoro::Task<> {
        const std::optional<QString> failure = co_await SaveDownload::fetchAndOffer(
            self, store,
            QStringLiteral("expenses/") + QString::number(id) + QStringLiteral("/receipt"));
        // A cancelled request has no text and says nothing.
        if (self && failure && !failure->isEmpty())
            self->m_model->setError(*failure);
    };
    Async::launch(this, task(QPointer<ExpensesView>(this), m_store, claim.id()));
}

MyPayView::MyPayView(OploStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("myPay"));
    auto *layout = ScrollPage::installColumn(this, 1000, 30, 24);
    QWidget *content = layout->parentWidget();
    auto *header = new QHBoxLayout;
    header->addWidget(
        new SectionHeader(QStringLiteral("My pay"),
                          QStringLiteral("Your pay, per diem, and reimbursement records"), content),
        1);
    m_spinner = new BusySpinner(content, 24);
    m_spinner->setShowDelay(BusySpinner::loadDelayMs);
    ShellStyle::keepRoom(m_spinner);
    header->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    m_error = ShellStyle::errorLabel(content);
    m_error->hide();
    m_error->setObjectName(QStringLiteral("payError"));
    ScrollPage::spacedUnder(layout, header, m_error);
    m_treeHolder = new QVBoxLayout;
    m_treeHolder->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_treeHolder);
    layout->addStretch(1);
    // Starts with an empty tree, so the screen has content before the first reply.
    setData(JSONValue());
}

void MyPayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        load();
}

void MyPayView::setData(const JSONValue &data)
{
    // An identical reply keeps the existing tree and with it its expansion and scroll state.
    if (m_tree && m_data == data)
        return;
    m_data = data;
    // The old tree is deleted before its replacement is added to the same holder.
    delete m_tree;
    m_tree = new ValueTreeView(m_data, 0, m_treeHolder->parentWidget());
    m_tree->setObjectName(QStringLiteral("payTree"));
    m_treeHolder->addWidget(m_tree);
}

void MyPayView::load()
{
    auto task = [](QPointer<MyPayView> self, QPointer<OploStore> store,
                   quint64 serial) -> QCoro::Task<> {
        if (!store)
            co_return;
        JSONValue reply;
        try {
            reply = co_await store->call(QStringLiteral("pay"));
        } catch (...) {
            const auto failure = std::current_exception();
            // Only the newest load reports a failure, and cancellations stay silent.
            if (self && serial == self->m_serial && !Async::isCancellation(failure)) {
                PlainText::set(self->m_error, Async::errorMessage(failure));
                self->m_error->show();
            }
            co_return;
        }
        if (!self || serial != self->m_serial)
            co_return;
        self->setData(reply);
    };
    // Each call raises the serial, so every earlier load still in flight is ignored when it
    // finishes.
    m_spinner->runLoad(task(QPointer<MyPayView>(this), m_store, ++m_serial));
}
