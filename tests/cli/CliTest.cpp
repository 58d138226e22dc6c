// quorvel-cli run as a program on databases made by quorvel-pricedb.
#include <filesystem>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

#include "tests/support/Fixture.h"

using testsupport::MakeDatabase;
using testsupport::RunTool;
using testsupport::TempDir;
using testsupport::ToolRun;

namespace {

// CSV header for both price tables given to MakeDatabase; the program prints the qty column as
// pack_qty, as the dump headers below show.
const char* kPriceHeader = "seq,name,model,unit,qty,price\n";
const char* kTextHeader = "kind,line,text\n";

// Runs the built program with args and returns its exit code, stdout and stderr as RunTool
// collected them.
ToolRun Cli(const std::vector<std::string>& args)
{
    return RunTool(QUORVEL_CLI, args);
}

// Builds a database in dir. Its three current prices hold a tab, a newline, a CR, a backslash,
// trailing spaces, the largest int as qty and a price finer than single precision keeps. Without
// history, no tHisPrice table is made at all, which is what the load error test relies on.
std::string Database(const TempDir& dir, bool withHistory = true)
{
    return MakeDatabase(dir.path(),
                        std::string(kPriceHeader) +
                            "1,球阀,Q41F-16P DN50,个,10,128.5\n"
                            "2,\"tab\there\",\"line\nbreak\",\"cr\rx\",1,0.1\n"
                            "3,\"back\\slash\",M-3  ,台,2147483647,1234567.89\n",
                        withHistory ? std::optional<std::string>(std::string(kPriceHeader) +
                                                                 "7,b,b,u,1,2.675\n"
                                                                 "8,中,中,u,1,0.005\n"
                                                                 "9,A,A,u,1,99999.99\n"
                                                                 "10,a,a,u,1,0.125\n"
                                                                 "11,B-1,B-1,u,-1,1e10\n")
                                    : std::nullopt,
                        std::string(kTextHeader) + "1,1,关于我们\n2,20,地址\n3,2,\"第二行\"\n4,1,2026-12-01\n5,1,400-123-4567\n");
}

}  // namespace

TEST(Cli, InfoGivesCountsDateAndTelephone)
{
    TempDir dir;
    ToolRun run = Cli({"--db", Database(dir), "info"});
    EXPECT_EQ(run.exitCode, 0);
    // Counts are rows of the current and history tables (3 and 5). Date and phone are the kind 4
    // and kind 5 texts.
    EXPECT_EQ(run.out, "products\t3\nhistory\t5\ndate\t2026-12-01\nphone\t400-123-4567\n");
    EXPECT_EQ(run.err, "");
}

TEST(Cli, DumpNewEscapesFieldsAndFormatsPrices)
{
    TempDir dir;
    std::string db = Database(dir);
    const std::string header = "seq\tname\tmodel\tunit\tpack_qty\tprice\n";
    ToolRun shown = Cli({"--db=" + db, "dump", "new"});
    EXPECT_EQ(shown.exitCode, 0);
    // Control characters become \t, \n and \r, and a backslash is doubled, so each product stays
    // one tab-separated line. Model "M-3  " loses its trailing spaces. 1234567.89 prints as
    // 1234567.88 because the stored price has only single precision.
    EXPECT_EQ(shown.out, header +
                             "1\t球阀\tQ41F-16P DN50\t个\t10\t128.50\n"
                             "2\ttab\\there\tline\\nbreak\tcr\\rx\t1\t0.10\n"
                             "3\tback\\\\slash\tM-3\t台\t2147483647\t1234567.88\n");
    // --exact prints the stored float in full rather than to cents: 0.1 shows as 0.100000001,
    // while 128.5, which is exact in binary, stays 128.5.
    ToolRun exact = Cli({"--db", db, "dump", "new", "--exact"});
    EXPECT_EQ(exact.exitCode, 0);
    EXPECT_EQ(exact.out, header +
                             "1\t球阀\tQ41F-16P DN50\t个\t10\t128.5\n"
                             "2\ttab\\there\tline\\nbreak\tcr\\rx\t1\t0.100000001\n"
                             "3\tback\\\\slash\tM-3\t台\t2147483647\t1234567.88\n");
}

TEST(Cli, DumpHistoryInModelByteOrder)
{
    TempDir dir;
    std::string db = Database(dir);
    const std::string header = "seq\tname\tmodel\tunit\tpack_qty\tprice\n";
    // Rows sort by the model's bytes, not by seq: "A" (0x41) < "B-1" < "a" (0x61) < "b" < "中",
    // whose UTF-8 starts above 0x7F. Cents round the stored float: 2.675 is held as 2.67499995 and
    // gives 2.67, 0.005 gives 0.00, and the exact tie 0.125 gives 0.12.
    EXPECT_EQ(Cli({"--db", db, "dump", "history"}).out, header +
                                                            "9\tA\tA\tu\t1\t99999.99\n"
                                                            "11\tB-1\tB-1\tu\t-1\t10000000000.00\n"
                                                            "10\ta\ta\tu\t1\t0.12\n"
                                                            "7\tb\tb\tu\t1\t2.67\n"
                                                            "8\t中\t中\tu\t1\t0.00\n");
    // The stored floats in full: 99999.99 is really 99999.9922, and 1e10 is written in exponent
    // form. The negative qty passes through unchanged.
    EXPECT_EQ(Cli({"--db", db, "dump", "history", "--exact"}).out, header +
                                                                       "9\tA\tA\tu\t1\t99999.9922\n"
                                                                       "11\tB-1\tB-1\tu\t-1\t1e+10\n"
                                                                       "10\ta\ta\tu\t1\t0.125\n"
                                                                       "7\tb\tb\tu\t1\t2.67499995\n"
                                                                       "8\t中\t中\tu\t1\t0.00499999989\n");
}

TEST(Cli, DumpTextsListsEveryLineOfTheThreeTexts)
{
    TempDir dir;
    ToolRun run = Cli({"--db", Database(dir), "dump", "texts"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits stdout at each '\n'; the output ends with one, so no line is lost.
    for (std::size_t nl; (nl = run.out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(run.out.substr(start, nl - start));
    // One header, then every line of kinds 1, 2 and 3 up to 5, 20 and 10 lines, even though the
    // database holds only one line of each. Kinds 4 and 5 are not listed. So indexes 1–5 are kind
    // 1, 6–25 kind 2 and 26–35 kind 3.
    ASSERT_EQ(lines.size(), 1u + 5 + 20 + 10);
    EXPECT_EQ(lines[0], "kind\tline\ttext");
    EXPECT_EQ(lines[1], "1\t1\t关于我们");
    // A line the database lacks is still listed, with empty text.
    EXPECT_EQ(lines[2], "1\t2\t");
    EXPECT_EQ(lines[6], "2\t1\t");
    EXPECT_EQ(lines[25], "2\t20\t地址");
    EXPECT_EQ(lines[26], "3\t1\t");
    EXPECT_EQ(lines[27], "3\t2\t第二行");
    EXPECT_EQ(lines[35], "3\t10\t");
}

TEST(Cli, LoadErrorStillPrintsWhatWasRead)
{
    TempDir dir;
    // No history table: the load fails and the exit code is non-zero, yet the current prices
    // already read are still printed.
    ToolRun run = Cli({"--db", Database(dir, false), "dump", "new"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.err, "导入数据库出错：SELECT * FROM tHisPrice,找不到表 tHisPrice\n");
    EXPECT_NE(run.out.find("1\t球阀\tQ41F-16P DN50\t个\t10\t128.50\n"), std::string::npos);
    ToolRun info = Cli({"--db", Database(dir, false), "info"});
    EXPECT_NE(info.exitCode, 0);
    // info also prints what was read, with history 0, and still fails.
    EXPECT_EQ(info.out, "products\t3\nhistory\t0\ndate\t2026-12-01\nphone\t400-123-4567\n");
}

TEST(Cli, DatabaseThatDoesNotOpen)
{
    TempDir dir;
    // Three ways a path fails to open: missing, a plain text file, and a directory. Each expected
    // reason pairs the Chinese text with the system's wording.
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("missing.mdb"), "文件不存在 (No such file or directory)"},
        {testsupport::WriteTextFile(dir.path(), "x.mdb", "not a database"),
         "不是 Access 数据库 (not an Access database)"},
        {dir.path(), "这是一个文件夹，不是文件 (Is a directory)"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        ToolRun run = Cli({"--db", path, "info"});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        // Nothing reaches stdout. stderr carries the generic interface failure line first, then
        // the program-prefixed path and reason.
        EXPECT_EQ(run.err, "初始化数据库接口失败!\nquorvel-cli: cannot open " + path + ": " + reason + "\n");
    }
    // The CA file of an https server is named too, before anything goes on the wire.
    for (const char* command : {"check-update", "update"}) {
        // Port 9 on loopback. Both commands fail with 1, a runtime failure rather than the usage
        // code 2, and the reason carries only the system's wording.
        ToolRun run = Cli({"--db", Database(dir), "--server", "https://127.0.0.1:9/", "--ca", dir.File("missing.pem"),
                           command});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "quorvel-cli: cannot open " + dir.File("missing.pem") + ": No such file or directory\n");
    }
}

// Runs quorvel-cli in dir with its own data home and settings (DataDir when stored is not empty).
ToolRun CliIn(const TempDir& dir, const std::string& where, const std::string& stored,
              const std::vector<std::string>& args)
{
    // The settings file is rewritten on each call, emptied when stored is empty, so a DataDir left
    // by an earlier case never carries over.
    std::filesystem::create_directories(dir.File("config/Norwenda"));
    testsupport::WriteTextFile(dir.File("config/Norwenda"), "Quorvel.conf",
                               stored.empty() ? "" : "[General]\nDataDir=" + stored + "\n");
    // env -C sets the working directory. The XDG variables move the data and config homes into
    // dir, away from the user's own.
    std::vector<std::string> envArgs{"-C", where, "XDG_DATA_HOME=" + dir.File("data"),
                                     "XDG_CONFIG_HOME=" + dir.File("config"), QUORVEL_CLI};
    envArgs.insert(envArgs.end(), args.begin(), args.end());
    return RunTool("/usr/bin/env", envArgs);
}

// Without --db the database is price.mdb of the data folder, the window's rule; each folder
// below holds a database of its own size, so the count tells which one was read.
TEST(Cli, WithoutDbReadsPriceMdbOfTheDataFolder)
{
    TempDir dir;
    // The number of products identifies which folder was read. The history table exists but is
    // empty, and the texts give only the date.
    auto databaseOf = [&](const std::string& folder, int products) {
        std::filesystem::create_directories(dir.File(folder));
        std::string csv = kPriceHeader;
        for (int i = 1; i <= products; ++i)
            csv += std::to_string(i) + ",n,m" + std::to_string(i) + ",u,1,1\n";
        MakeDatabase(dir.File(folder), csv, std::string(kPriceHeader), std::string(kTextHeader) + "4,1,2026-12-01\n");
    };
    databaseOf("work", 1);
    databaseOf("data/Quorvel", 2);
    databaseOf("chosen", 3);
    databaseOf("stored", 4);
    std::filesystem::create_directories(dir.File("empty"));
    const std::string work = dir.File("work");
    const std::string empty = dir.File("empty");
    // The cases check the order of precedence: --db, then --data-dir, then the DataDir setting,
    // then price.mdb of the current directory, then the Quorvel folder under XDG_DATA_HOME.
    // "../chosen" is resolved from the working directory, work.
    struct Case {
        const char* what;
        std::string where;
        std::string stored;
        std::vector<std::string> options;
        const char* products;
    } cases[] = {
        {"the current directory holds price.mdb", work, "", {}, "1"},
        {"else the data folder", empty, "", {}, "2"},
        {"the DataDir setting comes before the current directory", work, dir.File("stored"), {}, "4"},
        {"--data-dir before the setting", work, dir.File("stored"), {"--data-dir", "../chosen"}, "3"},
        {"--db names the file itself", empty, dir.File("stored"), {"--data-dir=../chosen", "--db", "../work/price.mdb"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.options;
        args.push_back("info");
        const ToolRun run = CliIn(dir, c.where, c.stored, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Only the first output line, the products count, is compared.
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), std::string("products\t") + c.products);
    }

    // A data folder without price.mdb is made, and the error names the file it looked for.
    std::filesystem::remove_all(dir.File("data"));
    // With no setting and no price.mdb in the current directory, the program falls back to
    // data/Quorvel, which was just removed.
    const ToolRun none = CliIn(dir, empty, "", {"info"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "初始化数据库接口失败!\nquorvel-cli: cannot open " + dir.File("data/Quorvel") +
                            "/price.mdb: 文件不存在 (No such file or directory)\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("data/Quorvel")));
    const std::string file = testsupport::WriteTextFile(dir.path(), "plain-file", "x");
    // A folder under a regular file cannot be created, so the error names the folder and ENOTDIR,
    // with exit 1.
    const ToolRun blocked = CliIn(dir, empty, "", {"--data-dir", file + "/sub", "info"});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_EQ(blocked.err, "quorvel-cli: cannot create the data folder " + file + "/sub: Not a directory\n");
}

// The program reads the database through the reader program: a copy of the program finds the
// reader placed beside it first, and without a working reader no database opens.
TEST(Cli, ReaderProgramBesideTheProgram)
{
    TempDir dir;
    const std::string db = Database(dir);
    const std::string cli = dir.File("quorvel-cli");
    // A copy outside the build tree, with no reader beside it yet, must still print what the built
    // program prints.
    std::filesystem::copy_file(QUORVEL_CLI, cli);
    ToolRun alone = Cli({"--db", db, "info"});
    EXPECT_EQ(RunTool(cli, {"--db", db, "info"}).out, alone.out);  // the build's reader serves a moved copy

    // A fake reader that leaves a "ran" file beside itself and exits 1 without answering;
    // owner_all makes it executable.
    const std::string reader = testsupport::WriteTextFile(dir.path(), "quorvel-mdb-reader",
                                                          "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\nexit 1\n");
    std::filesystem::permissions(reader, std::filesystem::perms::owner_all);
    ToolRun broken = RunTool(cli, {"--db", db, "info"});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(
        broken.err,
        "初始化数据库接口失败!\nquorvel-cli: cannot open " + db +
            ": 数据库读取程序没有应答就结束了，文件可能已损坏 (the database reader program ended without an answer)\n");
    // The "ran" file proves the copy started the reader beside it in preference to the build's.
    EXPECT_TRUE(std::filesystem::exists(dir.File("ran")));

    std::filesystem::remove(reader);
    std::filesystem::copy_file(QUORVEL_MDB_READER_BUILT, reader);
    ToolRun beside = RunTool(cli, {"--db", db, "info"});
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(beside.out, alone.out);

    // A reader path named by QUORVEL_MDB_READER that does not exist cannot be started, which gives
    // a different message from a reader that ends without answering. The variable is removed right
    // after the run so later tests do not see it.
    setenv("QUORVEL_MDB_READER", dir.File("missing-reader").c_str(), 1);
    ToolRun missing = RunTool(cli, {"--db", db, "info"});
    unsetenv("QUORVEL_MDB_READER");
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.err,
              "初始化数据库接口失败!\nquorvel-cli: cannot open " + db +
                  ": 无法启动数据库读取程序 quorvel-mdb-reader (the database reader program could not be started)\n");
}

// The formats for scripts: csv as RFC 4180 has it, json read back by Qt's parser, whatever the
// texts hold.
TEST(Cli, CsvAndJsonCarryEveryTextAndNumbersAsNumbers)
{
    struct Text {
        std::string text;
        std::string csv;  // the field as csv writes it
    };
    // Each text puts a CSV special character in the name. The fullwidth comma is not special, and
    // "12" must stay a JSON string.
    const std::vector<Text> texts = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rx", "\"cr\rx\""},
        {"中文，逗号", "中文，逗号"},
        {"tab\there back\\slash", "tab\there back\\slash"},
        {"12", "12"},  // a name that looks like a number stays a text
    };
    // Quotes a fixture field for MakeDatabase's CSV input by doubling each double quote.
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    std::string current = kPriceHeader;
    std::string previous = kPriceHeader;
    std::string csv = "seq,name,model,unit,pack_qty,price\r\n";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // Row n gets qty n0 and price n.5, against a previous price of n.25, so every row changed.
        // For example, n = 2 gives qty 20, price 2.5 and previous 2.25.
        current += n + "," + quoted(texts[i].text) + ",M" + n + ",个," + n + "0," + n + ".5\n";
        previous += n + ",x,M" + n + ",个,1," + n + ".25\n";
        // The expected CSV uses CRLF line ends and prices with two decimals.
        csv += n + "," + texts[i].csv + ",M" + n + ",个," + n + "0," + n + ".50\r\n";
    }
    TempDir dir;
    const std::string db = MakeDatabase(dir.path(), current, previous,
                                        std::string(kTextHeader) + "1,1,\"关于,\"\"我们\"\"\"\n4,1,2026-12-01\n");

    const ToolRun dumped = Cli({"--db", db, "dump", "new", "--format", "csv"});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(dumped.out, csv);

    // Parses stdout with Qt and fails the test on a parse error. It returns the top-level array,
    // which is empty if the document is not an array.
    const auto json = [&](const std::vector<std::string>& args) {
        const ToolRun run = Cli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << run.out;
        return doc.array();
    };
    // "*" lists every product, one JSON object each.
    const QJsonArray found = json({"--db", db, "search", "--format=json", "*"});
    ASSERT_EQ(found.size(), static_cast<qsizetype>(texts.size()));
    // The JSON keys are the Chinese column titles. Set equality fails on any missing or extra key.
    const QStringList searchTitles{"序列", "产品名称", "型号规格", "单位", "装箱数", "面价(元)"};
    for (qsizetype i = 0; i < found.size(); ++i) {
        const QJsonObject row = found[i].toObject();
        SCOPED_TRACE(texts[std::size_t(i)].text);
        const QStringList keys = row.keys();
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(searchTitles.begin(), searchTitles.end()));
        // Comparing with doubles requires seq, qty and price to be JSON numbers, not strings.
        EXPECT_EQ(row["序列"], QJsonValue(double(i + 1)));
        EXPECT_EQ(row["产品名称"], QJsonValue(QString::fromStdString(texts[std::size_t(i)].text)));
        EXPECT_EQ(row["单位"], QJsonValue("个"));
        EXPECT_EQ(row["装箱数"], QJsonValue(double((i + 1) * 10)));
        EXPECT_EQ(row["面价(元)"], QJsonValue(double(i + 1) + 0.5));
    }
    const QJsonArray changed = json({"--db", db, "changes", "--format", "json"});
    ASSERT_EQ(changed.size(), static_cast<qsizetype>(texts.size()));
    // Row 1 is the "a,b" product: previous 2.25, current 2.5.
    EXPECT_EQ(changed[1].toObject()["原列表价(元)"], QJsonValue(2.25));
    EXPECT_EQ(changed[1].toObject()["现列表价(元)"], QJsonValue(2.5));
    EXPECT_EQ(changed[1].toObject()["产品名称"], QJsonValue("a,b"));
    // find shows the change too: a number in yuan, and the percentage as the list writes it.
    const QJsonArray filtered = json({"--db", db, "find", "a,b", "--changes", "--format", "json"});
    ASSERT_EQ(filtered.size(), 1);
    EXPECT_EQ(filtered[0].toObject()["差额(元)"], QJsonValue(0.25));
    // The difference is the number 0.25. The rise, 0.25 / 2.25 = 11.1%, is a signed string.
    EXPECT_EQ(filtered[0].toObject()["涨幅"], QJsonValue("+11.1%"));
    const QJsonArray lines = json({"--db", db, "dump", "texts", "--format", "json"});
    ASSERT_FALSE(lines.isEmpty());
    // Compact re-serialization shows kind and line as numbers and the comma and quotes kept inside
    // the text.
    EXPECT_EQ(QJsonDocument(lines[0].toObject()).toJson(QJsonDocument::Compact).toStdString(),
              R"({"kind":1,"line":1,"text":"关于,\"我们\""})");
    // Nothing to list is still a table a script can read.
    const QJsonArray none = json({"--db", db, "search", "no such model", "--format", "json"});
    EXPECT_TRUE(none.isEmpty());
    // Even with no rows, the CSV still has its header line with CRLF.
    EXPECT_EQ(Cli({"--db", db, "search", "no such model", "--format", "csv"}).out,
              "序列,产品名称,型号规格,单位,装箱数,面价(元)\r\n");
}

TEST(Cli, VersionAndHelp)
{
    const ToolRun version = Cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The expected version is joined to the literal at compile time.
    EXPECT_EQ(version.out, "quorvel-cli " QUORVEL_VERSION_EXPECTED "\n");
    const ToolRun help = Cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
}

TEST(Cli, UsageErrors)
{
    // Each case is a usage error, exit 2, with nothing on stdout. Runtime failures above exit 1
    // instead. After "--", "--format" counts as a search word, and "TSV" is refused as a format.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"bogus"}, {"dump"}, {"dump", "new", "extra"}, {"dump", "new", "history"}, {"--db"}, {"info", "x"},
        {"--frobnicate", "info"}, {"--server", "ftp://example.org/", "info"}, {"--data-dir", "", "info"},
        {"search", "x", "--format", "xml"}, {"changes", "--format"}, {"dump", "new", "--format=TSV"},
        {"changes", "extra"}, {"search", "--", "--format", "json"},
    };
    for (const auto& args : cases) {
        ToolRun run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}
