/*
 * Builds the pay-sheet screen on a WorkflowModel named "pay-sheet": bound fields edit the model's
 * state, and a PaySheetModel turns the model's data into the grid's rows and columns. Every button
 * goes through run, which starts the model's perform against the store and returns at once. The
 * reply changes the model, whose dataChanged and busyChanged signals drive refreshFromModel to
 * rebuild the dates menu, the empty notice and the total tree, while column changes in the grid
 * model drive fitColumns. A private delegate and header paint the cells and date titles, so no
 * cell holds a widget of its own.
 */
#include "money/views/PaySheetView.h"
#include "money/views/SheetButton.h"

#include "core/Async.h"
#include "money/PaySheetModel.h"
#include "store/OploStore.h"
#include "store/WorkflowModel.h"
#include "ui/PlainText.h"
#include "ui/KeyRules.h"
#include "ui/BoundCheckBox.h"
#include "ui/BoundComboBox.h"
#include "ui/BoundLineEdit.h"
#include "ui/EmptyState.h"
#include "ui/FocusKeeper.h"
#include "ui/ScrollPage.h"
#include "ui/SectionHeader.h"
#include "ui/ShellStyle.h"
#include "ui/ValueTreeView.h"
#include "ui/WorkflowStatus.h"
#include "ui/TextColors.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Content widths in pixels; each column also gets columnGap, split as 8 px of padding on either
// side by the delegate, header and editor, so a date column is 140 + 16 = 156 px wide.
constexpr int personWidth = 180;
constexpr int dateWidth = 140;
constexpr int totalWidth = 110;
constexpr int columnGap = 16;
// With a 46 px row, the painted area is inset 4 px top and bottom (38 px) and the field a further
// 3 px (32 px), matching the editor's 7 px inset.
constexpr int rowHeight = 46;

// Paints the person (name over currency), the amounts and the typed cells, which look like
// rounded fields with a "—" placeholder. No widget per cell: the editor exists only while a
// cell is edited.
class PaySheetDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Three kinds of cell: column 0 is the person, a cell whose EditableRole is true is drawn as a
    // field, and any other cell is a plain amount.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // Saved and restored so the font, pen and antialiasing set here do not carry over to the
        // next cell painted.
        painter->save();
        const QPalette &palette = option.palette;
        // The grid selects nothing: the current cell is marked only while the grid has the
        // focus, so nothing stays filled once the focus has left.
        const TextColors::RowInk ink = TextColors::row(palette, false);
        const QRect area = option.rect.adjusted(columnGap / 2, 4, -columnGap / 2, -4);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (index.column() == 0) {
            QFont name = ShellStyle::headline();
            painter->setFont(name);
            painter->setPen(ink.title);
            const QFontMetrics metrics(name);
            // The name takes one headline line starting 2 px into the area; the subtitle starts 2
            // px below it, top-aligned, so its over-tall rect does not move it.
            const QRect top(area.left(), area.top() + 2, area.width(), metrics.height());
            painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(text, Qt::ElideRight, top.width()));
            painter->setFont(ShellStyle::caption());
            painter->setPen(ink.secondary);
            painter->drawText(QRect(area.left(), top.bottom() + 2, area.width(), area.height()),
                              Qt::AlignLeft | Qt::AlignTop,
                              index.data(PaySheetModel::SubtitleRole).toString());
        } else if (index.data(PaySheetModel::EditableRole).toBool()) {
            const QRect field = area.adjusted(0, 3, 0, -3);
            QPainterPath frame;
            // The half-pixel inset puts the 1 px antialiased stroke on pixel centres inside the
            // field rather than half outside it.
            frame.addRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(frame, palette.color(QPalette::Base));
            painter->setPen(QPen(palette.color(QPalette::Mid), 1));
            painter->drawPath(frame);
            painter->setFont(option.font);
            // An empty cell shows the same "—" that the editor uses as its placeholder, in the
            // placeholder colour.
            painter->setPen(text.isEmpty() ? palette.color(QPalette::PlaceholderText)
                                           : palette.color(QPalette::Text));
            painter->drawText(field.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                              text.isEmpty() ? QStringLiteral("—") : text);
        } else {
            // The last column is the Total, drawn in the title ink; other amounts use the
            // secondary ink.
            const bool total = index.column() == index.model()->columnCount() - 1;
            painter->setFont(option.font);
            painter->setPen(total ? ink.title : ink.secondary);
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
        }
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setPlaceholderText(QStringLiteral("—"));
        editor->setAlignment(Qt::AlignCenter);
        // Every keystroke goes to the state at once, as a bound field does, so an action
        // pressed while the cell is still open sends what was typed.
        connect(editor, &QLineEdit::textEdited, this,
                [this, editor] { emit const_cast<PaySheetDelegate *>(this)->commitData(editor); });
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Each keystroke is committed to the model and can come back as the same value; calling
        // setText anyway would move the cursor to the end mid-typing.
        if (line->text() != text)
            line->setText(text);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override
    {
        // The same insets as the painted field (8 px sides, 7 px top and bottom), so the open
        // editor sits exactly over the drawn frame.
        editor->setGeometry(option.rect.adjusted(columnGap / 2, 7, -columnGap / 2, -7));
    }
};

// Column titles: the date's name in bold over its day in caption size.
class PaySheetHeader : public QHeaderView {
public:
    PaySheetHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // The grid selects nothing, so sections neither react to clicks nor highlight.
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        // Two headline lines for a wrapped date title, one caption line for its day, and 14 px for
        // the area's 5 px margins and the gap between them.
        size.setHeight(QFontMetrics(ShellStyle::headline()).height() * 2 +
                       QFontMetrics(ShellStyle::caption()).height() + 14);
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int section) const override
    {
        // Before a model is set there are no header titles to draw.
        if (!model())
            return;
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Window));
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        const QRect area = rect.adjusted(columnGap / 2, 5, -columnGap / 2, -5);
        const QString title = model()->headerData(section, Qt::Horizontal).toString();
        const QString day =
            model()->headerData(section, Qt::Horizontal, PaySheetModel::SubtitleRole).toString();
        QFont bold = ShellStyle::headline();
        painter->setFont(bold);
        painter->setPen(palette().color(QPalette::WindowText));
        // Section 0 (the person) and the last section (the Total) have one-line titles; the
        // person's is left-aligned and the Total's centred.
        const bool isDate = section > 0 && section < model()->columnCount() - 1;
        if (!isDate) {
            painter->drawText(
                area, Qt::AlignVCenter | (section == 0 ? Qt::AlignLeft : Qt::AlignHCenter), title);
        } else {
            const QFontMetrics metrics(bold);
            // The title block is two headline lines high and bottom-aligned, so a one-line title
            // still sits right above the day.
            const QRect top(area.left(), area.top(), area.width(), metrics.height() * 2);
            // At most two lines: the first as it wraps, the rest elided, so a long event
            // name never loses its end without a sign.
            QTextLayout layout(title, bold);
            // The layout is used only to find where the first line breaks at the area's width. For
            // example, if the first line holds "Spring Festival Main", the rest is "Stage", which
            // is elided if it is too long.
            layout.beginLayout();
            QTextLine first = layout.createLine();
            QString firstLine = title;
            QString rest;
            // An empty title yields no valid line; it then stays whole with nothing left over.
            if (first.isValid()) {
                first.setLineWidth(area.width());
                firstLine = title.left(first.textStart() + first.textLength()).trimmed();
                rest = title.mid(first.textStart() + first.textLength()).trimmed();
            }
            layout.endLayout();
            const QString text = rest.isEmpty()
                                     ? firstLine
                                     : firstLine + QLatin1Char('\n') +
                                           metrics.elidedText(rest, Qt::ElideRight, area.width());
            painter->drawText(top, Qt::AlignLeft | Qt::AlignBottom, text);
            painter->setFont(ShellStyle::caption());
            painter->setPen(TextColors::secondary(palette()));
            // The day fills whatever height remains below the title block.
            painter->drawText(
                QRect(area.left(), top.bottom() + 1, area.width(), area.bottom() - top.bottom()),
                Qt::AlignLeft | Qt::AlignTop, day);
        }
        painter->restore();
    }
};

} // namespace

// m_model is declared before m_grid, so it exists by the time the PaySheetModel is built on it.
PaySheetView::PaySheetView(OploStore *store, QWidget *parent)
    : QWidget(parent), m_store(store),
      m_model(new WorkflowModel(QStringLiteral("pay-sheet"), {}, this)),
      m_grid(new PaySheetModel(m_model, this))
{
    setObjectName(QStringLiteral("paySheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(18);

    auto *header = new SectionHeader(
        QStringLiteral("Pay sheet"),
        QStringLiteral("Review day rates across dates, then save the table to Tolvan."), this);
    layout->addWidget(header);
    // The workflow's status line goes under the header, spaced by ScrollPage.
    ScrollPage::spacedUnder(layout, header, new WorkflowStatus(m_model, this));

    auto *filters = new QHBoxLayout;
    filters->setSpacing(10);
    m_tour = new BoundComboBox(m_model, QStringLiteral("tour"), this);
    m_tour->setObjectName(QStringLiteral("tourPicker"));
    m_tour->setAccessibleName(QStringLiteral("Tour"));
    m_tour->setMatcher(BoundComboBox::byText());
    m_tour->setMaximumWidth(320);
    // Narrow enough that the filters fit the smallest window beside the sidebar at its own
    // width; a long tour name is elided.
    m_tour->setMinimumWidth(140);
    auto *tourLabel = new QLabel(QStringLiteral("Tour"), this);
    tourLabel->setBuddy(m_tour);
    filters->addWidget(tourLabel);
    filters->addWidget(m_tour);
    // Fields bound to the "from" and "to" paths, named "fromField" and "toField".
    for (const auto &[path, placeholder] :
         {std::pair{QStringLiteral("from"), QStringLiteral("From · YYYY-MM-DD")},
          std::pair{QStringLiteral("to"), QStringLiteral("To · YYYY-MM-DD")}}) {
        auto *field = new BoundLineEdit(m_model, path, this);
        field->setObjectName(path + QStringLiteral("Field"));
        field->setPlaceholderText(placeholder);
        field->setAccessibleName(placeholder);
        field->setMinimumWidth(150);
        filters->addWidget(field);
    }
    auto *everybody =
        new BoundCheckBox(QStringLiteral("Everybody"), m_model, QStringLiteral("everybody"), this);
    everybody->setObjectName(QStringLiteral("everybody"));
    filters->addWidget(everybody);
    // No action: pressing Apply Filters sends the current state as a plain reload.
    addActionButton(filters, QStringLiteral("Apply Filters"), QStringLiteral("applyFilters"),
                    std::nullopt);
    filters->addStretch(1);
    layout->addLayout(filters);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto *choose = sheetButton(QStringLiteral("Choose dates"), this);
    choose->setObjectName(QStringLiteral("chooseDates"));
    // The menu belongs to the button and is refilled from the data by refreshMenu.
    m_datesMenu = new QMenu(choose);
    choose->setMenu(m_datesMenu);
    // The corner arrow takes its room from the title's: keep room for both.
    choose->setMinimumWidth(
        choose->sizeHint().width() +
        choose->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, choose));
    actions->addWidget(choose);
    // "pickAll" is sent with a single true argument; the other buttons send their action with no
    // arguments.
    addActionButton(actions, QStringLiteral("All Dates"), QStringLiteral("allDates"),
                    QStringLiteral("pickAll"), {JSONValue(true)});
    addActionButton(actions, QStringLiteral("Shows Only"), QStringLiteral("showsOnly"),
                    QStringLiteral("pickShows"));
    addActionButton(actions, QStringLiteral("Fill Day Rates"), QStringLiteral("fillDayRates"),
                    QStringLiteral("fillDayRates"));
    actions->addStretch(1);
    addActionButton(actions, QStringLiteral("Discard"), QStringLiteral("discard"),
                    QStringLiteral("discard"));
    addActionButton(actions, QStringLiteral("Mark Checked"), QStringLiteral("markChecked"),
                    QStringLiteral("check"));
    // Kept so it can be disabled while the workflow is busy.
    m_save = addActionButton(actions, QStringLiteral("Save Pay"), QStringLiteral("savePay"),
                             QStringLiteral("save"));
    ShellStyle::makeProminent(m_save);
    layout->addLayout(actions);

    // The grid and, over it, the notice shown while there are no dates.
    auto *gridArea = new QWidget(this);
    gridArea->setObjectName(QStringLiteral("gridArea"));
    auto *stack = new QGridLayout(gridArea);
    stack->setContentsMargins(0, 0, 0, 0);
    // One grid, Total its last column, scrolling both ways: a bar shows only when there is
    // something beyond the edge in its direction.
    m_table = new QTableView(gridArea);
    m_table->setObjectName(QStringLiteral("payGrid"));
    m_table->setModel(m_grid);
    m_table->setItemDelegate(new PaySheetDelegate(m_table));
    m_table->setHorizontalHeader(new PaySheetHeader(m_table));
    m_table->verticalHeader()->hide();
    // Rows are fixed at rowHeight, which the delegate's insets and the header's layout assume.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Date columns are the default; fitColumns sets the person and Total widths.
    m_table->horizontalHeader()->setDefaultSectionSize(dateWidth + columnGap);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setFrameShape(QFrame::NoFrame);
    QPalette tablePalette = m_table->palette();
    // The grid's background takes the page's Window colour so the grid blends into the page.
    tablePalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_table->setPalette(tablePalette);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Any key, F2 or a double click opens an editable cell; a single click is handled just below.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    // A typed cell looks like a field: one click opens it, as a field takes a click.
    connect(m_table, &QAbstractItemView::clicked, m_table,
            [table = m_table](const QModelIndex &index) {
                // Only cells the model flags as editable open on a click; clicks on other cells do
                // nothing.
                if (index.flags() & Qt::ItemIsEditable)
                    table->edit(index);
            });
    m_table->setAccessibleName(QStringLiteral("Pay sheet"));
    KeyRules::gridWithoutWrap(m_table);
    stack->addWidget(m_table, 0, 0);
    // The notice shares grid cell 0,0 with the table, so it lies over the table rather than beside
    // it.
    m_empty = new EmptyState(
        QStringLiteral("tablecells"), QStringLiteral("Choose dates"),
        QStringLiteral("Select a tour, show dates, or individual dates to build the pay table."),
        gridArea);
    m_empty->setObjectName(QStringLiteral("payEmpty"));
    // Clicks pass through the notice to the table beneath it.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    layout->addWidget(gridArea, 1);

    auto *totalScroll = new QScrollArea(this);
    // The totals are read-only, so Tab skips their scroll area.
    totalScroll->setFocusPolicy(Qt::NoFocus);
    m_totalScroll = totalScroll;
    totalScroll->setObjectName(QStringLiteral("payTotal"));
    totalScroll->setWidgetResizable(true);
    totalScroll->setFrameShape(QFrame::NoFrame);
    auto *totalBox = new QWidget(totalScroll);
    m_totalHolder = new QVBoxLayout(totalBox);
    m_totalHolder->setContentsMargins(0, 0, 0, 0);
    m_totalHolder->setAlignment(Qt::AlignTop);
    totalScroll->setWidget(totalBox);
    layout->addWidget(totalScroll);

    // Every change of the columns sets every width again: a width set for Total while there
    // were no dates must not stay on the first date.
    connect(m_grid, &QAbstractItemModel::modelReset, this, &PaySheetView::fitColumns);
    connect(m_grid, &QAbstractItemModel::columnsInserted, this, &PaySheetView::fitColumns);
    connect(m_grid, &QAbstractItemModel::columnsRemoved, this, &PaySheetView::fitColumns);
    connect(m_model, &WorkflowModel::dataChanged, this, &PaySheetView::refreshFromModel);
    connect(m_model, &WorkflowModel::busyChanged, this, &PaySheetView::refreshFromModel);
    // Without a store the tour list is only "All tours", and it is never refreshed.
    if (m_store)
        connect(m_store, &OploStore::toursChanged, this, &PaySheetView::refreshTours);
    // Fills the tour list, column widths and data-driven parts once, before any reply arrives.
    refreshTours();
    fitColumns();
    refreshFromModel();
}

// Sets every column from 0 up to the Total. For example, with three dates the Total is column 4:
// column 0 is 196 px, columns 1–3 are 156 px and column 4 is 126 px.
void PaySheetView::fitColumns()
{
    const int total = m_grid->totalColumn();
    for (int column = 0; column <= total; ++column) {
        const int width = column == 0 ? personWidth : column == total ? totalWidth : dateWidth;
        m_table->setColumnWidth(column, width + columnGap);
    }
}

QPushButton *PaySheetView::addActionButton(QLayout *row, const QString &label, const QString &name,
                                           std::optional<QString> action, QList<JSONValue> args)
{
    auto *button = sheetButton(label, this);
    button->setObjectName(name);
    // The action and its arguments are captured by value, so each click sends the same request
    // again.
    connect(button, &QPushButton::clicked, this, [this, action, args] { run(action, args); });
    row->addWidget(button);
    return button;
}

void PaySheetView::run(std::optional<QString> action, QList<JSONValue> args)
{
    // Fire-and-forget: Async::launch ties the task to this view, and the result arrives through
    // the model's signals.
    Async::launch(this, m_model->perform(m_store, std::move(action), std::move(args)));
}

void PaySheetView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows the application causes, such as switching to this page, reload; a spontaneous
    // one, such as un-minimising the window, does not.
    if (!event->spontaneous())
        run(std::nullopt);
}

void PaySheetView::refreshTours()
{
    // "All tours" carries an empty string; each tour's id is also sent as a string, so both kinds
    // of value share one type.
    QList<BoundComboBox::Option> options{{QStringLiteral("All tours"), JSONValue(QString())}};
    if (m_store) {
        for (const TolvanRecord &tour : m_store->tours())
            options.append(
                {tour.text(QStringLiteral("name")), JSONValue(QString::number(tour.id()))});
    }
    m_tour->setOptions(options);
}

void PaySheetView::refreshMenu()
{
    // The menu is rebuilt from "choices" on every data change, and each item's label reflects
    // whether its id is in "pickedIds".
    m_datesMenu->clear();
    const JSONValue data = m_model->data();
    const JSONValue picked = data[QStringLiteral("pickedIds")];
    for (const JSONValue &choice : data[QStringLiteral("choices")].elements()) {
        QAction *item =
            PlainText::addAction(m_datesMenu, PaySheetModel::choiceLabel(choice, picked));
        const JSONValue id = choice[QStringLiteral("id")];
        // Each item captures its own id and sends "toggleDate" with it.
        connect(item, &QAction::triggered, this,
                [this, id] { run(QStringLiteral("toggleDate"), {id}); });
    }
}

void PaySheetView::refreshFromModel()
{
    const JSONValue data = m_model->data();
    FocusKeeper::setEnabled(m_save, !m_model->busy());
    refreshMenu();

    const JSONValue dates = data[QStringLiteral("dates")];
    // Missing data, a non-array or an empty array all count as having no dates.
    const bool noDates = !dates.isArray() || dates.arrayValue().isEmpty();
    // Hidden while busy, so the notice does not flash during a load that may bring dates.
    m_empty->setVisible(noDates && !m_model->busy());

    const JSONValue total = data[QStringLiteral("total")];
    // The tree is rebuilt only when the total changes; the old one is deleted at once and the new
    // one is added in its place.
    if (!m_total || m_total->value() != total) {
        delete m_total;
        m_total = new ValueTreeView(total, 0, m_totalHolder->parentWidget());
        m_total->setObjectName(QStringLiteral("payTotalTree"));
        m_totalHolder->addWidget(m_total);
        // The totals get the height they need (the grid scrolls instead); a very long list of
        // currencies stops at a third of the page and scrolls.
        m_totalScroll->setMinimumHeight(
            std::min(m_total->sizeHint().height(), std::max(120, height() / 3)));
    }
}
