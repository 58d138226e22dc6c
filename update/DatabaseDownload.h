#pragma once
// The download of a new price database and its swap for the local one, without any window.
// price.mdb is replaced only by a download that is known good; anything else leaves its bytes
// as they were.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "update/DownloadLock.h"
#include "update/ReleaseStatement.h"

inline constexpr char kTempFileName[] = "price.mdb.bak";
// The data-version link's texts: at rest, and once a downloaded file is in place.
inline constexpr char kTextDataVersionCheck[] = "数据版本检测";
inline constexpr char kTextDataVersionLatest[] = "数据版本(已最新)";
// Two downloads at once would share the temporary file and the catalogue.
inline constexpr char kMsgUpdateRunning[] = "数据正在更新中，请稍后再试！";

// The data-version link's text while received bytes of an expected size have arrived (UTF-8):
// "版本更新中(N%)". The percentage is truncated and shown as 100 at most: a download can
// outgrow the announced size, and only the swap may say the data is current. It counts as 0
// when the expected size is 0, and a negative expected size makes every later percentage 100.
std::string DownloadProgressText(std::uint32_t received, std::int32_t expected);

enum class DownloadOutcome {
    Replaced,             // the download now is the database
    NotReplaced,          // good download, but the swap failed: the old database stays, the new one
                          // stays in the temporary file
    Unreachable,          // no answer, or an answer other than status 200: nothing written
    TempFileFailed,       // the temporary file could not be created: nothing written
    TransferBroken,       // the transfer failed, stalled, or ended short of its announced length
    WriteFailed,          // the temporary file could not be written or flushed (a full disk)
    TooLarge,             // larger than any price database can be
    NotADatabase,         // complete, but not a price database with its tables
    FolderUnavailable,    // the database's folder could not be opened or locked (found when
                          // taking the lock, before any transfer): nothing written
    CertificateRejected,  // the https server's certificate did not verify: nothing written
    // Only when public keys are set:
    KeyInvalid,          // the keys setting is not well formed: nothing fetched
    SignatureMissing,    // the server gave no signature (an answer other than 200): nothing written
    SignatureMalformed,  // what it gave is not a signature: nothing written
    SignatureMismatch,   // the download does not verify under any key: it is removed again
    // Not the list that was offered: its price date is not the offered version or not newer
    // than the installed list's, or it is not the size and SHA-256 the release statement gives.
    VersionMismatch,
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::Unreachable;
    std::string strDetail;        // what went wrong, for logs and the command line
    long nStatus = 0;             // HTTP status, 0 when none arrived
    std::uint64_t nReceived = 0;  // body bytes written to the temporary file
    int nErrno = 0;  // the system's error behind TempFileFailed and WriteFailed, 0 when none
    bool bSignatureVerified = false;  // the download verified under one of the public keys

    // The database is loaded again after a complete, valid download, whether or not the swap
    // succeeded (then it is the old file that is loaded again).
    bool ShouldReload() const
    {
        return outcome == DownloadOutcome::Replaced || outcome == DownloadOutcome::NotReplaced;
    }
};

// Tells whether the file at path is a price database the loader can read, and gives its price
// date (empty when it has none); on false, why.
using DatabaseValidator = std::function<bool(const std::string& path, std::string& why, std::string& priceDate)>;

struct DownloadOptions {
    std::string strUrl;                       // the download address
    std::string strDirectory;                 // the database's folder
    std::string strDatabaseFileName = "price.mdb";
    std::string strTempFileName = kTempFileName;
    std::int32_t nExpectedSize = 0;           // bytes, for the progress texts only
    long nConnectTimeoutMs = 5000;
    // The CA file (PEM) an https server's certificate must chain to; empty: the system's store.
    std::string strCaFile;
    // The maker's public keys, as the setting UpdatePublicKey holds them. When set, the download
    // replaces the database only if the signature at strUrl + ".sig" verifies under one of them;
    // it is fetched, and checked, before anything is written.
    std::string strPublicKeys;
    // A transfer (of the list or its signature) that moves less than nLowSpeedBytesPerSecond on
    // average over nLowSpeedSeconds is given up as broken: it would otherwise hold the download
    // lock for as long as the server likes.
    long nLowSpeedBytesPerSecond = 1024;
    long nLowSpeedSeconds = 30;
    // The version the server offered (the version check's reply) and the installed list's
    // (LocalVersion of its price date). When the offered one is set, the download must carry
    // exactly that date and be newer than the installed list, or nothing is swapped.
    std::string strOfferedVersion;
    std::string strInstalledVersion;
    // The verified release statement of this check, when there is one: the download must have
    // its size and SHA-256.
    std::optional<ReleaseStatement> statement;
    // A Jet database cannot grow past 2 GB.
    std::uint64_t nMaxBytes = std::uint64_t(2) << 30;
    // When set and true, the transfer ends at once as broken (the program is closing).
    const std::atomic<bool>* pCancel = nullptr;
    // Receives each progress text (UTF-8), on the downloading thread.
    std::function<void(const std::string&)> onProgress;
    // Defaults to IsUsablePriceDatabase.
    DatabaseValidator validate;
};

// Downloads into the temporary file, checks it and swaps it for the database. A signed download
// keeps its signature beside it as database + ".sig", swapped with it: the new signature goes
// to database + ".sig.new" first, the database's rename is the one step that commits, and the
// signature's rename follows. Any failure removes the temporary file. Blocks; run it on a
// worker thread while holding the folder's lock.
DownloadResult DownloadDatabase(const DownloadOptions& options, const DownloadLock& lock);

// Completes or undoes a swap that a crash interrupted, so that the database and its signature
// belong together again: a database + ".sig.new" beside the temporary file is from a swap that
// never committed (removed), without it from one that did (renamed into place). Run it while
// holding the folder's lock; DownloadDatabase does so first.
void FinishInterruptedSwap(const std::string& directory, const std::string& databaseFileName,
                           const std::string& tempFileName);

// A short English description of an outcome, for the command line.
const char* DescribeDownloadOutcome(DownloadOutcome outcome);

// What the user is told after an update that failed (UTF-8): "数据更新失败：" and a short
// reason, e.g. "数据更新失败：下载中断"; empty for Replaced.
std::string UpdateFailureReason(const DownloadResult& result);
// The reason with the system's own words (strDetail) on a second line where they add to it;
// for the window's message box.
std::string UpdateFailureMessage(const DownloadResult& result);
