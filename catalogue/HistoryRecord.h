#pragma once
#include "catalogue/PriceRecord.h"

// One product of the previous price list: the same record, held as the value of the
// previous-price map under its model.
using HistoryRecord = PriceRecord;
