/*
 * Tests the signed release statement in three ways: the one text form it is written in and the
 * parser that refuses anything outside that form, the verdict reached from the newest signing time
 * already seen and a given clock, and CheckRelease fetching the statement and its signature over
 * HTTP from a local server. The fixture's handlers read m_strText, m_strSignature and m_bDribble
 * at each request, so a test changes those members and then calls Check. All times are whole
 * seconds since the Unix epoch.
 */
#include "update/ReleaseCheck.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/update/TestHttpServer.h"
#include "update/Ed25519.h"
#include "update/SignatureCheck.h"

namespace {

constexpr std::int64_t kSigned = 1796000000;  // 2026-11-30T00:53:20Z
constexpr std::int64_t kDay = 86400;

// A statement that parses and is fresh from kSigned until one second before its thirtieth day
// ends. Its digest is 64 lower-case hex characters, the only digest form the parser accepts.
ReleaseStatement Sample()
{
    ReleaseStatement statement;
    statement.strVersion = "20270201";
    statement.nSize = 2949120;
    statement.strSha256 = std::string(64, 'a');
    statement.nSignedAt = kSigned;
    statement.nExpiresAt = kSigned + 30 * kDay;
    return statement;
}

// Signs the exact bytes of text and returns the base64 signature plus a line feed, the form served
// as release.json.sig. Any later change to text leaves the signature covering other bytes.
std::string SignatureLine(const ed25519::PrivateKey& key, const std::string& text)
{
    std::string why;
    return ed25519::EncodeBase64(*key.Sign({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, why)) +
           "\n";
}

}  // namespace

TEST(ReleaseStatementFormat, WrittenInOneFormAndReadBack)
{
    const std::string text = FormatReleaseStatement(Sample());
    // The writer fixes the member order, writes times in UTC ending in Z, and ends with a newline.
    // Thirty days after 00:53:20 on 30 November falls on 30 December.
    EXPECT_EQ(text, "{\"format\":1,\"version\":\"20270201\",\"size\":2949120,\"sha256\":\"" + std::string(64, 'a') +
                        "\",\"signed\":\"2026-11-30T00:53:20Z\",\"expires\":\"2026-12-30T00:53:20Z\"}\n");
    std::string why;
    std::optional<ReleaseStatement> read = ParseReleaseStatement(text, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->strVersion, "20270201");
    EXPECT_EQ(read->nSize, 2949120u);
    EXPECT_EQ(read->nSignedAt, kSigned);
    EXPECT_EQ(read->nExpiresAt, kSigned + 30 * kDay);
}

TEST(ReleaseStatementFormat, AnythingElseIsRefused)
{
    const std::string sha = std::string(64, 'a');
    auto with = [&sha](const std::string& members) { return "{\"format\":1," + members + "}"; };
    const std::string good = "\"version\":\"20270201\",\"size\":5,\"sha256\":\"" + sha +
                             "\",\"signed\":\"2026-11-30T08:53:20Z\",\"expires\":\"2026-12-30T08:53:20Z\"";
    // Blanks between tokens and unknown members are accepted. Everything else is strict: format
    // must be the number 1, no member may appear twice, size must be a non-negative number, the
    // digest must be lower case, days must exist, expiry must fall after signing, strings may hold
    // no escapes, nothing may follow the object, and a 5000-character note goes over the length
    // limit.
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    } cases[] = {
        {"as written", with(good), true},
        {"blanks between tokens", " {\n \"format\" : 1 , " + good + " }\n", true},
        {"an unknown member", with(good + ",\"note\":\"for the dealers\""), true},
        {"format 2", "{\"format\":2," + good + "}", false},
        {"format as a string", "{\"format\":\"1\"," + good + "}", false},
        {"a member twice", with(good + ",\"size\":6"), false},
        {"size as a string",
         with("\"version\":\"20270201\",\"size\":\"5\",\"sha256\":\"" + sha +
              "\",\"signed\":\"2026-11-30T08:53:20Z\",\"expires\":\"2026-12-30T08:53:20Z\""),
         false},
        {"a negative size",
         with("\"version\":\"20270201\",\"size\":-5,\"sha256\":\"" + sha +
              "\",\"signed\":\"2026-11-30T08:53:20Z\",\"expires\":\"2026-12-30T08:53:20Z\""),
         false},
        {"upper-case digest",
         with("\"version\":\"20270201\",\"size\":5,\"sha256\":\"" + std::string(64, 'A') +
              "\",\"signed\":\"2026-11-30T08:53:20Z\",\"expires\":\"2026-12-30T08:53:20Z\""),
         false},
        {"a day that does not exist",
         with("\"version\":\"20270201\",\"size\":5,\"sha256\":\"" + sha +
              "\",\"signed\":\"2026-02-30T08:53:20Z\",\"expires\":\"2026-12-30T08:53:20Z\""),
         false},
        {"expires before signed",
         with("\"version\":\"20270201\",\"size\":5,\"sha256\":\"" + sha +
              "\",\"signed\":\"2026-11-30T08:53:20Z\",\"expires\":\"2026-11-30T08:53:20Z\""),
         false},
        {"an escape in a string", with(good + ",\"note\":\"a\\\"b\""), false},
        {"text after the object", with(good) + "x", false},
        {"not an object", "[1]", false},
        {"too long", with(good + ",\"note\":\"" + std::string(5000, 'x') + "\""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(ParseReleaseStatement(c.text, why).has_value(), c.valid) << why;
    }
}

TEST(ReleaseStatementJudgement, OlderRefusedExpiredFlaggedByTheClockGiven)
{
    const ReleaseStatement statement = Sample();
    // A newestSeen of 0 or one equal to nSignedAt passes, and one second later is Refused. The
    // statement stays Fresh while now is below nExpiresAt, so kSigned + 30 * kDay - 1 is Fresh and
    // kSigned + 30 * kDay is Expired.
    struct Case {
        const char* what;
        std::int64_t newestSeen;
        std::int64_t now;
        ReleaseVerdict verdict;
    } cases[] = {
        {"first seen, fresh", 0, kSigned + kDay, ReleaseVerdict::Fresh},
        {"seen before, the same", kSigned, kSigned + kDay, ReleaseVerdict::Fresh},
        {"the last second", kSigned, kSigned + 30 * kDay - 1, ReleaseVerdict::Fresh},
        {"expired", kSigned, kSigned + 30 * kDay, ReleaseVerdict::Expired},
        {"clock moved to 2035", 0, 2051222400, ReleaseVerdict::Expired},
        {"older than one seen", kSigned + 1, kSigned + kDay, ReleaseVerdict::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeRelease(statement, c.newestSeen, c.now), c.verdict) << c.what;
    // The warning gives the expiry day from nExpiresAt as a date only.
    EXPECT_EQ(ReleaseExpiredMessage(statement), "厂家价格签名已于 2026-12-30 过期，当前价格可能不是最新，请联系厂家");
}

// The statement and its signature from a real server on 127.0.0.1, as the check fetches them.
class ReleaseCheckTest : public ::testing::Test {
protected:
    // m_key signs everything that is served and is the only key Check passes. m_other shows that a
    // valid signature from an unlisted key is refused.
    void SetUp() override
    {
        std::string why;
        m_key.emplace(std::move(*ed25519::PrivateKey::Generate(why)));
        m_other.emplace(std::move(*ed25519::PrivateKey::Generate(why)));
        m_strText = FormatReleaseStatement(Sample());
        m_strSignature = SignatureLine(*m_key, m_strText);
        httplib::Server& s = m_server.Server();
        s.Get("/price/release.json", [this](const httplib::Request&, httplib::Response& res) {
            // Dribble mode promises 100000 bytes but sends one byte per call, after a wait of up
            // to 100 ms each time.
            if (m_bDribble) {
                res.set_content_provider(100000, "application/json", [this](size_t, size_t, httplib::DataSink& sink) {
                    m_server.WaitForRelease(std::chrono::milliseconds(100));
                    return sink.write("{", 1);
                });
                return;
            }
            // With no text, the server answers 404, which the check reports as NotServed rather
            // than Refused.
            if (m_strText.empty())
                res.status = 404;
            res.set_content(m_strText, "application/json");
        });
        s.Get("/price/release.json.sig", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_strSignature, "text/plain");
        });
    }

    ReleaseCheck Check(std::int64_t newestSeen = 0, std::int64_t now = kSigned + 1)
    {
        ReleaseCheckOptions options;
        // The statement URL comes from the price database URL. It must resolve to
        // /price/release.json on the same server, or no handler answers.
        options.strUrl = ReleaseStatementUrl(m_server.Url("/price/price.mdb"));
        options.strPublicKeys = ed25519::EncodeBase64(m_key->Public());
        options.nNewestSeen = newestSeen;
        options.nNow = now;
        // The one-second low-speed limit lets the dribble test finish inside its 15 seconds. The
        // clock and the newest-seen time come only from the arguments.
        options.nLowSpeedSeconds = 1;
        return CheckRelease(options);
    }

    std::optional<ed25519::PrivateKey> m_key;
    std::optional<ed25519::PrivateKey> m_other;
    std::string m_strText;
    std::string m_strSignature;
    bool m_bDribble = false;
    TestHttpServer m_server;
};

TEST_F(ReleaseCheckTest, VerifiedStatementsAreJudged)
{
    ReleaseCheck check = Check();
    ASSERT_EQ(check.verdict, ReleaseVerdict::Fresh) << check.strWhy;
    EXPECT_EQ(check.statement.strVersion, "20270201");
    EXPECT_EQ(Check(0, kSigned + 31 * kDay).verdict, ReleaseVerdict::Expired);
    check = Check(kSigned + kDay);
    EXPECT_EQ(check.verdict, ReleaseVerdict::Refused);
    EXPECT_NE(check.strWhy.find("older than the statement"), std::string::npos) << check.strWhy;
}

TEST_F(ReleaseCheckTest, WhatCannotBeBelievedIsRefused)
{
    const std::string text = m_strText;
    const std::string signature = m_strSignature;
    std::string changed = text;
    // Changing the version after signing leaves a well-formed statement whose bytes the signature
    // no longer matches.
    changed.replace(changed.find("20270201"), 8, "20990101");
    struct Case {
        const char* what;
        std::string text;
        std::string signature;
    } cases[] = {
        {"a changed statement", changed, signature},
        {"signed by another key", text, SignatureLine(*m_other, text)},
        {"a blank added after the signed bytes", text + " ", signature},
        {"no signature", text, "not found"},
        {"signed but not a statement", "{\"format\":1}\n", SignatureLine(*m_key, "{\"format\":1}\n")},
    };
    // Refused covers bytes the signature does not match, even a single trailing blank the parser
    // would accept. It also covers correctly signed bytes that do not parse as a statement.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_strText = c.text;
        m_strSignature = c.signature;
        ReleaseCheck check = Check();
        EXPECT_EQ(check.verdict, ReleaseVerdict::Refused);
        EXPECT_FALSE(check.strWhy.empty());
    }
}

TEST_F(ReleaseCheckTest, NoStatementNoKeysAndADribblingServer)
{
    m_strText.clear();
    EXPECT_EQ(Check().verdict, ReleaseVerdict::NotServed);

    ReleaseCheckOptions options;
    options.strUrl = m_server.Url("/price/release.json");
    // With no public keys nothing can be verified, so the result is NotChecked instead of a
    // verdict.
    EXPECT_EQ(CheckRelease(options).verdict, ReleaseVerdict::NotChecked);

    m_bDribble = true;
    const auto start = std::chrono::steady_clock::now();
    ReleaseCheck check = Check();
    EXPECT_EQ(check.verdict, ReleaseVerdict::Refused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}
