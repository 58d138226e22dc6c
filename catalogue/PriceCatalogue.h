#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "catalogue/PreviousPrices.h"
#include "catalogue/PriceRecord.h"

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

// The display texts a database carries besides its prices. A load only overwrites the lines it
// is given, so these outlive the load that set them.
struct CatalogueTexts {
    std::string m_strPriceDate;
    std::array<std::string, kAboutLines> m_strAbout;
    std::array<std::string, kContactLines> m_strContact;
    std::array<std::string, kManualLines> m_strManual;

    // The lines of a multi-line text (kinds 1 to 3); empty for any other kind.
    std::span<std::string> TextLines(int kind);
    std::span<const std::string> TextLines(int kind) const;
};

// The whole price list as a load fills it, table by table. The window does not read this one:
// it shows immutable snapshots built from the same tables (catalogue/CatalogueSnapshot.h). The
// command line, the tools and the tests fill and read it on one thread.
struct PriceCatalogue : CatalogueTexts {
    std::int32_t m_nPriceCount = 0;
    PreviousPrices m_mapHistory;
    std::vector<PriceRecord> m_vecPrices;
};

// A multi-line text as the text view shows it: line 1, then each following line up to the
// first empty one, joined by line feeds.
std::string JoinDisplayText(std::span<const std::string> lines);
