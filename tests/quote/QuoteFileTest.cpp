// Quote files: what is saved comes back the same, a file that is no quote of ours is refused
// with a reason, and a save never leaves a half-written file.
#include "quote/QuoteFile.h"

#include "tests/support/Fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace quote;

namespace {

// Builds a quote that reaches the edge of many fields. The customer name holds a double quote and
// a newline for JSON escaping. The issuer names a stamp file. One line has the largest list price
// at a rate of 1 (0.01 %), another is empty with price 0 at the largest quantity and rate 0, and
// tax is excluded at 650. A failed setter is reported by the EXPECTs in whichever test calls this.
Quote SampleQuote()
{
    Quote q;
    QuoteHeader& h = q.Header();
    h.strNumber = "BJ20261214-001";
    h.strCustomer = "上海\"阀门\"\n有限公司";
    h.strContact = "王经理";
    h.strPhone = "021-5555 0101";
    h.date = QDate(2026, 12, 14);
    h.nValidDays = 15;
    h.strNote = "含税，不含运费\n安装另计";
    h.strDelivery = "收款后 10 天";
    h.strPayment = "款到发货";
    h.strFreight = "包邮";
    h.issuer = QuoteIssuer{};
    h.issuer->strName = "温州奥斯特阀门有限公司";
    h.issuer->strAccount = "3301 0000 1234";
    h.issuer->strStamp = "0a1b2c.png";
    h.strMakerPhone = "400-820-1234";
    h.strPriceDate = "2026-12-01";
    std::string error;
    // 8750 is 87.5 %, the quote-wide rate that the first line takes through its nullopt rate.
    EXPECT_TRUE(q.SetRate(8750, error));
    EXPECT_TRUE(q.Add({"球阀", "Q41F-16P DN50", "个", 12850}, 3, std::nullopt, error));
    EXPECT_TRUE(q.Add({"闸阀", "Z41H-16C DN100", "台", 999999999999}, 1, 1, error));
    EXPECT_TRUE(q.Add({"", "", "", 0}, kMaxQuantity, 0, error));
    EXPECT_TRUE(q.SetTax(TaxMode::Excluded, 650, error));
    return q;
}

}  // namespace

TEST(QuoteFile, WhatIsSavedComesBackTheSame)
{
    testsupport::TempDir dir;
    const Quote q = SampleQuote();
    const std::string path = dir.File("报价.json");
    std::string error;
    ASSERT_TRUE(SaveQuoteFile(q, path, error)) << error;
    Quote loaded;
    ASSERT_TRUE(LoadQuoteFile(path, loaded, error)) << error;
    EXPECT_EQ(loaded, q);
    // Money is written as text, never as a JSON number.
    const QByteArray json = QuoteToJson(q);
    // The largest list price, 999999999999 cents, is written as the text 9999999999.99, so no cent
    // depends on a double; 650 comes out as "6.5".
    EXPECT_TRUE(json.contains("\"listPrice\": \"9999999999.99\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"version\": 2"));
    EXPECT_TRUE(json.contains("\"taxMode\": \"excluded\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"taxRate\": \"6.5\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"delivery\": \"收款后 10 天\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"stamp\": \"0a1b2c.png\"")) << json.toStdString();
    EXPECT_FALSE(json.contains("\"logo\"")) << json.toStdString();  // what is empty is left out

    // Sent without an issuer (none was filled in) is not the same as kept without one.
    Quote plain = q;
    // An issuer that is present but empty comes back present and Empty(). Only a reset optional is
    // left out of the file.
    plain.Header().issuer = QuoteIssuer{};
    ASSERT_TRUE(QuoteFromJson(QuoteToJson(plain), loaded, error)) << error;
    ASSERT_TRUE(loaded.Header().issuer.has_value());
    EXPECT_TRUE(loaded.Header().issuer->Empty());
    plain.Header().issuer.reset();
    ASSERT_TRUE(QuoteFromJson(QuoteToJson(plain), loaded, error)) << error;
    EXPECT_FALSE(loaded.Header().issuer.has_value());
    // Reloads the saved file, since the two round trips above overwrote loaded.
    ASSERT_TRUE(LoadQuoteFile(path, loaded, error)) << error;

    // Saved again over itself: replaced whole, nothing else left in the folder.
    ASSERT_TRUE(loaded.SetQuantity(0, 4, error));
    ASSERT_TRUE(SaveQuoteFile(loaded, path, error)) << error;
    Quote again;
    ASSERT_TRUE(LoadQuoteFile(path, again, error)) << error;
    EXPECT_EQ(again.Lines()[0].nQuantity, 4);
    // Only 报价.json remains: the save leaves no temporary or backup file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(QuoteFile, FilesThatAreNoQuoteAreRefusedWithAReason)
{
    const std::string good = QuoteToJson(SampleQuote()).toStdString();
    // Returns good with the first occurrence of from replaced by to. A pattern that is not found
    // fails the test and the text is returned unchanged, so a stale pattern cannot pass silently.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    struct Case {
        std::string json;
        const char* reason;  // part of the message
    } cases[] = {
        {"", "不是有效的 JSON"},
        {good.substr(0, good.size() / 2), "不是有效的 JSON"},
        {"[1, 2]", "不是 Quorvel 报价单文件"},
        {with("quorvel-quote", "other"), "不是 Quorvel 报价单文件"},
        {with("\"version\": 2", "\"version\": 3"), kNewerVersionText},
        {with("\"version\": 2", "\"version\": \"2\""), "版本号"},
        {with("\"excluded\"", "\"exclusive\""), "表头的“taxMode”"},
        {with("\"taxRate\": \"6.5\"", "\"taxRate\": \"113\""), "表头的“taxRate”"},
        {with("\"lines\"", "\"rows\""), "缺少表头或明细"},
        {with("\"date\": \"2026-12-14\"", "\"date\": \"2026-02-30\""), "表头的“date”"},
        {with("\"validDays\": 15", "\"validDays\": -1"), "表头的“validDays”"},
        {with("\"rate\": \"87.5\"", "\"rate\": \"100.5\""), "表头的“rate”"},
        {with("\"quantity\": 3", "\"quantity\": 0"), "第 1 行的“quantity”"},
        {with("\"quantity\": 3", "\"quantity\": 2.5"), "第 1 行的“quantity”"},
        {with("\"listPrice\": \"128.50\"", "\"listPrice\": 128.5"), "第 1 行的“listPrice”"},
        {with("\"listPrice\": \"9999999999.99\"", "\"listPrice\": \"10000000000.01\""), "第 2 行的“listPrice”"},
        {with("\"model\": \"Q41F-16P DN50\"", "\"model\": 7"), "第 1 行的“model”"},
        // A kept issuer names copies in the quotes folder, never a file elsewhere.
        {with("\"0a1b2c.png\"", "\"/home/someone/secret.png\""), "我方信息的图片应为文件名"},
        {with("\"0a1b2c.png\"", "\"../x.png\""), "我方信息的图片应为文件名"},
        {with("\"name\": \"温州奥斯特阀门有限公司\"", "\"name\": 1"), "我方信息的“name”"},
        // Every line fits, the total does not.
        {with("\"quantity\": 3", "\"quantity\": 88936321"), kAmountTooLarge},
    };
    for (const Case& c : cases) {
        Quote q = SampleQuote();
        const Quote before = q;
        std::string error;
        EXPECT_FALSE(QuoteFromJson(QByteArray::fromStdString(c.json), q, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(q, before) << c.reason;
    }
}

TEST(QuoteFile, AFileFromBeforeTaxLoadsWithoutTax)
{
    const char* v1 = R"({"format": "quorvel-quote", "version": 1,
        "header": {"customer": "温州贸易", "contact": "", "phone": "", "date": "2026-12-14",
                   "validDays": 30, "note": "", "makerPhone": "", "priceDate": "", "rate": "90"},
        "lines": [{"name": "球阀", "model": "Q41F", "unit": "个", "listPrice": "5552.55", "quantity": 3}]})";
    Quote q;
    std::string error;
    // This version 1 text has no taxMode or taxRate.
    ASSERT_TRUE(QuoteFromJson(QByteArray(v1), q, error)) << error;
    // A file without tax fields loads as TaxMode::None, with the gross equal to the amount.
    EXPECT_FALSE(q.HasTax());
    EXPECT_EQ(q.Header().taxMode, TaxMode::None);
    EXPECT_EQ(q.Totals().gross, q.Totals().amount);
    EXPECT_EQ(q.Totals().amount, 1499190);  // 4997.30 × 3
}

TEST(QuoteFile, AFailedSaveOrLoadNamesTheFileAndKeepsWhatWasThere)
{
    testsupport::TempDir dir;
    std::string error;
    Quote q;
    // Each failure puts the file's name in the error.
    EXPECT_FALSE(LoadQuoteFile(dir.File("none.json"), q, error));
    EXPECT_NE(error.find("none.json"), std::string::npos) << error;
    // A folder given as the file to load is refused.
    EXPECT_FALSE(LoadQuoteFile(dir.path(), q, error));  // a folder
    const std::string bad = testsupport::WriteTextFile(dir.path(), "bad.json", "{\"format\": \"quorvel-quote\"");
    EXPECT_FALSE(LoadQuoteFile(bad, q, error));
    EXPECT_NE(error.find("bad.json"), std::string::npos) << error;

    // A folder stands where the file should go: the save fails, and the folder is untouched.
    const std::string folder = dir.File("taken.json");
    std::filesystem::create_directory(folder);
    // A directory at the target makes the save fail, and the directory is neither removed nor
    // replaced.
    EXPECT_FALSE(SaveQuoteFile(SampleQuote(), folder, error));
    EXPECT_NE(error.find("taken.json"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A save into a parent folder that does not exist fails and creates nothing.
    EXPECT_FALSE(SaveQuoteFile(SampleQuote(), dir.File("missing/q.json"), error));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // bad.json, taken.json
}

// Why a file was not read is told apart: a later version's file is kept as it is by the window,
// a file over 16 MB is refused from its size alone (it could be sparse, or not end at all).
TEST(QuoteFile, LoadSaysWhyAFileWasNotRead)
{
    testsupport::TempDir dir;
    std::string newer = QuoteToJson(SampleQuote()).toStdString();
    const std::string version = "\"version\": " + std::to_string(kQuoteFileVersion);
    // The version is raised to 99, past kQuoteFileVersion, so the file counts as newer rather than
    // invalid.
    newer.replace(newer.find(version), version.size(), "\"version\": 99");
    // huge is a copy of good.json grown just past kMaxQuoteFileBytes, so only its size can refuse
    // it.
    const std::string huge = dir.File("huge.json");
    std::filesystem::copy_file(
        testsupport::WriteTextFile(dir.path(), "good.json", QuoteToJson(SampleQuote()).toStdString()), huge);
    std::filesystem::resize_file(huge, kMaxQuoteFileBytes + 1);  // sparse: nothing is written
    const std::string fifo = dir.File("pipe.json");
    // A FIFO with no writer. A blocking open for reading would wait for one, so this case only
    // finishes if the loader turns it away first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        QuoteFileProblem problem;
        const char* says;
    } cases[] = {
        {dir.File("good.json"), QuoteFileProblem::None, ""},
        {testsupport::WriteTextFile(dir.path(), "newer.json", newer), QuoteFileProblem::NewerVersion,
         kNewerVersionText},
        {huge, QuoteFileProblem::TooLarge, "超过 16 MB"},
        {fifo, QuoteFileProblem::Unreadable, "不是普通文件"},
        {dir.File("none.json"), QuoteFileProblem::Missing, "不存在"},
        {testsupport::WriteTextFile(dir.path(), "bad.json", "{"), QuoteFileProblem::Invalid, "不是有效的 JSON"},
    };
    for (const Case& c : cases) {
        Quote q;
        std::string error;
        // problem starts as a value other than None, so the good file proves the loader sets None
        // on success. The return value must be true exactly when no problem is reported.
        QuoteFileProblem problem = QuoteFileProblem::Unreadable;
        EXPECT_EQ(LoadQuoteFile(c.path, q, error, &problem), c.problem == QuoteFileProblem::None) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
        // For the good file says is empty, which find always matches.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}
