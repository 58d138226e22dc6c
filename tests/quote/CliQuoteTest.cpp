// quorvel-cli quote: a quote from a CSV of models and quantities at the prices of a database made
// by quorvel-pricedb, printed as TSV and written as PDF and workbook; a CSV line that cannot be
// quoted is named, and then no file is written.
#include "quote/QuoteFile.h"
#include "tests/support/Fixture.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Runs the built command-line tool with args and returns its standard output, standard error and
// exit code, which each test below checks.
testsupport::ToolRun Cli(const std::vector<std::string>& args)
{
    return testsupport::RunTool(QUORVEL_CLI, args);
}

// Builds a price database in dir from CSV text and returns its path. The quoted model with a comma
// inside tests CSV quoting. Its 0.01 price drives the half-cent case. BIG-1 at 9999999999 fits the
// 10^10 yuan limit once but not twice, which the error test relies on. The PDF check for the phone
// text depends on the last table given here.
std::string Database(const testsupport::TempDir& dir)
{
    return testsupport::MakeDatabase(dir.path(),
                                     "seq,name,model,unit,qty,price\n"
                                     "17,球阀,Q41F-16P DN50,个,10,5552.55\n"
                                     "42,闸阀,\"Z41H-16C, DN80\",台,2,0.01\n"
                                     "99,截止阀,J41H-16C DN100,台,1,51.1\n"
                                     "100,大型阀门,BIG-1,台,1,9999999999\n",
                                     std::string_view("seq,name,model,unit,qty,price\n1,球阀,Q41F-16P DN50,个,10,11\n"),
                                     "kind,line,text\n4,1,2026-12-01\n5,1,0577-1234 5678\n");
}

}  // namespace

TEST(CliQuote, PrintsTheLinesAndTotalsAndWritesTheFilesAskedFor)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    // A byte-order mark, CRLF endings, a blank line, spaces around fields and a last line with no
    // rate field are all accepted. An empty or missing rate takes --rate, so the first and last
    // lines are the same model at the same rate and come out as one line of quantity 3 (2 + 1).
    const std::string csv = testsupport::WriteTextFile(dir.path(), "lines.csv",
                                                       "\xEF\xBB\xBFmodel,qty,rate\r\n"
                                                       "Q41F-16P DN50,2,\r\n"
                                                       "\"Z41H-16C, DN80\",1,50\r\n"
                                                       "\r\n"
                                                       " J41H-16C DN100 , 3 ,87.5\r\n"
                                                       "Q41F-16P DN50,1\r\n");
    const std::string pdf = dir.File("out.pdf"), xlsx = dir.File("out.xlsx");
    const testsupport::ToolRun run = Cli({"--db", db, "quote", csv, "--customer", "温州贸易", "--rate", "90",
                                          "--date=2026-12-14", "--pdf", pdf, "--xlsx", xlsx});
    ASSERT_EQ(run.exitCode, 0) << run.output();
    EXPECT_EQ(run.err, "");
    // Worked numbers at --rate 90: 5552.55 × 0.9 = 4997.295 rounds half up to 4997.30, and × 3
    // gives 14991.90. The 0.01 line at 50 % is half a cent, which goes up to 0.01. 51.10 × 87.5 %
    // = 44.7125 rounds to 44.71, and × 3 gives 134.13. That makes 15126.04 over 7 pieces, which 大写
    // spells out.
    EXPECT_EQ(run.out,
              "序号\t产品名称\t型号规格\t单位\t数量\t面价(元)\t折扣率\t单价(元)\t金额(元)\n"
              "1\t球阀\tQ41F-16P DN50\t个\t3\t5552.55\t90\t4997.30\t14991.90\n"
              "2\t闸阀\tZ41H-16C, DN80\t台\t1\t0.01\t50\t0.01\t0.01\n"
              "3\t截止阀\tJ41H-16C DN100\t台\t3\t51.10\t87.5\t44.71\t134.13\n"
              "合计\t7\t15126.04\n"
              "大写\t壹万伍仟壹佰贰拾陆元零肆分\n");
    // The PDF is read back as text to find the customer, the date, the phone text from the
    // database, the total and the one-page footer. The workbook is only checked for being
    // non-empty.
    const testsupport::ToolRun text = testsupport::RunTool("/usr/bin/pdftotext", {pdf, "-"});
    EXPECT_NE(text.out.find("温州贸易"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("2026-12-14"), std::string::npos);
    EXPECT_NE(text.out.find("0577-1234 5678"), std::string::npos);
    EXPECT_NE(text.out.find("15126.04"), std::string::npos);
    EXPECT_NE(text.out.find("第 1 页 / 共 1 页"), std::string::npos);
    EXPECT_TRUE(std::filesystem::file_size(xlsx) > 0);

    // Without files asked for, only the TSV; the date defaults to today's, the rate to 100.
    const testsupport::ToolRun plain = Cli({"--db", db, "quote", csv});
    ASSERT_EQ(plain.exitCode, 0) << plain.output();
    // At the default rate of 100 the unit price equals the list price: 5552.55 × 3 = 16657.65.
    EXPECT_NE(plain.out.find("1\t球阀\tQ41F-16P DN50\t个\t3\t5552.55\t100\t5552.55\t16657.65\n"), std::string::npos)
        << plain.out;
}

TEST(CliQuote, TaxAddsItsColumnsAndTotalsOnlyWhenAskedFor)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    const std::string csv = testsupport::WriteTextFile(dir.path(), "lines.csv",
                                                       "model,qty,rate\n"
                                                       "Q41F-16P DN50,3,\n"
                                                       "\"Z41H-16C, DN80\",1,50\n"
                                                       "J41H-16C DN100,3,87.5\n");
    // Prices with tax: 税额 per line, the amounts stay as they are.
    const testsupport::ToolRun in = Cli({"--db", db, "quote", csv, "--rate", "90", "--tax-rate", "13"});
    ASSERT_EQ(in.exitCode, 0) << in.output();
    // With tax included at 13 %, each amount is the gross. Its net is amount / 1.13 rounded half
    // up, and the tax is the rest: 14991.90 / 1.13 = 13267.168… gives 13267.17 net and 1724.73
    // tax. The 0.01 line carries none. The taxes add to 1740.16, so the net is 15126.04 − 1740.16
    // = 13385.88 and 价税合计 equals 合计.
    EXPECT_EQ(in.out,
              "序号\t产品名称\t型号规格\t单位\t数量\t面价(元)\t折扣率\t单价(元)\t金额(元)\t税额(元)\n"
              "1\t球阀\tQ41F-16P DN50\t个\t3\t5552.55\t90\t4997.30\t14991.90\t1724.73\n"
              "2\t闸阀\tZ41H-16C, DN80\t台\t1\t0.01\t50\t0.01\t0.01\t0.00\n"
              "3\t截止阀\tJ41H-16C DN100\t台\t3\t51.10\t87.5\t44.71\t134.13\t15.43\n"
              "合计\t7\t15126.04\n"
              "不含税金额\t13385.88\n"
              "税额\t1740.16\n"
              "价税合计\t15126.04\n"
              "大写\t壹万伍仟壹佰贰拾陆元零肆分\n");

    // Prices before tax: tax on top, 大写 of 价税合计.
    const std::string pdf = dir.File("ex.pdf");
    // Options are given in both forms, --name=value and --name value, and the expected output
    // shows both are read.
    const testsupport::ToolRun ex =
        Cli({"--db", db, "quote", csv, "--rate=90", "--tax-excluded", "--tax-rate=9", "--pdf", pdf, "--date",
             "2026-12-14", "--delivery", "收款后 10 天", "--payment=款到发货", "--freight", "包邮"});
    ASSERT_EQ(ex.exitCode, 0) << ex.output();
    // With tax excluded at 9 %, tax goes on top of each line: 14991.90 × 0.09 = 1349.271 gives
    // 1349.27, and 134.13 × 0.09 = 12.0717 gives 12.07, for 1361.34 in all. 15126.04 + 1361.34 =
    // 16487.38 is now what 大写 spells.
    EXPECT_EQ(ex.out,
              "序号\t产品名称\t型号规格\t单位\t数量\t面价(元)\t折扣率\t单价(元)\t金额(元)\t税额(元)\t价税合计(元)\n"
              "1\t球阀\tQ41F-16P DN50\t个\t3\t5552.55\t90\t4997.30\t14991.90\t1349.27\t16341.17\n"
              "2\t闸阀\tZ41H-16C, DN80\t台\t1\t0.01\t50\t0.01\t0.01\t0.00\t0.01\n"
              "3\t截止阀\tJ41H-16C DN100\t台\t3\t51.10\t87.5\t44.71\t134.13\t12.07\t146.20\n"
              "合计\t7\t15126.04\n"
              "不含税金额\t15126.04\n"
              "税额\t1361.34\n"
              "价税合计\t16487.38\n"
              "大写\t壹万陆仟肆佰捌拾柒元叁角捌分\n");
    // -layout keeps each label beside its value on one text line, so phrases such as the delivery
    // term can be found whole. The validity of 30 days, counted from --date, appears although no
    // validity option is passed.
    const testsupport::ToolRun text = testsupport::RunTool("/usr/bin/pdftotext", {"-layout", pdf, "-"});
    for (const char* shown : {"不含税", "9%", "税额", "价税合计", "1361.34", "16487.38", "壹万陆仟肆佰捌拾柒元叁角捌分",
                             "交货期：收款后 10 天", "付款方式：款到发货", "运费：包邮", "有效期至：2027-01-13（30 天）"})
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;

    // A tax rate above 100 % is a usage error with exit status 2, as opposed to 1 for input that
    // cannot be quoted.
    const testsupport::ToolRun bad = Cli({"--db", db, "quote", csv, "--tax-rate", "113"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--tax-rate takes a percentage"), std::string::npos) << bad.err;
}

// Points the user's data and settings folders at dir for the tools this test runs.
class UserFolders {
public:
    // The members are set in declaration order, m_data then m_config. Each keeps the variable's
    // earlier value, or nullopt if it was unset, for the destructor to put back. Tools started
    // after this see both folders inside dir, so the quotes and issuer files they keep land there.
    explicit UserFolders(const std::string& dir) : m_data(Swap("XDG_DATA_HOME", dir + "/data")), m_config(Swap("XDG_CONFIG_HOME", dir + "/config")) {}
    // Puts both variables back, so later tests in the same process see the environment as it was.
    ~UserFolders()
    {
        Restore("XDG_DATA_HOME", m_data);
        Restore("XDG_CONFIG_HOME", m_config);
    }

private:
    // The earlier value is copied into a string before setenv runs, because the pointer getenv
    // returned may not stay valid once the variable changes.
    static std::optional<std::string> Swap(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name, value.c_str(), 1);
        return kept;
    }
    // A variable that was unset before is removed again rather than left with an empty value, so
    // the environment matches what it was.
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Earlier values of XDG_DATA_HOME and XDG_CONFIG_HOME; nullopt means the variable was not set.
    std::optional<std::string> m_data, m_config;
};

TEST(CliQuote, ANumberedQuoteIsPrintedWithItsNumberAndKept)
{
    testsupport::TempDir dir;
    // Held for the whole test, so every run below keeps its numbers and quote files inside dir.
    const UserFolders folders(dir.path());
    const std::string db = Database(dir);
    const std::string csv = testsupport::WriteTextFile(dir.path(), "lines.csv", "model,qty\nQ41F-16P DN50,1\n");
    // Quotes are kept under the data folder set by UserFolders, one JSON file named by each quote
    // number.
    const std::string kept = dir.path() + "/data/Quorvel/quotes/";
    // An auto number is BJ, the digits of --date and a three-digit count per date, so two runs on
    // one date give -001 and then -002.
    for (const char* expected : {"BJ20261214-001", "BJ20261214-002"}) {
        const testsupport::ToolRun run = Cli({"--db", db, "quote", csv, "--date", "2026-12-14", "--number", "auto"});
        ASSERT_EQ(run.exitCode, 0) << run.output();
        // The number line comes first in the TSV, before the column header.
        EXPECT_TRUE(run.out.starts_with(std::string("报价单号\t") + expected + "\n序号\t")) << run.out;
        EXPECT_TRUE(std::filesystem::exists(kept + expected + ".json")) << expected;
    }
    // A number given by hand is used as it stands and also names the kept file.
    const testsupport::ToolRun own = Cli({"--db", db, "quote", csv, "--number=沪-2026-7"});
    ASSERT_EQ(own.exitCode, 0) << own.output();
    EXPECT_TRUE(own.out.starts_with("报价单号\t沪-2026-7\n")) << own.out;
    EXPECT_TRUE(std::filesystem::exists(kept + "沪-2026-7.json"));

    // Numbers that would leave the quotes folder, hold a space, make a hidden file or be empty are
    // usage errors.
    for (const char* bad : {"../x", "a b", ".hidden", ""}) {
        const testsupport::ToolRun run = Cli({"--db", db, "quote", csv, "--number", bad});
        EXPECT_EQ(run.exitCode, 2) << bad << run.output();
    }
    // A quote that cannot be made uses up no number.
    const std::string wrong = testsupport::WriteTextFile(dir.path(), "wrong.csv", "model,qty\nNO-SUCH,1\n");
    // This run fails with exit 1, yet the next auto number is -003. So neither the hand-given
    // number nor the failed run moves the count.
    EXPECT_EQ(Cli({"--db", db, "quote", wrong, "--date", "2026-12-14", "--number", "auto"}).exitCode, 1);
    const testsupport::ToolRun third = Cli({"--db", db, "quote", csv, "--date", "2026-12-14", "--number", "auto"});
    EXPECT_TRUE(third.out.starts_with("报价单号\tBJ20261214-003\n")) << third.output();
}

// The customer book, the issuer and the kept quotes from the command line, as the window keeps
// them: a customer's rate prices its quote unless --rate is given, the issuer heads the PDF, and
// the kept quotes are listed newest first.
TEST(CliQuote, CustomersTheIssuerAndTheKeptQuotes)
{
    testsupport::TempDir dir;
    const UserFolders folders(dir.path());
    const std::string db = Database(dir);
    const std::string csv = testsupport::WriteTextFile(dir.path(), "lines.csv", "model,qty\nQ41F-16P DN50,2\n");

    ASSERT_EQ(Cli({"customer", "add", "温州贸易", "--contact", "王经理", "--phone", "0577-1234", "--rate", "90"}).exitCode, 0);
    ASSERT_EQ(Cli({"customer", "add", "杭州机电"}).exitCode, 0);
    // A customer's rate is a percentage; 101 is refused as a usage error.
    EXPECT_EQ(Cli({"customer", "add", "X", "--rate", "101"}).exitCode, 2);
    const testsupport::ToolRun list = Cli({"customer", "list"});
    // Customers are listed in the order added. One added without --rate shows 100, and an empty
    // address stays an empty column.
    EXPECT_EQ(list.out, "客户\t联系人\t电话\t地址\t折扣率\n温州贸易\t王经理\t0577-1234\t\t90\n杭州机电\t\t\t\t100\n");

    // 1x1 PNG with an alpha channel.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
    // toStdString copies the whole byte array by its size, so zero bytes in the PNG are kept in
    // the written file.
    const std::string stamp = testsupport::WriteTextFile(dir.path(), "stamp.png", png.toStdString());
    // issuer set takes field and value pairs. The stamp is copied into the data folder as
    // issuer-stamp.png, which issuer show reports; an unknown field is a usage error.
    ASSERT_EQ(Cli({"issuer", "set", "name", "温州奥斯特阀门有限公司", "taxid", "91330300MA2", "stamp", stamp}).exitCode, 0);
    EXPECT_EQ(Cli({"issuer", "set", "colour", "red"}).exitCode, 2);
    const testsupport::ToolRun shown = Cli({"issuer", "show"});
    EXPECT_NE(shown.out.find("name\t温州奥斯特阀门有限公司\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("stamp\t" + dir.path() + "/data/Quorvel/issuer-stamp.png\n"), std::string::npos) << shown.out;

    const std::string pdf = dir.File("q.pdf");
    const testsupport::ToolRun first =
        Cli({"--db", db, "quote", csv, "--customer", "温州贸易", "--date", "2026-12-14", "--number", "auto", "--pdf", pdf});
    ASSERT_EQ(first.exitCode, 0) << first.output();
    // With no --rate the customer's 90 % applies: 5552.55 gives 4997.30, and × 2 gives 9994.60.
    EXPECT_NE(first.out.find("1\t球阀\tQ41F-16P DN50\t个\t2\t5552.55\t90\t4997.30\t9994.60\n"), std::string::npos)
        << first.out;
    const testsupport::ToolRun text = testsupport::RunTool("/usr/bin/pdftotext", {"-layout", pdf, "-"});
    // The contact comes from the customer book, not from this command line.
    for (const char* s : {"温州奥斯特阀门有限公司", "税号：91330300MA2", "盖章", "王经理"})
        EXPECT_NE(text.out.find(s), std::string::npos) << s << "\n" << text.out;
    // The kept quote holds the issuer it went out with, its stamp a copy of its own.
    quote::Quote kept;
    std::string error;
    ASSERT_TRUE(quote::LoadQuoteFile(dir.path() + "/data/Quorvel/quotes/BJ20261214-001.json", kept, error)) << error;
    ASSERT_TRUE(kept.Header().issuer.has_value());
    EXPECT_EQ(kept.Header().issuer->strName, "温州奥斯特阀门有限公司");
    // KeptIssuerInFolder resolves the stamp name stored in the quote to a path in the data folder,
    // and that file must exist.
    EXPECT_TRUE(std::filesystem::exists(
        quote::KeptIssuerInFolder(dir.path() + "/data/Quorvel", *kept.Header().issuer).strStamp));
    // --rate 100 overrides the customer's 90. With 13 % tax included, the amount 11105.10 stays
    // the gross, which the list of kept quotes shows under 价税合计.
    const testsupport::ToolRun own = Cli({"--db", db, "quote", csv, "--customer", "温州贸易", "--rate", "100",
                                          "--date", "2026-12-15", "--number", "auto", "--tax-rate", "13"});
    EXPECT_NE(own.out.find("\t100\t5552.55\t11105.10\t"), std::string::npos) << own.out;

    const testsupport::ToolRun quotes = Cli({"quotes"});
    // The later quote heads the list.
    EXPECT_EQ(quotes.out, "报价单号\t日期\t客户\t价税合计\t行数\n"
                          "BJ20261215-001\t2026-12-15\t温州贸易\t11105.10\t1\n"
                          "BJ20261214-001\t2026-12-14\t温州贸易\t9994.60\t1\n");
}

TEST(CliQuote, ALineThatCannotBeQuotedIsNamedAndNoFileIsWritten)
{
    testsupport::TempDir dir;
    const std::string db = Database(dir);
    struct Case {
        const char* csv;
        std::vector<std::string> options;
        const char* message;  // part of standard error
        int status;
    } cases[] = {
        {"model,qty\nQ41F-16P DN50,1\nNO-SUCH,2\n", {}, "lines.csv:3: model \"NO-SUCH\" is not in the price list", 1},
        {"model,qty\nQ41F-16P DN50,0\n", {}, "lines.csv:2: quantity \"0\"", 1},
        {"model,qty\nQ41F-16P DN50,1.5\n", {}, "lines.csv:2: quantity \"1.5\"", 1},
        {"model,qty\nQ41F-16P DN50,-2\n", {}, "lines.csv:2: quantity \"-2\"", 1},
        {"model,qty\nQ41F-16P DN50,\n", {}, "lines.csv:2: quantity \"\"", 1},
        {"model,qty,rate\n\nQ41F-16P DN50,1,100.5\n", {}, "lines.csv:3: rate \"100.5\"", 1},
        {"model,qty,rate\nQ41F-16P DN50,1,-5\n", {}, "lines.csv:2: rate \"-5\"", 1},
        {"model,qty,rate\nQ41F-16P DN50,1,85.555\n", {}, "lines.csv:2: rate \"85.555\"", 1},
        {"model,qty,rate\nQ41F-16P DN50,1,85\nQ41F-16P DN50,1,90\n", {}, "lines.csv:3: model \"Q41F-16P DN50\" is quoted above with another rate", 1},
        {"model,qty\nBIG-1,2\n", {}, "lines.csv:2: 金额超过 100 亿元", 1},
        {"model,qty\n\"Q41F-16P DN50,1\n", {}, "lines.csv:2: a quoted field is not closed", 1},
        {"model,qty\nQ41F-16P DN50,1,85\n", {}, "lines.csv:2: more fields than the header names", 1},
        {"型号,数量\nQ41F-16P DN50,1\n", {}, "lines.csv:1: the header must be model,qty", 1},
        {"", {}, "lines.csv is empty", 1},
        {"model,qty\n", {}, "lines.csv has no lines to quote", 1},
        {"model,qty\nQ41F-16P DN50,1\n", {"--rate", "101"}, "--rate takes a percentage", 2},
        {"model,qty\nQ41F-16P DN50,1\n", {"--date", "2026-02-30"}, "--date takes a date as YYYY-MM-DD", 2},
        {"model,qty\nQ41F-16P DN50,1\n", {"--xlsx", "out.csv"}, "--xlsx takes a workbook name ending in .xlsx or .xls", 2},
        {"model,qty\nQ41F-16P DN50,1\n", {"--pdf"}, "--pdf needs a value", 2},
        {"model,qty\nQ41F-16P DN50,1\n", {"--colour", "red"}, "quote takes LINES.csv", 2},
    };
    // The same lines.csv is overwritten for each case. --pdf and --xlsx are always asked for, so
    // every failure can be checked to print nothing and write neither file.
    for (const Case& c : cases) {
        const std::string csv = testsupport::WriteTextFile(dir.path(), "lines.csv", c.csv);
        std::vector<std::string> args = {"--db", db, "quote", csv, "--pdf", dir.File("q.pdf"), "--xlsx", dir.File("q.xls")};
        // Case options go after the defaults. A case's --xlsx therefore follows the default one,
        // and a bare --pdf ends the command line with no value.
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testsupport::ToolRun run = Cli(args);
        EXPECT_EQ(run.exitCode, c.status) << c.csv << run.output();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_FALSE(std::filesystem::exists(dir.File("q.pdf"))) << c.message;
        EXPECT_FALSE(std::filesystem::exists(dir.File("q.xls"))) << c.message;
    }
    // A CSV that does not exist is unquotable input with exit 1, and the message names it.
    const testsupport::ToolRun missing = Cli({"--db", db, "quote", dir.File("none.csv")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.csv"), std::string::npos) << missing.err;
}
