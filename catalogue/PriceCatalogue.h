#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/HistoryRecord.h"
#include "catalogue/PriceRecord.h"

// The previous price list, keyed by model. std::string compares by exact bytes, which is the
// matching rule: case and inner white space count.
using HistoryMap = std::unordered_map<std::string, HistoryRecord>;

// Kinds of display text in tText.
enum DisplayTextKind : int {
    TEXT_ABOUT = 1,
    TEXT_CONTACT = 2,
    TEXT_MANUAL = 3,
    TEXT_PRICE_DATE = 4,
    TEXT_CONTACT_PHONE = 5,
};

constexpr int kAboutLines = 5;
constexpr int kContactLines = 20;
constexpr int kManualLines = 10;

// The whole price list held in memory. Written only on the user-interface thread (the loader
// hands finished tables over); m_bDataLoaded is read from any thread.
struct PriceCatalogue {
    std::atomic<bool> m_bDataLoaded{false};
    std::int32_t m_nPriceCount = 0;
    std::string m_strPriceDate;
    HistoryMap m_mapHistory;
    std::vector<PriceRecord> m_vecPrices;
    std::array<std::string, kAboutLines> m_strAbout;
    std::array<std::string, kContactLines> m_strContact;
    std::array<std::string, kManualLines> m_strManual;

    // The lines of a multi-line text (kinds 1 to 3); empty for any other kind.
    std::span<std::string> TextLines(int kind);
    std::span<const std::string> TextLines(int kind) const;
};

// A multi-line text as the text view shows it: line 1, then each following line up to the
// first empty one, joined by line feeds.
std::string JoinDisplayText(std::span<const std::string> lines);
