#pragma once

class QLayout;

namespace LayoutTools {
// Empties a layout: deletes its widgets, its child layouts (and their widgets) and spacers.
// A child layout is its own layout item, so it is deleted once and never read afterwards.
void clear(QLayout *layout);
} // namespace LayoutTools
