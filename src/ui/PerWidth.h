#pragma once

#include <array>
#include <cstddef>

// The last few answers of a computation that depends on a width (a height, a layout). Layouts
// ask a widget again and again at the same few widths while they settle; a widget keeps the
// answers here and clears them when what they depend on changes.
template <typename T, std::size_t Kept = 4> class PerWidth {
public:
    template <typename Make> const T &get(int width, Make make)
    {
        for (const Entry &entry : m_entries) {
            if (entry.width == width)
                return entry.value;
        }
        Entry &slot = m_entries[m_next];
        m_next = (m_next + 1) % Kept;
        slot.value = make(width);
        slot.width = width;
        return slot.value;
    }

    // The answer kept for `width`, if any.
    const T *find(int width) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.width == width)
                return &entry.value;
        }
        return nullptr;
    }

    void clear() { m_entries.fill(Entry{}); }

private:
    struct Entry {
        int width = -1;
        T value{};
    };
    std::array<Entry, Kept> m_entries;
    std::size_t m_next = 0;
};
