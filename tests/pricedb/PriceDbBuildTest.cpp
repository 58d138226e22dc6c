// quorvel-pricedb build: CSV in, a database out that mdbtools reads back cell for cell.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pricedb/ExportCsv.h"
#include "tests/support/Fixture.h"
#include "tests/support/MdbTableReader.h"

using namespace testsupport;

namespace {

// One row of a price table, each field optional so that a NULL cell can be told apart from empty
// text; seq and qty go to Long columns and price to a Single, as the type check in
// LibmdbSeesNullBitsExactFloatsAndTypes expects.
struct Product {
    std::optional<std::int32_t> seq;
    std::optional<std::string> name, model, unit;
    std::optional<std::int32_t> qty;
    std::optional<float> price;
};

// An absent value becomes an empty unquoted field, which the builder reads as NULL, while any
// present text, even "", is quoted; a quote inside is doubled, so a"b is written as "a""b".
std::string CsvText(const std::optional<std::string>& s)
{
    if (!s)
        return "";
    std::string out = "\"";
    for (char c : *s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Also gives the exact text mdb-export prints for a Long, so ExpectExportMatches reuses it; the
// lowest value prints as -2147483648.
std::string CsvNumber(const std::optional<std::int32_t>& v)
{
    return v ? std::to_string(*v) : "";
}

std::string CsvFloat(const std::optional<float>& v)
{
    if (!v)
        return "";
    // Widening to double is exact, so the only rounding is in the print: 0.1f is written as
    // 0.100000001 and the subnormal 1e-45f as 1.40129846e-45.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(*v));  // nine digits give back every float
    return buf;
}

// A header, then one line per row with fields in schema order; the other tests write plain LF, so
// the builder has to read both kinds of line end.
std::string PriceCsv(const std::vector<Product>& rows)
{
    std::string csv = "seq,name,model,unit,qty,price\r\n";  // CR LF line ends, as spreadsheets write
    for (const Product& p : rows)
        csv += CsvNumber(p.seq) + "," + CsvText(p.name) + "," + CsvText(p.model) + "," + CsvText(p.unit) + ","
               + CsvNumber(p.qty) + "," + CsvFloat(p.price) + "\r\n";
    return csv;
}

// mdb-export prints a Single with eight significant digits.
std::string ExportedFloat(float f)
{
    char buf[32];
    // One digit fewer than CsvFloat writes, so the expected export text can differ from the CSV
    // text: 0.1f becomes 0.1, and 16777217.0f, which as a float already is 16777216, becomes
    // 16777216.
    std::snprintf(buf, sizeof buf, "%.8g", static_cast<double>(f));
    return buf;
}

// Returns n copies of s back to back; n of zero or less gives the empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Built once on first call and shared by both round-trip tests; the order matters because
// LibmdbSeesNullBitsExactFloatsAndTypes reads the raw bytes of the first row's model and the third
// row's name by index. -2147483647 - 1 spells the lowest int32 without a literal that int cannot
// hold, and 3.4028235e38f is the largest finite float.
const std::vector<Product>& TrickyProducts()
{
    static const std::vector<Product> rows = {
        {1, "不锈钢球阀", "Q41F-16P DN50", "个", 10, 128.5f},
        {2, std::nullopt, "", "", std::nullopt, std::nullopt},        // NULLs beside empty texts
        {3, "一字螺丝刀", "ＤＮ５０（加长）", "把", 12, 0.1f},        // 一 is U+4E00: never compressed
        {4, "球阀  ", "AB-1 ", " 套", 1, 16777217.0f},                // trailing and leading spaces
        {5, "带\"引号\",逗号", "M12×60 Φ20", "Ā", 0, 3.4028235e38f},  // U+00D7, U+03A6, U+0100
        {-2147483647 - 1, "AĀa一b丁", "x", "件", 2147483647, -0.0f},
        {7, Repeat("阀", 255), Repeat("A", 255), "m", -5, 1e-45f},     // the longest texts; a subnormal
        {8, "a", "b", "c", 100, 123456.789f},
        // Mostly narrow texts that would be stored compressed but for a character U+xx00.
        {9, "ĀBCDEFGHIJ", "Q41F-16P 一体式 DN50", "Ā", 1, 2.5f},
    };
    return rows;
}

// Checks the text mdb-export prints; NULL and empty text both appear as an empty cell here, so
// only ExpectLibmdbMatches can tell them apart.
void ExpectExportMatches(const ExportedTable& t, const std::vector<Product>& rows)
{
    // An ASSERT leaves only this helper, so the loop never indexes past either vector.
    ASSERT_EQ(t.rows.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Failure messages number data rows from 1.
        SCOPED_TRACE("row " + std::to_string(r + 1));
        const auto& got = t.rows[r];
        const Product& p = rows[r];
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[0], CsvNumber(p.seq));
        EXPECT_EQ(got[1], p.name.value_or(""));
        EXPECT_EQ(got[2], p.model.value_or(""));
        EXPECT_EQ(got[3], p.unit.value_or(""));
        EXPECT_EQ(got[4], CsvNumber(p.qty));
        // A NULL price is an empty cell; otherwise the eight-digit export form is expected, not
        // the nine digits in the CSV.
        EXPECT_EQ(got[5], p.price ? ExportedFloat(*p.price) : "");
    }
}

// Checks what the library reader decodes, the NULL bit first and then the value.
void ExpectLibmdbMatches(const MdbTableDump& t, const std::vector<Product>& rows)
{
    ASSERT_EQ(t.rows.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1));
        const auto& c = t.rows[r];
        const Product& p = rows[r];
        // An ASSERT inside a lambda returns only from the lambda, so a wrong NULL bit skips that
        // cell's value but the other columns are still compared.
        auto expectLong = [](const MdbCell& cell, const std::optional<std::int32_t>& v) {
            ASSERT_EQ(cell.isNull, !v.has_value());
            if (v) {
                EXPECT_EQ(cell.AsLong(), *v);
            }
        };
        auto expectText = [](const MdbCell& cell, const std::optional<std::string>& v) {
            ASSERT_EQ(cell.isNull, !v.has_value());
            if (v) {
                EXPECT_EQ(cell.text, *v);
            }
        };
        expectLong(c[0], p.seq);
        expectText(c[1], p.name);
        expectText(c[2], p.model);
        expectText(c[3], p.unit);
        expectLong(c[4], p.qty);
        ASSERT_EQ(c[5].isNull, !p.price.has_value());
        if (p.price) {
            float expected = *p.price;
            // Prices are compared by bit pattern because == treats -0.0f as equal to 0.0f; the
            // bits also pin down the subnormal exactly.
            std::uint32_t bits;
            std::memcpy(&bits, &expected, sizeof bits);
            EXPECT_EQ(c[5].Raw32(), bits) << "price " << ExportedFloat(expected);
        }
    }
}

// True when the directory holds any entry, file or subdirectory, whose name is not in expected; it
// looks one level deep and ignores order.
bool HasLeftovers(const std::string& dir, const std::vector<std::string>& expected)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            return true;
    }
    return false;
}

}  // namespace

// The same rows fill both price tables; the texts file uses LF, and its third line has an empty
// line field and a quoted empty text, which mdb-export prints alike as empty cells.
TEST(PriceDbBuild, RoundTripsThroughMdbExportCellByCell)
{
    TempDir dir;
    const auto& rows = TrickyProducts();
    // After the directory come the current prices, the history and the texts, as
    // WritesOnlyTheTablesWhoseFilesAreGiven shows by leaving each out.
    const std::string mdb = MakeDatabase(dir.path(), PriceCsv(rows), PriceCsv(rows),
                                         "kind,line,text\n1,1,\"关于 Ostrel \"\n4,1,2026-12-01\n5,,\"\"\n");

    const ExportedTable current = MdbExport(mdb, "tNewPrice");
    // Column names come from the CSV header.
    EXPECT_EQ(current.header, (std::vector<std::string>{"seq", "name", "model", "unit", "qty", "price"}));
    ExpectExportMatches(current, rows);
    ExpectExportMatches(MdbExport(mdb, "tHisPrice"), rows);

    // The trailing blank inside the quotes of the first text must survive.
    const ExportedTable texts = MdbExport(mdb, "tText");
    EXPECT_EQ(texts.rows, (std::vector<std::vector<std::string>>{
                              {"1", "1", "关于 Ostrel "}, {"4", "1", "2026-12-01"}, {"5", "", ""}}));
}

TEST(PriceDbBuild, LibmdbSeesNullBitsExactFloatsAndTypes)
{
    TempDir dir;
    const auto& rows = TrickyProducts();
    // No history here; in the texts, a quoted "" must give empty text, a bare empty field NULL,
    // and the last line has NULL kind and line.
    const std::string mdb = MakeDatabase(dir.path(), PriceCsv(rows), std::nullopt,
                                         "kind,line,text\n5,1,\"\"\n5,1,\n,,x\n");

    const MdbTableDump current = ReadMdbTable(mdb, "tNewPrice");
    // The six schema columns are typed Long, three Texts, Long and Single.
    EXPECT_EQ(current.columnTypes,
              (std::vector<int>{MDB_LONGINT, MDB_TEXT, MDB_TEXT, MDB_TEXT, MDB_LONGINT, MDB_FLOAT}));
    ExpectLibmdbMatches(current, rows);
    // Both stored forms of text occur, so the readers' decoding of each is checked above.
    const auto& compressed = current.rows[0][2].raw;  // "Q41F-16P DN50": one byte a character
    // Fifteen bytes: the two-byte marker FF FE, then one byte for each of the 13 characters of the
    // model.
    ASSERT_EQ(compressed.size(), 2u + 13u);
    EXPECT_EQ(compressed[0], 0xFF);
    EXPECT_EQ(compressed[1], 0xFE);
    // Five characters at two bytes each, with no marker, since 一 keeps the whole value from being
    // compressed.
    EXPECT_EQ(current.rows[2][1].raw.size(), 10u);      // "一字螺丝刀" as plain UCS-2

    const MdbTableDump texts = ReadMdbTable(mdb, "tText");
    EXPECT_EQ(texts.columnTypes, (std::vector<int>{MDB_LONGINT, MDB_LONGINT, MDB_TEXT}));
    ASSERT_EQ(texts.rows.size(), 3u);
    EXPECT_FALSE(texts.rows[0][2].isNull);  // "" is the empty text ...
    EXPECT_EQ(texts.rows[0][2].text, "");
    EXPECT_TRUE(texts.rows[1][2].isNull);   // ... an empty field is NULL
    EXPECT_TRUE(texts.rows[2][0].isNull);
    EXPECT_TRUE(texts.rows[2][1].isNull);
    EXPECT_EQ(texts.rows[2][2].text, "x");
}

// Each price must come back as the float strtof picks for its text; each qty field is quoted and
// padded with blanks, so those must be accepted in numbers too.
TEST(PriceDbBuild, NumbersAreParsedAsWritten)
{
    // Text in the file -> the float the database must hold (the nearest one, as strtof rounds).
    const std::vector<std::pair<std::string, float>> prices = {
        {"12.5", 12.5f},    {" 3 ", 3.0f},         {"+7", 7.0f},           {"1e3", 1000.0f},
        {"0.1", 0.1f},      {"-0.05", -0.05f},     {"99999.99", 99999.99f}, {"1.17549435e-38", 1.17549435e-38f},
        {"0.30000001", 0.30000001f},
    };
    // The header names are arbitrary; the columns are typed by position, not by name.
    std::string csv = "a,b,c,d,e,f\n";
    // For i = 2 the line is 2,n,m,u," -2 ",+7, so qty must read back as -2.
    for (std::size_t i = 0; i < prices.size(); ++i)
        csv += std::to_string(i) + ",n,m,u,\" -" + std::to_string(i) + " \"," + prices[i].first + "\n";
    TempDir dir;
    const MdbTableDump t = ReadMdbTable(MakeDatabase(dir.path(), csv), "tNewPrice");
    ASSERT_EQ(t.rows.size(), prices.size());
    for (std::size_t i = 0; i < prices.size(); ++i) {
        SCOPED_TRACE(prices[i].first);
        EXPECT_EQ(t.rows[i][4].AsLong(), -static_cast<std::int32_t>(i));
        float got = t.rows[i][5].AsSingle();
        // memcmp compares bit patterns, so a price one step off or with the wrong sign of zero
        // fails.
        EXPECT_EQ(std::memcmp(&got, &prices[i].second, sizeof got), 0) << got;
    }
}

// Each call writes its own file in the same directory; the listed table order is current, history,
// texts.
TEST(PriceDbBuild, WritesOnlyTheTablesWhoseFilesAreGiven)
{
    TempDir dir;
    const std::string csv = "a,b,c,d,e,f\n1,n,m,u,1,1\n";
    const std::string text = "k,l,t\n1,1,x\n";
    EXPECT_EQ(MdbTableNames(MakeDatabase(dir.path(), csv, std::nullopt, std::nullopt, "a.mdb")),
              (std::vector<std::string>{"tNewPrice"}));
    EXPECT_EQ(MdbTableNames(MakeDatabase(dir.path(), csv, std::nullopt, text, "b.mdb")),
              (std::vector<std::string>{"tNewPrice", "tText"}));
    EXPECT_EQ(MdbTableNames(MakeDatabase(dir.path(), csv, csv, std::nullopt, "c.mdb")),
              (std::vector<std::string>{"tNewPrice", "tHisPrice"}));
    // A header-only file gives an empty table, which is not the same as no table.
    const std::string empty = MakeDatabase(dir.path(), "a,b,c,d,e,f\n", "a,b,c,d,e,f\n", "k,l,t\n", "d.mdb");
    EXPECT_EQ(MdbTableNames(empty), (std::vector<std::string>{"tNewPrice", "tHisPrice", "tText"}));
    EXPECT_TRUE(ReadMdbTable(empty, "tHisPrice").rows.empty());
    // One line: the header row and nothing else.
    EXPECT_EQ(MdbExport(empty, "tNewPrice").lines, 1u);
}

TEST(PriceDbBuild, ColumnsBeyondTheSchemaAreText)
{
    TempDir dir;
    // Two columns past the six; the quoted "12" under a non-ASCII name stays text, and the empty
    // last field becomes NULL.
    const std::string mdb = MakeDatabase(dir.path(), "a,b,c,d,e,f,备注,x2\n1,n,m,u,2,3,\"12\",\n");
    const MdbTableDump t = ReadMdbTable(mdb, "tNewPrice");
    EXPECT_EQ(t.columnNames, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "备注", "x2"}));
    EXPECT_EQ(t.columnTypes[6], MDB_TEXT);
    EXPECT_EQ(t.columnTypes.size(), 8u);
    EXPECT_EQ(t.rows.at(0)[6].text, "12");
    EXPECT_TRUE(t.rows.at(0)[7].isNull);
}

TEST(PriceDbBuild, BadInputNamesFileAndLineAndWritesNothing)
{
    const std::string header = "a,b,c,d,e,f\n";
    const std::string good = header + "1,n,m,u,1,1\n";
    struct Case {
        const char* what;
        std::string newCsv;            // empty: the file is not created
        std::string hisCsv;            // empty: option not given
        std::string textCsv;           // empty: option not given
        std::string where;             // must appear in the message
    };
    const std::vector<Case> cases = {
        {"missing file", "", "", "", "new.csv: cannot open"},
        {"empty file", "\n", "", "", "new.csv: no header row"},
        {"too few header columns", "a,b,c,d,e\n1,2,3,4,5\n", "", "", "new.csv:1:"},
        {"header name twice", "a,b,c,d,A,f\n", "", "", "new.csv:1:"},
        {"empty header name", "a,b,,d,e,f\n", "", "", "new.csv:1:"},
        {"quote not closed", good + "2,\"n,m,u,1,1\n3,n,m,u,1,1\n", "", "", "new.csv:3:"},
        {"quote inside a field", good + good.substr(header.size()) + "4,n\"x,m,u,1,1\n", "", "", "new.csv:4:"},
        {"text after a closing quote", header + "1,\"n\"x,m,u,1,1\n", "", "", "new.csv:2:"},
        {"too few fields", good + "2,n,m,u,1\n", "", "", "new.csv:3:"},
        {"too many fields", good + "2,n,m,u,1,1,1\n", "", "", "new.csv:3:"},
        {"sequence not a number", header + "12a,n,m,u,1,1\n", "", "", "new.csv:2:"},
        {"sequence out of range", header + "2147483648,n,m,u,1,1\n", "", "", "new.csv:2:"},
        {"fraction in a whole number", header + "1,n,m,u,3.5,1\n", "", "", "new.csv:2:"},
        {"decimal comma", header + "1,n,m,u,1,\"12,5\"\n", "", "", "new.csv:2:"},
        {"empty text for a number", header + "1,n,m,u,\"\",1\n", "", "", "new.csv:2:"},
        {"infinite price", header + "1,n,m,u,1,inf\n", "", "", "new.csv:2:"},
        {"price beyond Single", header + "1,n,m,u,1,1e39\n", "", "", "new.csv:2:"},
        {"text too long", header + "1,\"" + Repeat("长", 256) + "\",m,u,1,1\n", "", "", "new.csv:2:"},
        {"invalid UTF-8", header + "1,n\xff,m,u,1,1\n", "", "", "new.csv:2:"},
        {"bad history row", good, good + "x,n,m,u,1,1\n", "", "his.csv:3:"},
        {"bad text row", good, "", "k,l,t\n1,1,a\nkind,1,b\n", "text.csv:3:"},
        {"missing text file", good, "", "-", "text.csv: cannot open"},
    };
    // A fresh directory for each case, so one case's files cannot cause or hide another's
    // leftovers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> args = {"build", dir.File("out.mdb"), "--new", dir.File("new.csv")};
        std::vector<std::string> files;
        // --new is always passed, so the missing-file case names new.csv though it is never
        // written.
        if (!c.newCsv.empty())
            files.push_back("new.csv"), WriteTextFile(dir.path(), "new.csv", c.newCsv);
        if (!c.hisCsv.empty()) {
            files.push_back("his.csv"), WriteTextFile(dir.path(), "his.csv", c.hisCsv);
            args.insert(args.end(), {"--history", dir.File("his.csv")});
        }
        if (!c.textCsv.empty()) {
            // "-" passes --texts with a path but writes no file there.
            if (c.textCsv != "-")
                files.push_back("text.csv"), WriteTextFile(dir.path(), "text.csv", c.textCsv);
            args.insert(args.end(), {"--texts", dir.File("text.csv")});
        }
        const ToolRun run = RunPriceDb(args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(c.where), std::string::npos) << run.err;
        // Only the CSVs this case wrote may remain.
        EXPECT_FALSE(HasLeftovers(dir.path(), files)) << "an output or temporary file was left";
    }
}

TEST(PriceDbBuild, FailedBuildKeepsTheOldFileAndGoodOneReplacesIt)
{
    TempDir dir;
    const std::string out = dir.File("price.mdb");
    // Eleven bytes that are no database; a failed build must leave them as they were.
    WriteTextFile(dir.path(), "price.mdb", "old content");
    WriteTextFile(dir.path(), "bad.csv", "a,b,c,d,e,f\n1,n,m,u,1,x\n");
    const ToolRun bad = RunPriceDb({"build", out, "--new", dir.File("bad.csv")});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(out), std::string("old content").size());

    // Relies on MakeDatabase's default output being price.mdb in this directory, so the good build
    // replaces the old file.
    MakeDatabase(dir.path(), "a,b,c,d,e,f\n1,n,m,u,1,2\n");
    EXPECT_EQ(ReadMdbTable(out, "tNewPrice").rows.size(), 1u);
    // Besides the inputs only price.mdb.new.csv may remain, so neither build leaves a temporary
    // file.
    EXPECT_FALSE(HasLeftovers(dir.path(), {"price.mdb", "bad.csv", "price.mdb.new.csv"}));
}

// Each malformed command line must exit with code 2 and print usage: no command, no output path,
// no --new, --new without its path, --new twice, an unknown option, an unknown command.
TEST(PriceDbBuild, CommandLineMistakesAreUsageErrors)
{
    TempDir dir;
    WriteTextFile(dir.path(), "n.csv", "a,b,c,d,e,f\n");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"build"},
        {"build", dir.File("o.mdb")},
        {"build", dir.File("o.mdb"), "--new"},
        {"build", dir.File("o.mdb"), "--new", dir.File("n.csv"), "--new", dir.File("n.csv")},
        {"build", dir.File("o.mdb"), "--new", dir.File("n.csv"), "--bogus", "1"},
        {"rebuild", dir.File("o.mdb"), "--new", dir.File("n.csv")},
    };
    for (const auto& args : cases) {
        const ToolRun run = RunPriceDb(args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
    // None of them may create the output.
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.mdb")));
    // A well-formed command whose output directory is missing is a run error, code 1, and the
    // message names the path.
    const ToolRun noDir = RunPriceDb({"build", dir.File("no/such/dir/o.mdb"), "--new", dir.File("n.csv")});
    EXPECT_EQ(noDir.exitCode, 1);
    EXPECT_NE(noDir.err.find("no/such/dir/o.mdb"), std::string::npos) << noDir.err;
}
