// quorvel-pricedb: writes price databases (Access 2000 .mdb files) from CSV, or generates a
// realistic demo catalogue. Tests make their fixtures with it, so its command line is stable.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pricedb/CsvImport.h"
#include "tools/pricedb/DemoCatalogue.h"
#include "tools/pricedb/JetDatabaseWriter.h"
#include "tools/pricedb/PriceDbSchema.h"
#include "tools/pricedb/SignCommands.h"

namespace {

using namespace pricedb;

// Printed whole to stdout for --help, and after a one-line reason to stderr on every usage error,
// so its wording is part of the stable command line.
constexpr const char* kUsage =
    "usage: quorvel-pricedb build OUT.mdb --new NEW.csv [--history HIS.csv] [--texts TEXT.csv]\n"
    "       quorvel-pricedb demo OUT.mdb [--products N] [--seed S] [--date YYYY-MM-DD]\n"
    "       quorvel-pricedb keygen KEYFILE\n"
    "       quorvel-pricedb sign KEYFILE FILE [--expires DAYS]\n"
    "       quorvel-pricedb refresh KEYFILE DIR [--expires DAYS]\n"
    "       quorvel-pricedb --help | --version\n"
    "\n"
    "build  writes tNewPrice from NEW.csv, and tHisPrice and tText when their files are given\n"
    "       (a table whose option is absent is not written). CSV in UTF-8 with a header row\n"
    "       naming the columns: tNewPrice and tHisPrice take sequence number, name,\n"
    "       model/specification, unit, packing quantity, price (Long Integer, Text, Text, Text,\n"
    "       Long Integer, Single); tText takes kind, line, text (Long Integer, Long Integer,\n"
    "       Text). Further columns are written as Text. An unquoted empty field is NULL, a\n"
    "       quoted one (\"\") the empty text. Texts hold at most 255 characters.\n"
    "demo   writes a generated catalogue of N products (default 2000): current and previous\n"
    "       prices and the display texts; the same seed (default 1) gives the same file.\n"
    "keygen writes a new Ed25519 private key to KEYFILE (PEM, mode 0600, never over an existing\n"
    "       file) and prints its public key as the setting UpdatePublicKey takes it.\n"
    "sign   writes FILE.sig: one line, the base64 of the Ed25519 signature of FILE's bytes. When\n"
    "       FILE is a price list with a price date, also writes the signed release statement\n"
    "       release.json and release.json.sig beside it (version, size, SHA-256, signing time and\n"
    "       expiry, default 30 days).\n"
    "refresh signs a new release statement for DIR/price.mdb without touching the list (run it\n"
    "       daily, e.g. from cron, so that statements never expire while the list is current).\n"
    "\n"
    "The file is written beside OUT.mdb and renamed over it, so it is complete or absent.\n";

// Status 1 means the command line was fine but an input or output failed; status 2 means the
// command line itself was wrong. keygen, sign and refresh return their own statuses.
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// Prints the reason followed by the whole usage text.
int UsageError(const std::string& why)
{
    std::fprintf(stderr, "quorvel-pricedb: %s\n%s", why.c_str(), kUsage);
    return kExitUsage;
}

// Prints only the reason, without the usage text.
int Failure(const std::string& why)
{
    std::fprintf(stderr, "quorvel-pricedb: %s\n", why.c_str());
    return kExitBadInput;
}

// "--name value" or "--name=value" after the output file; each option at most once.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& known,
                  std::map<std::string, std::string>& options, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only an argument starting with "--" is split, at its first '=': "--seed=7" gives name
        // "--seed" and value "7", and "--seed=" gives an empty value. Any other argument stays
        // whole and so fails the known-name check.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        bool isKnown = false;
        for (const auto& k : known)
            isKnown = isKnown || k == name;
        if (!isKnown) {
            error = "unexpected argument " + args[i];
            return false;
        }
        // Without '=', the next argument is the value, taken as is even when it starts with "--":
        // "--new --texts" reads a CSV file named "--texts". An option at the end with nothing
        // after it is an error.
        if (!value) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        // emplace keeps the first value and reports false for a repeat, so "--new a.csv
        // --new=b.csv" is rejected whichever form each one uses.
        if (!options.emplace(name, *value).second) {
            error = "option " + name + " given twice";
            return false;
        }
    }
    return true;
}

int Build(const std::string& out, const std::vector<std::string>& args)
{
    std::map<std::string, std::string> options;
    std::string error;
    if (!ParseOptions(args, {"--new", "--history", "--texts"}, options, error))
        return UsageError(error);
    if (!options.contains("--new"))
        return UsageError("build needs --new NEW.csv");

    // Both price tables share these six column types, in the order the usage text lists the
    // columns.
    const std::vector<JetType> priceTypes = {JetType::Long, JetType::Text, JetType::Text,
                                             JetType::Text, JetType::Long, JetType::Single};
    const std::vector<JetType> textTypes = {JetType::Long, JetType::Long, JetType::Text};
    struct Source {
        const char* option;
        const char* table;
        const std::vector<JetType>* types;
    };
    const Source sources[] = {
        {"--new", kNewPriceTable, &priceTypes},
        {"--history", kHisPriceTable, &priceTypes},
        {"--texts", kTextTable, &textTypes},
    };
    // Every input is read and checked before anything is written.
    JetDatabaseWriter db;
    // Tables are imported in this fixed order whatever the order of the options; a table whose
    // option is absent is skipped.
    for (const Source& s : sources) {
        auto it = options.find(s.option);
        if (it == options.end())
            continue;
        // The first import that fails ends the command with status 1 before WriteFile runs, so no
        // output file is created or replaced.
        if (!ImportCsvTable(db, s.table, *s.types, it->second, &error))
            return Failure(error);
    }
    if (!db.WriteFile(out, &error))
        return Failure(out + ": " + error);
    return EXIT_SUCCESS;
}

// A whole decimal number within [min, max].
template <class T>
bool ParseCount(const std::string& text, T min, T max, T& value)
{
    // Digits only: this refuses the sign and leading spaces that strtoull would accept, including
    // "-1", which it would wrap to the largest value. Twenty digits is the length of UINT64_MAX,
    // so a longer string is refused before conversion.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno only on failure, so it is cleared first; a twenty-digit value above
    // UINT64_MAX then shows up as ERANGE.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    // Bounds are compared as unsigned long long, so the cast back cannot overflow T: with min 1,
    // "--expires 0" gives v = 0 and is refused.
    if (errno == ERANGE || v < static_cast<unsigned long long>(min) || v > static_cast<unsigned long long>(max))
        return false;
    value = static_cast<T>(v);
    return true;
}

int Demo(const std::string& out, const std::vector<std::string>& args)
{
    std::map<std::string, std::string> options;
    std::string error;
    if (!ParseOptions(args, {"--products", "--seed", "--date"}, options, error))
        return UsageError(error);
    DemoOptions demo;
    // Zero products is accepted; the upper bound comes from the demo generator's kMaxDemoProducts.
    if (auto it = options.find("--products");
        it != options.end() && !ParseCount<std::int32_t>(it->second, 0, kMaxDemoProducts, demo.products))
        return UsageError("--products takes a whole number from 0 to " + std::to_string(kMaxDemoProducts));
    if (auto it = options.find("--seed");
        it != options.end() && !ParseCount<std::uint64_t>(it->second, 0, UINT64_MAX, demo.seed))
        return UsageError("--seed takes a whole number from 0 to " + std::to_string(UINT64_MAX));
    if (auto it = options.find("--date"); it != options.end()) {
        // The parsed parts only check the text; the date is kept as the string given.
        int y, m, d;
        if (!ParseIsoDate(it->second, y, m, d))
            return UsageError("--date takes a date written YYYY-MM-DD");
        demo.date = it->second;
    }
    // The printed row counts come from this in-memory catalogue, not from reading the written
    // file.
    const DemoCatalogue catalogue = GenerateDemoCatalogue(demo);
    if (!WriteCatalogueDatabase(out, catalogue, demo.date, &error))
        return Failure(out + ": " + error);
    std::printf("%s: tNewPrice %zu rows, tHisPrice %zu rows, tText %zu rows\n", out.c_str(), catalogue.current.size(),
                catalogue.previous.size(), catalogue.texts.size());
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only as the first argument, and any arguments after it are ignored.
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kUsage, stdout);
        return EXIT_SUCCESS;
    }
    // --version must stand alone; with more arguments it falls through and is reported as an
    // unknown command.
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("quorvel-pricedb %s\n", QUORVEL_VERSION);
        return EXIT_SUCCESS;
    }
    if (args.size() < 2)
        return UsageError(args.empty() ? "no command given" : "no output file given");
    const std::string command = args[0];
    // This is the output file for build and demo but the key file for keygen, sign and refresh.
    const std::string out = args[1];
    // A second argument starting with "--" is an option, not a file, so "build --new x.csv"
    // reports the missing output file.
    if (out.empty() || out.rfind("--", 0) == 0)
        return UsageError("no output file given");
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    if (command == "keygen")
        return rest.empty() ? RunKeygen(out) : UsageError("keygen takes one file");
    if (command == "sign" || command == "refresh") {
        int days = kDefaultExpiryDays;
        // sign and refresh take FILE alone or FILE --expires DAYS in that order; the
        // "--expires=DAYS" form that build and demo accept is not recognised here. Example: "sign
        // k.pem price.mdb --expires 7" leaves rest = {price.mdb, --expires, 7} and days = 7.
        if (rest.size() == 3 && rest[1] == "--expires") {
            // T is deduced as int from days, so the accepted range is 1 to kMaxExpiryDays.
            if (!ParseCount(rest[2], 1, kMaxExpiryDays, days))
                return UsageError("--expires takes a number of days from 1 to " + std::to_string(kMaxExpiryDays));
        } else if (rest.size() != 1) {
            return UsageError(command + " takes a key file, a " + (command == "sign" ? "file" : "folder") +
                              " and --expires DAYS");
        }
        // An empty FILE or DIR argument is refused before the command runs.
        if (rest[0].empty())
            return UsageError("no file given");
        return command == "sign" ? RunSign(out, rest[0], days) : RunRefresh(out, rest[0], days);
    }
    if (command == "build")
        return Build(out, rest);
    if (command == "demo")
        return Demo(out, rest);
    return UsageError("unknown command " + command);
}
