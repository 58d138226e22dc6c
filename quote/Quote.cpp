/*
 * Works out a quote's prices and totals, applies edits to it, and compares it with a price list,
 * all in integer cents. Each edit either goes through TryEdit, which applies it, runs Check over
 * the whole quote and undoes it if Check finds a problem, or builds a changed copy of the lines
 * (AddEach, Reprice) and checks that copy before moving it in. So m_lines and m_header only ever
 * hold a state Check accepted, and Amount and Totals rely on that to multiply without range
 * checks. Compare finds each line's model in a price table by its GBK bytes, through
 * FirstRowOfModels, and Reprice applies what Compare finds.
 */
#include "quote/Quote.h"

#include <algorithm>
#include <unordered_map>

#include "platform/CodePage.h"

namespace quote {
namespace {

// Line numbers in messages count from one: index 0 reads as "第 1 行".
std::string LineError(std::size_t i, const std::string& what)
{
    return "第 " + std::to_string(i + 1) + " 行：" + what;
}

// The first row of each of the quote's models in prices (as a search for it lists them first), by
// the model's GBK bytes; a model not listed has no entry. One pass over the table, looking each
// row up among the quote's few models, instead of an index of every model in the table.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using ModelRows = std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>>;

// Seeds the map with each line's model bytes marked kNone, then scans the table in row order,
// stopping once no model is still open. Only a kNone entry is filled, so the first matching row
// wins. Example: lines A and B against rows A(0), C(1), A(2), B(3) end as A→0, B→3, and the scan
// stops after row 3. Models never found are erased at the end.
ModelRows FirstRowOfModels(const PriceTable& prices, const std::vector<QuoteLine>& lines)
{
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    ModelRows rows;
    rows.reserve(lines.size());
    for (const QuoteLine& line : lines)
        rows.emplace(ModelBytes(line.product), kNone);
    // emplace skips a model already seeded, so this counts distinct models rather than lines.
    std::size_t open = rows.size();
    for (std::size_t r = 0; r < prices.size() && open > 0; ++r) {
        const auto it = rows.find(std::string_view(prices[r].strModel));
        if (it != rows.end() && it->second == kNone) {
            it->second = r;
            --open;
        }
    }
    std::erase_if(rows, [](const auto& entry) { return entry.second == kNone; });
    return rows;
}

}  // namespace

std::string ModelBytes(const QuoteProduct& product)
{
    // strModelBytes is filled only when strModel does not convert back to the list's bytes.
    // Otherwise the bytes are rebuilt from strModel.
    return product.strModelBytes.empty() ? codepage::Utf8ToGbk(product.strModel) : product.strModelBytes;
}

std::optional<QuoteProduct> ProductFromRecord(const PriceRecord& record, std::string& error)
{
    QuoteProduct product;
    product.strName = codepage::GbkToUtf8(record.strName);
    product.strModel = codepage::GbkToUtf8(record.strModel);
    product.strUnit = codepage::GbkToUtf8(record.strUnit);
    // A model whose GBK bytes do not survive the round trip keeps its raw bytes, so Compare can
    // still find it in a later table.
    if (codepage::Utf8ToGbk(product.strModel) != record.strModel)
        product.strModelBytes = record.strModel;
    // ListPriceCents reads the price as its two-decimal text. A NaN, infinite or too-large price
    // gives nothing, and so does a negative one, because "-" is not a digit.
    const std::optional<Cents> price = ListPriceCents(record.fPrice);
    if (!price) {
        error = "型号“" + product.strModel + "”的面价无法报价（不是 0 到 100 亿元之间的金额）";
        return std::nullopt;
    }
    product.listPrice = *price;
    return product;
}

Rate Quote::LineRate(std::size_t i) const
{
    // A line without its own rate follows the header's rate, so SetRate moves every such line at
    // once.
    return m_lines[i].rate.value_or(m_header.rate);
}

Cents Quote::UnitPrice(std::size_t i) const
{
    // Rounded half up: a list price of 1999 cents at 8500 gives (1999 × 8500 + 5000) / 10000 =
    // 1699 cents.
    return UnitPriceCents(m_lines[i].product.listPrice, LineRate(i));
}

Cents Quote::Amount(std::size_t i) const
{
    // Every line passed Check, so the amount is within range.
    return UnitPrice(i) * m_lines[i].nQuantity;
}

TaxSplit Quote::Tax(std::size_t i) const
{
    // Tax is split and rounded per line, which is why the totals sum the splits.
    return SplitTax(Amount(i), m_header.taxMode, m_header.taxRate);
}

bool Quote::HasTax() const
{
    return m_header.taxMode != TaxMode::None && m_header.taxRate > 0;
}

QuoteTotals Quote::Totals() const
{
    QuoteTotals totals;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        totals.nQuantity += m_lines[i].nQuantity;
        // No overflow checks here: Check has bounded both the sum of amounts and the sum of gross
        // by kMaxCents.
        totals.amount += Amount(i);
        const TaxSplit split = Tax(i);
        totals.net += split.net;
        totals.tax += split.tax;
        totals.gross += split.gross;
    }
    return totals;
}

// Returns the first problem found, testing the rates first and then the lines in order. Comparing
// with kMaxCents − total keeps the addition itself from overflowing: with a total of 9×10^11, an
// amount of 2×10^11 exceeds the 10^11 left and is refused.
std::string Quote::Check(const std::vector<QuoteLine>& lines, const QuoteHeader& header)
{
    const Rate quoteRate = header.rate;
    if (quoteRate < 0 || quoteRate > kFullRate)
        return "折扣率须在 0 到 100 之间";
    if (header.taxRate < 0 || header.taxRate > kFullRate)
        return "税率须在 0 到 100 之间";
    Cents total = 0;
    Cents gross = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QuoteLine& line = lines[i];
        if (line.nQuantity < 1 || line.nQuantity > kMaxQuantity)
            return LineError(i, "数量须是 1 到 " + std::to_string(kMaxQuantity) + " 之间的整数");
        const Rate rate = line.rate.value_or(quoteRate);
        if (rate < 0 || rate > kFullRate)
            return LineError(i, "折扣率须在 0 到 100 之间");
        if (line.product.listPrice < 0 || line.product.listPrice > kMaxCents)
            return LineError(i, "面价超出范围");
        const std::optional<Cents> amount = AmountCents(UnitPriceCents(line.product.listPrice, rate), line.nQuantity);
        if (!amount || *amount > kMaxCents - total)
            return kAmountTooLarge;
        total += *amount;
        // Tax on top of the prices can take 价税合计 beyond what the quote holds.
        const Cents lineGross = SplitTax(*amount, header.taxMode, header.taxRate).gross;
        if (lineGross > kMaxCents - gross)
            return kAmountTooLarge;
        gross += lineGross;
    }
    return {};
}

template <typename Edit, typename Undo>
bool Quote::TryEdit(Edit edit, Undo undo, std::string& error)
{
    // Check covers the whole quote, so each edit costs one pass over all lines. undo must restore
    // exactly what edit changed.
    edit();
    std::string problem = Check(m_lines, m_header);
    if (problem.empty())
        return true;
    undo();
    error = std::move(problem);
    return false;
}

// A linear search by UTF-8 model text. Add and AddEach never create a second line for a model, so
// at most one line matches.
std::optional<std::size_t> Quote::Find(const std::string& model) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].product.strModel == model)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> Quote::Add(const QuoteProduct& product, std::int64_t quantity, std::optional<Rate> rate,
                                      std::string& error)
{
    if (quantity < 1 || quantity > kMaxQuantity) {
        error = "数量须是 1 到 " + std::to_string(kMaxQuantity) + " 之间的整数";
        return std::nullopt;
    }
    // The model's line keeps its own rate, and the rate argument is not used for it.
    if (const std::optional<std::size_t> found = Find(product.strModel)) {
        const std::int64_t before = m_lines[*found].nQuantity;
        // Tested here so that the message names the existing line.
        if (quantity > kMaxQuantity - before) {
            error = LineError(*found, "数量须是 1 到 " + std::to_string(kMaxQuantity) + " 之间的整数");
            return std::nullopt;
        }
        if (!TryEdit([&] { m_lines[*found].nQuantity = before + quantity; },
                     [&] { m_lines[*found].nQuantity = before; }, error))
            return std::nullopt;
        return found;
    }
    if (!TryEdit([&] { m_lines.push_back({product, quantity, rate}); }, [&] { m_lines.pop_back(); }, error))
        return std::nullopt;
    return m_lines.size() - 1;
}

std::optional<std::vector<std::size_t>> Quote::AddEach(const std::vector<QuoteProduct>& products,
                                                       std::string& error)
{
    // Works on a copy, so a refusal leaves m_lines as it was, and Check runs once at the end.
    // lineOfModel also holds lines added by this call, so a repeated product raises the same line:
    // A, A on an empty quote gives one line with quantity 2 and indices {0, 0}.
    std::vector<QuoteLine> lines = m_lines;
    std::unordered_map<std::string, std::size_t> lineOfModel;
    lineOfModel.reserve(lines.size() + products.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        lineOfModel.emplace(lines[i].product.strModel, i);
    std::vector<std::size_t> indices;
    indices.reserve(products.size());
    for (const QuoteProduct& product : products) {
        const auto [at, added] = lineOfModel.emplace(product.strModel, lines.size());
        if (added) {
            lines.push_back({product, 1, std::nullopt});
        } else if (lines[at->second].nQuantity >= kMaxQuantity) {
            error = LineError(at->second, "数量须是 1 到 " + std::to_string(kMaxQuantity) + " 之间的整数");
            return std::nullopt;
        } else {
            ++lines[at->second].nQuantity;
        }
        indices.push_back(at->second);
    }
    std::string problem = Check(lines, m_header);
    if (!problem.empty()) {
        error = std::move(problem);
        return std::nullopt;
    }
    m_lines = std::move(lines);
    return indices;
}

bool Quote::SetQuantity(std::size_t i, std::int64_t quantity, std::string& error)
{
    // at() throws std::out_of_range for a bad index before any edit runs.
    const std::int64_t before = m_lines.at(i).nQuantity;
    return TryEdit([&] { m_lines[i].nQuantity = quantity; }, [&] { m_lines[i].nQuantity = before; }, error);
}

bool Quote::SetLineRate(std::size_t i, std::optional<Rate> rate, std::string& error)
{
    const std::optional<Rate> before = m_lines.at(i).rate;
    return TryEdit([&] { m_lines[i].rate = rate; }, [&] { m_lines[i].rate = before; }, error);
}

bool Quote::SetRate(Rate rate, std::string& error)
{
    const Rate before = m_header.rate;
    // Lines without their own rate change with this, so Check reprices all of them.
    return TryEdit([&] { m_header.rate = rate; }, [&] { m_header.rate = before; }, error);
}

bool Quote::SetTax(TaxMode mode, Rate rate, std::string& error)
{
    const TaxMode beforeMode = m_header.taxMode;
    const Rate beforeRate = m_header.taxRate;
    return TryEdit(
        [&] {
            m_header.taxMode = mode;
            m_header.taxRate = rate;
        },
        [&] {
            m_header.taxMode = beforeMode;
            m_header.taxRate = beforeRate;
        },
        error);
}

void Quote::Remove(std::vector<std::size_t> indices)
{
    // Sorting and de-duplicating lets one forward pass match indices against positions. An index
    // past the end is never reached and does nothing. Kept lines close up in their order.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::size_t kept = 0, next = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (next < indices.size() && indices[next] == i) {
            ++next;
            continue;
        }
        if (kept != i)
            m_lines[kept] = std::move(m_lines[i]);
        ++kept;
    }
    m_lines.resize(kept);
}

std::vector<LineCheck> Quote::Compare(const PriceTable& prices) const
{
    if (m_lines.empty())
        return {};  // without the index of every model that a large list takes long to build
    const ModelRows rows = FirstRowOfModels(prices, m_lines);
    // Every check starts as Same; only changed and gone lines are set below.
    std::vector<LineCheck> checks(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto row = rows.find(ModelBytes(m_lines[i].product));
        if (row == rows.end()) {
            checks[i].kind = LineCheck::Kind::Gone;
            continue;
        }
        // A price the list cannot quote any more counts as gone: there is nothing to re-price to.
        std::string ignored;
        // Only the list price is used here, and the error text is dropped.
        const std::optional<QuoteProduct> now = ProductFromRecord(prices[row->second], ignored);
        if (!now) {
            checks[i].kind = LineCheck::Kind::Gone;
        } else if (now->listPrice != m_lines[i].product.listPrice) {
            checks[i].kind = LineCheck::Kind::PriceChanged;
            checks[i].newListPrice = now->listPrice;
        }
    }
    return checks;
}

std::optional<std::size_t> Quote::Reprice(const PriceTable& prices, std::string& error)
{
    const std::vector<LineCheck> checks = Compare(prices);
    // Lines found Gone keep their old price. A Check failure discards the copy.
    std::vector<QuoteLine> repriced = m_lines;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (checks[i].kind == LineCheck::Kind::PriceChanged) {
            repriced[i].product.listPrice = checks[i].newListPrice;
            ++changed;
        }
    }
    std::string problem = Check(repriced, m_header);
    if (!problem.empty()) {
        error = std::move(problem);
        return std::nullopt;
    }
    m_lines = std::move(repriced);
    return changed;
}

bool Quote::Assign(QuoteHeader header, std::vector<QuoteLine> lines, std::string& error)
{
    std::string problem = Check(lines, header);
    // Check does not look at nValidDays, so it is tested here. The header and the lines are both
    // checked before either replaces the current quote.
    if (problem.empty() && header.nValidDays < 0)
        problem = "有效期不能为负数";
    if (!problem.empty()) {
        error = std::move(problem);
        return false;
    }
    m_header = std::move(header);
    m_lines = std::move(lines);
    return true;
}

}  // namespace quote
