#include "update/DatabaseDownload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "update/CurlEasy.h"
#include "update/DownloadedDatabaseCheck.h"
#include "update/Sha256.h"
#include "update/SignatureCheck.h"
#include "update/VersionCheck.h"

std::string DownloadProgressText(std::uint32_t received, std::int32_t expected)
{
    std::uint32_t percent = 0;
    if (expected != 0) {
        // Both values are far inside the range of a 64-bit integer after the division, so the
        // truncation is defined; a negative result wraps to a large unsigned percentage.
        double ratio = static_cast<double>(received) / static_cast<double>(expected) * 100.0;
        percent = static_cast<std::uint32_t>(static_cast<std::int64_t>(ratio));
    }
    return "版本更新中(" + std::to_string(std::min<std::uint32_t>(percent, 100)) + "%)";
}

const char* DescribeDownloadOutcome(DownloadOutcome outcome)
{
    switch (outcome) {
    case DownloadOutcome::Replaced: return "the database was replaced";
    case DownloadOutcome::NotReplaced: return "the download could not replace the database";
    case DownloadOutcome::Unreachable: return "the server did not deliver the database";
    case DownloadOutcome::TempFileFailed: return "the temporary file could not be created";
    case DownloadOutcome::TransferBroken: return "the transfer did not complete";
    case DownloadOutcome::WriteFailed: return "the temporary file could not be written";
    case DownloadOutcome::TooLarge: return "the download is too large for a price database";
    case DownloadOutcome::NotADatabase: return "the download is not a price database";
    case DownloadOutcome::FolderUnavailable: return "the database's folder cannot be used";
    case DownloadOutcome::CertificateRejected: return "the server's certificate did not verify";
    case DownloadOutcome::KeyInvalid: return "the public key setting is not usable";
    case DownloadOutcome::SignatureMissing: return "the server gave no signature";
    case DownloadOutcome::SignatureMalformed: return "the server's signature is malformed";
    case DownloadOutcome::SignatureMismatch: return "the download's signature did not verify";
    case DownloadOutcome::VersionMismatch: return "the download is not the version the server offered";
    }
    return "unknown outcome";
}

namespace {

bool IsDiskFull(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

// A refused request: its status says it all.
bool IsHttpError(const DownloadResult& result)
{
    return result.outcome == DownloadOutcome::Unreachable && result.nStatus != 0 && result.nStatus != 200;
}

std::string FailureReasonText(const DownloadResult& result)
{
    switch (result.outcome) {
    case DownloadOutcome::Replaced: return {};
    case DownloadOutcome::Unreachable:
        if (IsHttpError(result))
            return "服务器返回错误（HTTP " + std::to_string(result.nStatus) + "）";
        // The server answered, then fell silent before the first byte.
        return result.nStatus == 200 ? "下载中断" : "无法连接更新服务器";
    case DownloadOutcome::TempFileFailed:
        return IsDiskFull(result.nErrno) ? "磁盘空间不足" : "无法创建临时文件";
    case DownloadOutcome::TransferBroken: return "下载中断";
    case DownloadOutcome::WriteFailed:
        return IsDiskFull(result.nErrno) ? "磁盘空间不足" : "无法写入临时文件";
    case DownloadOutcome::TooLarge: return "下载的文件过大";
    case DownloadOutcome::NotADatabase: return "服务器返回的不是价格数据库";
    case DownloadOutcome::NotReplaced: return "无法替换价格数据库";
    case DownloadOutcome::FolderUnavailable: return "无法使用价格数据库所在的文件夹";
    case DownloadOutcome::CertificateRejected: return "服务器证书验证失败";
    case DownloadOutcome::KeyInvalid: return "更新公钥设置无效";
    case DownloadOutcome::SignatureMissing: return "无法获取签名";
    case DownloadOutcome::SignatureMalformed: return "签名格式错误";
    case DownloadOutcome::SignatureMismatch: return "签名验证失败";
    case DownloadOutcome::VersionMismatch: return "下载的价格数据与服务器声明的版本不符";
    }
    return "未知错误";
}

}  // namespace

std::string UpdateFailureReason(const DownloadResult& result)
{
    std::string reason = FailureReasonText(result);
    return reason.empty() ? reason : "数据更新失败：" + reason;
}

std::string UpdateFailureMessage(const DownloadResult& result)
{
    std::string message = UpdateFailureReason(result);
    // Which file, which system error, which byte count: what a support call needs.
    if (!message.empty() && !result.strDetail.empty() && !IsHttpError(result))
        message += "\n" + result.strDetail;
    return message;
}

namespace {

// The signature a download must carry to be let in: set only when public keys are.
struct ExpectedSignature {
    std::vector<ed25519::PublicKey> keys;
    ed25519::Signature signature{};
};

DownloadResult Refused(DownloadOutcome outcome, std::string detail, long status = 0)
{
    DownloadResult result;
    result.outcome = outcome;
    result.strDetail = std::move(detail);
    result.nStatus = status;
    return result;
}

// Fetches and reads the signature before the download: a server that cannot vouch for its file
// costs no transfer, and nothing is written. False with the refusal in refusal.
bool TakeSignature(const DownloadOptions& options, std::optional<ExpectedSignature>& expected,
                   DownloadResult& refusal)
{
    std::string why;
    std::optional<std::vector<ed25519::PublicKey>> keys = ParsePublicKeys(options.strPublicKeys, why);
    if (!keys) {
        refusal = Refused(DownloadOutcome::KeyInvalid, "UpdatePublicKey: " + why);
        return false;
    }
    if (keys->empty())
        return true;  // no keys, no check: the maker's unsigned servers keep working
    SignatureFetchOptions fetchOptions;
    fetchOptions.strUrl = options.strUrl + ".sig";
    fetchOptions.strCaFile = options.strCaFile;
    fetchOptions.nConnectTimeoutMs = options.nConnectTimeoutMs;
    fetchOptions.nLowSpeedBytesPerSecond = options.nLowSpeedBytesPerSecond;
    fetchOptions.nLowSpeedSeconds = options.nLowSpeedSeconds;
    fetchOptions.pCancel = options.pCancel;
    SignatureFetch fetch = FetchSignatureFile(fetchOptions);
    if (!fetch.bAnswered) {
        bool certificate = IsCertificateFailure(static_cast<CURLcode>(fetch.nCurlCode));
        refusal = Refused(certificate ? DownloadOutcome::CertificateRejected : DownloadOutcome::Unreachable,
                          fetch.strError, certificate ? 0 : fetch.nStatus);
        return false;
    }
    if (fetch.nStatus != 200) {
        refusal = Refused(DownloadOutcome::SignatureMissing,
                          fetchOptions.strUrl + ": the server answered with status " + std::to_string(fetch.nStatus));
        return false;
    }
    std::optional<ed25519::Signature> signature = ParseSignatureText(fetch.strBody, why);
    if (!signature) {
        refusal = Refused(DownloadOutcome::SignatureMalformed, fetchOptions.strUrl + ": " + why);
        return false;
    }
    expected = ExpectedSignature{std::move(*keys), *signature};
    return true;
}

// The libcurl transfer writes straight into the temporary file; the file is created only once
// the server has answered 200, so a server that cannot be reached leaves every file untouched.
class DownloadTransfer {
public:
    DownloadTransfer(const DownloadOptions& options, CURL* curl, const std::optional<ExpectedSignature>& expected)
        : m_options(options), m_curl(curl), m_expected(expected),
          m_strTempPath(options.strDirectory + "/" + options.strTempFileName),
          m_strDatabasePath(options.strDirectory + "/" + options.strDatabaseFileName)
    {
    }
    DownloadTransfer(const DownloadTransfer&) = delete;
    DownloadTransfer& operator=(const DownloadTransfer&) = delete;
    ~DownloadTransfer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    static size_t OnData(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<DownloadTransfer*>(user);
        return self->Take(data, size * count) ? size * count : 0;
    }

    // libcurl calls this at least once a second, data or not.
    static int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<DownloadTransfer*>(user);
        if (!self->m_options.pCancel || !self->m_options.pCancel->load())
            return 0;
        self->Fail(self->m_fd >= 0 ? DownloadOutcome::TransferBroken : DownloadOutcome::Unreachable, "cancelled");
        return 1;
    }

    // The outcome; after any failure no temporary file of this transfer is left behind.
    DownloadResult Finish(CURLcode code, const char* errorBuffer, int directoryFd)
    {
        DownloadResult result = CheckAndSwap(code, errorBuffer, directoryFd);
        if (result.outcome != DownloadOutcome::Replaced && m_bCreated) {
            if (m_fd >= 0) {
                close(m_fd);
                m_fd = -1;
            }
            unlink(m_strTempPath.c_str());
        }
        return result;
    }

private:
    DownloadResult CheckAndSwap(CURLcode code, const char* errorBuffer, int directoryFd);

    bool Fail(DownloadOutcome outcome, std::string detail, int error = 0)
    {
        if (!m_bFailed) {
            m_bFailed = true;
            m_result.outcome = outcome;
            m_result.strDetail = std::move(detail);
            m_result.nErrno = error;
        }
        return false;
    }

    void Progress(const std::string& text)
    {
        m_strLastProgress = text;
        if (m_options.onProgress)
            m_options.onProgress(text);
    }

    // The whole transfer counted, unless the last text already says so; the text stays up
    // while the file is checked and swapped.
    void ProgressAtEnd()
    {
        std::string text =
            DownloadProgressText(static_cast<std::uint32_t>(m_result.nReceived), m_options.nExpectedSize);
        if (text != m_strLastProgress)
            Progress(text);
    }

    bool StatusIs200()
    {
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_result.nStatus);
        if (m_result.nStatus == 200)
            return true;
        return Fail(DownloadOutcome::Unreachable,
                    "the server answered with status " + std::to_string(m_result.nStatus));
    }

    bool EnsureTempFile()
    {
        if (m_fd >= 0)
            return true;
        if (!StatusIs200())
            return false;
        // Never follow a link planted under the temporary name: the download goes into this
        // folder and nowhere else.
        m_fd = open(m_strTempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            int error = errno;
            return Fail(DownloadOutcome::TempFileFailed, m_strTempPath + ": " + std::strerror(error), error);
        }
        m_bCreated = true;
        Progress(DownloadProgressText(0, m_options.nExpectedSize));
        return true;
    }

    bool WriteAll(const char* data, size_t length)
    {
        while (length > 0) {
            ssize_t written = write(m_fd, data, length);
            if (written < 0) {
                int error = errno;
                if (error == EINTR)
                    continue;
                return Fail(DownloadOutcome::WriteFailed, m_strTempPath + ": " + std::strerror(error), error);
            }
            data += written;
            length -= static_cast<size_t>(written);
        }
        return true;
    }

    bool Take(const char* data, size_t length)
    {
        if (m_bFailed || !EnsureTempFile())
            return false;
        if (length > m_options.nMaxBytes - m_result.nReceived)
            return Fail(DownloadOutcome::TooLarge, "more than " + std::to_string(m_options.nMaxBytes) + " bytes");
        if (!WriteAll(data, length))
            return false;
        m_hash.Update({reinterpret_cast<const unsigned char*>(data), length});
        // The progress moves in reads of 1024 bytes, with a new text after every tenth read,
        // however libcurl happens to cut the stream.
        while (length > 0) {
            size_t piece = std::min<size_t>(length, 1024);
            length -= piece;
            m_result.nReceived += piece;
            if (++m_nReads % 10 == 0)
                Progress(DownloadProgressText(static_cast<std::uint32_t>(m_result.nReceived),
                                              m_options.nExpectedSize));
        }
        return true;
    }

    bool CheckLength()
    {
        curl_off_t announced = -1;
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced >= 0 && static_cast<std::uint64_t>(announced) != m_result.nReceived)
            return Fail(DownloadOutcome::TransferBroken,
                        "received " + std::to_string(m_result.nReceived) + " of " +
                            std::to_string(announced) + " announced bytes");
        return true;
    }

    bool FlushAndClose()
    {
        // The new file takes over the old one's permissions.
        struct stat old {};
        if (stat(m_strDatabasePath.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            fchmod(m_fd, old.st_mode & 07777);
        bool ok = fsync(m_fd) == 0;
        int error = errno;
        if (close(m_fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        m_fd = -1;
        if (!ok)
            return Fail(DownloadOutcome::WriteFailed, m_strTempPath + ": " + std::strerror(error), error);
        return true;
    }

    // The file on disk is what gets renamed, so that is what is verified; a file that fails is
    // not left beside the database under a name that looks like a backup.
    bool SignatureHolds()
    {
        if (!m_expected)
            return true;
        std::string why;
        SignatureVerdict verdict = VerifyFileSignature(m_strTempPath, m_expected->signature, m_expected->keys, why);
        if (verdict == SignatureVerdict::Verified) {
            m_result.bSignatureVerified = true;
            return true;
        }
        if (verdict == SignatureVerdict::Mismatch)
            unlink(m_strTempPath.c_str());
        return Fail(DownloadOutcome::SignatureMismatch, why);
    }

    // The release statement vouches for one exact file: its size and SHA-256.
    bool MatchesStatement()
    {
        if (!m_options.statement)
            return true;
        const ReleaseStatement& statement = *m_options.statement;
        std::string digest = m_hash.HexDigest();
        if (m_result.nReceived == statement.nSize && digest == statement.strSha256)
            return true;
        return Fail(DownloadOutcome::VersionMismatch, "the release statement gives " + std::to_string(statement.nSize) +
                                                          " bytes with SHA-256 " + statement.strSha256 +
                                                          "; the download has " + std::to_string(m_result.nReceived) +
                                                          " bytes with SHA-256 " + digest);
    }

    // A validly signed older list is still the wrong one: a stale cache in front of the server
    // serves it under the new version's name.
    bool MatchesOfferedVersion(const std::string& priceDate)
    {
        if (m_options.strOfferedVersion.empty())
            return true;
        std::string version = LocalVersion(priceDate);
        if (version == m_options.strOfferedVersion && version.compare(m_options.strInstalledVersion) > 0)
            return true;
        return Fail(DownloadOutcome::VersionMismatch, "the server offered version " + m_options.strOfferedVersion +
                                                          " but sent a list dated \"" + version + "\" (installed: \"" +
                                                          m_options.strInstalledVersion + "\")");
    }

    // The signature goes beside the database under its new name before the database's rename
    // commits the swap; FinishInterruptedSwap sorts out a crash in between.
    bool WriteNewSignature(const std::string& path)
    {
        std::string line = ed25519::EncodeBase64(m_expected->signature) + "\n";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
        int error = errno;
        if (fd >= 0 && close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            unlink(path.c_str());
            return Fail(DownloadOutcome::NotReplaced, path + ": " + std::strerror(error), error);
        }
        return true;
    }

    bool Swap(int directoryFd)
    {
        const std::string signaturePath = m_strDatabasePath + ".sig";
        const std::string newSignaturePath = signaturePath + ".new";
        if (m_expected && !WriteNewSignature(newSignaturePath))
            return false;
        fsync(directoryFd);
        // rename replaces the old file in one step: a crash leaves either the old or the new one.
        if (rename(m_strTempPath.c_str(), m_strDatabasePath.c_str()) != 0) {
            int error = errno;
            if (m_expected)
                unlink(newSignaturePath.c_str());
            return Fail(DownloadOutcome::NotReplaced, m_strDatabasePath + ": " + std::strerror(error), error);
        }
        // An unsigned list takes no signature along, and the old one does not belong to it.
        if (m_expected)
            rename(newSignaturePath.c_str(), signaturePath.c_str());
        else
            unlink(signaturePath.c_str());
        fsync(directoryFd);
        return true;
    }

    const DownloadOptions& m_options;
    CURL* m_curl;
    const std::optional<ExpectedSignature>& m_expected;
    std::string m_strTempPath;
    std::string m_strDatabasePath;
    int m_fd = -1;
    bool m_bCreated = false;  // the temporary file was opened (and so truncated) by this transfer
    Sha256 m_hash;
    std::uint64_t m_nReads = 0;
    bool m_bFailed = false;
    std::string m_strLastProgress;
    DownloadResult m_result;
};

DownloadResult DownloadTransfer::CheckAndSwap(CURLcode code, const char* errorBuffer, int directoryFd)
{
    if (m_bFailed)
        return m_result;
    if (code != CURLE_OK) {
        DownloadOutcome outcome = code == CURLE_FILESIZE_EXCEEDED ? DownloadOutcome::TooLarge
                                  : IsCertificateFailure(code)    ? DownloadOutcome::CertificateRejected
                                  : m_fd >= 0                     ? DownloadOutcome::TransferBroken
                                                                  : DownloadOutcome::Unreachable;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_result.nStatus);
        Fail(outcome, CurlErrorText(code, errorBuffer));
        return m_result;
    }
    // An empty body never reached the data callback.
    if (!EnsureTempFile() || !CheckLength())
        return m_result;
    ProgressAtEnd();
    if (!FlushAndClose() || !MatchesStatement())
        return m_result;
    // Before the database checks: a file that is not the maker's never reaches the reader.
    if (!SignatureHolds())
        return m_result;

    std::string why;
    std::string priceDate;
    bool valid = m_options.validate ? m_options.validate(m_strTempPath, why, priceDate)
                                    : IsUsablePriceDatabase(m_strTempPath, why, &priceDate);
    if (!valid) {
        Fail(DownloadOutcome::NotADatabase, why);
        return m_result;
    }
    if (!MatchesOfferedVersion(priceDate) || !Swap(directoryFd))
        return m_result;
    m_result.outcome = DownloadOutcome::Replaced;
    return m_result;
}

}  // namespace

void FinishInterruptedSwap(const std::string& directory, const std::string& databaseFileName,
                           const std::string& tempFileName)
{
    const std::string signaturePath = directory + "/" + databaseFileName + ".sig";
    const std::string newSignaturePath = signaturePath + ".new";
    if (access(newSignaturePath.c_str(), F_OK) != 0)
        return;
    if (access((directory + "/" + tempFileName).c_str(), F_OK) == 0)
        unlink(newSignaturePath.c_str());
    else
        rename(newSignaturePath.c_str(), signaturePath.c_str());
}

DownloadResult DownloadDatabase(const DownloadOptions& options, const DownloadLock& lock)
{
    FinishInterruptedSwap(options.strDirectory, options.strDatabaseFileName, options.strTempFileName);
    std::optional<ExpectedSignature> expected;
    DownloadResult refusal;
    if (!TakeSignature(options, expected, refusal))
        return refusal;
    CurlEasyPtr curl = MakeCurlEasy(options.strUrl, options.nConnectTimeoutMs, options.strCaFile);
    if (!curl) {
        DownloadResult result;
        result.strDetail = "libcurl could not start a transfer";
        return result;
    }
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quorvel");
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.nMaxBytes));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.nLowSpeedBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.nLowSpeedSeconds);

    DownloadTransfer transfer(options, h, expected);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DownloadTransfer::OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &DownloadTransfer::OnTick);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLcode code = curl_easy_perform(h);
    return transfer.Finish(code, errorBuffer, lock.DirectoryFd());
}
