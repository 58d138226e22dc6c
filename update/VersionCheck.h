#pragma once
// The data-version check without any window: the exchange with the update server, the reading
// of its reply, and the decision the window (or the command line) then shows.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the user is told (UTF-8).
inline constexpr char kMsgServerNotAnswering[] = "服务器未正常相应，请确认网络正常！";
inline constexpr char kMsgAlreadyLatest[] = "已经是最新版本，无需更新！";
inline constexpr char kCaptionConfirmUpdate[] = "确定更新";

// Reads a reply body as it arrives and keeps its reply line: the first line that contains '&'.
// A line ends at a line feed (not part of the line); carriage returns are dropped wherever they
// are; a last line without a line feed counts once the body has ended. Nothing after the reply
// line is looked at. At most maxBytes of body are read: a server that sends more without a reply
// line is not answering properly.
class ReplyLineReader {
public:
    explicit ReplyLineReader(std::size_t maxBytes) : m_nMaxBytes(maxBytes) {}

    // Takes the next piece of the body. Returns false when no more is wanted: the reply line is
    // complete, or the limit was passed.
    bool Feed(std::string_view data);
    // The body has ended: a pending last line is judged now.
    void Finish();

    bool Found() const { return m_bFound; }
    bool Overflowed() const { return m_bOverflowed; }
    // The reply line, or empty when none was found.
    const std::string& ReplyLine() const { return m_strReply; }

private:
    bool EndLine();

    std::size_t m_nMaxBytes;
    std::size_t m_nRead = 0;
    std::string m_strLine;
    std::string m_strReply;
    bool m_bFound = false;
    bool m_bOverflowed = false;
};

// The reply line of a whole body, as ReplyLineReader reads it without a limit.
std::string ExtractReplyLine(std::string_view body);

struct VersionCheckOptions {
    std::string strUrl;                // the check address
    std::string strCaFile;             // as for the download: empty for the system's store
    long nConnectTimeoutMs = 5000;
    // The whole exchange must end within this time; a server that stalls is treated like one
    // that cannot be reached, so the checking dialog never stays up for good.
    long nTimeLimitMs = 30000;
    std::size_t nMaxReplyBytes = 64 * 1024;
    // When set and true, the exchange ends at once as unanswered (the program is closing).
    const std::atomic<bool>* pCancel = nullptr;
};

struct VersionCheckResult {
    bool bAnswered = false;  // status 200 and the body read as far as needed
    std::string strReply;    // the reply line (bytes as sent), empty when there is none
    long nStatus = 0;        // HTTP status, 0 when none arrived
    std::string strError;    // why there is no answer (for logs and the command line)
    bool bCertificateRejected = false;  // an https server whose certificate did not verify
    int nCurlCode = 0;                  // libcurl's result (CURLcode), 0 when the exchange completed
    long nOsErrno = 0;                  // the system's error behind a failed connection, 0 when none
    bool bOverflowed = false;           // the reply went on past its limit without a reply line
};

// What the window adds below kMsgServerNotAnswering for a check that got no answer: why, in
// words a user can act on (the name did not resolve, the connection was refused, the certificate
// is not trusted, the HTTP status…); nothing when the check was cancelled or did get an answer.
std::string VersionCheckFailureDetail(const VersionCheckResult& result);

// Posts the check to the server and reads the reply line. Blocks; run it on a worker thread.
VersionCheckResult RequestVersionReply(const VersionCheckOptions& options);

enum class VersionVerdict {
    ServerNotAnswering,  // kMsgServerNotAnswering
    AlreadyLatest,       // kMsgAlreadyLatest
    NewerVersion,        // ask FormatUpdateQuestion(strSizeText)
};

struct VersionDecision {
    VersionVerdict verdict = VersionVerdict::ServerNotAnswering;
    std::string strVersion;   // the server's version, when the reply had one
    std::string strSizeText;  // everything after the first '&', as sent
};

// The local version is the price-list date without its '-' characters.
std::string LocalVersion(std::string_view priceDate);

// What to tell the user about a reply. The server's version is newer when it sorts after the
// local version byte by byte (a textual comparison: "9" is newer than "20121201").
VersionDecision DecideVersionReply(bool answered, std::string_view reply, std::string_view priceDate);

// The question, in UTF-8, with the size text (GBK bytes) between the brackets. An over-long size
// text is cut, on a character boundary, to what the question's 100-byte buffer held.
std::string FormatUpdateQuestion(std::string_view sizeText);

// The expected download size in bytes: the size text read as a decimal number of megabytes the
// way atof reads it (leading blanks skipped, the longest numeric prefix, 0 when there is none),
// times 1024 * 1024, truncated toward zero. The C locale's decimal point is used whatever the
// process locale is. A value that is not finite or does not fit 32 bits is clamped (NaN to 0)
// and flagged.
struct ExpectedDownloadSize {
    std::int32_t nBytes = 0;
    bool bOutOfRange = false;
};
ExpectedDownloadSize ParseExpectedDownloadSize(std::string_view sizeText);
