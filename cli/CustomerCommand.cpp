/*
 * Runs the customer subcommand. It checks the first word, loads the customer book from the user
 * data folder, and then takes one of two paths. For list, it prints every customer as a TSV table
 * under a header row. For add, it builds one customer from NAME and option pairs and passes it to
 * the book's AddKept. A load failure stops both paths with CLI_FAILED, while a load notice is
 * printed and the command goes on.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "config/DatabasePath.h"
#include "quote/CustomerBook.h"

namespace {

// Prints the accepted forms and returns CLI_USAGE, so each caller can return the call directly.
int Usage()
{
    std::fprintf(stderr, "quorvel-cli: customer takes add NAME [--contact TEXT] [--phone TEXT] [--address TEXT] "
                         "[--rate P], or list\n");
    return CLI_USAGE;
}

}  // namespace

// quorvel-cli customer add NAME [--contact] [--phone] [--address] [--rate P] | customer list:
// the customer book the window completes 客户 from. Adding a name already there replaces it.
int RunCustomerCommand(const CliContext&, const std::vector<std::string>& args)
{
    // Accepts "list" only on its own and "add" with anything after it; "list x" or "remove" reach
    // Usage before the book is read.
    if (args.empty() || (args[0] == "list" && args.size() != 1) || (args[0] != "list" && args[0] != "add"))
        return Usage();
    const std::string folder = UserDataFolder();
    quote::CustomerBook book;
    std::string error, notice;
    if (!book.Load(folder, error, notice)) {
        std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
        return CLI_FAILED;
    }
    if (!notice.empty())
        std::fprintf(stderr, "quorvel-cli: %s\n", notice.c_str());
    if (args[0] == "list") {
        TsvWriter out(stdout);
        out.Row({"客户", "联系人", "电话", "地址", "折扣率"});
        for (const quote::Customer& c : book.Customers())
            out.Row({c.strName, c.strContact, c.strPhone, c.strAddress, quote::FormatRate(c.rate)});
        return out.Flush() ? CLI_OK : ReportOutputFailure();
    }
    // NAME must be present, non-empty and not start with "--", so "add --phone 1" is refused
    // rather than stored under the name "--phone".
    if (args.size() < 2 || args[1].empty() || args[1].starts_with("--"))
        return Usage();
    quote::Customer customer;
    customer.strName = args[1];
    // Options are read in pairs from index 2, and a repeated option overwrites its earlier value.
    // For "add A --phone", i is 2 and size is 3, so the pair is incomplete and Usage is returned.
    for (std::size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return Usage();
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        if (option == "--contact") {
            customer.strContact = value;
        } else if (option == "--phone") {
            customer.strPhone = value;
        } else if (option == "--address") {
            customer.strAddress = value;
        } else if (option == "--rate") {
            // An unparsable rate gets its own message instead of the general usage text, but still
            // exits with CLI_USAGE.
            const std::optional<quote::Rate> rate = quote::ParseRate(value);
            if (!rate) {
                std::fprintf(stderr, "quorvel-cli: --rate takes a percentage from 0 to 100 with up to two decimals\n");
                return CLI_USAGE;
            }
            customer.rate = *rate;
        } else {
            return Usage();
        }
    }
    // Success prints nothing; the book's error text is shown on failure.
    if (!book.AddKept(folder, customer, error, notice)) {
        std::fprintf(stderr, "quorvel-cli: %s\n", error.c_str());
        return CLI_FAILED;
    }
    return CLI_OK;
}
