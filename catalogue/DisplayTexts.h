#pragma once
#include <functional>
#include <span>
#include <string>

#include "catalogue/CatalogueSink.h"
#include "catalogue/PriceCatalogue.h"

// Puts loaded tText rows into the texts in their order: kinds 1 to 3 into their line arrays
// (a later row for the same line wins), kind 4 to setPriceDate, kind 5 to setContactPhone (the
// owner's SetPriceDate / SetContactPhone). Lines that a row does not give keep their text.
void ApplyDisplayTexts(CatalogueTexts& texts, std::span<const DisplayTextRow> rows,
                       const std::function<void(const std::string&)>& setPriceDate,
                       const std::function<void(const std::string&)>& setContactPhone);
