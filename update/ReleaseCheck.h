#pragma once
// The client's side of the release statement: fetched and verified at every data-version check
// when the maker's public keys are set. Runs on the check's worker with values handed to it;
// remembering the newest statement seen is the caller's, on its own thread.

#include <atomic>
#include <cstdint>
#include <string>

#include "update/ReleaseStatement.h"

// What the user is told instead of "已经是最新版本，无需更新！" when the statement has expired, and
// when it cannot be believed at all (UTF-8).
std::string ReleaseExpiredMessage(const ReleaseStatement& statement);
inline constexpr char kMsgReleaseRefused[] = "厂家价格签名无效，当前价格可能不是最新，请联系厂家";
// The keys setting cannot be used: as an update that meets it is told.
inline constexpr char kMsgKeySettingInvalid[] = "数据更新失败：更新公钥设置无效";

enum class ReleaseVerdict {
    NotChecked,  // no public keys set: there is nothing to verify a statement with
    KeyInvalid,  // the keys setting is not usable: nothing is fetched, nothing can be believed
    NotServed,   // the server has no statement (status 404): the list is still checked by its .sig
    Fresh,       // verified, not older than the newest seen, not expired
    Expired,     // verified and not older, but past its expiry
    Refused,     // unreachable, unsigned, forged, malformed, or older than the newest seen
};

struct ReleaseCheckOptions {
    std::string strUrl;         // release.json's address; its signature is at strUrl + ".sig"
    std::string strCaFile;      // as for the download
    std::string strPublicKeys;  // the setting UpdatePublicKey, as read on the caller's thread
    // The signing time of the newest statement this installation has seen; 0 when none.
    std::int64_t nNewestSeen = 0;
    std::int64_t nNow = 0;  // the time to judge the expiry by (seconds since 1970, UTC)
    long nConnectTimeoutMs = 5000;
    long nLowSpeedSeconds = 30;
    const std::atomic<bool>* pCancel = nullptr;
};

struct ReleaseCheck {
    ReleaseVerdict verdict = ReleaseVerdict::NotChecked;
    ReleaseStatement statement;  // for Fresh and Expired
    std::string strWhy;          // for Refused and NotServed: what happened, in English
};

// The statement's address beside the download's: ".../price/price.mdb" gives
// ".../price/release.json".
std::string ReleaseStatementUrl(const std::string& downloadUrl);

// A verified statement judged against the newest seen and the time now.
ReleaseVerdict JudgeRelease(const ReleaseStatement& statement, std::int64_t newestSeen, std::int64_t now);

// Fetches the statement and its signature, verifies the exact bytes under the keys, reads it and
// judges it. Blocks; run it on the check's worker.
ReleaseCheck CheckRelease(const ReleaseCheckOptions& options);
