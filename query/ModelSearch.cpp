/*
 * Supplies the substring scans behind ModelScanner. A memchr loop is built everywhere; on x86-64
 * with GCC or Clang there are also SSE2 and AVX2 loops that test the first and last byte at 16 or
 * 64 places a round. Each loop hands its unscanned tail to the next narrower one.
 */
#include "query/ModelSearch.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORVEL_SCAN_X86 1
#include <immintrin.h>
#endif

namespace {

// Whether the needle's middle bytes (all but the first and the last, which the vector compares
// have matched) are at at.
inline bool MiddleMatches(const char* at, std::string_view needle)
{
    // One- and two-byte needles have no middle; for k bytes, the k - 2 between the ends are
    // compared.
    return needle.size() <= 2 || std::memcmp(at + 1, needle.data() + 1, needle.size() - 2) == 0;
}

std::size_t NextByMemchr(std::string_view text, std::string_view needle, std::size_t from)
{
    const char* const base = text.data();
    const std::size_t k = needle.size();
    // An empty needle is found at from itself, as long as from lies within text.
    if (k == 0)
        return from <= text.size() ? from : std::string_view::npos;
    while (from + k <= text.size()) {
        // Only places that leave room for the whole needle are searched. Example: text 10, k 3,
        // from 0 gives places 0 to 7, so 8 bytes.
        const void* found = std::memchr(base + from, needle[0], text.size() - k + 1 - from);
        if (found == nullptr)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - base);
        // needle[0] already matched at at, so only the k - 1 bytes after it are compared.
        if (std::memcmp(base + at + 1, needle.data() + 1, k - 1) == 0)
            return at;
        // Resuming one past the failed place keeps overlapping occurrences in reach.
        from = at + 1;
    }
    return std::string_view::npos;
}

#if QUORVEL_SCAN_X86

std::size_t NextBySse2(std::string_view text, std::string_view needle, std::size_t from)
{
    const std::size_t k = needle.size();
    if (k < 2)
        return NextByMemchr(text, needle, from);
    const char* const base = text.data();
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    std::size_t at = from;
    // Both 16-byte loads, at at and at at + k - 1, stay inside text. Example: text 40, k 4 runs
    // rounds at 0 and 16; at 32 the test gives 51 > 40, so memchr finishes from 32.
    for (; at + k - 1 + 16 <= text.size(); at += 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + k - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last))));
        // Each step clears the lowest set bit, so places are checked in order and the earliest
        // match wins.
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (MiddleMatches(base + place, needle))
                return place;
        }
    }
    return NextByMemchr(text, needle, at);  // the last few places
}

// The target attribute lets only this function use AVX2. It is chosen only after HasAvx2 confirms
// support.
__attribute__((target("avx2"))) std::size_t NextByAvx2(std::string_view text, std::string_view needle,
                                                       std::size_t from)
{
    const std::size_t k = needle.size();
    if (k < 2)
        return NextByMemchr(text, needle, from);
    const char* const base = text.data();
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    std::size_t at = from;
    // 64 places a round: most rounds find nothing and cost one test.
    for (; at + k - 1 + 64 <= text.size(); at += 64) {
        const char* const p = base + at;
        const __m256i head0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i tail0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k - 1));
        const __m256i head1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i tail1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 + k - 1));
        const auto mask0 = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(head0, first), _mm256_cmpeq_epi8(tail0, last))));
        const auto mask1 = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(head1, first), _mm256_cmpeq_epi8(tail1, last))));
        // mask1 covers places 32 to 63, so shifting it above mask0 makes the trailing-zero count
        // the offset from at.
        for (std::uint64_t mask = mask0 | (std::uint64_t{mask1} << 32); mask != 0; mask &= mask - 1) {
            const std::size_t place = at + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (MiddleMatches(base + place, needle))
                return place;
        }
    }
    return NextBySse2(text, needle, at);  // the last few places
}

bool HasAvx2()
{
    // Static, so the processor is queried once.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

}  // namespace

// memchr is the start; Width::Bytes keeps it, and so does every width on builds without the vector
// loops.
ModelScanner::ModelScanner(std::string_view needle, Width width) : m_needle(needle), m_next(NextByMemchr)
{
#if QUORVEL_SCAN_X86
    // Widest falls back to SSE2, which every x86-64 processor has.
    if (width == Width::Widest)
        m_next = HasAvx2() ? NextByAvx2 : NextBySse2;
    else if (width == Width::Sse2)
        m_next = NextBySse2;
#else
    (void)width;
#endif
}
