/*
 * Prints four name/value TSV rows about the loaded catalogue: product count, history count, price
 * date and contact phone, with the text values converted from GBK to UTF-8. RunInfoCommand loads
 * the catalogue and delegates to PrintCliInfo.
 */
#include <cstdio>
#include <string>

#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "cli/Tsv.h"
#include "platform/CodePage.h"

// quorvel-cli info: how many products and previous prices were loaded, the price date and the
// contact telephone of the database.
int RunInfoCommand(const CliContext& context, const std::vector<std::string>& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "quorvel-cli: info takes no arguments\n");
        return CLI_USAGE;
    }
    CliCatalogue loaded;
    int status = LoadCliCatalogue(context.strDbPath, loaded);
    if (!loaded.bLoaded)
        return status;
    int printed = PrintCliInfo(loaded);
    // A write failure takes precedence over a partial-load status.
    return printed != CLI_OK ? printed : status;
}

int PrintCliInfo(const CliCatalogue& loaded)
{
    const PriceCatalogue& cat = loaded.catalogue;
    TsvWriter out(stdout);
    out.Row({"products", std::to_string(cat.m_vecPrices.size())});
    out.Row({"history", std::to_string(cat.m_mapHistory.size())});
    out.Row({"date", codepage::GbkToUtf8(cat.m_strPriceDate)});
    out.Row({"phone", codepage::GbkToUtf8(loaded.strContactPhone)});
    if (!out.Flush()) {
        std::fprintf(stderr, "quorvel-cli: cannot write the output\n");
        return CLI_FAILED;
    }
    return CLI_OK;
}
