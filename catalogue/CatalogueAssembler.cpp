#include "catalogue/CatalogueAssembler.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// A large list's records take one block of some 20 MB. Each 4 kB page of it costs a page fault
// when first written, which on a virtual machine is dear; pages of 2 MB, where the system gives
// them, take a few faults for the whole block. Only advice: nothing depends on it.
void AdviseLargePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (std::uintptr_t(data) + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + bytes) & ~(kLargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

std::string LoadErrorMessage(LoadStep step, const std::string& description)
{
    return std::string("导入数据库出错：") + LoadStatement(step) + "," + description;
}

void CatalogueAssembler::StepBegun(LoadStep step, std::size_t rowHint)
{
    m_step = step;
    m_begun = true;
    if (step == STEP_CURRENT_PRICES) {
        m_prices.reserve(rowHint);
        AdviseLargePages(m_prices.data(), m_prices.capacity() * sizeof(PriceRecord));
    } else if (step == STEP_PREVIOUS_PRICES)
        m_history.Reserve(rowHint);
}

void CatalogueAssembler::PriceRow(const PriceRecord& rec)
{
    if (m_step == STEP_CURRENT_PRICES)
        m_prices.push_back(rec);
    else
        m_history.Add(rec);
}

void CatalogueAssembler::TextRow(const DisplayTextRow& row)
{
    m_texts.push_back(row);
}

void CatalogueAssembler::StepEnded(LoadStep step)
{
    m_step = step;
    HandOver(true);
    m_begun = false;
}

void CatalogueAssembler::StepFailed(LoadStep step, const std::string& description)
{
    // A table that never opened leaves the owner's copy as it was; one that failed part-way
    // hands over what was read, marked incomplete.
    m_step = step;
    if (m_begun)
        HandOver(false);
    m_begun = false;
    m_sink.LoadFailed(LoadErrorMessage(step, description));
}

void CatalogueAssembler::HandOver(bool complete)
{
    switch (m_step) {
    case STEP_CURRENT_PRICES:
        m_sink.CurrentPricesLoaded(std::move(m_prices), complete);
        m_prices = {};
        break;
    case STEP_DISPLAY_TEXTS:
        m_sink.DisplayTextsLoaded(std::move(m_texts));
        m_texts = {};
        break;
    case STEP_PREVIOUS_PRICES:
        m_sink.PreviousPricesLoaded(std::move(m_history), complete);
        m_history = {};
        break;
    }
}
