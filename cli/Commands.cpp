/*
 * Parses quorvel-cli's global options, finds the command word in a fixed table and runs that
 * command on the words after it. Options are only read before the command word; every option but
 * --help and --version needs a non-empty value, given as "--name VALUE" or "--name=VALUE". The
 * same table drives the usage text, and a command that reads the database gets price.mdb of the
 * chosen data folder unless --db named a file.
 */
#include "cli/Commands.h"

#include <cstdio>
#include <optional>

#include "config/DatabasePath.h"
#include "config/GlobalStrings.h"
#include "config/Settings.h"

namespace {

// config alone sets bNeedsDatabase false, so it runs without a data folder being chosen or made.
constexpr CliCommand kCommands[] = {
    {"info", "info", RunInfoCommand},
    {"dump", "dump new|history|texts [--exact] [--format tsv|csv|json]", RunDumpCommand},
    {"search", "search TEXT [--format tsv|csv|json]", RunSearchCommand},
    {"changes", "changes [--format tsv|csv|json]", RunChangesCommand},
    {"find", "find QUERY [--changes] [--sort N[:desc]] [--format tsv|csv|json]", RunFindCommand},
    {"serve", "serve [--bind ADDR] [--port N] [--pin CODE]", RunServeCommand},
    {"check-update", "[--server URL] [--ca FILE] check-update", RunCheckUpdateCommand},
    {"update", "[--server URL] [--ca FILE] update", RunUpdateCommand},
    {"export", "export FILE [--search TEXT | --changes] [--replace]", RunExportCommand},
    {"quote",
     "quote LINES.csv [--customer NAME] [--rate P] [--date YYYY-MM-DD] [--pdf OUT.pdf] [--xlsx OUT.xlsx|OUT.xls]\n"
     "        [--tax-rate P] [--tax-excluded] [--number auto|TEXT] [--delivery TEXT] [--payment TEXT] [--freight TEXT]",
     RunQuoteCommand},
    {"issuer", "issuer set KEY VALUE... | issuer show  (keys: name address contact phone email taxid bank account logo stamp)",
     RunIssuerCommand},
    {"customer", "customer add NAME [--contact TEXT] [--phone TEXT] [--address TEXT] [--rate P] | customer list",
     RunCustomerCommand},
    {"quotes", "quotes", RunQuotesCommand},
    {"config", "config list | get KEY | set KEY VALUE | unset KEY", RunConfigCommand, false},
};

void PrintUsage(std::FILE* out)
{
    std::fprintf(out, "usage: quorvel-cli [--db FILE | --data-dir DIR] [--server URL] [--ca FILE] COMMAND [ARGS]\n");
    std::fprintf(out, "       quorvel-cli --help | --version\n");
    for (const CliCommand& c : kCommands)
        std::fprintf(out, "  quorvel-cli [--db FILE] %s\n", c.synopsis);
    std::fprintf(out, "Without --db, price.mdb of the data folder is read: --data-dir DIR, else the DataDir\n"
                      "setting, else the current directory when price.mdb is there, else\n"
                      "$XDG_DATA_HOME/Quorvel (~/.local/share/Quorvel), as the window does.\n");
}

// Exact name match, first in table order; null for an unknown word.
const CliCommand* CommandNamed(const std::string& name)
{
    for (const CliCommand& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// Takes the value of option name from "--name VALUE" or "--name=VALUE" at args[i].
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name)
{
    // Expects args[i] to be name or to start with name plus "=": "--db=a.mdb" gives "a.mdb" by
    // skipping five characters, while "--db" takes the next word and moves i onto it, or gives
    // nullopt when it is the last word.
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

int ReportOutputFailure()
{
    std::fprintf(stderr, "quorvel-cli: cannot write the output\n");
    return CLI_FAILED;
}

int RunCli(const std::vector<std::string>& args)
{
    CliContext context;
    std::string dataDir;
    std::optional<std::string> server;
    std::size_t i = 0;
    // The first word not starting with "--" is the command; any option after it is left for the
    // command.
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
        } else if (word == "--data-dir" || word.starts_with("--data-dir=")) {
            value = OptionValue(args, i, "--data-dir");
            if (value)
                dataDir = *value;
        } else if (word == "--server" || word.starts_with("--server=")) {
            // server is kept apart for InitGlobalStrings below; it stays nullopt when --server is
            // absent.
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
        // A missing value and an empty one, as in "--db=", are both refused.
        if (!value || value->empty()) {
            std::fprintf(stderr, "quorvel-cli: %s needs a value\n", word.c_str());
            return CLI_USAGE;
        }
    }
    // Empty only when --ca was absent, since an empty value was refused above.
    if (context.strCaFile.empty())
        context.strCaFile = settings::UpdateCaFile();
    // Checked for every command, whether or not it contacts the server.
    if (!InitGlobalStrings(server)) {
        std::fprintf(stderr, "quorvel-cli: --server needs an http:// or https:// address\n");
        return CLI_USAGE;
    }
    // Options alone, with no command word, are a usage error.
    if (i >= args.size()) {
        PrintUsage(stderr);
        return CLI_USAGE;
    }
    const CliCommand* command = CommandNamed(args[i]);
    if (!command) {
        std::fprintf(stderr, "quorvel-cli: unknown command %s\n", args[i].c_str());
        PrintUsage(stderr);
        return CLI_USAGE;
    }
    // The folder is made, when it has to be, only for a command that will use it. The process
    // stays where it is: the other file names on the command line are relative to it.
    if (command->bNeedsDatabase && context.strDbPath.empty()) {
        std::string why;
        const std::optional<std::string> folder = ChooseDataFolder(dataDir, why);
        if (!folder) {
            std::fprintf(stderr, "quorvel-cli: %s\n", why.c_str());
            return CLI_FAILED;
        }
        // With folder DIR the database read is DIR/price.mdb.
        context.strDbPath = *folder + "/price.mdb";
    }
    return command->run(context, std::vector<std::string>(args.begin() + std::ptrdiff_t(i) + 1, args.end()));
}
