/*
 * Builds a quote from a CSV file of model and quantity lines, priced from the database. The path
 * runs ParseOptions, ReadCsv, the catalogue load, header filling (customer book, dates, phone,
 * tax), AddCsvLines against the price table, optional numbering and keeping in the user data
 * folder, WriteOutputs for the PDF and workbook, and the TSV printout on stdout. Each step returns
 * a CLI status and any failure stops the chain, so a line that cannot be quoted ends the command
 * before a number is taken or an output file is written.
 */
#include <QDate>
#include <QGuiApplication>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "config/DatabasePath.h"
#include "config/QuoteSettings.h"
#include "config/Settings.h"
#include "export/FileReplace.h"
#include "platform/CodePage.h"
#include "quote/AmountInWords.h"
#include "quote/CustomerBook.h"
#include "quote/Quote.h"
#include "quote/QuoteColumns.h"
#include "quote/QuoteHistory.h"
#include "quote/QuoteNumbering.h"
#include "quote/QuotePdf.h"
#include "quote/QuoteWorkbook.h"

#include <strings.h>

namespace {

// Filled by ParseOptions; bRateGiven tells RunQuoteCommand whether a customer's rate from the book
// may still replace rate.
struct QuoteOptions {
    std::string strLinesFile;
    std::string strCustomer;
    quote::Rate rate = quote::kFullRate;
    bool bRateGiven = false;
    // The day the command runs, unless --date replaces it.
    QDate date = QDate::currentDate();
    std::string strPdf;
    std::string strWorkbook;
    // Tax only when asked for, so that the output without these options stays as it was.
    std::optional<quote::Rate> taxRate;
    bool bTaxExcluded = false;
    std::string strNumber;  // "auto", a number of the user's, or empty: none
    // Copied unchanged into the quote header.
    std::string strDelivery, strPayment, strFreight;
};

// One line of LINES.csv as written: its number in the file (the header is line 1) and its fields.
struct CsvLine {
    // Counts every physical line, blank ones included, so error messages point at the line as an
    // editor shows it.
    std::size_t nLine = 0;
    std::vector<std::string> fields;
};

// strcasecmp ignores ASCII case, so "Q.XLSX" matches ".xlsx"; end is read as a C string, which the
// literals passed here satisfy.
bool EndsWithNoCase(const std::string& s, std::string_view end)
{
    return s.size() >= end.size() && ::strcasecmp(s.c_str() + s.size() - end.size(), end.data()) == 0;
}

// Only spaces and tabs are removed; a '\r' or other whitespace stays.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Splits one CSV line: fields separated by commas, a field in double quotes may hold commas and
// "" for a quote. Spaces around an unquoted field do not count. False for an open quote.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    std::size_t i = 0;
    while (true) {
        std::string field;
        // Leading blanks are skipped before the quote test, so a field written as space then "a,b"
        // is still quoted.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (true) {
                if (i >= line.size())
                    return false;
                if (line[i] == '"') {
                    // A doubled quote inside quotes stands for one literal quote, so the quoted
                    // text a""b yields a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            // After the closing quote only blanks may come before the comma; text such as "ab"x
            // fails the same way an open quote does.
            if (i < line.size() && line[i] != ',')
                return false;
        } else {
            const std::size_t comma = line.find(',', i);
            // An unquoted field runs to the next comma and is trimmed; quote characters inside it
            // are kept as text.
            field = std::string(Trim(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i)));
            i = comma == std::string_view::npos ? line.size() : comma;
        }
        fields.push_back(std::move(field));
        // A trailing comma yields a final empty field. For "a," the first pass stores "a" with i
        // at 1, ++i makes it 2, and the next pass stores "" and returns.
        if (i >= line.size())
            return true;
        ++i;  // the comma
    }
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value)
{
    // Called only after IsOption matched, so a word other than name has the form "name=..." and
    // substr skips the name and the '='. Both a missing value and an empty one return false, as
    // for "--pdf=".
    const std::string& word = args[i];
    if (word == name) {
        if (i + 1 >= args.size())
            return false;
        value = args[++i];
    } else {
        value = word.substr(name.size() + 1);
    }
    return !value.empty();
}

bool IsOption(const std::string& word, const std::string& name)
{
    // Matches the bare option or its "=" form, so "--rates" does not count as "--rate".
    return word == name || word.starts_with(name + "=");
}

int Usage(const char* text)
{
    std::fprintf(stderr, "quorvel-cli: %s\n", text);
    return CLI_USAGE;
}

// Walks args once, with each valued option moving i past its value through TakeValue. A repeated
// option overwrites the earlier value. The first non-option word becomes LINES.csv, and a second
// one gets the full usage text.
int ParseOptions(const std::vector<std::string>& args, QuoteOptions& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        std::string value;
        bool ok = true;
        if (IsOption(word, "--customer")) {
            ok = TakeValue(args, i, "--customer", options.strCustomer);
        } else if (IsOption(word, "--rate")) {
            ok = TakeValue(args, i, "--rate", value);
            // ParseRate is called even when no value was taken; that case is reported below as a
            // missing value, not as a bad rate.
            const std::optional<quote::Rate> rate = quote::ParseRate(value);
            if (ok && !rate)
                return Usage("--rate takes a percentage from 0 to 100 with up to two decimals (85 charges 85% of the list price)");
            // bRateGiven is set even for a value equal to the full rate, so an explicit --rate 100
            // still overrides a customer's rate.
            options.rate = rate.value_or(quote::kFullRate);
            options.bRateGiven = true;
        } else if (IsOption(word, "--tax-rate")) {
            ok = TakeValue(args, i, "--tax-rate", value);
            options.taxRate = quote::ParseRate(value);
            if (ok && !options.taxRate)
                return Usage("--tax-rate takes a percentage from 0 to 100 with up to two decimals (13 for 13%)");
        } else if (IsOption(word, "--number")) {
            ok = TakeValue(args, i, "--number", options.strNumber);
            // "auto" is accepted before the number rules are checked.
            if (ok && options.strNumber != "auto" && !quote::IsUsableQuoteNumber(options.strNumber))
                return Usage("--number takes auto or a number of up to 40 characters without blanks or / \\ : * ? \" < > |");
        } else if (IsOption(word, "--delivery")) {
            ok = TakeValue(args, i, "--delivery", options.strDelivery);
        } else if (IsOption(word, "--payment")) {
            ok = TakeValue(args, i, "--payment", options.strPayment);
        } else if (IsOption(word, "--freight")) {
            ok = TakeValue(args, i, "--freight", options.strFreight);
        } else if (word == "--tax-excluded") {
            // A flag with no value; "--tax-excluded=..." matches no branch and falls to the usage
            // text.
            options.bTaxExcluded = true;
        } else if (IsOption(word, "--date")) {
            ok = TakeValue(args, i, "--date", value);
            // A malformed text leaves an invalid QDate, which is refused just below when a value
            // was given.
            options.date = QDate::fromString(QString::fromStdString(value), QStringLiteral("yyyy-MM-dd"));
            if (ok && !options.date.isValid())
                return Usage("--date takes a date as YYYY-MM-DD");
        } else if (IsOption(word, "--pdf")) {
            ok = TakeValue(args, i, "--pdf", options.strPdf);
        } else if (IsOption(word, "--xlsx")) {
            ok = TakeValue(args, i, "--xlsx", options.strWorkbook);
            // The extension test ignores case, so OUT.XLS is accepted.
            if (ok && !EndsWithNoCase(options.strWorkbook, ".xlsx") && !EndsWithNoCase(options.strWorkbook, ".xls"))
                return Usage("--xlsx takes a workbook name ending in .xlsx or .xls");
        } else if (word.starts_with("--") || !options.strLinesFile.empty()) {
            return Usage("quote takes LINES.csv, --customer NAME, --rate P, --tax-rate P, --tax-excluded, --number auto|TEXT, "
                         "--delivery TEXT, --payment TEXT, --freight TEXT, "
                         "--date YYYY-MM-DD, --pdf FILE and --xlsx FILE");
        } else {
            options.strLinesFile = word;
        }
        // ok stays true for the flag and for the file name, so only a failed TakeValue reaches
        // here.
        if (!ok) {
            std::fprintf(stderr, "quorvel-cli: %s needs a value\n", word.c_str());
            return CLI_USAGE;
        }
    }
    if (options.strLinesFile.empty())
        return Usage("quote needs a CSV file of lines (header model,qty[,rate])");
    return CLI_OK;
}

// Reads LINES.csv into its lines after the header; CLI_OK, or an error printed with the line.
int ReadCsv(const std::string& path, std::vector<CsvLine>& lines, std::size_t& columns)
{
    std::string bytes, reason;
    // An empty reason is reported as "no such file".
    if (workbook::ReadWholeFile(path, bytes, reason) != workbook::ReadResult::Ok) {
        std::fprintf(stderr, "quorvel-cli: cannot read %s: %s\n", path.c_str(),
                     reason.empty() ? "no such file" : reason.c_str());
        return CLI_FAILED;
    }
    std::string_view text(bytes);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);  // the byte-order mark spreadsheet programs put before UTF-8
    std::size_t number = 0;
    bool header = true;
    while (!text.empty()) {
        // The last line needs no trailing newline; a "\r\n" ending is reduced by removing the '\r'
        // below.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Blank lines are skipped anywhere, including before the header.
        if (Trim(line).empty())
            continue;
        CsvLine row{number, {}};
        if (!SplitCsvLine(line, row.fields)) {
            std::fprintf(stderr, "quorvel-cli: %s:%zu: a quoted field is not closed\n", path.c_str(), number);
            return CLI_FAILED;
        }
        if (header) {
            // Matching is exact and case-sensitive after SplitCsvLine trims unquoted fields, so
            // "Model,Qty" is refused while " model , qty" is accepted.
            const bool known = row.fields.size() >= 2 && row.fields.size() <= 3 && row.fields[0] == "model" &&
                               row.fields[1] == "qty" && (row.fields.size() == 2 || row.fields[2] == "rate");
            if (!known) {
                std::fprintf(stderr, "quorvel-cli: %s:%zu: the header must be model,qty or model,qty,rate\n",
                             path.c_str(), number);
                return CLI_FAILED;
            }
            columns = row.fields.size();
            header = false;
            continue;
        }
        // Rows may have fewer fields than the header; a line holding only a model passes here and
        // is checked for its quantity later.
        if (row.fields.size() > columns) {
            std::fprintf(stderr, "quorvel-cli: %s:%zu: more fields than the header names\n", path.c_str(), number);
            return CLI_FAILED;
        }
        lines.push_back(std::move(row));
    }
    // The header was never seen, so the file held no non-blank line.
    if (header) {
        std::fprintf(stderr, "quorvel-cli: %s is empty; it needs the header model,qty\n", path.c_str());
        return CLI_FAILED;
    }
    if (lines.empty()) {
        std::fprintf(stderr, "quorvel-cli: %s has no lines to quote\n", path.c_str());
        return CLI_FAILED;
    }
    return CLI_OK;
}

// Adds the lines of the CSV to quote from prices; CLI_OK, or an error printed with the line.
int AddCsvLines(const std::string& path, const std::vector<CsvLine>& lines, const PriceTable& prices,
                quote::Quote& quote)
{
    // Prices are looked up by their stored model text, with the CSV's UTF-8 model converted to
    // GBK. If two price rows share a model, emplace keeps the first.
    std::unordered_map<std::string, std::size_t> rows;
    rows.reserve(prices.size());
    for (std::size_t r = 0; r < prices.size(); ++r)
        rows.emplace(prices[r].strModel, r);
    auto fail = [&](const CsvLine& line, const std::string& what) {
        std::fprintf(stderr, "quorvel-cli: %s:%zu: %s\n", path.c_str(), line.nLine, what.c_str());
        return CLI_FAILED;
    };
    for (const CsvLine& line : lines) {
        const std::string& model = line.fields[0];
        const auto row = rows.find(codepage::Utf8ToGbk(model));
        if (model.empty() || row == rows.end())
            return fail(line, "model \"" + model + "\" is not in the price list");
        // A line with only a model passes an empty text to ParseQuantity.
        const std::string qtyText = line.fields.size() > 1 ? line.fields[1] : std::string();
        const std::optional<std::int64_t> quantity = quote::ParseQuantity(qtyText);
        if (!quantity)
            return fail(line, "quantity \"" + qtyText + "\" is not a whole number from 1 to " +
                                  std::to_string(quote::kMaxQuantity));
        std::optional<quote::Rate> rate;
        // An empty or missing rate field leaves rate empty, so the line takes the header rate.
        if (line.fields.size() > 2 && !line.fields[2].empty()) {
            rate = quote::ParseRate(line.fields[2]);
            if (!rate)
                return fail(line, "rate \"" + line.fields[2] + "\" is not a percentage from 0 to 100 with up to two decimals");
        }
        std::string error;
        const std::optional<quote::QuoteProduct> product = quote::ProductFromRecord(prices[row->second], error);
        if (!product)
            return fail(line, error);
        // A model may appear on several CSV lines only at the same effective rate, where a line
        // without a rate counts as the header rate. For example, "A,2,90" after "A,1" is refused
        // unless the header rate equals 90.
        if (const std::optional<std::size_t> earlier = quote.Find(product->strModel)) {
            if (quote.LineRate(*earlier) != rate.value_or(quote.Header().rate))
                return fail(line, "model \"" + model + "\" is quoted above with another rate");
        }
        if (!quote.Add(*product, *quantity, rate, error))
            return fail(line, error);
    }
    return CLI_OK;
}

void PrintQuote(const quote::Quote& quote, TsvWriter& out)
{
    // The columns depend on the quote, and the same list drives both the titles and each line's
    // cells.
    const std::vector<int> columns = quote::QuoteColumnsOf(quote);
    std::vector<std::string> cells;
    for (int c : columns)
        cells.push_back(quote::kQuoteColumnTitles[static_cast<std::size_t>(c)]);
    out.Row(cells);
    for (std::size_t i = 0; i < quote.Size(); ++i) {
        cells.clear();
        for (int c : columns)
            cells.push_back(quote::QuoteCellText(quote, i, c));
        out.Row(cells);
    }
    const quote::QuoteTotals totals = quote.Totals();
    // The total row gives the quantity sum and the amount.
    out.Row({quote::kTotalTitle, std::to_string(totals.nQuantity), quote::FormatCents(totals.amount)});
    // The net, tax and gross rows appear only when a tax mode was chosen through --tax-rate or
    // --tax-excluded.
    if (quote.Header().taxMode != quote::TaxMode::None) {
        out.Row({quote::kNetTitle, quote::FormatCents(totals.net)});
        out.Row({quote::kTaxTitle, quote::FormatCents(totals.tax)});
        out.Row({quote::kGrossTitle, quote::FormatCents(totals.gross)});
    }
    // Printed in every case and based on totals.gross, whether or not a tax mode is set.
    out.Row({"大写", quote::AmountInWords(totals.gross)});
}

// The issuer kept in the user's data folder; an empty one, with the user told, when it cannot be
// read: a quote goes out without the issuer rather than not at all.
quote::QuoteIssuer CurrentIssuer()
{
    std::string error, notice;
    quote::QuoteIssuer issuer;
    // A load failure is reported, but the default-constructed issuer is still returned.
    if (!quote::LoadIssuer(UserDataFolder(), issuer, error, notice))
        std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
    if (!notice.empty())
        std::fprintf(stderr, "quorvel-cli: %s\n", notice.c_str());
    return issuer;
}

// Gives the quote its number (the next of the day for "auto") and keeps it in the user's data
// folder under that number, with the issuer it goes out with.
int NumberAndKeep(quote::Quote& quote, const std::string& number)
{
    const std::string folder = UserDataFolder();
    std::error_code ec;
    // Permissions are set only when create_directories made the folder; an existing folder keeps
    // its own.
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    // ec is tested after both calls, so a failed permissions change also stops numbering.
    if (ec) {
        std::fprintf(stderr, "quorvel-cli: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return CLI_FAILED;
    }
    std::string error, notice;
    if (number == "auto") {
        // The next number comes from the numbering state kept in the folder, using the settings
        // prefix and the quote's date.
        const std::optional<std::string> next =
            quote::QuoteNumbering(folder).Next(settings::QuoteNumberPrefix(), quote.Header().date, error, notice);
        if (!notice.empty())
            std::fprintf(stderr, "quorvel-cli: %s\n", notice.c_str());
        if (!next) {
            std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
            return CLI_FAILED;
        }
        quote.Header().strNumber = *next;
    } else {
        quote.Header().strNumber = number;
    }
    quote::QuoteIssuer kept;
    // A failure is reported but does not stop the quote, which is then kept with the issuer value
    // left in kept.
    if (!quote::KeepIssuerForQuote(folder, CurrentIssuer(), kept, error))
        std::fprintf(stderr, "quorvel-cli: %s; the quote is kept without it\n", error.c_str());
    quote.Header().issuer = kept;
    // The quote is kept under its number only after the number and issuer are set.
    if (!quote::KeepNumberedQuote(folder, quote, error)) {
        std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
        return CLI_FAILED;
    }
    return CLI_OK;
}

// Writes the files asked for. The PDF is made in memory first, so that its likeliest failure
// (no Chinese font) leaves no workbook behind either.
int WriteOutputs(const quote::Quote& quote, const QuoteOptions& options)
{
    std::string error;
    quote::QuoteIssuer issuer;
    // The issuer is resolved only when a file is to be written: from the quote's kept issuer when
    // the header has one, otherwise from the data folder.
    if (!options.strPdf.empty() || !options.strWorkbook.empty())
        issuer = quote.Header().issuer ? quote::IssuerOf(quote, UserDataFolder(), {}) : CurrentIssuer();
    QByteArray pdf;
    if (!options.strPdf.empty()) {
        // Painting text needs a GUI application; the offscreen platform needs no display.
        static char name[] = "quorvel-cli", platform[] = "-platform", offscreen[] = "offscreen";
        // Static because QGuiApplication needs argc and argv to stay valid for as long as it
        // exists.
        static char* argv[] = {name, platform, offscreen, nullptr};
        static int argc = 3;
        // Qt's start-up remarks (no XDG_RUNTIME_DIR and the like) are no business of a quote.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        // The application lives until the end of this block, which covers RenderQuotePdf.
        const QGuiApplication app(argc, argv);
        qInstallMessageHandler(previous);
        if (!quote::RenderQuotePdf(quote, pdf, error, issuer)) {
            std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
            return CLI_FAILED;
        }
    }
    // The workbook is written after the PDF bytes already exist in memory.
    if (!options.strWorkbook.empty() && !quote::WriteQuoteWorkbook(quote, options.strWorkbook, error, issuer)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return CLI_FAILED;
    }
    std::string reason;
    // The PDF file itself is saved last, so a failure here comes after the workbook was already
    // written.
    if (!options.strPdf.empty() && !workbook::ReplaceFileContents(options.strPdf, pdf.toStdString(), reason)) {
        std::fprintf(stderr, "无法保存文件“%s”：%s。原有文件没有改动。\n", options.strPdf.c_str(), reason.c_str());
        return CLI_FAILED;
    }
    return CLI_OK;
}

}  // namespace

// quorvel-cli quote LINES.csv [--customer NAME] [--rate P] [--date YYYY-MM-DD] [--pdf OUT.pdf]
// [--xlsx OUT.xlsx|OUT.xls] [--tax-rate P] [--tax-excluded] [--number auto|TEXT]
// [--delivery TEXT] [--payment TEXT] [--freight TEXT]: a quote of the models in LINES.csv (UTF-8, header model,qty and an
// optional rate) at the prices of the database, printed as TSV and written to the files asked
// for. A line that cannot be quoted ends the command before any file is written.
int RunQuoteCommand(const CliContext& context, const std::vector<std::string>& args)
{
    QuoteOptions options;
    // Options are checked before the CSV or the database is read.
    if (const int status = ParseOptions(args, options); status != CLI_OK)
        return status;
    std::vector<CsvLine> lines;
    std::size_t columns = 0;
    if (const int status = ReadCsv(options.strLinesFile, lines, columns); status != CLI_OK)
        return status;

    CliCatalogue loaded;
    const int status = LoadCliCatalogue(context.strDbPath, loaded);
    // Stops on any status other than CLI_OK, not only when nothing was loaded.
    if (status != CLI_OK)
        return status;  // a quote at prices of a list read part-way would be wrong
    quote::Quote quote;
    quote::QuoteHeader& header = quote.Header();
    header.strCustomer = options.strCustomer;
    if (!options.strCustomer.empty()) {
        // A customer of the book brings its details, and its rate unless --rate says otherwise.
        quote::CustomerBook book;
        std::string error, notice;
        // A book that fails to load is reported, and the quote goes on with only the name given.
        if (!book.Load(UserDataFolder(), error, notice))
            std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
        if (!notice.empty())
            std::fprintf(stderr, "quorvel-cli: %s\n", notice.c_str());
        // A name not in the book leaves contact and phone empty and the rate from the options.
        if (const quote::Customer* customer = book.Find(options.strCustomer)) {
            header.strContact = customer->strContact;
            header.strPhone = customer->strPhone;
            if (!options.bRateGiven)
                options.rate = customer->rate;
        }
    }
    header.date = options.date;
    header.rate = options.rate;
    header.strDelivery = options.strDelivery;
    header.strPayment = options.strPayment;
    header.strFreight = options.strFreight;
    header.strPriceDate = codepage::GbkToUtf8(loaded.catalogue.m_strPriceDate);
    // The database's contact phone is used when present, otherwise the settings value; both are
    // converted from GBK.
    header.strMakerPhone = codepage::GbkToUtf8(loaded.strContactPhone.empty() ? settings::ContactPhone()
                                                                              : loaded.strContactPhone);
    // Tax is set only when asked for. --tax-excluded alone gives Excluded at settings::TaxRate(),
    // and --tax-rate 13 alone gives Included at 13.
    if (options.taxRate || options.bTaxExcluded) {
        header.taxMode = options.bTaxExcluded ? quote::TaxMode::Excluded : quote::TaxMode::Included;
        header.taxRate = options.taxRate.value_or(settings::TaxRate());
    }
    // The price rows are moved out of the loaded catalogue, which is not read after this.
    const PriceTable prices(std::move(loaded.catalogue.m_vecPrices));
    if (const int added = AddCsvLines(options.strLinesFile, lines, prices, quote); added != CLI_OK)
        return added;
    if (!options.strNumber.empty()) {
        // Numbered only once every line is quoted: a refused quote uses up no number.
        if (const int numbered = NumberAndKeep(quote, options.strNumber); numbered != CLI_OK)
            return numbered;
    }
    // Files are written before anything is printed, so the TSV appears only once every output
    // succeeded.
    if (const int written = WriteOutputs(quote, options); written != CLI_OK)
        return written;
    TsvWriter out(stdout);
    // The quote number row comes first, and only when the quote was numbered.
    if (!quote.Header().strNumber.empty())
        out.Row({"报价单号", quote.Header().strNumber});
    PrintQuote(quote, out);
    if (!out.Flush()) {
        std::fprintf(stderr, "quorvel-cli: cannot write the output\n");
        return CLI_FAILED;
    }
    return CLI_OK;
}
