#pragma once
// The previous price list, looked up by model. A model matches by its exact bytes: case and
// inner white space count. When the table holds a model more than once, its last row is the
// one kept, in the place of its first.
//
// A large list has some 200,000 products and every current product is looked up in it once per
// load, so it is laid out flat: the records in table order, their texts end to end in large
// blocks, and an open-addressing index of record numbers. A node per product would cost several
// times the memory and a cache miss or two more per look-up.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/HistoryRecord.h"
#include "catalogue/PriceRecord.h"

class PreviousPrices {
public:
    class Iterator;

    PreviousPrices() = default;
    // The rows of a table, in table order.
    PreviousPrices(std::initializer_list<PriceRecord> rows);
    PreviousPrices(const PreviousPrices& other);
    PreviousPrices& operator=(const PreviousPrices& other);
    PreviousPrices(PreviousPrices&&) noexcept = default;
    PreviousPrices& operator=(PreviousPrices&&) noexcept = default;

    // Room for this many rows, so that adding them moves nothing.
    void Reserve(std::size_t rows);
    // The table's next row. A model already held takes this row's values.
    void Add(const PriceRecord& rec);

    std::size_t size() const { return m_vecRecords.size(); }
    bool empty() const { return m_vecRecords.empty(); }
    // Products in table order, each model once.
    HistoryRecord operator[](std::size_t i) const { return View(m_vecRecords[i]); }
    Iterator begin() const;
    Iterator end() const;

    std::optional<HistoryRecord> Find(std::string_view model) const;
    // Calls found(i, Find(records[i].strModel)) for each record in order, fetching the index
    // some records ahead so that the look-ups do not each wait on memory.
    template <class Found>
    void FindEach(std::span<const PriceRecord> records, Found found) const;

    // The same products with the same values, whatever their order.
    bool operator==(const PreviousPrices& other) const;

private:
    struct Record {
        const char* pTexts = nullptr;  // name, model and unit, end to end
        std::int32_t nSeq = 0;
        std::int32_t nPackQty = 0;
        float fPrice = 0.0f;
        std::uint32_t nNameSize = 0;
        std::uint32_t nModelSize = 0;
        std::uint32_t nUnitSize = 0;
    };
    // A slot of the index: nothing (nRow 0), or record nRow - 1 and bits of its model's hash
    // that spare most comparisons of texts.
    struct Slot {
        std::uint32_t nTag = 0;
        std::uint32_t nRow = 0;
    };
    static constexpr std::uint32_t kNoRow = UINT32_MAX;

    static std::size_t Hash(std::string_view model) { return std::hash<std::string_view>{}(model); }
    static std::uint32_t Tag(std::size_t hash) { return static_cast<std::uint32_t>(std::uint64_t(hash) >> 32); }
    static std::string_view Model(const Record& rec) { return {rec.pTexts + rec.nNameSize, rec.nModelSize}; }
    static HistoryRecord View(const Record& rec);

    void Insert(const HistoryRecord& rec);
    // The slot that holds model, or the empty one where it would go.
    std::size_t SlotOf(std::string_view model, std::size_t hash) const;
    std::uint32_t RowOf(std::string_view model, std::size_t hash) const;
    void Prefetch(std::size_t hash) const;
    void Rehash(std::size_t slots);
    const char* StoreTexts(const HistoryRecord& rec);

    std::vector<Record> m_vecRecords;
    std::vector<Slot> m_vecSlots;  // a power of two long, at most half of it taken
    // The texts: each record's in one piece, the last block filled from m_nBlockUsed on.
    std::vector<std::unique_ptr<char[]>> m_vecBlocks;
    std::size_t m_nBlockSize = 0;
    std::size_t m_nBlockUsed = 0;
};

class PreviousPrices::Iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = HistoryRecord;
    using difference_type = std::ptrdiff_t;
    using reference = HistoryRecord;
    using pointer = void;

    Iterator() = default;
    Iterator(const PreviousPrices* list, std::size_t i) : m_pList(list), m_i(i) {}
    HistoryRecord operator*() const { return (*m_pList)[m_i]; }
    Iterator& operator++()
    {
        ++m_i;
        return *this;
    }
    Iterator operator++(int)
    {
        Iterator before = *this;
        ++m_i;
        return before;
    }
    bool operator==(const Iterator&) const = default;

private:
    const PreviousPrices* m_pList = nullptr;
    std::size_t m_i = 0;
};

inline PreviousPrices::Iterator PreviousPrices::begin() const { return {this, 0}; }
inline PreviousPrices::Iterator PreviousPrices::end() const { return {this, size()}; }

template <class Found>
void PreviousPrices::FindEach(std::span<const PriceRecord> records, Found found) const
{
    // Far enough ahead that a slot arrives from memory before its record's turn; a hash per
    // record stays in a ring meanwhile.
    constexpr std::size_t kAhead = 16;
    std::size_t hashes[kAhead];
    const std::size_t n = records.size();
    for (std::size_t i = 0; i < n && i < kAhead; ++i) {
        hashes[i] = Hash(records[i].strModel);
        Prefetch(hashes[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t hash = hashes[i % kAhead];
        if (i + kAhead < n) {
            hashes[i % kAhead] = Hash(records[i + kAhead].strModel);
            Prefetch(hashes[i % kAhead]);
        }
        const std::uint32_t row = RowOf(records[i].strModel, hash);
        found(i, row == kNoRow ? std::nullopt : std::optional<HistoryRecord>(View(m_vecRecords[row])));
    }
}
