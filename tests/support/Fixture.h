#pragma once
// Fixtures made by our own tools at test time: a temporary directory that removes itself, files
// written into it, and price databases made by quorvel-pricedb. CTest gives every test the
// tool's path in QUORVEL_PRICEDB.
//
//     testsupport::TempDir dir;
//     std::string mdb = testsupport::MakeDatabase(dir.path(),
//         "seq,name,model,unit,qty,price\n1,球阀,Q41F-16P DN50,个,10,128.5\n",
//         std::nullopt,                                  // no tHisPrice
//         "kind,line,text\n4,1,2026-12-01\n");           // tText

#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvel-test-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary directory: " + std::string(std::strerror(errno)));
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string File(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

// Writes content to dir/name and returns the file's path.
inline std::string WriteTextFile(const std::string& dir, const std::string& name, std::string_view content)
{
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

// The price-database tool, from QUORVEL_PRICEDB.
inline std::string PriceDbTool()
{
    const char* tool = std::getenv("QUORVEL_PRICEDB");
    if (!tool || !*tool)
        throw std::runtime_error("QUORVEL_PRICEDB is not set (run the tests through CTest)");
    return tool;
}

inline ToolRun RunPriceDb(const std::vector<std::string>& args)
{
    return RunTool(PriceDbTool(), args);
}

// Writes the CSV texts into dir and builds dir/name from them with quorvel-pricedb build; a
// table whose text is std::nullopt is not written. Returns the database's path; throws
// std::runtime_error with the tool's message when it fails.
inline std::string MakeDatabase(const std::string& dir, std::string_view newCsv,
                                std::optional<std::string_view> hisCsv = std::nullopt,
                                std::optional<std::string_view> textCsv = std::nullopt,
                                const std::string& name = "price.mdb")
{
    const std::string out = dir + "/" + name;
    std::vector<std::string> args = {"build", out, "--new", WriteTextFile(dir, name + ".new.csv", newCsv)};
    if (hisCsv) {
        args.push_back("--history");
        args.push_back(WriteTextFile(dir, name + ".his.csv", *hisCsv));
    }
    if (textCsv) {
        args.push_back("--texts");
        args.push_back(WriteTextFile(dir, name + ".text.csv", *textCsv));
    }
    const ToolRun run = RunPriceDb(args);
    if (run.exitCode != 0)
        throw std::runtime_error("quorvel-pricedb build failed (" + std::to_string(run.exitCode) + "): " + run.output());
    return out;
}

}  // namespace testsupport
