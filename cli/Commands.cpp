#include "cli/Commands.h"

#include <cstdio>
#include <optional>

#include "config/DatabasePath.h"
#include "config/GlobalStrings.h"
#include "config/Settings.h"

namespace {

constexpr CliCommand kCommands[] = {
    {"info", "info", RunInfoCommand},
    {"dump", "dump new|history|texts [--exact]", RunDumpCommand},
    {"search", "search TEXT", RunSearchCommand},
    {"changes", "changes", RunChangesCommand},
    {"find", "find QUERY [--changes] [--sort N[:desc]]", RunFindCommand},
    {"check-update", "[--server URL] [--ca FILE] check-update", RunCheckUpdateCommand},
    {"update", "[--server URL] [--ca FILE] update", RunUpdateCommand},
    {"export", "export FILE [--search TEXT] [--replace]", RunExportCommand},
    {"quote", "quote LINES.csv [--customer NAME] [--rate P] [--date YYYY-MM-DD] [--pdf OUT.pdf] [--xlsx OUT.xlsx|OUT.xls]",
     RunQuoteCommand},
};

void PrintUsage(std::FILE* out)
{
    std::fprintf(out, "usage: quorvel-cli [--db FILE] [--server URL] [--ca FILE] COMMAND [ARGS]\n");
    std::fprintf(out, "       quorvel-cli --help | --version\n");
    for (const CliCommand& c : kCommands)
        std::fprintf(out, "  quorvel-cli [--db FILE] %s\n", c.synopsis);
    std::fprintf(out, "Without --db, price.mdb in the current directory is read.\n");
}

// Takes the value of option name from "--name VALUE" or "--name=VALUE" at args[i].
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name)
{
    const std::string& word = args[i];
    if (word == name) {
        if (i + 1 >= args.size())
            return std::nullopt;
        return args[++i];
    }
    return word.substr(name.size() + 1);
}

}  // namespace

std::span<const CliCommand> CliCommands()
{
    return kCommands;
}

int RunCli(const std::vector<std::string>& args)
{
    CliContext context;
    std::optional<std::string> server;
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        const std::string& word = args[i];
        std::optional<std::string> value;
        if (word == "--help") {
            PrintUsage(stdout);
            return CLI_OK;
        } else if (word == "--version") {
            std::printf("quorvel-cli %s\n", QUORVEL_VERSION);
            return CLI_OK;
        } else if (word == "--db" || word.starts_with("--db=")) {
            value = OptionValue(args, i, "--db");
            if (value)
                context.strDbPath = *value;
        } else if (word == "--server" || word.starts_with("--server=")) {
            value = server = OptionValue(args, i, "--server");
        } else if (word == "--ca" || word.starts_with("--ca=")) {
            value = OptionValue(args, i, "--ca");
            if (value)
                context.strCaFile = *value;
        } else {
            std::fprintf(stderr, "quorvel-cli: unknown option %s\n", word.c_str());
            PrintUsage(stderr);
            return CLI_USAGE;
        }
        if (!value || value->empty()) {
            std::fprintf(stderr, "quorvel-cli: %s needs a value\n", word.c_str());
            return CLI_USAGE;
        }
    }
    if (context.strDbPath.empty())
        context.strDbPath = CurrentDatabasePath();
    if (context.strCaFile.empty())
        context.strCaFile = settings::UpdateCaFile();
    if (!InitGlobalStrings(server)) {
        std::fprintf(stderr, "quorvel-cli: --server needs an http:// or https:// address\n");
        return CLI_USAGE;
    }
    if (i >= args.size()) {
        PrintUsage(stderr);
        return CLI_USAGE;
    }
    for (const CliCommand& c : kCommands)
        if (args[i] == c.name)
            return c.run(context, std::vector<std::string>(args.begin() + std::ptrdiff_t(i) + 1, args.end()));
    std::fprintf(stderr, "quorvel-cli: unknown command %s\n", args[i].c_str());
    PrintUsage(stderr);
    return CLI_USAGE;
}
