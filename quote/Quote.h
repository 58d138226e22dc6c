#pragma once
// A quotation (报价单) as the dealer builds it: a header, and lines taken from the price list with
// a quantity and a discount rate each. Widget-free: the window, the command line and the outputs
// all work on this one. Texts are UTF-8. Amounts are integer cents (quote/Money.h) and every
// edit keeps each amount and the total within kMaxCents: an edit that would not is refused with
// the reason, and the quote stays as it was.
//
// A quote never follows the catalogue by itself: Compare tells which lines a newer price list
// prices differently or no longer lists, and Reprice takes the new list prices when asked.

#include <QDate>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/PriceRecord.h"
#include "catalogue/PriceTable.h"
#include "quote/Money.h"
#include "quote/QuoteIssuer.h"

namespace quote {

struct QuoteHeader {
    std::string strNumber;     // 报价单号, given when the quote is first saved, printed or exported
    std::string strCustomer;   // 客户
    std::string strContact;    // 联系人
    std::string strPhone;      // 电话, the customer's
    QDate date = QDate::currentDate();  // 日期
    int nValidDays = 30;       // 有效期, in days
    std::string strNote;       // 备注, over several lines
    // Terms, printed under the totals.
    std::string strDelivery;   // 交货期
    std::string strPayment;    // 付款方式
    std::string strFreight;    // 运费
    // As the window's header showed them when the lines were priced.
    std::string strMakerPhone;
    std::string strPriceDate;
    Rate rate = kFullRate;     // the rate of every line that has none of its own
    // Tax: a quote made without it (TaxMode::None, or rate 0) reads as one before tax existed.
    TaxMode taxMode = TaxMode::None;
    Rate taxRate = 0;          // 税率, hundredths of a percent: 1300 is 13 %
    // 我方信息 as the quote was sent with it, taken when it is numbered (KeepIssuerForQuote): its
    // logo and stamp are names of copies in the quotes folder, never paths. None for a quote not
    // sent yet, and in files from before it was kept: such a quote goes out with the issuer kept
    // in the data folder now.
    std::optional<QuoteIssuer> issuer;

    bool operator==(const QuoteHeader&) const = default;
};

// A product as the price list shows it, ready to be quoted.
struct QuoteProduct {
    std::string strName;
    std::string strModel;  // the key: a model is quoted once
    std::string strUnit;
    Cents listPrice = 0;   // 面价, the two-decimal price the list shows
    // The model's bytes as the list holds them (GBK), kept because a model with bytes that do
    // not decode cannot be rebuilt from strModel; empty when strModel gives them back.
    std::string strModelBytes = {};

    bool operator==(const QuoteProduct&) const = default;
};

// The model's bytes in the price list, by which a newer list is searched for it.
std::string ModelBytes(const QuoteProduct& product);

struct QuoteLine {
    QuoteProduct product;
    std::int64_t nQuantity = 1;   // 1 to kMaxQuantity
    std::optional<Rate> rate;     // none: the quote's rate

    bool operator==(const QuoteLine&) const = default;
};

struct QuoteTotals {
    std::int64_t nQuantity = 0;
    Cents amount = 0;  // the sum of the lines' 金额, as entered
    // Sums of the lines' splits (never a split of the sum), so net + tax == gross.
    Cents net = 0;
    Cents tax = 0;
    Cents gross = 0;
};

// How a line stands against a newer price list.
struct LineCheck {
    enum class Kind { Same, PriceChanged, Gone };
    Kind kind = Kind::Same;
    Cents newListPrice = 0;  // for PriceChanged
};

// The product of a catalogue row (GBK texts); nothing, with the reason in error, for a price the
// list cannot quote (not a number, below zero, or above kMaxCents).
std::optional<QuoteProduct> ProductFromRecord(const PriceRecord& record, std::string& error);

class Quote {
public:
    QuoteHeader& Header() { return m_header; }
    const QuoteHeader& Header() const { return m_header; }
    const std::vector<QuoteLine>& Lines() const { return m_lines; }
    std::size_t Size() const { return m_lines.size(); }

    // The rate line i is charged at, its own or the quote's.
    Rate LineRate(std::size_t i) const;
    Cents UnitPrice(std::size_t i) const;  // 单价
    Cents Amount(std::size_t i) const;     // 金额
    TaxSplit Tax(std::size_t i) const;     // line i's 不含税金额, 税额 and 价税合计
    QuoteTotals Totals() const;            // 合计
    // True when the quote counts tax: a mode other than None and a rate above 0.
    bool HasTax() const;

    // Adds quantity of the product with rate (none: the quote's). A model already quoted keeps
    // its line and its rate and has its quantity raised. Answers the line's index, or nothing
    // with the reason in error.
    std::optional<std::size_t> Add(const QuoteProduct& product, std::int64_t quantity,
                                   std::optional<Rate> rate, std::string& error);
    // Adds one piece of each product, in order, as Add with the quote's rate would, but as one
    // edit: all of them or, with the reason in error, none. Answers the line of each product.
    // Costs one pass over the quote, however many products come.
    std::optional<std::vector<std::size_t>> AddEach(const std::vector<QuoteProduct>& products, std::string& error);
    // The line that quotes model, if any.
    std::optional<std::size_t> Find(const std::string& model) const;

    bool SetQuantity(std::size_t i, std::int64_t quantity, std::string& error);
    bool SetLineRate(std::size_t i, std::optional<Rate> rate, std::string& error);
    bool SetRate(Rate rate, std::string& error);  // the quote's own rate
    // The quote's tax; refused when the rate is not 0 to 100 % or 价税合计 would exceed kMaxCents.
    bool SetTax(TaxMode mode, Rate rate, std::string& error);
    // Removes the lines at the given indices (in any order, repeats ignored).
    void Remove(std::vector<std::size_t> indices);
    void Clear() { m_lines.clear(); }

    // Line by line, how the quote stands against prices (matched by model, exact bytes, the
    // first row of a model as the search shows it).
    std::vector<LineCheck> Compare(const PriceTable& prices) const;
    // Takes the new list prices of every line Compare finds changed; lines that are gone stay
    // as they are. Answers how many lines changed, or nothing (and the quote unchanged) when the
    // new prices would exceed kMaxCents.
    std::optional<std::size_t> Reprice(const PriceTable& prices, std::string& error);

    // Replaces the whole quote after checking every line; false with the reason otherwise.
    bool Assign(QuoteHeader header, std::vector<QuoteLine> lines, std::string& error);

    bool operator==(const Quote&) const = default;

private:
    // The reason the lines cannot stand with this rate, or empty when they can.
    static std::string Check(const std::vector<QuoteLine>& lines, const QuoteHeader& header);
    // Runs edit on the quote and keeps it only when Check finds nothing; undo puts it back.
    template <typename Edit, typename Undo>
    bool TryEdit(Edit edit, Undo undo, std::string& error);

    QuoteHeader m_header;
    std::vector<QuoteLine> m_lines;
};

}  // namespace quote
