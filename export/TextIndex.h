#pragma once
// A set of texts with a number each, for the shared strings of a workbook: hundreds of
// thousands of short texts looked up once or twice each. The texts sit one after the other in
// one buffer and the table holds only small indexes, so there is one allocation per growth
// instead of one per text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

template <typename Char>
class BasicTextIndex {
public:
    using View = std::basic_string_view<Char>;
    static constexpr std::uint32_t kMissing = 0xFFFFFFFFu;

    void Reserve(std::size_t n)
    {
        m_entries.reserve(n);
        if (n * 2 > m_slots.size())
            Rehash(n * 2);
    }

    std::uint32_t Find(View text) const
    {
        if (m_slots.empty())
            return kMissing;
        const std::size_t h = std::hash<View>{}(text);
        for (std::size_t i = h & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            const std::uint32_t slot = m_slots[i];
            if (slot == 0)
                return kMissing;
            const Entry& e = m_entries[slot - 1];
            if (e.hash == h && TextOf(e) == text)
                return e.value;
        }
    }

    // Adds text with value unless it is there already; answers the value it has.
    std::uint32_t Insert(View text, std::uint32_t value)
    {
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            Rehash(std::max<std::size_t>(16, m_slots.size() * 2));
        const std::size_t h = std::hash<View>{}(text);
        std::size_t i = h & (m_slots.size() - 1);
        for (;; i = (i + 1) & (m_slots.size() - 1)) {
            const std::uint32_t slot = m_slots[i];
            if (slot == 0)
                break;
            const Entry& e = m_entries[slot - 1];
            if (e.hash == h && TextOf(e) == text)
                return e.value;
        }
        m_entries.push_back({m_text.size(), text.size(), h, value});
        m_text.append(text);
        m_slots[i] = static_cast<std::uint32_t>(m_entries.size());
        return value;
    }

    std::size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        std::size_t offset, length, hash;
        std::uint32_t value;
    };

    View TextOf(const Entry& e) const { return View(m_text).substr(e.offset, e.length); }

    void Rehash(std::size_t atLeast)
    {
        std::size_t size = 16;
        while (size < atLeast)
            size *= 2;
        m_slots.assign(size, 0);
        for (std::size_t k = 0; k < m_entries.size(); ++k) {
            std::size_t i = m_entries[k].hash & (size - 1);
            while (m_slots[i] != 0)
                i = (i + 1) & (size - 1);
            m_slots[i] = static_cast<std::uint32_t>(k + 1);
        }
    }

    std::vector<std::uint32_t> m_slots;  // entry number + 1, 0 for a free slot
    std::vector<Entry> m_entries;
    std::basic_string<Char> m_text;
};

using TextIndex = BasicTextIndex<char>;
using Utf16TextIndex = BasicTextIndex<char16_t>;

}  // namespace workbook
