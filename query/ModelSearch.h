#pragma once
// Finds the models that contain a folded search text with one scan over all folded models laid
// end to end (FoldedModels). Each place the scanner finds is then checked to lie within one
// model and to start on one of its character boundaries (never in the trail byte of a
// double-byte character, nor inside a four-byte one), as a search of each model on its own
// would; the scan then goes on behind that model, so each model is listed once.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/FoldedModels.h"
#include "catalogue/PriceTable.h"
#include "platform/CodePage.h"

// The scanner the search uses: it compares the needle's first and last byte at many places at
// once and the bytes between only where both agree, 32 places at a time with AVX2 where the
// processor has it, else 16 with SSE2; a one-byte needle goes to memchr. bench_queries measures
// it against the other candidates (memchr on the first byte, memchr on the rarest bytes,
// Boyer-Moore-Horspool, memmem).
class ModelScanner {
public:
    // Which of the scanner's own ways to use: the widest the processor has, or a narrower one
    // (for the tests, which try each). Where a way does not exist, the next narrower one runs.
    enum class Width { Widest, Sse2, Bytes };

    explicit ModelScanner(std::string_view needle, Width width = Width::Widest);
    // The first place at or after from where the needle occurs in text; npos when none does.
    std::size_t Next(std::string_view text, std::size_t from) const { return m_next(text, m_needle, from); }

private:
    using NextFn = std::size_t (*)(std::string_view text, std::string_view needle, std::size_t from);
    std::string_view m_needle;
    NextFn m_next;
};

// Whether byte pos of model is the first byte of a character.
inline bool StartsCharacter(std::string_view model, std::size_t pos)
{
    // A byte below '0', or between '9' and '@', is never part of a longer character, so the
    // place behind it starts one; so does every place up to the first byte from 0x81 on.
    if (pos == 0)
        return true;
    const auto before = static_cast<unsigned char>(model[pos - 1]);
    if (before < 0x30 || (before > 0x39 && before < 0x40))
        return true;
    std::size_t at = 0;
    while (at < pos)
        at += static_cast<unsigned char>(model[at]) < 0x81 ? 1 : codepage::CharLength(model, at);
    return at == pos;
}

// Puts into rows, in table order, every model of models that contains needle (both folded
// already); an empty needle is in every model. Scanner is anything with Next as above.
template <class Scanner>
void FindModelsWith(const FoldedModels& models, std::string_view needle, const Scanner& scanner, RowIndices& rows)
{
    rows.clear();
    const std::size_t count = models.Count();
    if (needle.empty()) {
        rows.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    const std::string_view text = models.Text();
    std::size_t model = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t hit = scanner.Next(text, from);
        if (hit == std::string_view::npos)
            return;
        model = models.ModelAt(hit, model);
        const std::size_t begin = models.Begin(model);
        const std::size_t end = models.End(model);
        if (hit + needle.size() <= end && StartsCharacter(models.Model(model), hit - begin)) {
            rows.push_back(static_cast<std::uint32_t>(model));
            from = end;
        } else {
            from = hit + 1;
        }
    }
}

inline void FindModels(const FoldedModels& models, std::string_view needle, RowIndices& rows)
{
    FindModelsWith(models, needle, ModelScanner(needle), rows);
}
