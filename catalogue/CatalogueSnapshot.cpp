/*
 * Builds immutable catalogue snapshots. Each factory or With method fills a Parts value, either
 * fresh or copied from this snapshot, replaces the one part its step changes, and wraps the result
 * in a new shared snapshot. Copy shares the price and history tables by pointer and copies only
 * the texts, so making a successor does not copy the lists. The price-change list is built once,
 * on first use, from the snapshot's own tables.
 */
#include "catalogue/CatalogueSnapshot.h"

#include "catalogue/DisplayTexts.h"

CatalogueSnapshot::CatalogueSnapshot(Parts parts)
    : m_nPriceCount(parts.nPriceCount),
      m_texts(std::move(parts.texts)),
      m_pPrices(std::move(parts.prices)),
      m_pHistory(std::move(parts.history))
{
}

CatalogueSnapshotPtr CatalogueSnapshot::Empty()
{
    return CatalogueSnapshotPtr(new CatalogueSnapshot(
        Parts{0, {}, std::make_shared<const PriceTable>(), std::make_shared<const PreviousPrices>()}));
}

CatalogueSnapshotPtr CatalogueSnapshot::FromCatalogue(PriceCatalogue catalogue)
{
    Parts parts;
    parts.nPriceCount = catalogue.m_nPriceCount;
    parts.prices = std::make_shared<const PriceTable>(std::move(catalogue.m_vecPrices));
    parts.history = std::make_shared<const PreviousPrices>(std::move(catalogue.m_mapHistory));
    parts.texts = std::move(static_cast<CatalogueTexts&>(catalogue));
    return CatalogueSnapshotPtr(new CatalogueSnapshot(std::move(parts)));
}

CatalogueSnapshotPtr CatalogueSnapshot::WithCurrentPrices(std::vector<PriceRecord> prices, bool complete) const
{
    Parts parts = Copy();
    parts.prices = std::make_shared<const PriceTable>(std::move(prices));
    // Only a complete read sets the count. If the last complete read had 500 items and a new read
    // stops at 120 rows, the count stays 500 while Prices().size() is 120.
    if (complete)
        parts.nPriceCount = static_cast<std::int32_t>(parts.prices->size());
    return CatalogueSnapshotPtr(new CatalogueSnapshot(std::move(parts)));
}

CatalogueSnapshotPtr CatalogueSnapshot::WithDisplayTexts(std::span<const DisplayTextRow> rows) const
{
    Parts parts = Copy();
    // No contact-phone setter is passed, so kind 5 rows change nothing here. Each kind 4 row
    // overwrites the date, so the date of the last such row is kept.
    ApplyDisplayTexts(
        parts.texts, rows, [&parts](const std::string& date) { parts.texts.m_strPriceDate = date; }, {});
    return CatalogueSnapshotPtr(new CatalogueSnapshot(std::move(parts)));
}

CatalogueSnapshotPtr CatalogueSnapshot::WithPreviousPrices(PreviousPrices history) const
{
    Parts parts = Copy();
    parts.history = std::make_shared<const PreviousPrices>(std::move(history));
    return CatalogueSnapshotPtr(new CatalogueSnapshot(std::move(parts)));
}

CatalogueSnapshotPtr CatalogueSnapshot::WithPriceDate(std::string date) const
{
    Parts parts = Copy();
    parts.texts.m_strPriceDate = std::move(date);
    return CatalogueSnapshotPtr(new CatalogueSnapshot(std::move(parts)));
}

const std::shared_ptr<const PriceChangeList>& CatalogueSnapshot::PriceChanges() const
{
    std::call_once(m_changesBuilt, [this] { m_pChanges = std::make_shared<const PriceChangeList>(m_pPrices, *m_pHistory); });
    return m_pChanges;
}
