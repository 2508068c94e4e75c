/*
 * Draws and handles rows of a PlanningLinesModel in a list view: each PlanningLine may have a
 * check box, a number, a symbol, a title, a detail, a caption and a right-aligned row of buttons.
 * The delegate works out geometry in one place (buttonRects and textPlace), and paint, sizeHint
 * and editorEvent all use it, so what is clicked matches what was drawn. Presses from the mouse,
 * from keys through RowKeys, and from the context menu all come out as buttonClicked(row, button
 * index). makePlanningList builds the list view and wires the delegate and RowKeys into it.
 */
#include "planning/views/PlanningLinesView.h"

#include "ui/PlainText.h"
#include "ui/RowKeys.h"
#include "ui/ShellStyle.h"
#include "ui/SymbolIcon.h"
#include "ui/TextColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

// Pixel sizes shared by measuring and painting; a change here moves the text, the hit areas and
// the drawing together.
constexpr int horizontalPadding = 12;
constexpr int numberWidth = 28;
constexpr int symbolSize = 18;
constexpr int spacing = 16;
constexpr int buttonGap = 6;
constexpr int iconButtonWidth = 30;
constexpr int buttonHeight = 26;
// The narrowest a row is laid out: a list narrower than this scrolls sideways.
constexpr int narrowest = 320;

PlanningLine lineOf(const QModelIndex &index)
{
    // An index from any other model gives a default line: no buttons, not checkable, nothing to
    // draw.
    const auto *model = qobject_cast<const PlanningLinesModel *>(index.model());
    return model ? model->line(index.row()) : PlanningLine{};
}

// The button Return and Space press, when enabled. A row without one (a running order line's
// arrows) leaves those keys to the list.
int mainButton(const PlanningLine &line)
{
    // The first button that is both main and enabled; a disabled main button lets Return and Space
    // fall through to the list.
    for (int i = 0; i < line.buttons.size(); ++i)
        if (line.buttons.at(i).main && line.buttons.at(i).enabled)
            return i;
    return -1;
}

} // namespace

// --- PlanningLinesDelegate ------------------------------------------------------------------

PlanningLinesDelegate::PlanningLinesDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QList<QRect> PlanningLinesDelegate::buttonRects(const QRect &rowRect, const PlanningLine &line,
                                                const QFont &font) const
{
    QList<QRect> rects;
    const QFontMetrics metrics(font);
    // Buttons are placed from the right edge leftwards, starting with the last one.
    int right = rowRect.right() - horizontalPadding;
    const int top = rowRect.center().y() - buttonHeight / 2;
    QList<QRect> reversed;
    for (qsizetype i = line.buttons.size() - 1; i >= 0; --i) {
        const PlanningLine::Button &button = line.buttons.at(i);
        // Example: a row whose right() is 499 and whose last button reads "Open" at 40 px gets
        // right = 487 and width 60, a rect from 428 to 487; right becomes 421, so a symbol button
        // before it is 30 wide, from 392 to 421.
        const int width =
            button.symbol.isEmpty() ? metrics.horizontalAdvance(button.text) + 20 : iconButtonWidth;
        // Prepending while walking backwards keeps the list in button order, so rect i belongs to
        // line.buttons[i].
        reversed.prepend(QRect(right - width + 1, top, width, buttonHeight));
        right -= width + buttonGap;
    }
    rects = reversed;
    return rects;
}

QRect PlanningLinesDelegate::buttonRect(const QStyleOptionViewItem &option,
                                        const QModelIndex &index, int button) const
{
    const QList<QRect> rects = buttonRects(option.rect, lineOf(index), option.font);
    // An index outside the buttons gives a null rect rather than failing.
    return button >= 0 && button < rects.size() ? rects.at(button) : QRect();
}

QRect PlanningLinesDelegate::buttonRect(QListView *view, int row, int button)
{
    auto *delegate = qobject_cast<PlanningLinesDelegate *>(view->itemDelegate());
    const QModelIndex index = view->model()->index(row, 0);
    if (!delegate || !index.isValid())
        return {};
    // Rebuilds the option the view would pass to the delegate, so the rect matches the painted
    // one.
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.font = view->font();
    return delegate->buttonRect(option, index, button);
}

PlanningLinesDelegate::TextPlace
PlanningLinesDelegate::textPlace(const QStyleOptionViewItem &option, const PlanningLine &line) const
{
    TextPlace place;
    const QRect row = option.rect;
    place.left = row.left() + horizontalPadding;
    place.buttons = buttonRects(row, line, option.font);
    // The text stops 16 px before the leftmost button, or at the padding when there are none.
    const int right = place.buttons.isEmpty() ? row.right() - horizontalPadding
                                              : place.buttons.first().left() - spacing;
    if (line.checkable) {
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // The check box width comes from the style plus a 10 px gap, the same sum paint advances
        // by.
        place.left += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget) + 10;
    }
    if (!line.number.isEmpty())
        place.left += numberWidth + spacing;
    if (!line.symbol.isEmpty())
        place.left += symbolSize + spacing;
    // Clamped at zero when the buttons take the whole row.
    place.width = std::max(0, right - place.left);
    // A tick row reads as a check box label; other rows lead with a headline.
    const QFont titleFont = line.checkable ? option.font : ShellStyle::headline();
    // titleLines 1 elides to a single line; 0 or less wraps with a cap of 1000 lines; any other
    // count wraps up to that many.
    if (line.titleLines == 1)
        place.title = {PlainText::elided(line.title, QFontMetrics(titleFont), place.width)};
    else
        place.title = PlainText::wrapped(line.title, titleFont, std::max(1, place.width),
                                         line.titleLines > 0 ? line.titleLines : 1000);
    // An empty title still takes one line, so the row's height and the text block's centring stay
    // as for a titled row.
    if (place.title.isEmpty())
        place.title = {QString()};
    const QFontMetrics titleMetrics(titleFont);
    // Example: two title lines at a line spacing of 20 give 40; a detail line adds m_lineGap plus
    // the font height, and a caption line adds the gap plus the caption font height.
    place.height = int(place.title.size()) * titleMetrics.lineSpacing();
    const bool captionLine = !line.caption.isEmpty() || line.keepsCaptionLine;
    // A caption line also reserves the detail line, matching paint, which draws the detail (even
    // an empty one) whenever a caption line exists.
    if (!line.detail.isEmpty() || captionLine)
        place.height += m_lineGap + QFontMetrics(option.font).height();
    if (captionLine)
        place.height += m_lineGap + QFontMetrics(ShellStyle::caption()).height();
    return place;
}

QSize PlanningLinesDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const PlanningLine line = lineOf(index);
    // Measured at the width the list paints the row at: its viewport's, never narrower than
    // the width asked here. The list asks with a rect of its contents' width (this hint's) when
    // it places a row, and with none when it lays rows out, so the rect it gives is no guide.
    QStyleOptionViewItem measured = option;
    int width = option.rect.width();
    if (const auto *list = qobject_cast<const QListView *>(option.widget))
        width = std::max(narrowest, list->viewport()->width() - 2 * list->spacing());
    measured.rect.setWidth(std::max(width, narrowest));
    const int height = std::max(textPlace(measured, line).height, buttonHeight);
    // The width hint is always narrowest; the height is the text or the button height, whichever
    // is taller, plus padding above and below.
    return {narrowest, height + 2 * m_padding};
}

void PlanningLinesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const PlanningLine line = lineOf(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // Row background: selection or hover, drawn by the style as for any item.
    QStyleOptionViewItem background = option;
    // Text, icon and check indicator are cleared so the style draws only the selection or hover
    // background.
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const TextColors::RowInk ink = TextColors::row(palette, selected);
    const QColor &text = ink.title;
    const QColor &secondary = ink.secondary;

    const TextPlace place = textPlace(option, line);
    int left = option.rect.left() + horizontalPadding;
    const QList<QRect> &buttons = place.buttons;

    if (line.checkable) {
        QStyleOptionButton check;
        // The check box is enabled only as far as the row is; the line's own state sets on or off.
        check.state = (line.checked ? QStyle::State_On : QStyle::State_Off) |
                      (option.state & QStyle::State_Enabled);
        const int size = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
        check.rect = QRect(left, option.rect.center().y() - size / 2, size, size);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);
        left += size + 10;
    }
    if (!line.number.isEmpty()) {
        QFont digits = option.font;
        // Monospaced so that numbers in successive rows line up.
        digits.setStyleHint(QFont::Monospace);
        digits.setFamily(QStringLiteral("monospace"));
        painter->setFont(digits);
        painter->setPen(secondary);
        painter->drawText(QRect(left, option.rect.top(), numberWidth, option.rect.height()),
                          Qt::AlignCenter, line.number);
        left += numberWidth + spacing;
    }
    if (!line.symbol.isEmpty()) {
        const QIcon icon = symbolIcon(line.symbol);
        icon.paint(painter,
                   QRect(left, option.rect.center().y() - symbolSize / 2, symbolSize, symbolSize));
        left += symbolSize + spacing;
    }

    const int width = place.width;
    const QFont titleFont = line.checkable ? option.font : ShellStyle::headline();
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics detailMetrics(option.font);
    const QFont captionFont = ShellStyle::caption();
    const QFontMetrics captionMetrics(captionFont);
    // The text block is centred vertically using the height textPlace measured.
    int y = option.rect.center().y() - place.height / 2;

    painter->setFont(titleFont);
    painter->setPen(text);
    for (const QString &titleLine : place.title) {
        // Each line at the text's leading edge, whichever way its words run.
        painter->drawText(QRect(left, y, width, titleMetrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, titleLine);
        y += titleMetrics.lineSpacing();
    }
    y += m_lineGap;
    const bool captionLine = !line.caption.isEmpty() || line.keepsCaptionLine;
    if (!line.detail.isEmpty() || captionLine) {
        painter->setFont(option.font);
        painter->setPen(secondary);
        // The detail is drawn even when empty, which keeps the caption on its own line below it.
        painter->drawText(QPoint(left, y + detailMetrics.ascent()),
                          PlainText::elided(line.detail, detailMetrics, width));
        y += detailMetrics.height() + m_lineGap;
    }
    // With keepsCaptionLine and no caption, the room stays reserved but nothing is drawn.
    if (!line.caption.isEmpty()) {
        painter->setFont(captionFont);
        painter->setPen(text);
        painter->drawText(QPoint(left, y + captionMetrics.ascent()),
                          PlainText::elided(line.caption, captionMetrics, width));
    }

    // Only the focused row shows a focus frame, and only on the button Return and Space would
    // press.
    const int focused = RowKeys::isFocusedRow(widget, index) ? mainButton(line) : -1;
    for (int i = 0; i < buttons.size(); ++i) {
        const PlanningLine::Button &spec = line.buttons.at(i);
        QStyleOptionButton button;
        button.rect = buttons.at(i);
        button.state = QStyle::State_Raised;
        // A button is enabled only when both the button and the row are enabled.
        const bool enabled = spec.enabled && (option.state & QStyle::State_Enabled);
        button.palette = palette;
        if (enabled) {
            button.state |= QStyle::State_Enabled;
            if (i == focused)
                button.state |= QStyle::State_HasFocus;
            // A destructive button's text takes the error colour in the active and inactive
            // groups; disabled buttons keep the disabled palette.
            if (spec.destructive)
                for (const auto group : {QPalette::Active, QPalette::Inactive})
                    button.palette.setColor(group, QPalette::ButtonText,
                                            ShellStyle::errorColor(palette));
        } else {
            // The style reads the option's current colour group, not the state flag.
            button.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        if (spec.symbol.isEmpty()) {
            button.text = spec.text;
        } else {
            button.icon = symbolIcon(spec.symbol);
            button.iconSize = QSize(14, 14);
            // A symbol that yields no icon falls back to the button's text.
            if (button.icon.isNull())
                button.text = spec.text;
        }
        button.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }
    painter->restore();
}

bool PlanningLinesDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                        const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const PlanningLine line = lineOf(index);
    // Only the release acts; presses go on to the list, which selects the row as usual.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QList<QRect> rects = buttonRects(option.rect, line, option.font);
        for (int i = 0; i < rects.size(); ++i) {
            // A click on any button rect is consumed even when the button is disabled, so it never
            // toggles the check box underneath.
            if (rects.at(i).contains(mouse->position().toPoint())) {
                if (line.buttons.at(i).enabled)
                    emit buttonClicked(index.row(), i);
                return true;
            }
        }
        // A left click elsewhere on a checkable row toggles it through the model's check-state
        // role.
        if (line.checkable) {
            model->setData(index, line.checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        return false;
    }
    // Space and Select toggle a checkable row while the list delivers the key to the delegate.
    if (event->type() == QEvent::KeyPress && line.checkable) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Select) {
            model->setData(index, line.checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return false;
}

bool PlanningLinesDelegate::press(const QModelIndex &index, int key)
{
    const auto *model = qobject_cast<const PlanningLinesModel *>(index.model());
    if (!model)
        return false;
    const PlanningLine &line = model->line(index.row());
    // Space on a checkable row toggles it before any main button is considered; Return on that row
    // still goes to the main button.
    if (line.checkable && key == Qt::Key_Space) {
        // The model is reached through a const index, so setData needs the const removed.
        const_cast<PlanningLinesModel *>(model)->setData(
            index, line.checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }
    const int button = mainButton(line);
    if (button < 0)
        return false;
    emit buttonClicked(index.row(), button);
    return true;
}

QMenu *PlanningLinesDelegate::showMenu(QWidget *parent, const QModelIndex &index,
                                       const QPoint &globalPos)
{
    const PlanningLine line = lineOf(index);
    // A row without buttons gets no menu, and the caller receives nullptr.
    if (line.buttons.isEmpty())
        return nullptr;
    auto *menu = new QMenu(parent);
    // The menu deletes itself when closed, so the returned pointer is only good while it is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(line.title);
    const int row = index.row();
    for (int i = 0; i < line.buttons.size(); ++i) {
        QAction *action = PlainText::addAction(menu, line.buttons.at(i).text);
        action->setEnabled(line.buttons.at(i).enabled);
        // row and i are captured by value, so each action emits the same signal a click on that
        // button would.
        connect(action, &QAction::triggered, this, [this, row, i] { emit buttonClicked(row, i); });
    }
    menu->popup(globalPos);
    return menu;
}

namespace {
// A list whose rows take their height at its width: a title wraps to other lines at another
// width, so every change of width lays the rows out again at once (Qt's list does so only when
// its height changes, or a tenth of a second later for wrapping text).
class PlanningList : public QListView {
public:
    using QListView::QListView;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        // Only a change of width lays the rows out again, and only when a model is set.
        if (event->size().width() != event->oldSize().width() && model())
            doItemsLayout();
    }
};
} // namespace

QListView *makePlanningList(PlanningLinesModel *model, PlanningLinesDelegate *delegate,
                            QWidget *parent)
{
    auto *view = new PlanningList(parent);
    view->setModel(model);
    view->setItemDelegate(delegate);
    // Rows are never edited in place; every reaction goes through the delegate's editorEvent and
    // RowKeys.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setResizeMode(QListView::Adjust);
    // Mouse tracking lets the style draw the hover background as the pointer moves over rows.
    view->setMouseTracking(true);
    view->setAlternatingRowColors(false);
    view->setFrameShape(QFrame::StyledPanel);
    // RowKeys receives two handlers: keys go to the delegate's press, and menu requests open the
    // delegate's menu on this list.
    RowKeys::install(view, {[delegate](const QModelIndex &index, int key) {
                                return delegate->press(index, key);
                            },
                            [delegate, view](const QModelIndex &index, const QPoint &at) {
                                delegate->showMenu(view, index, at);
                            }});
    return view;
}
