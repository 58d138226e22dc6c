#pragma once
// The models of a price list folded to lower case by the search's rules (codepage::FoldLower)
// and laid end to end in one buffer, with where each one starts. A search then reads one block
// of memory from start to end instead of visiting a few hundred thousand strings.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/PriceRecord.h"

class FoldedModels {
public:
    FoldedModels() = default;
    explicit FoldedModels(std::span<const PriceRecord> prices);

    // Every folded model, back to back, with nothing between them: a match found here still has
    // to be checked to lie within one model.
    std::string_view Text() const { return m_text; }
    std::size_t Count() const { return m_offsets.size() - 1; }

    // Model i occupies bytes [Begin(i), End(i)) of Text().
    std::size_t Begin(std::size_t i) const { return m_offsets[i]; }
    std::size_t End(std::size_t i) const { return m_offsets[i + 1]; }
    std::string_view Model(std::size_t i) const { return Text().substr(Begin(i), End(i) - Begin(i)); }

    // The model that holds byte pos of Text() (pos below its size), searched for from model
    // hint on, which must not lie behind the answer. Cheap when the answer is near the hint, as
    // it is for the ascending positions of a scan.
    std::size_t ModelAt(std::size_t pos, std::size_t hint = 0) const;

private:
    std::string m_text;
    // 32 bits are enough: the models come from an Access file, which holds at most 2 GB.
    std::vector<std::uint32_t> m_offsets{0};
};
