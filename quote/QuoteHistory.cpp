#include "quote/QuoteHistory.h"

#include <algorithm>
#include <filesystem>

#include "quote/QuoteFile.h"
#include "quote/QuoteNumbering.h"

namespace quote {

std::vector<SentQuote> ListSentQuotes(const std::string& folder, std::vector<std::string>& unreadable)
{
    std::vector<SentQuote> list;
    const std::filesystem::path dir = std::filesystem::path(folder) / QuoteNumbering::kQuotesFolder;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".json")
            continue;
        Quote q;
        std::string error;
        if (!LoadQuoteFile(it->path().string(), q, error)) {
            unreadable.push_back(it->path().string());
            continue;
        }
        const QuoteHeader& h = q.Header();
        list.push_back({h.strNumber.empty() ? it->path().stem().string() : h.strNumber, h.date, h.strCustomer,
                        q.Totals().gross, q.Size(), it->path().string()});
    }
    std::sort(list.begin(), list.end(), [](const SentQuote& a, const SentQuote& b) {
        if (a.date != b.date)
            return a.date > b.date;
        // Past 999 a day the sequence has four digits: the longer number is the later one.
        if (a.strNumber.size() != b.strNumber.size())
            return a.strNumber.size() > b.strNumber.size();
        return a.strNumber > b.strNumber;
    });
    return list;
}

Quote CopyAsNewQuote(const Quote& sent, QDate today)
{
    Quote copy = sent;
    copy.Header().strNumber.clear();
    copy.Header().date = today;
    return copy;
}

}  // namespace quote
