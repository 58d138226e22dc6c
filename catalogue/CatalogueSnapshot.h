#pragma once
// The catalogue as the window reads it: an immutable snapshot shared by reference. A load builds
// each new snapshot off the user-interface thread as a successor of the one before (a successor
// shares every part it does not replace) and hands it over whole; nothing changes a snapshot
// after that. Readers keep what they hold alive, so a view filled from one snapshot shows the
// same rows after a reload until it is filled again.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "catalogue/CatalogueSink.h"
#include "catalogue/PriceCatalogue.h"
#include "catalogue/PriceChangeList.h"
#include "catalogue/PriceTable.h"

class CatalogueSnapshot;
using CatalogueSnapshotPtr = std::shared_ptr<const CatalogueSnapshot>;

class CatalogueSnapshot {
public:
    // Nothing loaded yet: no prices, no previous prices, every text empty.
    static CatalogueSnapshotPtr Empty();
    // The tables of a finished load as they stand (the command line and the tests).
    static CatalogueSnapshotPtr FromCatalogue(PriceCatalogue catalogue);

    // Successors, each the load step of the same name. Current prices: the price count follows
    // only a complete read, otherwise the count of this snapshot stays. Display texts: the rows in
    // table order; lines and the price date that no row gives keep this snapshot's texts.
    // Previous prices: replace this snapshot's whole list.
    CatalogueSnapshotPtr WithCurrentPrices(std::vector<PriceRecord> prices, bool complete) const;
    CatalogueSnapshotPtr WithDisplayTexts(std::span<const DisplayTextRow> rows) const;
    CatalogueSnapshotPtr WithPreviousPrices(PreviousPrices history) const;
    CatalogueSnapshotPtr WithPriceDate(std::string date) const;

    // The number of current prices as the last complete read left it: the item count of the
    // whole list. After a read that failed part-way it may differ from Prices().size().
    std::int32_t PriceCount() const { return m_nPriceCount; }
    const std::string& PriceDate() const { return m_texts.m_strPriceDate; }
    const CatalogueTexts& Texts() const { return m_texts; }
    std::span<const std::string> TextLines(int kind) const { return m_texts.TextLines(kind); }

    const PriceTable& Prices() const { return *m_pPrices; }
    const std::shared_ptr<const PriceTable>& SharedPrices() const { return m_pPrices; }
    const PreviousPrices& History() const { return *m_pHistory; }

    // The price-adjustment list of these current and previous prices, built on first use (a
    // load builds it before it hands the snapshot over). Safe from any thread.
    const std::shared_ptr<const PriceChangeList>& PriceChanges() const;

    CatalogueSnapshot(const CatalogueSnapshot&) = delete;
    CatalogueSnapshot& operator=(const CatalogueSnapshot&) = delete;

private:
    struct Parts {
        std::int32_t nPriceCount = 0;
        CatalogueTexts texts;
        std::shared_ptr<const PriceTable> prices;
        std::shared_ptr<const PreviousPrices> history;
    };
    explicit CatalogueSnapshot(Parts parts);
    Parts Copy() const { return {m_nPriceCount, m_texts, m_pPrices, m_pHistory}; }

    const std::int32_t m_nPriceCount;
    const CatalogueTexts m_texts;
    const std::shared_ptr<const PriceTable> m_pPrices;
    const std::shared_ptr<const PreviousPrices> m_pHistory;
    mutable std::once_flag m_changesBuilt;
    mutable std::shared_ptr<const PriceChangeList> m_pChanges;
};
