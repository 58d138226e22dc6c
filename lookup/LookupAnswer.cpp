/*
 * Writes the lookup server's JSON by hand. FindAnswerJson runs the query's RowFilter over the
 * whole price list or the whole price-change list. It then writes the date, the full match count
 * and rows up to the limit. AppendProduct writes a row's shared fields from GBK texts converted to
 * UTF-8, together with the filter's highlights. It leaves the object open so that change rows can
 * append old, diff and pct.
 */
#include "lookup/LookupAnswer.h"

#include <algorithm>
#include <cstdio>

#include "platform/CodePage.h"
#include "platform/Utf8.h"
#include "query/CatalogueQueries.h"
#include "query/ResultColumns.h"
#include "query/RowFilter.h"

namespace {

void AppendEscaped(std::string& out, char32_t cp)
{
    char buf[8];
    // Gives four lower-case hex digits; callers pass only code points below 0x10000, so the escape
    // is six characters.
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    out += buf;
}

void AppendMarks(std::string& out, const RowFilter& filter, const std::string& utf8)
{
    out += '[';
    bool first = true;
    if (!filter.Empty()) {
        // Highlights are taken on the UTF-16 form, so begin and end are UTF-16 offsets. An empty
        // filter gives "[]".
        for (const auto& [begin, end] : filter.Highlights(unicode::Utf8ToUtf16(utf8))) {
            if (!first)
                out += ',';
            first = false;
            out += '[' + std::to_string(begin) + ',' + std::to_string(end) + ']';
        }
    }
    out += ']';
}

void AppendField(std::string& out, const char* key, std::string_view utf8)
{
    out += '"';
    out += key;
    out += "\":";
    AppendJsonString(out, utf8);
    // Each field written this way ends with a comma, so another field must follow it.
    out += ',';
}

// name, model, unit, pack, price and marks of one product (without the closing brace).
void AppendProduct(std::string& out, const PriceRecord& rec, const RowFilter& filter)
{
    const std::string name = codepage::GbkToUtf8(rec.strName);
    const std::string model = codepage::GbkToUtf8(rec.strModel);
    const std::string unit = codepage::GbkToUtf8(rec.strUnit);
    out += '{';
    AppendField(out, "name", name);
    AppendField(out, "model", model);
    AppendField(out, "unit", unit);
    out += "\"pack\":" + std::to_string(rec.nPackQty) + ',';
    AppendField(out, "price", FormatPrice(rec.fPrice));
    out += "\"marks\":{\"name\":";
    AppendMarks(out, filter, name);
    out += ",\"model\":";
    AppendMarks(out, filter, model);
    out += ",\"unit\":";
    AppendMarks(out, filter, unit);
    out += '}';
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8)
{
    out += '"';
    for (std::size_t i = 0; i < utf8.size();) {
        const unicode::Utf8Char c = unicode::DecodeUtf8(utf8, i);
        // A byte that does not start a valid sequence becomes one U+FFFD, and decoding resumes at
        // the next byte.
        if (c.length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        const std::string_view bytes = utf8.substr(i, c.length);
        i += c.length;
        switch (c.cp) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'<':
        case U'>':
        case U'&':
        case 0x2028:  // line separators end a line in older script parsers
        case 0x2029: AppendEscaped(out, c.cp); break;
        default:
            if (c.cp < 0x20 || c.cp == 0x7F)
                AppendEscaped(out, c.cp);
            else
                out += bytes;
        }
    }
    out += '"';
}

std::string ErrorAnswerJson(std::string_view messageUtf8)
{
    std::string out = "{\"error\":";
    AppendJsonString(out, messageUtf8);
    out += '}';
    return out;
}

std::string FindAnswerJson(const CatalogueSnapshot& catalogue, const LookupQuery& query)
{
    const RowFilter filter(query.strText);
    RowIndices rows;
    const PriceTable& prices = catalogue.Prices();
    const PriceChangeList* changes = nullptr;
    if (query.bChanges) {
        changes = catalogue.PriceChanges().get();
        filter.ApplyChanges(*changes, ChangeKind::All, AllRows(changes->size()), rows);
    } else {
        filter.Apply(prices, AllRows(prices.size()), rows);
    }
    // The limit is clamped again here: 0 shows one row and 1000 shows 500, while total still
    // counts every match.
    const std::size_t shown = std::min(rows.size(), static_cast<std::size_t>(std::clamp(query.nLimit, 1, kMaxLookupLimit)));

    std::string out = "{\"date\":";
    AppendJsonString(out, codepage::GbkToUtf8(catalogue.PriceDate()));
    out += ",\"total\":" + std::to_string(rows.size()) + ",\"rows\":[";
    out.reserve(out.size() + shown * 200);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            out += ',';
        if (!changes) {
            AppendProduct(out, prices[rows[i]], filter);
            out += '}';
            continue;
        }
        const std::size_t k = rows[i];
        AppendProduct(out, changes->Current(k), filter);
        out += ',';
        AppendField(out, "old", CheckCellText(*changes, k, 4));
        AppendField(out, "diff", codepage::GbkToUtf8(CheckCellText(*changes, k, 6)));
        // pct is written directly because it is the last field and must not end with a comma.
        out += "\"pct\":";
        AppendJsonString(out, codepage::GbkToUtf8(CheckCellText(*changes, k, 7)));
        out += '}';
    }
    out += "]}";
    return out;
}
