#pragma once
#include <vector>

#include "catalogue/CatalogueRows.h"
#include "catalogue/CatalogueSink.h"
#include "catalogue/PriceCatalogue.h"

// Collects the rows of a load into containers of its own and hands each finished table to the
// owner's sink: the current prices (also the part read before a failure), the display texts, the
// previous prices looked up by model (a later row of a model replacing an earlier one), then a
// failure message.
class CatalogueAssembler : public CatalogueRows {
public:
    explicit CatalogueAssembler(CatalogueSink& sink) : m_sink(sink) {}

    void StepBegun(LoadStep step, std::size_t rowHint) override;
    void PriceRow(const PriceRecord& rec) override;
    void TextRow(const DisplayTextRow& row) override;
    void StepEnded(LoadStep step) override;
    void StepFailed(LoadStep step, const std::string& description) override;

private:
    void HandOver(bool complete);

    CatalogueSink& m_sink;
    LoadStep m_step = STEP_CURRENT_PRICES;
    bool m_begun = false;
    std::vector<PriceRecord> m_prices;
    std::vector<DisplayTextRow> m_texts;
    PreviousPrices m_history;
};

// The message shown for a failed load: "导入数据库出错：<statement>,<description>" (UTF-8).
std::string LoadErrorMessage(LoadStep step, const std::string& description);
