#include "tools/pricedb/CsvReader.h"

#include <gtest/gtest.h>

using namespace pricedb;

namespace {

// Records as "line:field|field": a NULL field is written ~, a text in brackets.
std::string Describe(std::string_view csv)
{
    CsvReader reader(csv);
    CsvRecord rec;
    std::string out;
    while (reader.Next(rec)) {
        out += std::to_string(rec.line) + ":";
        for (std::size_t i = 0; i < rec.fields.size(); ++i)
            out += (i ? "|" : "") + (rec.fields[i].isNull ? std::string("~") : "[" + rec.fields[i].text + "]");
        out += " ";
    }
    if (!reader.error().empty())
        out += "error@" + std::to_string(reader.errorLine());
    return out;
}

}  // namespace

TEST(CsvReader, ReadsFieldsNullsAndLines)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a,b\n", "1:[a]|[b] "},
        {"a,,\"\"\n", "1:[a]|~|[] "},                        // NULL beside the empty text
        {"a,b", "1:[a]|[b] "},                               // no line end at the end
        {"a\r\nb\r\n", "1:[a] 2:[b] "},                      // CR LF
        {"\xEF\xBB\xBFx,y\n", "1:[x]|[y] "},                 // byte-order mark
        {"\n\na\n\n\nb\n", "3:[a] 6:[b] "},                  // empty lines carry no record
        {"\"x,\"\"y\"\"\nz\",w\nq\n", "1:[x,\"y\"\nz]|[w] 3:[q] "},  // quoted comma, quote, line break
        {",\n", "1:~|~ "},
        {" a , b \n", "1:[ a ]|[ b ] "},                     // spaces are data
        {"a\rb\n", "1:[a\rb] "},                             // a lone CR is data
        {"a,\"b\nc,d\n", "error@1"},                          // unclosed quote: where it opened
        {"a\nb\"c\n", "1:[a] error@2"},
        {"a\n\"b\"\"\n\nc\n", "1:[a] error@2"},
        {"\"a\"b\n", "error@1"},
    };
    for (const auto& [csv, expected] : cases)
        EXPECT_EQ(Describe(csv), expected) << csv;
}
