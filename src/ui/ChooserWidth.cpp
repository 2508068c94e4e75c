#include "ui/ChooserWidth.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QListView>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// The policy of a box `fit` changed, given back when the box holds few again.
const char *const ownPolicy = "chooserWidthOwnPolicy";
} // namespace

void ChooserWidth::fit(QComboBox *combo)
{
    auto *list = qobject_cast<QListView *>(combo->view());
    const int count = combo->count();
    if (count <= measuredAtMost) {
        // Fewer again after holding many: Qt measures them all, as for any small box.
        if (const QVariant own = combo->property(ownPolicy); own.isValid()) {
            combo->setProperty(ownPolicy, QVariant());
            combo->setSizeAdjustPolicy(QComboBox::SizeAdjustPolicy(own.toInt()));
            combo->setMinimumContentsLength(0);
            if (list)
                list->setUniformItemSizes(false);
        }
        return;
    }
    const QFontMetrics metrics = combo->fontMetrics();
    const int widest = widestItem(combo, metrics);
    const int letter = std::max(1, metrics.horizontalAdvance(QLatin1Char('X')));
    // The box then asks that many letters' width and measures no item; its rows are one line
    // of text each, so the popup sizes them all from the first.
    if (!combo->property(ownPolicy).isValid())
        combo->setProperty(ownPolicy, int(combo->sizeAdjustPolicy()));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength((widest + letter - 1) / letter);
    if (list)
        list->setUniformItemSizes(true);
}

int ChooserWidth::widestRow(const QComboBox *combo, const QFontMetrics &metrics)
{
    const int count = combo->count();
    std::vector<std::pair<qsizetype, int>> lengths;
    lengths.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        lengths.emplace_back(combo->itemText(i).size(), i);
    const auto sampled = lengths.begin() + std::min(count, measuredAtMost);
    std::partial_sort(lengths.begin(), sampled, lengths.end(),
                      [](const auto &a, const auto &b) { return a.first > b.first; });
    int widest = -1;
    int widestWidth = -1;
    for (auto it = lengths.begin(); it != sampled; ++it) {
        const int width = metrics.horizontalAdvance(combo->itemText(it->second));
        if (width > widestWidth) {
            widestWidth = width;
            widest = it->second;
        }
    }
    return widest;
}

int ChooserWidth::widestItem(const QComboBox *combo, const QFontMetrics &metrics)
{
    const int row = widestRow(combo, metrics);
    return row < 0 ? 0 : metrics.horizontalAdvance(combo->itemText(row));
}
