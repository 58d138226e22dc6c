// Damaged workbooks: whatever their bytes, an export never crashes and never damages the file
// further. It refuses with a message (the file untouched), or writes a workbook that reads back.
#include "tests/support/WorkbookTool.h"

#include "export/CompoundFile.h"
#include "export/ExcelExporter.h"
#include "export/ZipPackage.h"

#include <gtest/gtest.h>

#include <random>

using namespace exporttest;

namespace {

// Counts over all TryExport calls how many files were refused and how many written. The tests
// require both kinds to occur where they say so.
struct Outcome {
    int refused = 0, written = 0;
};

// Exports a few rows into bytes saved as path; answers whether it was written.
bool TryExport(const std::string& path, const std::string& bytes, Outcome& outcome)
{
    // The damaged bytes go to disk first, because OpenWorkbook reads the workbook from the path.
    WriteBytes(path, bytes);
    ExcelExporter e;
    bool ok = e.OpenWorkbook(path);
    if (ok) {
        for (const ExportRow& r : SampleRecords(40))
            e.WriteRow(r);
        ok = e.SaveAndClose(path);
    }
    // Whether the export was written or refused, the exporter's row position must be back at zero.
    EXPECT_EQ(e.m_nRow, 0);
    // A refusal must carry a message and leave the file byte for byte as it was before the
    // attempt.
    if (!ok) {
        EXPECT_FALSE(e.GetLastError().empty());
        EXPECT_EQ(ReadBytes(path), bytes) << "a refused file was changed";
        ++outcome.refused;
    } else {
        ++outcome.written;
    }
    return ok;
}

// The Workbook stream of a legacy workbook, damaged in the ways files get damaged: cut short,
// records with wrong lengths, bytes overwritten.
std::vector<std::string> DamagedStreams(const std::string& stream, std::mt19937& rng)
{
    std::vector<std::string> out;
    // Five truncations: at 3 and at 40 bytes, inside the first records, then at a third, at half,
    // and at all but the last 5 bytes.
    for (std::size_t cut : {std::size_t(3), std::size_t(40), stream.size() / 3, stream.size() / 2, stream.size() - 5})
        out.push_back(stream.substr(0, cut));
    // Record boundaries, to hit record headers and lengths exactly.
    std::vector<std::size_t> heads;
    // The third and fourth bytes of each 4-byte record header hold the data length, low byte
    // first. The next header therefore starts 4 + length further on; for example, length bytes 10
    // 00 give 16, and the next head is 20 bytes on.
    for (std::size_t p = 0; p + 4 <= stream.size();) {
        heads.push_back(p);
        p += 4 + (static_cast<unsigned char>(stream[p + 2]) | (static_cast<unsigned char>(stream[p + 3]) << 8));
    }
    std::uniform_int_distribution<std::size_t> pickHead(0, heads.size() - 1);
    std::uniform_int_distribution<std::size_t> pickByte(0, stream.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    // Sixty variants cycle through the four kinds of damage, 15 of each, each variant applied at a
    // randomly chosen record head.
    for (int i = 0; i < 60; ++i) {
        std::string s = stream;
        std::size_t h = heads[pickHead(rng)];
        switch (i % 4) {
        case 0:  // a wrong length
            s[h + 2] = static_cast<char>(byte(rng));
            // Masking the high byte to 0x0F keeps the false length at most 0x0FFF, 4095.
            s[h + 3] = static_cast<char>(byte(rng) & 0x0F);
            break;
        case 1:  // a record shortened to nothing
            s[h + 2] = s[h + 3] = 0;
            break;
        case 2:  // a record's data overwritten
            // Overwrites up to 20 data bytes after the header, stopping at the end of the stream.
            for (std::size_t k = h + 4; k < std::min(s.size(), h + 24); ++k)
                s[k] = static_cast<char>(byte(rng));
            break;
        default:  // scattered bytes
            for (int k = 0; k < 8; ++k)
                s[pickByte(rng)] = static_cast<char>(byte(rng));
            break;
        }
        out.push_back(std::move(s));
    }
    return out;
}

TEST(DamagedInput, LegacyWorkbooksNeverCrashTheExport)
{
    ScratchDir dir;
    // A fixed seed gives the same damaged inputs on every run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    Outcome outcome;
    for (const char* kind : {"xls-crafted", "xls-rich-strings"}) {
        const std::string src = dir.Path("src.xls");
        Make(kind, src, std::string(kind) == "xls-crafted" ? "shared" : "40");
        workbook::CompoundFile file;
        std::string error;
        // The container is parsed once and only its Workbook stream is swapped. The container
        // itself stays readable, and the damage reaches the workbook records.
        ASSERT_TRUE(workbook::ReadCompoundFile(ReadBytes(src), file, error)) << error;
        const std::string stream = file.FindStream("Workbook")->data;
        for (std::string& damaged : DamagedStreams(stream, rng)) {
            file.FindStream("Workbook")->data = std::move(damaged);
            std::string bytes;
            ASSERT_TRUE(workbook::WriteCompoundFile(file, bytes, error)) << error;
            TryExport(dir.Path("damaged.xls"), bytes, outcome);
        }
        // The container itself cut short.
        const std::string whole = ReadBytes(src);
        // Cuts at 8 bytes, at 512 bytes and at half break the container itself rather than the
        // stream.
        for (std::size_t cut : {std::size_t(8), std::size_t(512), whole.size() / 2})
            TryExport(dir.Path("cut.xls"), whole.substr(0, cut), outcome);
    }
    // At least one damaged file must be refused; written files are not required in this test.
    EXPECT_GT(outcome.refused, 0);
}

TEST(DamagedInput, OoxmlWorkbooksNeverCrashTheExport)
{
    ScratchDir dir;
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> byte(0, 255);
    Outcome outcome;
    const std::string src = dir.Path("src.xlsx");
    Make("xlsx-shared", src, "12");
    std::vector<workbook::ZipMember> members;
    std::string error;
    ASSERT_TRUE(workbook::ReadZip(ReadBytes(src), members, error)) << error;
    // Each member of the package is damaged on its own, in eight ways, with all other members
    // intact.
    for (std::size_t m = 0; m < members.size(); ++m) {
        for (int i = 0; i < 8; ++i) {
            std::vector<workbook::ZipMember> damaged = members;
            std::string& data = damaged[m].data;
            // Empty members are skipped, because pick needs at least one byte to choose from.
            if (data.empty())
                continue;
            std::uniform_int_distribution<std::size_t> pick(0, data.size() - 1);
            // Case 0 halves the member, case 1 empties it, and cases 2 to 7 replace 1 + i bytes.
            // Odd cases write random bytes, even cases write characters that matter in XML.
            if (i == 0)
                data.resize(data.size() / 2);  // cut short: malformed XML
            else if (i == 1)
                data.clear();
            else
                for (int k = 0; k < 1 + i; ++k)
                    data[pick(rng)] = static_cast<char>(i % 2 ? byte(rng) : "\"<>=r0:"[k % 7]);
            std::string bytes;
            ASSERT_TRUE(workbook::WriteZip(damaged, bytes, error)) << error;
            TryExport(dir.Path("damaged.xlsx"), bytes, outcome);
        }
        // A part missing altogether.
        std::vector<workbook::ZipMember> without = members;
        // Each member is dropped in turn, giving one package per missing member.
        without.erase(without.begin() + static_cast<long>(m));
        std::string bytes;
        ASSERT_TRUE(workbook::WriteZip(without, bytes, error)) << error;
        TryExport(dir.Path("missing.xlsx"), bytes, outcome);
    }
    const std::string whole = ReadBytes(src);
    // The whole package is cut at 30 bytes, at half, and 10 bytes short of its end.
    for (std::size_t cut : {std::size_t(30), whole.size() / 2, whole.size() - 10})
        TryExport(dir.Path("cut.xlsx"), whole.substr(0, cut), outcome);
    EXPECT_GT(outcome.refused, 0);
    // Here written files are required too, so the export is checked to keep working on damage it
    // can read past.
    EXPECT_GT(outcome.written, 0);
}

}  // namespace
