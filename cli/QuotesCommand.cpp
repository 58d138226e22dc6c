/*
 * Lists the sent quotes newest first as a TSV table with a header row and one row per quote. Files
 * that could not be read are named on standard error and left out. The exit status comes from
 * whether TsvWriter got everything out.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "config/DatabasePath.h"
#include "quote/QuoteHistory.h"

// quorvel-cli quotes: the numbered quotes kept (历史报价单), newest first, as TSV.
int RunQuotesCommand(const CliContext&, const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "quorvel-cli: quotes takes no arguments\n");
        return CLI_USAGE;
    }
    std::vector<std::string> unreadable;
    const std::vector<quote::SentQuote> list = quote::ListSentQuotes(UserDataFolder(), unreadable);
    for (const std::string& path : unreadable)
        std::fprintf(stderr, "quorvel-cli: %s is not a quote this program can read; left out\n", path.c_str());
    TsvWriter out(stdout);
    out.Row({"报价单号", "日期", "客户", "价税合计", "行数"});
    for (const quote::SentQuote& q : list)
        out.Row({q.strNumber, q.date.toString(Qt::ISODate).toStdString(), q.strCustomer, quote::FormatCents(q.gross),
                 std::to_string(q.nLines)});
    // Flush also reports a write that failed earlier, during a Row that flushed on its own,
    // because the failure flag stays set.
    return out.Flush() ? CLI_OK : ReportOutputFailure();
}
