#pragma once

class QComboBox;
class QFontMetrics;

// A chooser that may hold every event or record of a crew (thousands of names) takes its width
// from a bounded sample of them: QComboBox measures every item for each size hint, and its
// popup lays out every row, which shapes thousands of names to open a screen. Call `fit`
// after filling the box; a box of a few items is left to Qt's own measure.
namespace ChooserWidth {

// Items measured at most: the longest names by characters, which are the widest in practice.
constexpr int measuredAtMost = 48;

void fit(QComboBox *combo);

// The row of `combo`'s widest item text in `metrics`, of at most `measuredAtMost` of its
// longest; -1 when it has none.
int widestRow(const QComboBox *combo, const QFontMetrics &metrics);
// That item's width in `metrics` (0 when it has none).
int widestItem(const QComboBox *combo, const QFontMetrics &metrics);

} // namespace ChooserWidth
