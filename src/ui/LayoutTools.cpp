/*
 * Helpers that keep layout work small and sizes right. Emptying a layout walks it recursively and
 * deletes what it held. Showing a hidden widget first gives it the width its parent's layout
 * offers, measured from the parent's contents rect. A line edit's needed width is measured the way
 * the style sizes a line edit, and fitToText applies that width again on every text change.
 */
#include "ui/LayoutTools.h"

#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>

namespace LayoutTools {

void clear(QLayout *layout)
{
    if (!layout)
        return;
    // takeAt(0) removes the item, so the next one moves to index 0; the loop ends when takeAt
    // returns null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A nested layout is emptied first, so its widgets are deleted before the layout itself.
        if (QLayout *child = item->layout()) {
            clear(child);
            delete child; // the item itself
        } else {
            // For a spacer, widget() is null and deleting it does nothing; the item is then
            // deleted on its own.
            delete item->widget();
            delete item;
        }
    }
}

void setShown(QWidget *widget, bool shown)
{
    // Only a widget that is hidden now and is to be shown goes on to be presized.
    if (!shown || !widget->isHidden()) {
        widget->setVisible(shown);
        return;
    }
    const QWidget *parent = widget->parentWidget();
    const QLayout *layout = parent ? parent->layout() : nullptr;
    // From the parent's rect: a layout forgets its own as it is invalidated, as adding the
    // widget to it just did.
    const QMargins margins = layout ? layout->contentsMargins() : QMargins();
    // With no layout, or a parent not yet visible, the width is 0 and the widget is shown at its
    // current size. Example: a 400 wide contents rect with margins of 12 and 12 gives 376.
    const int width = layout && parent->testAttribute(Qt::WA_WState_Visible)
                          ? parent->contentsRect().width() - margins.left() - margins.right()
                          : 0;
    if (width > 0 && widget->width() != width) {
        const int height =
            widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
        // Clamped at 0 because a size hint can be invalid and negative.
        widget->resize(width, std::max(height, 0));
    }
    widget->show();
}

int textWidthNeeded(const QLineEdit *edit)
{
    // As QLineEdit measures itself: the text, its fixed inner margins and the cursor, then
    // what the style puts around it.
    constexpr int innerMargins = 2 * 2 + 1;
    const QMargins text = edit->textMargins();
    const QMargins contents = edit->contentsMargins();
    // Text wider than textCap counts only as textCap, so the field stops growing there.
    const int advance =
        std::min(edit->fontMetrics().horizontalAdvance(edit->displayText()), textCap);
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QSize inner(advance + innerMargins + text.left() + text.right() + contents.left() +
                          contents.right(),
                      edit->fontMetrics().height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, inner, edit).width();
}

void fitToText(QLineEdit *edit, int width)
{
    const auto fit = [edit, width] {
        const int needed = textWidthNeeded(edit);
        if (width > 0) {
            const int wide = std::max(width, needed);
            // Both bounds are checked so that an unchanged width makes no call.
            if (edit->minimumWidth() != wide || edit->maximumWidth() != wide)
                edit->setFixedWidth(wide);
        } else if (edit->minimumWidth() != needed) {
            edit->setMinimumWidth(needed);
        }
    };
    // With the edit as context, the connection ends when the edit is deleted.
    QObject::connect(edit, &QLineEdit::textChanged, edit, fit);
    fit();
}

} // namespace LayoutTools
