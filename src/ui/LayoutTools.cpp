#include "ui/LayoutTools.h"

#include <QLayout>
#include <QWidget>

namespace LayoutTools {

void clear(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *child = item->layout()) {
            clear(child);
            delete child; // the item itself
        } else {
            delete item->widget();
            delete item;
        }
    }
}

} // namespace LayoutTools
