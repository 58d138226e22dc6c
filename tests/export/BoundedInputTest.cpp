// Workbooks the export must refuse without taking the machine with it: a zip whose members
// inflate to gigabytes, and targets that are no file at all (a FIFO, a link to /dev/zero). Each
// is refused at once with a message and left exactly as it was.
#include "tests/support/WorkbookTool.h"

#include "export/ExcelExporter.h"
#include "export/ExportMessages.h"
#include "export/ZipPackage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

using namespace exporttest;

namespace {

void Put16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

struct RawMember {
    std::string name;
    std::string deflated;  // raw deflate data
    std::uint32_t crc = 0;
    std::uint32_t size = 0;  // unpacked
};

// size zero bytes (a multiple of a mebibyte), deflated: a gigabyte becomes about a megabyte.
// One mebibyte is deflated with a full flush, which makes its blocks depend on nothing before
// them, and repeated; an empty final block ends the stream.
RawMember Zeros(const std::string& name, std::uint32_t size)
{
    constexpr std::uint32_t kChunk = 1u << 20;
    const std::string zeros(kChunk, '\0');
    std::string block(kChunk, '\0');
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = kChunk;
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = kChunk;
    deflate(&z, Z_FULL_FLUSH);
    block.resize(kChunk - z.avail_out);
    std::string last(16, '\0');
    z.next_out = reinterpret_cast<Bytef*>(last.data());
    z.avail_out = static_cast<uInt>(last.size());
    deflate(&z, Z_FINISH);
    last.resize(last.size() - z.avail_out);
    deflateEnd(&z);

    const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kChunk);
    RawMember m{name, {}, static_cast<std::uint32_t>(crc32(0, nullptr, 0)), size};
    uLong crc = m.crc;
    for (std::uint32_t done = 0; done < size; done += kChunk) {
        m.deflated += block;
        crc = crc32_combine(crc, chunkCrc, kChunk);
    }
    m.deflated += last;
    m.crc = static_cast<std::uint32_t>(crc);
    return m;
}

RawMember Text(const std::string& name, const std::string& text)
{
    RawMember m{name, {}, 0, 0};
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    m.deflated.assign(out.data(), out.size() - z.avail_out);
    deflateEnd(&z);
    m.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    m.size = static_cast<std::uint32_t>(text.size());
    return m;
}

// A zip archive written field by field, so that it can say what no writer of ours would.
std::string Zip(const std::vector<RawMember>& members)
{
    std::string out, directory;
    for (const RawMember& m : members) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        auto common = [&](std::string& to) {
            Put16(to, 20);  // version needed
            Put16(to, 0);   // flags
            Put16(to, 8);   // deflated
            Put32(to, 0);   // time and date
            Put32(to, m.crc);
            Put32(to, static_cast<std::uint32_t>(m.deflated.size()));
            Put32(to, m.size);
            Put16(to, static_cast<unsigned>(m.name.size()));
            Put16(to, 0);  // extra
        };
        Put32(out, 0x04034b50);
        common(out);
        out += m.name;
        out += m.deflated;
        Put32(directory, 0x02014b50);
        Put16(directory, 20);  // made by
        common(directory);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += m.name;
    }
    const auto start = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put32(out, 0);
    Put16(out, static_cast<unsigned>(members.size()));
    Put16(out, static_cast<unsigned>(members.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

// The parts a workbook needs to be taken for one, so that the bomb is not refused as some other
// zip file before its size counts.
std::vector<RawMember> WorkbookParts()
{
    return {
        Text("[Content_Types].xml",
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
             "PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"),
        Text("_rels/.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
             "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"xl/workbook.xml\"/></Relationships>"),
        Text("xl/workbook.xml",
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>"),
    };
}

void ExpectRefused(const std::string& path, const std::string& says)
{
    for (auto other : {ExcelExporter::OtherFile::Refuse, ExcelExporter::OtherFile::Replace}) {
        ExcelExporter exporter;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(exporter.OpenWorkbook(path, other)) << path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << path;
        EXPECT_FALSE(exporter.RefusedOtherFile()) << path << ": no file to offer replacing";
        EXPECT_NE(exporter.GetLastError().find(says), std::string::npos) << exporter.GetLastError();
        EXPECT_EQ(exporter.m_nRow, 0);
    }
}

// Both bombs are honest about their sizes: 4 members of 1 GiB (4 MB on disk, as found), and 12 of
// 64 MiB, each harmless alone. Neither is inflated: the directory's sizes are enough to refuse.
TEST(BoundedInput, ZipBombsAreRefusedUntouched)
{
    ScratchDir dir;
    struct Case {
        const char* file;
        int members;
        std::uint32_t size;
    } cases[] = {{"four-gigabytes.xlsx", 4, 1u << 30}, {"twelve-parts.xlsx", 12, 64u << 20}};
    for (const Case& c : cases) {
        std::vector<RawMember> members = WorkbookParts();
        const RawMember zeros = Zeros("", c.size);
        for (int i = 0; i < c.members; ++i) {
            RawMember m = zeros;
            m.name = "xl/media/image" + std::to_string(i + 1) + ".bin";
            members.push_back(std::move(m));
        }
        const std::string bytes = Zip(members);
        const std::string path = dir.Path(c.file);
        WriteBytes(path, bytes);
        ExpectRefused(path, workbook::msg::kTooLargeText);
        EXPECT_EQ(ReadBytes(path), bytes) << c.file;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{c.file});
        ::unlink(path.c_str());
    }
}

// The same package with small members reads: the bound is not in the way of real workbooks.
TEST(BoundedInput, SmallPackageOfTheSameMakeReads)
{
    std::vector<RawMember> members = WorkbookParts();
    members.push_back(Zeros("xl/media/image1.bin", 4u << 20));
    std::vector<workbook::ZipMember> read;
    std::string error;
    ASSERT_TRUE(workbook::ReadZip(Zip(members), read, error)) << error;
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[3].data, std::string(4u << 20, '\0'));
}

// A FIFO would hang the export until some writer came, /dev/zero would fill the memory: neither
// is read, and neither is offered for replacing.
TEST(BoundedInput, TargetsThatAreNoFileAreRefusedAtOnce)
{
    ScratchDir dir;
    const std::string fifo = dir.Path("pipe.xlsx");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.Path("zero.xls");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& path : {fifo, zero}) {
        ExpectRefused(path, "不是 Excel 工作簿");
        std::string error;
        EXPECT_FALSE(Export(path, SampleRecords(2), &error)) << path;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(zero.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
