/*
 * Runs the data-version check and the database update from a terminal, reusing the window's
 * messages. Both commands first check the CA file and then call CheckAndPrint. That reads the
 * local price date, asks the version server and, when it answers, checks the signed release
 * statement. The commands then print the window's verdict and set an exit status. The update
 * command continues only on a newer version: it takes the download lock in the database's folder,
 * downloads, then reloads and prints the database. The newest release signature time seen is kept
 * in settings between runs.
 */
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
#include "update/ReleaseCheck.h"
#include "update/VersionCheck.h"

#include <ctime>

// quorvel-cli check-update and quorvel-cli update: the window's data-version check and update
// from a terminal. Unlike the window, the command line says why a failure happened.

namespace {

// The local price date (GBK); empty, as in the window, when the database cannot be read.
std::string LocalPriceDate(const std::string& dbPath)
{
    CliCatalogue loaded;
    // The date is still read after a failed load. The exit status of the load plays no further
    // part here.
    if (LoadCliCatalogue(dbPath, loaded) != CLI_OK)
        std::fprintf(stderr, "quorvel-cli: the local database gives no date; any offered version counts as newer\n");
    return loaded.catalogue.m_strPriceDate;
}

struct CheckOutcome {
    VersionCheckResult reply;
    VersionDecision decision;
    ReleaseCheck release;
    std::string strInstalledVersion;
    // CLI_FAILED for an invalid key, a refused release or no answer, and CLI_STALE for an expired
    // statement on the latest version.
    int nStatus = CLI_OK;  // what check-update exits with
};

// The maker's release statement, when public keys are set; the newest one seen is remembered
// here, on the main thread.
ReleaseCheck CheckReleaseStatement(const CliContext& context, const std::string& publicKeys)
{
    ReleaseCheckOptions options;
    options.strUrl = ReleaseStatementUrl(g_strDownloadUrl);
    options.strCaFile = context.strCaFile;
    options.strPublicKeys = publicKeys;
    options.nNewestSeen = settings::NewestReleaseSigned();
    options.nNow = static_cast<std::int64_t>(std::time(nullptr));
    ReleaseCheck release = CheckRelease(options);
    // Only these two verdicts carry a statement whose signing time is kept, so a refused or
    // unserved statement never moves the remembered time.
    if (release.verdict == ReleaseVerdict::Fresh || release.verdict == ReleaseVerdict::Expired)
        settings::RememberReleaseSigned(release.statement.nSignedAt);
    return release;
}

// Runs the check and prints what the window would show.
CheckOutcome CheckAndPrint(const CliContext& context, const std::string& publicKeys)
{
    CheckOutcome outcome;
    std::string priceDate = LocalPriceDate(context.strDbPath);
    outcome.strInstalledVersion = LocalVersion(priceDate);
    VersionCheckOptions options;
    options.strUrl = g_strCheckUrl;
    options.strCaFile = context.strCaFile;
    outcome.reply = RequestVersionReply(options);
    outcome.decision = DecideVersionReply(outcome.reply.bAnswered, outcome.reply.strReply, priceDate);
    // Without an answer from the version server no release statement is requested, and release
    // keeps its default value.
    if (outcome.reply.bAnswered)
        outcome.release = CheckReleaseStatement(context, publicKeys);
    // An invalid key setting stops before any version verdict is printed.
    if (outcome.release.verdict == ReleaseVerdict::KeyInvalid) {
        std::fprintf(stderr, "%s\nquorvel-cli: %s\n", kMsgKeySettingInvalid, outcome.release.strWhy.c_str());
        outcome.nStatus = CLI_FAILED;
        return outcome;
    }
    // The window's words go to standard output and the reason to standard error.
    if (outcome.release.verdict == ReleaseVerdict::Refused) {
        std::printf("%s\n", kMsgReleaseRefused);
        std::fprintf(stderr, "quorvel-cli: %s\n", outcome.release.strWhy.c_str());
        std::fflush(stdout);
        outcome.nStatus = CLI_FAILED;
        return outcome;
    }
    // An unserved statement is only a warning; the check goes on to the version verdict.
    if (outcome.release.verdict == ReleaseVerdict::NotServed)
        std::fprintf(stderr, "quorvel-cli: %s; the list is checked by its signature, its freshness was not checked\n",
                     outcome.release.strWhy.c_str());
    switch (outcome.decision.verdict) {
    case VersionVerdict::ServerNotAnswering:
        std::printf("%s\n", kMsgServerNotAnswering);
        std::fprintf(stderr, "quorvel-cli: %s: %s\n", g_strCheckUrl.c_str(), outcome.reply.strError.c_str());
        outcome.nStatus = CLI_FAILED;
        break;
    case VersionVerdict::AlreadyLatest:
        // Being current while the statement has expired exits with CLI_STALE, not CLI_OK. A newer
        // version keeps CLI_OK either way.
        if (outcome.release.verdict == ReleaseVerdict::Expired) {
            std::printf("%s\n", ReleaseExpiredMessage(outcome.release.statement).c_str());
            outcome.nStatus = CLI_STALE;
        } else {
            std::printf("%s\n", kMsgAlreadyLatest);
        }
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
    // With no CA file given, or a server that is not https, there is nothing to check.
    if (context.strCaFile.empty() || scheme != "https:")
        return true;
    std::FILE* file = std::fopen(context.strCaFile.c_str(), "rb");
    if (file) {
        std::fclose(file);
        return true;
    }
    // errno is still the one fopen set, since nothing runs between them.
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
    CheckOutcome outcome = CheckAndPrint(context, settings::UpdatePublicKey());
    return outcome.nStatus;
}

int RunUpdateCommand(const CliContext& context, const std::vector<std::string>& args)
{
    if (!NoArguments("update", args))
        return CLI_USAGE;
    if (!CaFileReadable(context))
        return CLI_FAILED;
    const std::string publicKeys = settings::UpdatePublicKey();
    CheckOutcome outcome = CheckAndPrint(context, publicKeys);
    // Already latest, stale or failed ends here with the same status check-update would give.
    if (outcome.nStatus != CLI_OK || outcome.decision.verdict != VersionVerdict::NewerVersion)
        return outcome.nStatus;

    // Made absolute so that a bare file name such as "prices.db" still has a parent folder (the
    // working directory) for the download and lock.
    std::filesystem::path dbPath = std::filesystem::absolute(context.strDbPath);
    DownloadOptions options;
    options.strUrl = g_strDownloadUrl;
    options.strDirectory = dbPath.parent_path().string();
    options.strDatabaseFileName = dbPath.filename().string();
    options.strTempFileName = g_strTempFileName;
    options.strCaFile = context.strCaFile;
    options.strPublicKeys = publicKeys;
    options.strOfferedVersion = outcome.decision.strVersion;
    options.strInstalledVersion = outcome.strInstalledVersion;
    const ReleaseVerdict release = outcome.release.verdict;
    // A statement is passed on only for the verdicts that produced one.
    if (release == ReleaseVerdict::Fresh || release == ReleaseVerdict::Expired)
        options.statement = outcome.release.statement;
    ExpectedDownloadSize size = ParseExpectedDownloadSize(outcome.decision.strSizeText);
    if (size.bOutOfRange)
        std::fprintf(stderr, "quorvel-cli: the announced size %s is out of range; progress is approximate\n",
                     codepage::GbkToUtf8(outcome.decision.strSizeText).c_str());
    // An out-of-range size only makes progress approximate; the download still runs.
    options.nExpectedSize = size.nBytes;

    std::string why;
    bool busy = false;
    // busy tells another update holding the lock apart from a folder that cannot be used.
    std::optional<DownloadLock> lock = DownloadLock::TryAcquire(options.strDirectory, &why, &busy);
    if (!lock) {
        // A result is built with FolderUnavailable only so that UpdateFailureReason gives the
        // window's wording for it.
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
        return CLI_FAILED;
    }
    if (result.bSignatureVerified)
        std::fprintf(stderr, "quorvel-cli: the new price list's signature verified under the maker's public key\n");
    // The reload, then what the database now holds.
    CliCatalogue reloaded;
    // The database is reloaded by its path, so what is printed is what the replaced file now
    // holds.
    int status = LoadCliCatalogue(context.strDbPath, reloaded);
    if (status != CLI_OK)
        return status;
    return PrintCliInfo(reloaded);
}
