/*
 * Runs mdb-export on one table of a database file and turns its output into strings. It counts the
 * newline bytes it printed, then parses the output with the project's CsvReader; the first record
 * becomes the header and the rest become rows. A non-zero exit code or malformed CSV throws
 * std::runtime_error.
 */
#pragma once
// What mdbtools' own command-line reader prints for a table, split into cells.

#include <string>
#include <vector>

#include "tests/support/Fixture.h"
#include "tools/pricedb/CsvReader.h"

namespace testsupport {

struct ExportedTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // mdb-export prints NULL and "" alike: empty
    std::size_t lines = 0;                       // lines printed, header included
};

inline ExportedTable MdbExport(const std::string& path, const std::string& table)
{
    const ToolRun run = RunTool("/usr/bin/mdb-export", {path, table});
    if (run.exitCode != 0)
        throw std::runtime_error("mdb-export " + table + " failed: " + run.err);
    ExportedTable t;
    // Counts raw newline bytes, so a line break inside a quoted field would add to the count as
    // well.
    for (char c : run.out)
        t.lines += c == '\n';
    pricedb::CsvReader reader(run.out);
    pricedb::CsvRecord rec;
    bool first = true;
    while (reader.Next(rec)) {
        std::vector<std::string> cells;
        for (auto& f : rec.fields)
            cells.push_back(std::move(f.text));
        // Only the first record parsed is the header; every later one is a data row.
        if (first)
            t.header = std::move(cells);
        else
            t.rows.push_back(std::move(cells));
        first = false;
    }
    if (!reader.error().empty())
        throw std::runtime_error("mdb-export printed malformed CSV: " + reader.error());
    return t;
}

}  // namespace testsupport
