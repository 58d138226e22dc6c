// The table writer's rules for fields that the databases of the other tests cannot hold: control
// characters, bytes that are not UTF-8, numbers that JSON has no words for.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "cli/TableFormat.h"

TEST(TableFormat, JsonStringsEscapeWhatAParserRefuses)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain 中文", "\"plain 中文\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\""},
        {"bad \xff\xfe end", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD end\""},
        {"cut \xe4\xb8", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(JsonString(text), json) << text;
}

TEST(TableFormat, OnlyJsonNumbersGoOutAsNumbers)
{
    const std::pair<const char*, bool> cases[] = {
        {"0", true},   {"12", true},   {"-0.50", true}, {"1234567.88", true}, {"1e+10", true}, {"2.5E-3", true},
        {"", false},   {"nan", false}, {"-nan", false}, {"inf", false},       {"012", false},  {"1.", false},
        {".5", false}, {"+1", false},  {"1e", false},   {"12%", false},       {"1 2", false},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(IsJsonNumber(text), number) << text;
}

TEST(TableFormat, CsvQuotesOnlyWhatNeedsIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},       {"", ""},
        {"a,b", "\"a,b\""},       {"x\"y", "\"x\"\"y\""},
        {"l\nm", "\"l\nm\""},     {"c\rd", "\"c\rd\""},
        {" padded ", " padded "}, {"中文，全角逗号", "中文，全角逗号"},
    };
    for (const auto& [field, csv] : cases)
        EXPECT_EQ(CsvField(field), csv) << field;
}

// A number cell that is no number (a price that is not finite, a new product's change) is null,
// a signed change a plain number, and the table is still one JSON array.
TEST(TableFormat, JsonTableWithACellThatIsNoNumber)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    {
        TableWriter table(out, TableFormat::Json, {{"价", true}, {"名"}});
        table.Row({"nan", "n"});
        table.Row({"1.50", "2"});
        table.Row({"+0.25", "+1"});
        table.Row({"新增", ""});
        EXPECT_TRUE(table.Finish());
    }
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), "[\n{\"价\":null,\"名\":\"n\"},\n{\"价\":1.50,\"名\":\"2\"},\n"
                                       "{\"价\":0.25,\"名\":\"+1\"},\n{\"价\":null,\"名\":\"\"}\n]\n");
    std::free(text);
}
