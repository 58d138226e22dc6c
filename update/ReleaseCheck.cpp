/*
 * Runs the client's release-statement check. It parses the keys setting, fetches release.json and
 * then its .sig, and verifies the exact fetched bytes under any key. Only then does it parse the
 * statement and judge it against the newest one seen and the current time. Once the keys are
 * accepted, every failure becomes Refused with a reason naming the address, except a 404 for the
 * statement itself, which is NotServed.
 */
#include "update/ReleaseCheck.h"

#include <span>

#include "update/SignatureCheck.h"

std::string ReleaseExpiredMessage(const ReleaseStatement& statement)
{
    return "厂家价格签名已于 " + FormatUtcDate(statement.nExpiresAt) + " 过期，当前价格可能不是最新，请联系厂家";
}

std::string ReleaseStatementUrl(const std::string& downloadUrl)
{
    // Keeps everything up to and including the last '/'. With no '/' at all, rfind gives npos,
    // npos + 1 wraps to 0, and the result is the bare file name.
    return downloadUrl.substr(0, downloadUrl.rfind('/') + 1) + kReleaseStatementFileName;
}

ReleaseVerdict JudgeRelease(const ReleaseStatement& statement, std::int64_t newestSeen, std::int64_t now)
{
    // An older statement is what a stale mirror or a replay serves: refused, even unexpired.
    if (statement.nSignedAt < newestSeen)
        return ReleaseVerdict::Refused;
    // A statement signed exactly at newestSeen passes. The expiry instant itself already counts:
    // nExpiresAt 1000 with now 1000 gives Expired.
    return now >= statement.nExpiresAt ? ReleaseVerdict::Expired : ReleaseVerdict::Fresh;
}

namespace {

ReleaseCheck Refused(std::string why)
{
    ReleaseCheck check;
    check.verdict = ReleaseVerdict::Refused;
    check.strWhy = std::move(why);
    return check;
}

}  // namespace

ReleaseCheck CheckRelease(const ReleaseCheckOptions& options)
{
    std::string why;
    std::optional<std::vector<ed25519::PublicKey>> keys = ParsePublicKeys(options.strPublicKeys, why);
    if (!keys) {
        ReleaseCheck check;
        check.verdict = ReleaseVerdict::KeyInvalid;
        check.strWhy = "UpdatePublicKey: " + why;
        return check;
    }
    // No keys are set, so the result is the default, NotChecked, and nothing is fetched.
    if (keys->empty())
        return {};

    SignatureFetchOptions fetchOptions;
    fetchOptions.strUrl = options.strUrl;
    fetchOptions.strCaFile = options.strCaFile;
    fetchOptions.nConnectTimeoutMs = options.nConnectTimeoutMs;
    fetchOptions.nLowSpeedSeconds = options.nLowSpeedSeconds;
    fetchOptions.nMaxBytes = kMaxReleaseStatementBytes;
    fetchOptions.pCancel = options.pCancel;
    SignatureFetch body = FetchSignatureFile(fetchOptions);
    if (!body.bAnswered)
        return Refused(options.strUrl + ": " + body.strError);
    // Only the statement's own 404 is NotServed. A missing .sig below is Refused like any other
    // status.
    if (body.nStatus == 404) {
        ReleaseCheck check;
        check.verdict = ReleaseVerdict::NotServed;
        check.strWhy = options.strUrl + ": the server has no release statement";
        return check;
    }
    if (body.nStatus != 200)
        return Refused(options.strUrl + ": the server answered with status " + std::to_string(body.nStatus));

    // fetchOptions is reused, so the signature request keeps the same CA file, timeouts and cancel
    // flag; only the address and the size cap change.
    fetchOptions.strUrl = options.strUrl + ".sig";
    fetchOptions.nMaxBytes = kMaxSignatureFileBytes;
    SignatureFetch signatureFile = FetchSignatureFile(fetchOptions);
    if (!signatureFile.bAnswered)
        return Refused(fetchOptions.strUrl + ": " + signatureFile.strError);
    if (signatureFile.nStatus != 200)
        return Refused(fetchOptions.strUrl + ": the server answered with status " +
                       std::to_string(signatureFile.nStatus));
    std::optional<ed25519::Signature> signature = ParseSignatureText(signatureFile.strBody, why);
    if (!signature)
        return Refused(fetchOptions.strUrl + ": " + why);
    // The exact bytes are verified before anything reads them.
    std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(body.strBody.data()),
                                         body.strBody.size());
    bool verified = false;
    for (const ed25519::PublicKey& key : *keys)
        verified = verified || ed25519::Verify(bytes, *signature, key);
    if (!verified)
        return Refused(options.strUrl + ": the signature does not match the statement");
    std::optional<ReleaseStatement> statement = ParseReleaseStatement(body.strBody, why);
    if (!statement)
        return Refused(options.strUrl + ": " + why);

    ReleaseCheck check;
    check.statement = std::move(*statement);
    check.verdict = JudgeRelease(check.statement, options.nNewestSeen, options.nNow);
    // A Refused verdict from JudgeRelease still carries the parsed statement, and strWhy compares
    // the two signing times.
    if (check.verdict == ReleaseVerdict::Refused)
        check.strWhy = options.strUrl + ": signed " + FormatUtcTime(check.statement.nSignedAt) +
                       ", older than the statement of " + FormatUtcTime(options.nNewestSeen) + " seen before";
    return check;
}
