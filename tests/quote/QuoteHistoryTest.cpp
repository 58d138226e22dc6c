// 历史报价单: the list read through its index always agrees with the kept files, whatever
// changed them (a quote kept again, removed, damaged, the index itself damaged, two processes at
// once); and a kept quote goes out with the issuer it was sent with.
#include "quote/QuoteHistory.h"

#include "quote/QuoteFile.h"
#include "quote/QuoteIssuer.h"
#include "quote/QuoteNumbering.h"
#include "tests/support/Fixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace quote;

namespace {

Quote Sample(const std::string& number, QDate date, const std::string& customer, int lines)
{
    Quote q;
    q.Header().strNumber = number;
    q.Header().date = date;
    q.Header().strCustomer = customer;
    std::string error;
    for (int i = 0; i < lines; ++i)
        EXPECT_TRUE(q.Add({"球阀", "Q41F-" + std::to_string(i), "个", 12850 + i}, 1 + i, std::nullopt, error)) << error;
    return q;
}

void Keep(const std::string& folder, const Quote& q)
{
    std::string error;
    ASSERT_TRUE(KeepNumberedQuote(folder, q, error)) << error;
}

// The list through the index, checked against the files read one by one.
std::vector<SentQuote> Listed(const std::string& folder, std::vector<std::string>* unreadable = nullptr)
{
    std::vector<std::string> viaIndex, direct;
    std::vector<SentQuote> list = ListSentQuotes(folder, viaIndex);
    EXPECT_EQ(list, ReadEverySentQuote(folder, direct));
    std::sort(direct.begin(), direct.end());
    EXPECT_EQ(viaIndex, direct);
    if (unreadable)
        *unreadable = viaIndex;
    return list;
}

std::vector<std::string> Numbers(const std::vector<SentQuote>& list)
{
    std::vector<std::string> numbers;
    for (const SentQuote& q : list)
        numbers.push_back(q.strNumber + " " + q.strCustomer + " " + std::to_string(q.nLines));
    return numbers;
}

std::string Png(const std::string& path, QColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

}  // namespace

TEST(QuoteHistory, TheIndexFollowsEveryChangeOfTheKeptQuotes)
{
    testsupport::TempDir dir;
    const std::string folder = dir.path();
    const std::string quotes = dir.File(QuoteNumbering::kQuotesFolder);
    EXPECT_TRUE(Listed(folder).empty());  // no quotes folder yet

    Keep(folder, Sample("BJ20261214-001", QDate(2026, 12, 14), "温州贸易", 2));
    Keep(folder, Sample("BJ20261214-002", QDate(2026, 12, 14), "杭州机电", 3));
    Keep(folder, Sample("BJ20261215-001", QDate(2026, 12, 15), "上海阀门", 1));
    EXPECT_EQ(Numbers(Listed(folder)),
              (std::vector<std::string>{"BJ20261215-001 上海阀门 1", "BJ20261214-002 杭州机电 3",
                                        "BJ20261214-001 温州贸易 2"}));
    ASSERT_TRUE(std::filesystem::exists(quotes + "/" + kHistoryIndexFile));

    // Kept again under its number (as every change of the open quote is), with the same size: the
    // inode and the time still tell.
    Keep(folder, Sample("BJ20261214-002", QDate(2026, 12, 14), "宁波机电", 3));
    std::filesystem::remove(quotes + "/BJ20261215-001.json");
    testsupport::WriteTextFile(quotes, "broken.json", "{");
    std::vector<std::string> unreadable;
    EXPECT_EQ(Numbers(Listed(folder, &unreadable)),
              (std::vector<std::string>{"BJ20261214-002 宁波机电 3", "BJ20261214-001 温州贸易 2"}));
    EXPECT_EQ(unreadable, std::vector<std::string>{quotes + "/broken.json"});
    Listed(folder, &unreadable);  // still named when the index answers for it
    EXPECT_EQ(unreadable, std::vector<std::string>{quotes + "/broken.json"});

    // An index that is damaged, or not ours, is rebuilt from the files.
    for (const char* bad : {"{", R"({"format": "quorvel-history-index", "version": 1, "quoteVersion": 2,
                                     "quotes": [{"file": "BJ20261214-001.json", "stat": "1:2:3.4", "number": "X"}]})"}) {
        testsupport::WriteTextFile(quotes, kHistoryIndexFile, bad);
        EXPECT_EQ(Listed(folder).size(), 2u) << bad;
    }
    // Once in step, a listing leaves the index as it is.
    const auto written = std::filesystem::last_write_time(quotes + "/" + kHistoryIndexFile);
    Listed(folder);
    EXPECT_EQ(std::filesystem::last_write_time(quotes + "/" + kHistoryIndexFile), written);
}

// The window and the command line keeping quotes at the same time, each listing them as it goes
// (which writes the index) and each keeping its earlier quotes again with another customer.
TEST(QuoteHistory, TwoProcessesKeepingQuotesAtOnceLeaveTheListRight)
{
    testsupport::TempDir dir;
    const std::string folder = dir.path();
    constexpr int kEach = 30;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    const std::string who = child == 0 ? "child" : "parent";
    bool ok = true;
    std::string last;
    for (int i = 0; i < kEach && ok; ++i) {
        std::string error, notice;
        const std::optional<std::string> number = QuoteNumbering(folder).Next("BJ", QDate(2026, 12, 14), error, notice);
        ok = number.has_value();
        if (!ok)
            break;
        ok = KeepNumberedQuote(folder, Sample(*number, QDate(2026, 12, 14), who, 1 + i % 4), error);
        if (!last.empty())
            ok = ok && KeepNumberedQuote(folder, Sample(last, QDate(2026, 12, 14), who + " again", 1), error);
        last = *number;
        std::vector<std::string> unreadable;
        ok = ok && ListSentQuotes(folder, unreadable).size() >= static_cast<std::size_t>(i + 1) && unreadable.empty();
    }
    if (child == 0)
        _exit(ok ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::vector<SentQuote> list = Listed(folder);
    ASSERT_EQ(list.size(), 2u * kEach);
    EXPECT_EQ(list.front().strNumber, "BJ20261214-060");
    EXPECT_EQ(
        std::count_if(list.begin(), list.end(), [](const SentQuote& q) { return q.strCustomer.ends_with(" again"); }),
        2 * (kEach - 1));
}

TEST(QuoteHistory, AKeptQuoteGoesOutWithTheIssuerItWasSentWith)
{
    testsupport::TempDir dir;
    const std::string folder = dir.File("data");
    QuoteIssuer first;
    first.strName = "温州奥斯特阀门有限公司";
    first.strLogo = Png(dir.File("red.png"), Qt::red);
    first.strStamp = Png(dir.File("stamp.png"), QColor(200, 0, 0, 120));
    std::string error, notice;
    ASSERT_TRUE(SaveIssuer(folder, first, error)) << error;
    ASSERT_TRUE(LoadIssuer(folder, first, error, notice)) << error;

    Quote sent = Sample("BJ20261214-001", QDate(2026, 12, 14), "温州贸易", 2);
    QuoteIssuer kept;
    ASSERT_TRUE(KeepIssuerForQuote(folder, first, kept, error)) << error;
    EXPECT_TRUE(IsKeptImageName(kept.strLogo)) << kept.strLogo;
    sent.Header().issuer = kept;
    Keep(folder, sent);
    // Sent again with the same pictures: no second copy of them.
    ASSERT_TRUE(KeepIssuerForQuote(folder, first, kept, error)) << error;
    const std::string images = folder + "/" + QuoteNumbering::kQuotesFolder + "/" + kKeptIssuerImages;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(images), {}), 2);

    // The issuer changes its name and its logo afterwards.
    QuoteIssuer now = first;
    now.strName = "奥斯特阀门集团";
    now.strLogo = Png(dir.File("blue.png"), Qt::blue);
    ASSERT_TRUE(SaveIssuer(folder, now, error)) << error;
    ASSERT_TRUE(LoadIssuer(folder, now, error, notice)) << error;

    std::vector<std::string> unreadable;
    Quote reopened;
    ASSERT_TRUE(LoadQuoteFile(ListSentQuotes(folder, unreadable).at(0).strPath, reopened, error)) << error;
    const QuoteIssuer out = IssuerOf(reopened, folder, now);
    EXPECT_EQ(out.strName, "温州奥斯特阀门有限公司");
    EXPECT_EQ(QImage(QString::fromStdString(out.strLogo)).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(QImage(QString::fromStdString(out.strStamp)).isNull());
    // Copied as a new quote, it goes out as the issuer is now; so does a quote kept before the
    // issuer was kept with it.
    EXPECT_EQ(IssuerOf(CopyAsNewQuote(reopened, QDate(2026, 12, 20)), folder, now), now);
    reopened.Header().issuer.reset();
    EXPECT_EQ(IssuerOf(reopened, folder, now), now);

    // A picture that cannot be read is left off, and said.
    QuoteIssuer gone = now;
    gone.strStamp = dir.File("none.png");
    EXPECT_FALSE(KeepIssuerForQuote(folder, gone, kept, error));
    EXPECT_NE(error.find("none.png"), std::string::npos) << error;
    EXPECT_EQ(kept.strStamp, "");
    EXPECT_EQ(kept.strName, now.strName);
}
