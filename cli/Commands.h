#pragma once
#include <span>
#include <string>
#include <vector>

// What every command gets: the global options, already parsed.
struct CliContext {
    std::string strDbPath;  // --db FILE, or price.mdb in the data folder (see ChooseDataFolder)
    std::string strCaFile;  // --ca FILE, or the setting UpdateCaFile (empty: the system's store)
};

// Exit statuses of quorvel-cli.
enum CliStatus : int {
    CLI_OK = 0,
    CLI_FAILED = 1,  // the database could not be opened or read, or output could not be written
    CLI_USAGE = 2,   // unknown command or option, or a value that does not pass its check
    // check-update and update: the maker's signed release statement has expired, so the list
    // installed may not be the latest although the server offers nothing newer.
    CLI_STALE = 3,
};

// A command: its name, a one-line synopsis for the usage text, and what runs it. args are the
// words after the command's name.
struct CliCommand {
    const char* name;
    const char* synopsis;
    int (*run)(const CliContext& context, const std::vector<std::string>& args);
    // Whether it reads the price database (then the data folder is chosen, and made, first).
    bool bNeedsDatabase = true;
};

// Says on standard error that the output could not be written; returns CLI_FAILED.
int ReportOutputFailure();

// Every command, in the order the usage text lists them.
std::span<const CliCommand> CliCommands();

// Runs the program on its arguments (without the program name); returns the exit status.
int RunCli(const std::vector<std::string>& args);

// The commands, each in its own file.
int RunInfoCommand(const CliContext& context, const std::vector<std::string>& args);
int RunDumpCommand(const CliContext& context, const std::vector<std::string>& args);
int RunSearchCommand(const CliContext& context, const std::vector<std::string>& args);
int RunChangesCommand(const CliContext& context, const std::vector<std::string>& args);
int RunFindCommand(const CliContext& context, const std::vector<std::string>& args);
int RunServeCommand(const CliContext& context, const std::vector<std::string>& args);
int RunExportCommand(const CliContext& context, const std::vector<std::string>& args);
int RunIssuerCommand(const CliContext& context, const std::vector<std::string>& args);
int RunCustomerCommand(const CliContext& context, const std::vector<std::string>& args);
int RunQuotesCommand(const CliContext& context, const std::vector<std::string>& args);
int RunQuoteCommand(const CliContext& context, const std::vector<std::string>& args);
int RunCheckUpdateCommand(const CliContext& context, const std::vector<std::string>& args);
int RunUpdateCommand(const CliContext& context, const std::vector<std::string>& args);
int RunConfigCommand(const CliContext& context, const std::vector<std::string>& args);
