#pragma once
// The lookup server's answers as JSON, built from one catalogue snapshot: the rows the filter bar
// would show for a query, cut to a limit, with the parts of each text the query matched.
// Widget-free and without any HTTP, so that tests can hold them against quorvel-cli find.

#include <string>
#include <string_view>

#include "catalogue/CatalogueSnapshot.h"

struct LookupQuery {
    std::string strText;  // UTF-8 as typed; any bytes
    bool bChanges = false;  // the price-adjustment list instead of the price list
    int nLimit = 50;        // rows at most in the answer (1..kMaxLookupLimit)
};

inline constexpr int kDefaultLookupLimit = 50;
inline constexpr int kMaxLookupLimit = 500;

// {"date", "total", "rows": [{"name", "model", "unit", "pack", "price", "marks"} …]}; with
// bChanges each row also has "old", "diff" and "pct". Texts are those the lists show (prices
// as "%.02f"); "marks" holds, per name, model and unit, the matched [begin, end) ranges in
// UTF-16 code units, as a page's script indexes its strings.
std::string FindAnswerJson(const CatalogueSnapshot& catalogue, const LookupQuery& query);

// {"error": message}.
std::string ErrorAnswerJson(std::string_view messageUtf8);

// text as a JSON string, quotes included. Bytes that are not UTF-8 become U+FFFD; <, > and &
// are escaped too, so that the text is safe inside a page as well.
void AppendJsonString(std::string& out, std::string_view utf8);
