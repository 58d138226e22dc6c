/*
 * Posts the version check with libcurl and reads the reply line from the body while it streams in,
 * then turns that line into a verdict, a question for the user and an expected download size. A
 * failed exchange is turned into a message for the user. ReplyLineReader is fed by the write
 * callback during curl_easy_perform and finished once the transfer ends. DecideVersionReply then
 * compares the reply's version with the date of the local price list.
 */
#include "update/VersionCheck.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/CodePage.h"
#include "update/CurlEasy.h"

// A finished line that holds '&' becomes the reply; any other line is dropped. In both cases the
// line buffer is emptied for the next one.
bool ReplyLineReader::EndLine()
{
    if (m_strLine.find('&') != std::string::npos) {
        m_strReply = std::move(m_strLine);
        m_bFound = true;
    }
    m_strLine.clear();
    return m_bFound;
}

bool ReplyLineReader::Feed(std::string_view data)
{
    if (m_bFound || m_bOverflowed)
        return false;
    for (char c : data) {
        // Every byte counts toward the limit, including '\r' and '\n'. The check comes before the
        // count, so exactly maxBytes are accepted. With maxBytes 4, "ab&\n" is read whole and
        // found, but in "abcde" the fifth byte overflows.
        if (m_nRead == m_nMaxBytes) {
            m_bOverflowed = true;
            // The pending line is dropped so that Finish does not judge a line that was cut off.
            m_strLine.clear();
            return false;
        }
        ++m_nRead;
        if (c == '\n') {
            // The rest of this piece, and every later piece, is ignored once the reply line is
            // found.
            if (EndLine())
                return false;
        } else if (c != '\r') {
            m_strLine += c;
        }
    }
    return true;
}

void ReplyLineReader::Finish()
{
    // Only a last line that had no line feed is still pending. A found or overflowed body is left
    // as it is.
    if (!m_bFound && !m_bOverflowed && !m_strLine.empty())
        EndLine();
}

std::string ExtractReplyLine(std::string_view body)
{
    // This limit is one the byte count cannot reach, so the whole body is always read.
    ReplyLineReader reader(std::numeric_limits<std::size_t>::max());
    reader.Feed(body);
    reader.Finish();
    return reader.ReplyLine();
}

namespace {

struct ReplyTransfer {
    CURL* curl = nullptr;
    ReplyLineReader reader;
    const std::atomic<bool>* pCancel = nullptr;
    bool bStoppedByUs = false;
};

int OnReplyTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<ReplyTransfer*>(user);
    // A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
    return transfer->pCancel && transfer->pCancel->load() ? 1 : 0;
}

size_t OnReplyData(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<ReplyTransfer*>(user);
    long status = 0;
    // The status is read on every piece, so an answer that is not 200 is stopped at its first
    // piece of body.
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // An error page is not read at all; the status decides.
    if (status != 200 || !transfer->reader.Feed(std::string_view(data, size * count))) {
        // Returning less than was given ends the transfer with CURLE_WRITE_ERROR. This flag tells
        // RequestVersionReply that the stop was chosen here and is not a network failure.
        transfer->bStoppedByUs = true;
        return 0;
    }
    return size * count;
}

}  // namespace

VersionCheckResult RequestVersionReply(const VersionCheckOptions& options)
{
    VersionCheckResult result;
    CurlEasyPtr curl = MakeCurlEasy(options.strUrl, options.nConnectTimeoutMs, options.strCaFile);
    if (!curl) {
        result.strError = "libcurl could not start a transfer";
        return result;
    }
    CURL* h = curl.get();
    // The exchange as the maker's server knows it: an empty form POST from the agent "session".
    // Our own headers replace libcurl's defaults of the same name, so each is sent once.
    CurlSlistPtr headers;
    for (const char* line : {"Content-Type: application/x-www-form-urlencoded", "Accept: */*"}) {
        // curl_slist_append returns the head of the grown list, which owns every earlier item. The
        // old pointer is released rather than freed so the list is not freed twice. If the append
        // fails, headers still owns the list built so far.
        curl_slist* grown = curl_slist_append(headers.get(), line);
        if (!grown) {
            result.strError = "out of memory";
            return result;
        }
        headers.release();
        headers.reset(grown);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, "session");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // An empty body with an explicit size of 0 makes a POST with no fields.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.nTimeLimitMs);

    // The transfer lives on this stack frame; the callbacks reach it only during curl_easy_perform
    // below.
    ReplyTransfer transfer{h, ReplyLineReader(options.nMaxReplyBytes), options.pCancel};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnReplyData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnReplyTick);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.nStatus);
    // A write error that OnReplyData caused on purpose is not a failure: the status, the overflow
    // or the reply line decides below.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.bStoppedByUs)) {
        result.strError = CurlErrorText(code, errorBuffer);
        result.bCertificateRejected = IsCertificateFailure(code);
        result.nCurlCode = code;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &result.nOsErrno);
        return result;
    }
    if (result.nStatus != 200) {
        result.strError = "the server answered with status " + std::to_string(result.nStatus);
        return result;
    }
    if (transfer.reader.Overflowed()) {
        result.bOverflowed = true;
        result.strError = "the reply is longer than " + std::to_string(options.nMaxReplyBytes) +
                          " bytes without a version line";
        return result;
    }
    // A last line without a line feed is judged only now. bAnswered can be true with an empty
    // reply line, which DecideVersionReply reads as already latest.
    transfer.reader.Finish();
    result.bAnswered = true;
    result.strReply = transfer.reader.ReplyLine();
    return result;
}

// For example, "2012-12-01" gives "20121201".
std::string LocalVersion(std::string_view priceDate)
{
    std::string version;
    for (char c : priceDate)
        if (c != '-')
            version += c;
    return version;
}

VersionDecision DecideVersionReply(bool answered, std::string_view reply, std::string_view priceDate)
{
    VersionDecision decision;
    // No answer keeps the default verdict, ServerNotAnswering.
    if (!answered)
        return decision;
    decision.verdict = VersionVerdict::AlreadyLatest;
    std::size_t amp = reply.find('&');
    // An answer without '&' counts as already latest, not as a failure.
    if (amp == std::string_view::npos)
        return decision;
    // For example, "20130105&12.5" against "2012-12-01" gives version "20130105" and size text
    // "12.5". The version sorts after "20121201", so the verdict is NewerVersion.
    decision.strVersion = reply.substr(0, amp);
    decision.strSizeText = reply.substr(amp + 1);
    // std::string compares bytes as unsigned values, the order of the maker's version texts.
    if (decision.strVersion.compare(LocalVersion(priceDate)) > 0)
        decision.verdict = VersionVerdict::NewerVersion;
    return decision;
}

std::string FormatUpdateQuestion(std::string_view sizeText)
{
    // The fixed words take 30 of the question's 100 bytes in GBK, with the terminator 31.
    constexpr std::size_t kSizeTextRoom = 100 - 31;
    // The cut counts GBK bytes, before the conversion, because the UTF-8 form of the same text is
    // longer.
    std::string size = codepage::GbkToUtf8(codepage::CutToBytes(sizeText, kSizeTextRoom));
    return " 检测到新版本（" + size + "），是否更新？ ";
}

namespace {

double ReadNumberLikeAtof(const std::string& text)
{
    // atof follows the process locale, and the window runs under the user's: a German locale
    // would read "9.9" as 9. The server writes C-locale numbers.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (cLocale == locale_t(nullptr))
        return std::strtod(text.c_str(), nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

ExpectedDownloadSize ParseExpectedDownloadSize(std::string_view sizeText)
{
    // Up to the first NUL, as a C string would be read.
    std::string text(sizeText.substr(0, sizeText.find('\0')));
    // For example, "12.5" gives 12.5 * 1048576 = 13107200 bytes, and text with no number gives 0.
    double bytes = ReadNumberLikeAtof(text) * 1024.0 * 1024.0;
    ExpectedDownloadSize size;
    // Values strictly between kMin - 1 and kMax + 1 truncate into range. "3000" gives 3145728000,
    // which is at least 2^31, so it is clamped to the largest int32 and flagged. An infinity
    // clamps the same way, while NaN keeps nBytes at 0.
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    if (std::isnan(bytes)) {
        size.bOutOfRange = true;
    } else if (bytes >= kMax + 1.0) {
        size.nBytes = std::numeric_limits<std::int32_t>::max();
        size.bOutOfRange = true;
    } else if (bytes <= kMin - 1.0) {
        size.nBytes = std::numeric_limits<std::int32_t>::min();
        size.bOutOfRange = true;
    } else {
        size.nBytes = static_cast<std::int32_t>(bytes);
    }
    return size;
}

std::string VersionCheckFailureDetail(const VersionCheckResult& result)
{
    if (result.bAnswered)
        return {};
    // A rejected certificate is reported before the switch, whatever the code is.
    if (result.bCertificateRejected)
        return "服务器证书验证失败：" + result.strError;
    switch (result.nCurlCode) {
    // CURLE_OK without an answer covers three cases: overflow, a status other than 200, and
    // failures before any exchange (no handle, no memory for the headers). The last case has
    // status 0 and gets no detail.
    case CURLE_OK:
        if (result.bOverflowed)
            return "服务器的回答中没有版本信息";
        if (result.nStatus != 0 && result.nStatus != 200)
            return "服务器返回错误（HTTP " + std::to_string(result.nStatus) + "）";
        return {};
    case CURLE_ABORTED_BY_CALLBACK: return {};  // the program is closing
    case CURLE_UNSUPPORTED_PROTOCOL: return "服务器地址不是 http 或 https 地址";
    case CURLE_URL_MALFORMAT: return "服务器地址格式不对";
    case CURLE_COULDNT_RESOLVE_HOST: return "无法解析服务器的主机名";
    case CURLE_COULDNT_RESOLVE_PROXY: return "无法解析代理服务器的主机名";
    case CURLE_COULDNT_CONNECT:
        // nOsErrno comes from CURLINFO_OS_ERRNO, so only a refusal seen by the system gets its own
        // wording.
        return result.nOsErrno == ECONNREFUSED ? "服务器拒绝连接" : "无法连接服务器：" + result.strError;
    case CURLE_OPERATION_TIMEDOUT: return "服务器没有在限定时间内回答";
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return "服务器的回答不完整";
    case CURLE_SSL_CONNECT_ERROR: return "无法与服务器建立安全连接：" + result.strError;
    default: return "网络错误：" + result.strError;
    }
}
