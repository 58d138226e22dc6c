/*
 * Runs the Python workbook tool as a child process, parses its standard output as JSON, and builds
 * the export tests' helpers on that: reading sheets and cell texts, comparing and checking
 * workbooks, raw file bytes, a temporary folder deleted with its contents, and an export driver
 * with repeatable sample rows. Tool is the only route to the script; Read, Faults, DiffOutside and
 * Make only pick the subcommand and shape its answer. Export writes the rows through
 * ExcelExporter, numbering them by position, and then checks that the exporter's row counter is
 * back at zero.
 */
#include "tests/support/WorkbookTool.h"

#include "export/ExcelExporter.h"
#include "platform/CodePage.h"
#include "tests/support/ChildProcess.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace exporttest {
namespace {

const std::string kTool = std::string(QUORVEL_SOURCE_DIR) + "/tests/export/workbook_tool.py";

// nftw callback. A nonzero result from remove stops the walk, so the entries not yet visited stay
// on disk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

}  // namespace

QJsonValue Tool(const std::vector<std::string>& args)
{
    // The script path comes first, so python3 runs it with the subcommand and its operands after
    // it.
    std::vector<std::string> toolArgs = {kTool};
    toolArgs.insert(toolArgs.end(), args.begin(), args.end());
    const testsupport::ToolRun run = testsupport::RunTool("/usr/bin/python3", toolArgs);
    const bool ok = run.exitCode == 0;
    // args.front() needs at least one argument; every caller passes a subcommand.
    EXPECT_TRUE(ok) << "workbook_tool.py " << args.front() << " failed:\n" << run.err;
    // A failed run yields a null value, so toObject and toArray in the callers give empty results,
    // and the failure is already on the test.
    if (!ok)
        return {};
    QJsonParseError perr;
    // QJsonDocument accepts only an object or an array at the top level, so the output is wrapped
    // in brackets to let any single JSON value parse; at(0) unwraps it again.
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + run.out + "]"), &perr);
    EXPECT_EQ(perr.error, QJsonParseError::NoError) << run.out;
    return doc.array().at(0);
}

QJsonObject Read(const std::string& path)
{
    return Tool({"read", path}).toObject();
}

std::vector<std::string> Faults(const std::string& path)
{
    std::vector<std::string> out;
    for (const QJsonValue& v : Tool({"check", path}).toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

std::vector<std::string> DiffOutside(const std::string& a, const std::string& b, const std::string& sheet)
{
    std::vector<std::string> out;
    for (const QJsonValue& v : Tool({"same", a, b, sheet}).toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

void Make(const std::string& kind, const std::string& out, const std::string& arg)
{
    // The result is dropped; a failed make is still reported by Tool's expectation.
    Tool({"make", kind, out, arg});
}

QJsonObject SheetNamed(const QJsonObject& book, const QString& name)
{
    for (const QJsonValue& s : book["sheets"].toArray())
        if (s.toObject()["name"].toString() == name)
            return s.toObject();
    // A non-fatal failure, so the test goes on with an empty sheet object.
    ADD_FAILURE() << "no sheet " << name.toStdString();
    return {};
}

QStringList SheetNames(const QJsonObject& book)
{
    QStringList names;
    for (const QJsonValue& s : book["sheets"].toArray())
        names << s.toObject()["name"].toString();
    return names;
}

QString Text(const QJsonObject& cell)
{
    // The tool adds "raw" only when it decoded the cell itself, and that text wins over openpyxl's
    // "v".
    return cell.contains("raw") ? cell["raw"].toString() : cell["v"].toString();
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

ScratchDir::ScratchDir()
{
    // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/quorvel-export-XXXXXX";
    const char* p = mkdtemp(tmpl);
    if (p == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = p;
}

ScratchDir::~ScratchDir()
{
    // A test may leave the folder read-only; write permission comes back first so the entries can
    // be deleted. FTW_DEPTH removes contents before their folder, and FTW_PHYS removes symlinks
    // without following them.
    chmod(m_path.c_str(), 0700);
    nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> ScratchDir::Entries() const
{
    std::vector<std::string> out;
    if (DIR* d = opendir(m_path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        closedir(d);
    }
    // Sorted so tests can compare listings whatever order readdir returns.
    std::sort(out.begin(), out.end());
    return out;
}

bool Export(const std::string& path, const std::vector<ExportRow>& rows, std::string* error)
{
    ExcelExporter exporter;
    if (!exporter.OpenWorkbook(path)) {
        if (error)
            *error = exporter.GetLastError();
        return false;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ExportRow row = rows[k];
        // Each row's nSeq is replaced by its 1-based position, so the seq given to Record is not
        // what gets written here.
        row.nSeq = static_cast<std::int32_t>(k + 1);
        exporter.WriteRow(row);
    }
    bool ok = exporter.SaveAndClose(path);
    if (!ok && error)
        *error = exporter.GetLastError();
    EXPECT_EQ(exporter.m_nRow, 0);
    return ok;
}

ExportRow Record(int seq, const std::string& name, const std::string& model, const std::string& unit, int pack,
                 double price)
{
    // Only the three texts are converted; pack and price pass through unchanged.
    return ExportRow{seq, codepage::Utf8ToGbk(name), codepage::Utf8ToGbk(model), codepage::Utf8ToGbk(unit), pack,
                     price};
}

std::vector<ExportRow> SampleRecords(int n, int nameRepeat)
{
    static const char* const kNames[] = {"不锈钢合页", "静音滑轨", "铝合金拉手", "液压闭门器", "磁吸门碰"};
    static const char* const kUnits[] = {"个", "副", "套", "只"};
    std::vector<ExportRow> out;
    for (int k = 0; k < n; ++k) {
        std::string name;
        for (int i = 0; i < nameRepeat; ++i)
            name += kNames[(k + i) % 5];
        // % and * bind left to right, so the price is (50 + (k%997)*137)/100: k=0 gives 0.5, k=1
        // gives 1.87. Pack runs 6..55 and the unit repeats every four rows.
        out.push_back(Record(1000 + k, name + std::to_string(k), "QV-" + std::to_string(k) + "/A", kUnits[k % 4],
                             6 + k % 50, (50 + k % 997 * 137) / 100.0));
    }
    return out;
}

}  // namespace exporttest
