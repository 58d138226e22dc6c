#pragma once
// Whether a downloaded file may take the place of price.mdb.

#include <string>

// True when the file is an Access database of a size its pages allow and holds the three tables
// of a price list in a form the loader reads; otherwise false with the reason in why.
// priceDate, when given, receives the list's price date as the program reads it (empty when it
// has none).
bool IsUsablePriceDatabase(const std::string& path, std::string& why, std::string* priceDate = nullptr);
