/*
 * Tests the version check from the inside out. ReplyLineReader and ExtractReplyLine pick the first
 * line holding an '&' from a body, fed whole or in pieces, under a byte limit. DecideVersionReply
 * compares that line's version with the database date as text. ParseExpectedDownloadSize and
 * FormatUpdateQuestion turn the size text into bytes and into the question. RequestVersionReply is
 * then run against a local TestHttpServer for the request it sends, the bodies it accepts, each
 * kind of failure and a cancel.
 */
#include "update/VersionCheck.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>

#include "platform/CodePage.h"
#include "tests/update/TestHttpServer.h"

namespace {

// The path the check posts to; each exchange test registers its handler here and builds the URL
// from it.
const char kCheckPath[] = "/vexora/GetNewVerAccessDB";

// Feeds a body in pieces of the given size (0: all at once) and returns the reader.
ReplyLineReader ReadInPieces(const std::string& body, std::size_t piece, std::size_t limit)
{
    // The reader is built with the limit, so the same byte count applies however the body is
    // split.
    ReplyLineReader reader(limit);
    if (piece == 0) {
        reader.Feed(body);
    } else {
        // substr clamps the last piece to what is left: a 12-byte body in pieces of 5 goes in as
        // 5, 5 and 2 bytes. A false from Feed ends the loop, so nothing past that point is
        // offered.
        for (std::size_t at = 0; at < body.size(); at += piece)
            if (!reader.Feed(std::string_view(body).substr(at, piece)))
                break;
    }
    // Finish runs after whatever was fed, so a last line with no newline still counts, as "abc&d"
    // does at limit 5 below.
    reader.Finish();
    return reader;
}

}  // namespace

TEST(ReplyLine, FirstLineWithAmpersandWhateverTheSplit)
{
    // The first line with an '&' wins even after other lines. A body whose lines all lack '&'
    // gives an empty reply, and the reply may start with the '&'.
    struct Case { std::string body; std::string reply; } cases[] = {
        {"20130501&9.9", "20130501&9.9"},
        {"20130501&9.9\r\n", "20130501&9.9"},
        {"20130501&9.9\n", "20130501&9.9"},
        {"version\r\n20130501&9.9\r\nlater&1\r\n", "20130501&9.9"},
        {"\n\n&9.9", "&9.9"},
        {"20130501", ""},
        {"20130501\r\n9.9\r\n", ""},
        {"", ""},
        {"2013\r0501&9\r.9\r\n", "20130501&9.9"},  // carriage returns go wherever they are
        {"x&y&z\n", "x&y&z"},
        {"\r\r\r&\r", "&"},
    };
    for (const Case& c : cases) {
        // Splits of 1, 2 and 5 bytes put a line end or a carriage return across a piece boundary,
        // and each split must give the same line as the whole body.
        for (std::size_t piece : {0, 1, 2, 5}) {
            ReplyLineReader reader = ReadInPieces(c.body, piece, 1024);
            EXPECT_EQ(reader.ReplyLine(), c.reply) << c.body << " in pieces of " << piece;
            // Every expected reply here that is not empty holds an '&', so Found matches a
            // non-empty reply.
            EXPECT_EQ(reader.Found(), !c.reply.empty()) << c.body;
            EXPECT_FALSE(reader.Overflowed());
        }
        // The one-shot ExtractReplyLine must agree with the reader on the whole body.
        EXPECT_EQ(ExtractReplyLine(c.body), c.reply);
    }
}

TEST(ReplyLine, ReadsNoMoreThanItsLimit)
{
    // The limit counts the bytes read. In the fourth case the 20 'x' bytes pass 16 before "1&2" is
    // reached, so the reader overflows. In the third the reply is complete within 6 bytes, so the
    // 1000 bytes after it never count against 8.
    struct Case { std::string body; std::size_t limit; bool found; bool overflowed; } cases[] = {
        {"abc&d\n", 6, true, false},                       // exactly the limit
        {"abc&d", 5, true, false},                         // last line ended by the end of the body
        {"abc&d\n" + std::string(1000, 'x'), 8, true, false},  // the rest is never read
        {std::string(20, 'x') + "\n1&2\n", 16, false, true},
        {"abcdef&1\n", 6, false, true},                    // the reply line itself is cut
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {0, 1, 3}) {
            ReplyLineReader reader = ReadInPieces(c.body, piece, c.limit);
            EXPECT_EQ(reader.Found(), c.found) << c.body.substr(0, 30) << " limit " << c.limit;
            EXPECT_EQ(reader.Overflowed(), c.overflowed) << c.body.substr(0, 30);
            // A line that was cut by the limit is not handed out in part.
            if (!c.found) {
                EXPECT_EQ(reader.ReplyLine(), "");
            }
        }
    }
}

TEST(VersionDecision, ComparesTheVersionWithTheDateAsText)
{
    using V = VersionVerdict;
    // LocalVersion drops the '-' from the date, and NewerVersion comes only when the reply's
    // version is greater as bytes. "20130501" against "20121201" first differs at the fourth byte,
    // '3' over '2'. The size text is everything after the first '&'. A reply with no '&', or one
    // that was not answered, never asks.
    struct Case { bool answered; std::string reply; std::string date; V verdict; std::string size; } cases[] = {
        {true, "20130501&9.9", "2012-12-01", V::NewerVersion, "9.9"},
        {true, "20130501&9.9", "2013-05-01", V::AlreadyLatest, "9.9"},
        {true, "20130501&9.9", "2013-06-01", V::AlreadyLatest, "9.9"},
        {true, "20130501&abc", "2012-12-01", V::NewerVersion, "abc"},
        {true, "20130501&1&2", "2012-12-01", V::NewerVersion, "1&2"},
        {true, "20130501&", "2012-12-01", V::NewerVersion, ""},
        {true, "&9.9", "2012-12-01", V::AlreadyLatest, "9.9"},
        {true, "&9.9", "", V::AlreadyLatest, "9.9"},
        {true, "20130501&9.9", "", V::NewerVersion, "9.9"},       // no date in the database
        {true, "9&1", "2012-12-01", V::NewerVersion, "1"},         // textual: "9" > "20121201"
        {true, "2013050&1", "2013-05-01", V::AlreadyLatest, "1"},  // and "2013050" < "20130501"
        {true, "2012-12-02&1", "2012-12-01", V::AlreadyLatest, "1"},  // only the local '-' go
        {true, "\xB0\xA1&1", "2012-12-01", V::NewerVersion, "1"},  // bytes compare unsigned
        {true, "", "2012-12-01", V::AlreadyLatest, ""},
        {true, "20130501", "2012-12-01", V::AlreadyLatest, ""},
        {false, "", "2012-12-01", V::ServerNotAnswering, ""},
        {false, "20130501&9.9", "2012-12-01", V::ServerNotAnswering, ""},
    };
    for (const Case& c : cases) {
        VersionDecision decision = DecideVersionReply(c.answered, c.reply, c.date);
        EXPECT_EQ(decision.verdict, c.verdict) << c.reply << " against " << c.date;
        EXPECT_EQ(decision.strSizeText, c.size) << c.reply;
    }
    // Every '-' goes and the other characters stay in order: "--2-0-" gives "20".
    EXPECT_EQ(LocalVersion("2012-12-01"), "20121201");
    EXPECT_EQ(LocalVersion("--2-0-"), "20");
}

TEST(VersionDecision, ExpectedSizeIsReadLikeAtofInMegabytes)
{
    // Megabytes are read as atof would, then times 1048576 and truncated toward zero: 9.9 gives
    // 10380902.4, so 10380902. 2047.999999 gives 2147483646.95, which still fits, but 2048 gives
    // 2^31, one past kMax, so it is clamped and flagged. -4096 clamps to kMin, and nan gives 0
    // with the flag.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case { std::string text; std::int32_t bytes; bool outOfRange; } cases[] = {
        {"9.9", 10380902, false},
        {"abc", 0, false},
        {"", 0, false},
        {" \t9.9MB", 10380902, false},
        {"+1.5e0", 1572864, false},
        {"-1", -1048576, false},
        {"0x10", 16 * 1048576, false},
        {".5", 524288, false},
        {"1e-9", 0, false},
        {"2047.999999", 2147483646, false},
        {"2048", kMax, true},
        {"1e400", kMax, true},
        {"inf", kMax, true},
        {"-inf", kMin, true},
        {"-4096", kMin, true},
        {"nan", 0, true},
        {std::string("1\0" "5", 3), 1048576, false},  // a C string ends at the NUL
    };
    for (const Case& c : cases) {
        ExpectedDownloadSize size = ParseExpectedDownloadSize(c.text);
        EXPECT_EQ(size.nBytes, c.bytes) << c.text;
        EXPECT_EQ(size.bOutOfRange, c.outOfRange) << c.text;
    }
}

TEST(VersionDecision, QuestionCarriesTheSizeText)
{
    // The size text sits in full-width parentheses between fixed words, with a space at each end,
    // even when it is empty.
    EXPECT_EQ(FormatUpdateQuestion("9.9"), " 检测到新版本（9.9），是否更新？ ");
    EXPECT_EQ(FormatUpdateQuestion(""), " 检测到新版本（），是否更新？ ");
    // The size text arrives in GBK and the expected question is UTF-8, so the text is converted as
    // it goes in.
    EXPECT_EQ(FormatUpdateQuestion(codepage::Utf8ToGbk("约10兆")), " 检测到新版本（约10兆），是否更新？ ");
    // 68 ASCII bytes then a double-byte character: only the ASCII fits beside the fixed words.
    std::string longText = std::string(68, '7') + codepage::Utf8ToGbk("兆") + "tail";
    EXPECT_EQ(FormatUpdateQuestion(longText), " 检测到新版本（" + std::string(68, '7') + "），是否更新？ ");
}

// --- the exchange with a real server ---

namespace {

// Check uses short limits by default: 5 s and 64 KiB for the reply.
VersionCheckResult Check(const std::string& url, long limitMs = 5000, std::size_t maxBytes = 64 * 1024)
{
    VersionCheckOptions options;
    options.strUrl = url;
    options.nTimeLimitMs = limitMs;
    options.nMaxReplyBytes = maxBytes;
    return RequestVersionReply(options);
}

}  // namespace

TEST(VersionCheckExchange, PostsTheRequestTheServerExpects)
{
    TestHttpServer server;
    std::mutex mutex;
    httplib::Request seen;
    int requests = 0;
    // The handler runs on the server's thread, so the request copy and the count are taken under
    // the mutex and read back only after the check has returned.
    server.Server().Post(kCheckPath, [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        seen = req;
        ++requests;
        res.set_content("20130501&9.9\r\n", "text/plain");
    });
    VersionCheckResult result = Check(server.Url(kCheckPath));
    ASSERT_TRUE(result.bAnswered) << result.strError;
    EXPECT_EQ(result.strReply, "20130501&9.9");
    EXPECT_EQ(result.nStatus, 200);

    std::lock_guard lock(mutex);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, kCheckPath);
    EXPECT_EQ(seen.body, "");
    // Each header must appear exactly once; Content-Length 0 goes with the empty body.
    struct Header { const char* name; const char* value; } expected[] = {
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Accept", "*/*"},
        {"User-Agent", "session"},
        {"Content-Length", "0"},
    };
    for (const Header& h : expected) {
        EXPECT_EQ(seen.get_header_value_count(h.name), 1u) << h.name;
        EXPECT_EQ(seen.get_header_value(h.name), h.value) << h.name;
    }
    EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(VersionCheckExchange, BodiesAsServersSendThem)
{
    using V = VersionVerdict;
    struct Case { std::string body; std::string reply; V verdict; } cases[] = {
        {"20130501&9.9", "20130501&9.9", V::NewerVersion},
        {"20130501&9.9\r\n", "20130501&9.9", V::NewerVersion},
        {"<ok>\r\n20130501&9.9\r\n", "20130501&9.9", V::NewerVersion},
        {"20130501", "", V::AlreadyLatest},
        {"&9.9", "&9.9", V::AlreadyLatest},
        {"20130501&abc", "20130501&abc", V::NewerVersion},
        {"20121201&9.9", "20121201&9.9", V::AlreadyLatest},
        {"", "", V::AlreadyLatest},
    };
    TestHttpServer server;
    std::mutex mutex;
    std::string body;
    // One handler serves every case: it reads the body under the mutex, and the loop swaps that
    // body before each check.
    server.Server().Post(kCheckPath, [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex);
        res.set_content(body, "text/plain");
    });
    for (const Case& c : cases) {
        {
            std::lock_guard lock(mutex);
            body = c.body;
        }
        VersionCheckResult result = Check(server.Url(kCheckPath));
        ASSERT_TRUE(result.bAnswered) << c.body << ": " << result.strError;
        EXPECT_EQ(result.strReply, c.reply) << c.body;
        // Against 2012-12-01 the reply "20121201&9.9" is equal, not greater, so it is
        // AlreadyLatest.
        EXPECT_EQ(DecideVersionReply(result.bAnswered, result.strReply, "2012-12-01").verdict, c.verdict)
            << c.body;
    }
}

TEST(VersionCheckExchange, EveryFailureMeansNoAnswer)
{
    TestHttpServer server;
    // Each of these statuses sends a body that would parse, so only the status can make the check
    // fail.
    for (int status : {404, 500, 302}) {
        std::string path = "/status" + std::to_string(status);
        server.Server().Post(path, [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("20130501&9.9\r\n", "text/plain");  // a body that must not count
        });
    }
    // Announces more than it sends, then hangs up.
    server.Server().Post("/cut", [](const httplib::Request&, httplib::Response& res) {
        // The length is declared as 100, but only 4 bytes are written before the provider returns
        // false, so the client gets a short body.
        res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("2013", 4);
            return false;
        });
    });
    server.Server().Post("/stall", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the response on the server thread, so the 400 ms limit runs out first.
        server.WaitForRelease();
        res.set_content("20130501&9.9", "text/plain");
    });
    // Half a reply line, then nothing more.
    server.Server().Post("/stall-in-body", [&](const httplib::Request&, httplib::Response& res) {
        // The first call sends "2013" and a later call waits, so the headers and part of the body
        // arrive and then nothing more.
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0)
                return sink.write("2013", 4);
            server.WaitForRelease();
            return false;
        });
    });
    // The 5000 'x' bytes are more than the 1024 bytes the loop allows, so the reply line after
    // them is never reached.
    server.Server().Post("/long", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'x') + "\n20130501&9.9\n", "text/plain");
    });

    // Each failure says why in the line the window adds below the specified message.
    struct Case { std::string url; const char* what; const char* reason; } cases[] = {
        {server.Url("/status404"), "404", "服务器返回错误（HTTP 404）"},
        {server.Url("/status500"), "500", "服务器返回错误（HTTP 500）"},
        {server.Url("/status302"), "302 without a location", "服务器返回错误（HTTP 302）"},
        {server.Url("/cut"), "cut short", "服务器的回答不完整"},
        {server.Url("/stall"), "stalled before answering", "服务器没有在限定时间内回答"},
        {server.Url("/stall-in-body"), "stalled in the body", "服务器没有在限定时间内回答"},
        {server.Url("/long"), "longer than the limit", "服务器的回答中没有版本信息"},
        {"http://127.0.0.1:" + std::to_string(RefusingPort()) + kCheckPath, "refused", "服务器拒绝连接"},
        {"file:///etc/passwd", "not HTTP", "不是 http 或 https 地址"},
        // The name service is not asked: a name with characters no host name has fails at once.
        {"http://no_such_host..invalid/", "unresolvable", "无法解析服务器的主机名"},
    };
    for (const Case& c : cases) {
        // A check that fails must still give ServerNotAnswering with an empty date. The reason is
        // searched for with find, so other words may surround it.
        VersionCheckResult result = Check(c.url, 400, 1024);
        EXPECT_FALSE(result.bAnswered) << c.what;
        EXPECT_FALSE(result.strError.empty()) << c.what;
        EXPECT_EQ(DecideVersionReply(result.bAnswered, result.strReply, "").verdict,
                  VersionVerdict::ServerNotAnswering)
            << c.what;
        const std::string reason = VersionCheckFailureDetail(result);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
}

TEST(VersionCheckExchange, ClosingTheProgramEndsAStalledCheck)
{
    std::mutex mutex;
    std::condition_variable arrived;
    bool held = false;
    TestHttpServer server;  // after what its handler uses, so it stops first
    server.Server().Post(kCheckPath, [&](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            held = true;
        }
        arrived.notify_all();
        server.WaitForRelease();
        res.set_content("20130501&9.9", "text/plain");
    });
    // The cancel flag is shared with the closer thread and passed to the check by pointer.
    std::atomic<bool> cancel{false};
    VersionCheckOptions options;
    options.strUrl = server.Url(kCheckPath);
    options.pCancel = &cancel;  // the 30 s limit stays: only the cancel can end it early
    // The program closes while the server holds the request.
    std::thread closer([&] {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(20), [&] { return held; });
        cancel = true;
    });
    VersionCheckResult result = RequestVersionReply(options);
    closer.join();
    EXPECT_FALSE(result.bAnswered);
    std::lock_guard lock(mutex);
    // If the wait had timed out, the cancel would have come before the request arrived; held being
    // true shows it came while the server held the request.
    EXPECT_TRUE(held);
}
