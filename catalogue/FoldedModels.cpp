#include "catalogue/FoldedModels.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace {

// Below 0x81 every byte is a character of its own, and only A-Z change: the common model of
// Latin letters, digits and signs is folded without the code page's character walk.
void FoldModel(char* model, std::size_t size)
{
    bool singleBytes = true;
    for (std::size_t i = 0; i < size; ++i)
        singleBytes &= static_cast<unsigned char>(model[i]) < 0x81;
    if (!singleBytes) {
        codepage::FoldLowerInPlace(model, size);  // each model on its own: no character spans two
        return;
    }
    for (std::size_t i = 0; i < size; ++i)
        model[i] = static_cast<char>(model[i] + ((model[i] >= 'A' && model[i] <= 'Z') ? 'a' - 'A' : 0));
}

}  // namespace

FoldedModels::FoldedModels(std::span<const PriceRecord> prices)
{
    std::size_t total = 0;
    for (const PriceRecord& rec : prices)
        total += rec.strModel.size();
    m_text.resize(total);
    m_offsets.resize(prices.size() + 1);
    std::size_t at = 0;
    for (std::size_t i = 0; i < prices.size(); ++i) {
        const std::string& model = prices[i].strModel;
        model.copy(m_text.data() + at, model.size());
        FoldModel(m_text.data() + at, model.size());
        at += model.size();
        m_offsets[i + 1] = static_cast<std::uint32_t>(at);
    }
}

std::size_t FoldedModels::ModelAt(std::size_t pos, std::size_t hint) const
{
    // The answer is the last model that begins at or before pos. Gallop from the hint, then
    // bisect the last stride: empty models begin where the next one does and are passed over.
    const std::size_t size = m_offsets.size();
    std::size_t lo = hint;
    std::size_t step = 1;
    while (lo + step < size && m_offsets[lo + step] <= pos) {
        lo += step;
        step *= 2;
    }
    const auto first = m_offsets.begin() + static_cast<std::ptrdiff_t>(lo);
    const auto last = m_offsets.begin() + static_cast<std::ptrdiff_t>(std::min(lo + step + 1, size));
    return static_cast<std::size_t>(std::upper_bound(first, last, pos) - m_offsets.begin()) - 1;
}
