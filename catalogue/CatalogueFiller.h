#pragma once
#include <functional>
#include <string>

#include "catalogue/CatalogueSink.h"
#include "catalogue/PriceCatalogue.h"

// A CatalogueSink that puts each finished table straight into a PriceCatalogue, for owners that
// load on the thread that reads the catalogue (the command line, the tests). The window's sink
// does the same on its user-interface thread.
class CatalogueFiller : public CatalogueSink {
public:
    using TextSetter = std::function<void(const std::string&)>;

    // setPriceDate defaults to storing the date in m_strPriceDate; setContactPhone to nothing.
    explicit CatalogueFiller(PriceCatalogue& catalogue, TextSetter setPriceDate = {}, TextSetter setContactPhone = {});

    void CurrentPricesLoaded(std::vector<PriceRecord> prices, bool complete) override;
    void DisplayTextsLoaded(std::vector<DisplayTextRow> rows) override;
    void PreviousPricesLoaded(PreviousPrices history, bool complete) override;
    void LoadFailed(std::string message) override;

    // The load's failure message (UTF-8), empty when there was none.
    const std::string& Error() const { return m_error; }

private:
    PriceCatalogue& m_catalogue;
    TextSetter m_setPriceDate;
    TextSetter m_setContactPhone;
    std::string m_error;
};
