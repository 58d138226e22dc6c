#pragma once
// The demo catalogue's current prices as the loader hands them on: texts in the file's code page.

#include <vector>

#include "catalogue/PriceRecord.h"
#include "platform/CodePage.h"
#include "tools/pricedb/DemoCatalogue.h"

namespace benchdata {

inline std::vector<PriceRecord> DemoPriceRecords(int products)
{
    pricedb::DemoOptions options;
    options.products = products;
    const pricedb::DemoCatalogue cat = pricedb::GenerateDemoCatalogue(options);
    std::vector<PriceRecord> records;
    records.reserve(cat.current.size());
    for (const pricedb::ProductRow& p : cat.current)
        records.push_back({p.nSeq, codepage::Utf8ToGbk(p.strName), codepage::Utf8ToGbk(p.strModel),
                           codepage::Utf8ToGbk(p.strUnit), p.nPackQty, p.fPrice});
    return records;
}

}  // namespace benchdata
