#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/GlobalStrings.h"
#include "config/Settings.h"
#include "cli/CliCatalogue.h"
#include "cli/Commands.h"
#include "platform/CodePage.h"
#include "update/DatabaseDownload.h"
#include "update/VersionCheck.h"

// quorvel-cli check-update and quorvel-cli update: the window's data-version check and update
// from a terminal. Unlike the window, the command line says why a failure happened.

namespace {

// The local price date (GBK); empty, as in the window, when the database cannot be read.
std::string LocalPriceDate(const std::string& dbPath)
{
    CliCatalogue loaded;
    if (LoadCliCatalogue(dbPath, loaded) != CLI_OK)
        std::fprintf(stderr, "quorvel-cli: the local database gives no date; any offered version counts as newer\n");
    return loaded.catalogue.m_strPriceDate;
}

struct CheckOutcome {
    VersionCheckResult reply;
    VersionDecision decision;
};

// Runs the check and prints what the window would show.
CheckOutcome CheckAndPrint(const CliContext& context)
{
    CheckOutcome outcome;
    std::string priceDate = LocalPriceDate(context.strDbPath);
    VersionCheckOptions options;
    options.strUrl = g_strCheckUrl;
    options.strCaFile = context.strCaFile;
    outcome.reply = RequestVersionReply(options);
    outcome.decision = DecideVersionReply(outcome.reply.bAnswered, outcome.reply.strReply, priceDate);
    switch (outcome.decision.verdict) {
    case VersionVerdict::ServerNotAnswering:
        std::printf("%s\n", kMsgServerNotAnswering);
        std::fprintf(stderr, "quorvel-cli: %s: %s\n", g_strCheckUrl.c_str(), outcome.reply.strError.c_str());
        break;
    case VersionVerdict::AlreadyLatest:
        std::printf("%s\n", kMsgAlreadyLatest);
        break;
    case VersionVerdict::NewerVersion:
        std::printf("%s\n", FormatUpdateQuestion(outcome.decision.strSizeText).c_str());
        break;
    }
    std::fflush(stdout);
    return outcome;
}

bool NoArguments(const char* command, const std::vector<std::string>& args)
{
    if (args.empty())
        return true;
    std::fprintf(stderr, "quorvel-cli: %s takes no arguments\n", command);
    return false;
}

// A CA file for an https server that cannot be read would only surface as curl's words about
// "the SSL CA cert": say which file it is, and why, before asking anything.
bool CaFileReadable(const CliContext& context)
{
    std::string scheme = g_strCheckUrl.substr(0, 6);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (context.strCaFile.empty() || scheme != "https:")
        return true;
    std::FILE* file = std::fopen(context.strCaFile.c_str(), "rb");
    if (file) {
        std::fclose(file);
        return true;
    }
    std::fprintf(stderr, "quorvel-cli: cannot open %s: %s\n", context.strCaFile.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

int RunCheckUpdateCommand(const CliContext& context, const std::vector<std::string>& args)
{
    if (!NoArguments("check-update", args))
        return CLI_USAGE;
    if (!CaFileReadable(context))
        return CLI_FAILED;
    CheckOutcome outcome = CheckAndPrint(context);
    return outcome.reply.bAnswered ? CLI_OK : CLI_FAILED;
}

int RunUpdateCommand(const CliContext& context, const std::vector<std::string>& args)
{
    if (!NoArguments("update", args))
        return CLI_USAGE;
    if (!CaFileReadable(context))
        return CLI_FAILED;
    CheckOutcome outcome = CheckAndPrint(context);
    if (outcome.decision.verdict == VersionVerdict::ServerNotAnswering)
        return CLI_FAILED;
    if (outcome.decision.verdict == VersionVerdict::AlreadyLatest)
        return CLI_OK;

    std::filesystem::path dbPath = std::filesystem::absolute(context.strDbPath);
    DownloadOptions options;
    options.strUrl = g_strDownloadUrl;
    options.strDirectory = dbPath.parent_path().string();
    options.strDatabaseFileName = dbPath.filename().string();
    options.strTempFileName = g_strTempFileName;
    options.strCaFile = context.strCaFile;
    options.strPublicKeys = settings::UpdatePublicKey();
    ExpectedDownloadSize size = ParseExpectedDownloadSize(outcome.decision.strSizeText);
    if (size.bOutOfRange)
        std::fprintf(stderr, "quorvel-cli: the announced size %s is out of range; progress is approximate\n",
                     codepage::GbkToUtf8(outcome.decision.strSizeText).c_str());
    options.nExpectedSize = size.nBytes;

    std::string why;
    bool busy = false;
    std::optional<DownloadLock> lock = DownloadLock::TryAcquire(options.strDirectory, &why, &busy);
    if (!lock) {
        DownloadResult result;
        result.outcome = DownloadOutcome::FolderUnavailable;
        std::fprintf(stderr, "%s\n", busy ? kMsgUpdateRunning : UpdateFailureReason(result).c_str());
        std::fprintf(stderr, "quorvel-cli: update failed: %s\n", why.c_str());
        return CLI_FAILED;
    }
    DownloadResult result = DownloadDatabase(options, *lock);
    if (result.outcome != DownloadOutcome::Replaced) {
        // The window's words first, then the English detail.
        std::fprintf(stderr, "%s\n", UpdateFailureReason(result).c_str());
        std::fprintf(stderr, "quorvel-cli: update failed: %s: %s\n", DescribeDownloadOutcome(result.outcome),
                     result.strDetail.c_str());
        if (result.outcome == DownloadOutcome::NotReplaced)
            std::fprintf(stderr, "quorvel-cli: the download was kept in %s\n", g_strTempFileName.c_str());
        return CLI_FAILED;
    }
    if (result.bSignatureVerified)
        std::fprintf(stderr, "quorvel-cli: the new price list's signature verified under the maker's public key\n");
    // The reload, then what the database now holds.
    CliCatalogue reloaded;
    int status = LoadCliCatalogue(context.strDbPath, reloaded);
    if (status != CLI_OK)
        return status;
    status = PrintCliInfo(reloaded);
    if (status != CLI_OK)
        return status;
    if (outcome.decision.strVersion.compare(LocalVersion(reloaded.catalogue.m_strPriceDate)) > 0) {
        std::fprintf(stderr, "quorvel-cli: the server offered version %s but sent a database dated %s\n",
                     codepage::GbkToUtf8(outcome.decision.strVersion).c_str(),
                     codepage::GbkToUtf8(reloaded.catalogue.m_strPriceDate).c_str());
        return CLI_FAILED;
    }
    return CLI_OK;
}
