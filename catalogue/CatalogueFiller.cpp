/*
 * Stores each table a load hands over straight into the given PriceCatalogue and keeps the load's
 * failure message for Error(). Display texts go through the two setters; only the price date gets
 * a default, so an empty contact-phone setter reaches ApplyDisplayTexts as passed.
 */
#include "catalogue/CatalogueFiller.h"

#include "catalogue/DisplayTexts.h"

CatalogueFiller::CatalogueFiller(PriceCatalogue& catalogue, TextSetter setPriceDate, TextSetter setContactPhone)
    : m_catalogue(catalogue), m_setPriceDate(std::move(setPriceDate)), m_setContactPhone(std::move(setContactPhone))
{
    if (!m_setPriceDate)
        m_setPriceDate = [this](const std::string& date) { m_catalogue.m_strPriceDate = date; };
}

void CatalogueFiller::CurrentPricesLoaded(std::vector<PriceRecord> prices, bool complete)
{
    m_catalogue.m_vecPrices = std::move(prices);
    // The count, which the views use for the whole list, only follows a complete read.
    if (complete)
        m_catalogue.m_nPriceCount = static_cast<std::int32_t>(m_catalogue.m_vecPrices.size());
}

void CatalogueFiller::DisplayTextsLoaded(std::vector<DisplayTextRow> rows)
{
    ApplyDisplayTexts(m_catalogue, rows, m_setPriceDate, m_setContactPhone);
}

// The complete flag is ignored here: a history cut short by a failure replaces the map all the
// same.
void CatalogueFiller::PreviousPricesLoaded(PreviousPrices history, bool)
{
    m_catalogue.m_mapHistory = std::move(history);
}

void CatalogueFiller::LoadFailed(std::string message)
{
    m_error = std::move(message);
}
