/*
 * Builds the flat price index. Each added row copies its three texts end to end into the newest
 * block, appends a Record pointing at them, and stores its 1-based row number in a linear-probing
 * slot table keyed by the model's hash. A repeated model overwrites the record its slot already
 * names, so size counts distinct models. The slot table doubles before an insert could fill more
 * than half of it, which keeps every probe walk finite.
 */
#include "catalogue/PreviousPrices.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The texts' blocks start small, for the short lists of a test, and grow to a size that the
// allocator maps on its own and gives back whole when the list goes.
constexpr std::size_t kFirstBlock = 4 * 1024;
// Caps the doubling of block sizes; a record whose texts are longer still gets one block of its
// own size.
constexpr std::size_t kLargestBlock = 1024 * 1024;

char* Append(char* at, std::string_view text)
{
    // memcpy with a null pointer is undefined even for zero bytes, and an empty view may have a
    // null data pointer.
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

}  // namespace

PreviousPrices::PreviousPrices(std::initializer_list<PriceRecord> rows)
{
    // Sizing first means the slot table is allocated once and the records never move while the
    // rows go in.
    Reserve(rows.size());
    for (const PriceRecord& rec : rows)
        Add(rec);
}

PreviousPrices::PreviousPrices(const PreviousPrices& other)
{
    // Records point into the other list's blocks, so each one is inserted again to copy its texts
    // into this list's own blocks.
    Reserve(other.size());
    for (const HistoryRecord& rec : other)
        Insert(rec);
}

PreviousPrices& PreviousPrices::operator=(const PreviousPrices& other)
{
    if (this != &other) {
        // If building the copy throws, this list is left as it was.
        PreviousPrices copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void PreviousPrices::Reserve(std::size_t rows)
{
    m_vecRecords.reserve(rows);
    // Only ever grows. For example, Reserve(100) gives bit_ceil(max(200, 16)) = 256 slots.
    if (rows * 2 > m_vecSlots.size())
        Rehash(std::bit_ceil(std::max<std::size_t>(rows * 2, 16)));
}

void PreviousPrices::Add(const PriceRecord& rec)
{
    Insert({rec.nSeq, rec.strName, rec.strModel, rec.strUnit, rec.nPackQty, rec.fPrice});
}

void PreviousPrices::Insert(const HistoryRecord& rec)
{
    // Checked before knowing whether the model is new. With 16 slots, the ninth record gives (8 +
    // 1) * 2 = 18 > 16, so the table grows to 32.
    if ((m_vecRecords.size() + 1) * 2 > m_vecSlots.size())
        Rehash(std::max<std::size_t>(m_vecSlots.size() * 2, 16));
    // After the push, nRow equals the size, so the size must fit in 32 bits and every row index
    // must stay below kNoRow.
    if (m_vecRecords.size() >= kNoRow - 1)
        throw std::bad_alloc();  // beyond what the index numbers; no price table comes near
    const std::size_t hash = Hash(rec.strModel);
    // Looked up only after any rehash, which would have left this reference dangling.
    Slot& slot = m_vecSlots[SlotOf(rec.strModel, hash)];
    // The texts are stored even for a repeated model; the replaced record's texts stay unused in
    // their block.
    const Record stored{StoreTexts(rec),
                        rec.nSeq,
                        rec.nPackQty,
                        rec.fPrice,
                        static_cast<std::uint32_t>(rec.strName.size()),
                        static_cast<std::uint32_t>(rec.strModel.size()),
                        static_cast<std::uint32_t>(rec.strUnit.size())};
    if (slot.nRow != 0) {
        m_vecRecords[slot.nRow - 1] = stored;
        return;
    }
    m_vecRecords.push_back(stored);
    // Row plus one, so that 0 can mark an empty slot.
    slot = {Tag(hash), static_cast<std::uint32_t>(m_vecRecords.size())};
}

std::optional<HistoryRecord> PreviousPrices::Find(std::string_view model) const
{
    // An empty list returns kNoRow inside RowOf before any mask is taken from zero slots.
    const std::uint32_t row = RowOf(model, Hash(model));
    if (row == kNoRow)
        return std::nullopt;
    return View(m_vecRecords[row]);
}

bool PreviousPrices::operator==(const PreviousPrices& other) const
{
    if (size() != other.size())
        return false;
    // Models are distinct within each list, so equal sizes and a match for every record mean the
    // same set.
    return std::all_of(begin(), end(), [&other](const HistoryRecord& rec) { return other.Find(rec.strModel) == rec; });
}

HistoryRecord PreviousPrices::View(const Record& rec)
{
    const char* name = rec.pTexts;
    const char* model = name + rec.nNameSize;
    const char* unit = model + rec.nModelSize;
    return {rec.nSeq, {name, rec.nNameSize}, {model, rec.nModelSize}, {unit, rec.nUnitSize}, rec.nPackQty, rec.fPrice};
}

std::size_t PreviousPrices::SlotOf(std::string_view model, std::size_t hash) const
{
    // At most half the slots are taken, so the walk ends at an empty one.
    const std::size_t mask = m_vecSlots.size() - 1;
    const std::uint32_t tag = Tag(hash);
    // The tag is compared first, so texts are compared only on a likely match.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_vecSlots[i];
        if (slot.nRow == 0 || (slot.nTag == tag && Model(m_vecRecords[slot.nRow - 1]) == model))
            return i;
    }
}

std::uint32_t PreviousPrices::RowOf(std::string_view model, std::size_t hash) const
{
    if (m_vecSlots.empty())
        return kNoRow;
    const Slot& slot = m_vecSlots[SlotOf(model, hash)];
    return slot.nRow == 0 ? kNoRow : slot.nRow - 1;
}

void PreviousPrices::Prefetch(std::size_t hash) const
{
    if (!m_vecSlots.empty())
        __builtin_prefetch(&m_vecSlots[hash & (m_vecSlots.size() - 1)]);
}

void PreviousPrices::Rehash(std::size_t slots)
{
    // Slots keep their tags, which come from the same hash; models are already distinct, so each
    // one only needs an empty place.
    std::vector<Slot> old = std::exchange(m_vecSlots, std::vector<Slot>(slots));
    const std::size_t mask = slots - 1;
    for (const Slot& from : old) {
        if (from.nRow == 0)
            continue;
        std::size_t i = Hash(Model(m_vecRecords[from.nRow - 1])) & mask;
        while (m_vecSlots[i].nRow != 0)
            i = (i + 1) & mask;
        m_vecSlots[i] = from;
    }
}

const char* PreviousPrices::StoreTexts(const HistoryRecord& rec)
{
    const std::size_t bytes = rec.strName.size() + rec.strModel.size() + rec.strUnit.size();
    // The unused tail of the old block is abandoned. Sizes run 4 KiB, 8 KiB and so on, up to 1
    // MiB.
    if (m_vecBlocks.empty() || m_nBlockSize - m_nBlockUsed < bytes) {
        const std::size_t grown = m_vecBlocks.empty() ? kFirstBlock : std::min(m_nBlockSize * 2, kLargestBlock);
        m_nBlockSize = std::max(grown, bytes);
        m_vecBlocks.push_back(std::make_unique_for_overwrite<char[]>(m_nBlockSize));
        m_nBlockUsed = 0;
    }
    char* const at = m_vecBlocks.back().get() + m_nBlockUsed;
    Append(Append(Append(at, rec.strName), rec.strModel), rec.strUnit);
    m_nBlockUsed += bytes;
    return at;
}
