#pragma once
// Loading price databases made by quorvel-pricedb, and what the loader reported while doing it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueFiller.h"
#include "catalogue/PriceDatabase.h"
#include "platform/CodePage.h"
#include "tests/support/Fixture.h"

namespace loadtest {

// GBK bytes of a UTF-8 literal.
inline std::string G(const std::string& utf8)
{
    return codepage::Utf8ToGbk(utf8);
}

// A sink that fills a catalogue like the window does and notes every hand-over in order.
class RecordingSink : public CatalogueSink {
public:
    explicit RecordingSink(PriceCatalogue& catalogue)
        : m_filler(catalogue, {}, [this](const std::string& phone) { m_phones.push_back(phone); })
    {
    }

    void CurrentPricesLoaded(std::vector<PriceRecord> prices, bool complete) override
    {
        m_calls.push_back(complete ? "current" : "current(partial)");
        m_filler.CurrentPricesLoaded(std::move(prices), complete);
    }
    void DisplayTextsLoaded(std::vector<DisplayTextRow> rows) override
    {
        m_calls.push_back("texts");
        m_filler.DisplayTextsLoaded(std::move(rows));
    }
    void PreviousPricesLoaded(PreviousPrices history, bool complete) override
    {
        m_calls.push_back(complete ? "history" : "history(partial)");
        m_filler.PreviousPricesLoaded(std::move(history), complete);
    }
    void LoadFailed(std::string message) override
    {
        m_calls.push_back("failed");
        m_error = std::move(message);
    }

    const std::vector<std::string>& Calls() const { return m_calls; }
    const std::string& Error() const { return m_error; }
    const std::vector<std::string>& Phones() const { return m_phones; }

private:
    CatalogueFiller m_filler;
    std::vector<std::string> m_calls;
    std::string m_error;
    std::vector<std::string> m_phones;
};

// One load cycle (Open, LoadCatalogue, Close) into a catalogue of its own.
struct Loaded {
    PriceCatalogue catalogue;
    RecordingSink sink{catalogue};
    bool opened = false;
    bool complete = false;

    explicit Loaded(const std::string& path,
                    PriceDatabase::Isolation isolation = PriceDatabase::Isolation::ChildProcess)
    {
        PriceDatabase db(isolation);
        opened = db.Open(path);
        if (opened)
            complete = db.LoadCatalogue(sink);
        db.Close();
    }

    const std::vector<PriceRecord>& Prices() const { return catalogue.m_vecPrices; }
    const PreviousPrices& History() const { return catalogue.m_mapHistory; }
    // The previous price of model as a whole record; none when the list has no such model.
    std::optional<PriceRecord> Previous(std::string_view model) const
    {
        const std::optional<HistoryRecord> rec = History().Find(model);
        return rec ? std::optional<PriceRecord>(rec->ToPriceRecord()) : std::nullopt;
    }
    std::string Phone() const { return sink.Phones().empty() ? std::string() : sink.Phones().back(); }
};

inline const char* kPriceHeader = "seq,name,model,unit,qty,price\n";
inline const char* kTextHeader = "kind,line,text\n";
// The texts a list needs at least: its date.
inline const char* kDatedTexts = "kind,line,text\n4,1,2026-12-01\n";

}  // namespace loadtest
