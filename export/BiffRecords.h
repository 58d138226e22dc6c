#pragma once
// BIFF8 record stream: reading the records of a Workbook stream and writing new ones.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::biff {

// Record types this program reads or writes.
enum RecordType : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kCalcCount = 0x000C,
    kCalcMode = 0x000D,
    kPrecision = 0x000E,
    kRefMode = 0x000F,
    kDelta = 0x0010,
    kIteration = 0x0011,
    kProtect = 0x0012,
    kPassword = 0x0013,
    kHeader = 0x0014,
    kFooter = 0x0015,
    kWindowProtect = 0x0019,
    kDateMode = 0x0022,
    kPrintHeaders = 0x002A,
    kPrintGridlines = 0x002B,
    kFilePass = 0x002F,
    kFont = 0x0031,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kBackup = 0x0040,
    kCodePage = 0x0042,
    kDefColWidth = 0x0055,
    kFileSharing = 0x005B,
    kSaveRecalc = 0x005F,
    kColInfo = 0x007D,
    kGuts = 0x0080,
    kWsBool = 0x0081,
    kGridSet = 0x0082,
    kHCenter = 0x0083,
    kVCenter = 0x0084,
    kBoundSheet = 0x0085,
    kCountry = 0x008C,
    kHideObj = 0x008D,
    kBookBool = 0x00DA,
    kRefreshAll = 0x01B7,
    kSetup = 0x00A1,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kDbCell = 0x00D7,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kTabId = 0x013D,
    kProt4Rev = 0x01AF,
    kProt4RevPass = 0x01BC,
    kSupBook = 0x01AE,
    kRecalcId = 0x01C1,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRow = 0x0208,
    kIndex = 0x020B,
    kArray = 0x0221,
    kDefaultRowHeightRecord = 0x0225,
    kTable = 0x0236,
    kWindow2 = 0x023E,
    kRk = 0x027E,
    kStyle = 0x0293,
    kFormat = 0x041E,
    kShrFmla = 0x04BC,
    kBof = 0x0809,
    kUncalced = 0x005E,
};

inline constexpr std::size_t kMaxRecordData = 8224;
inline constexpr std::uint16_t kBiff8Version = 0x0600;
inline constexpr std::uint16_t kBofGlobals = 0x0005;
inline constexpr std::uint16_t kBofWorksheet = 0x0010;

// One record of a stream: its type, its data, and where its header starts in the stream it
// was read from (or 0 for a record made here).
struct Record {
    std::uint16_t type = 0;
    std::string_view data;
    std::uint32_t offset = 0;
};

// Splits a stream into records. Data after the last EOF of the outermost substream is
// dropped (writers pad the stream with zeros). False when a record runs past the end.
bool ReadRecords(std::string_view stream, std::vector<Record>& out, std::string& error);

inline std::uint16_t Get16(std::string_view d, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}
inline std::uint32_t Get32(std::string_view d, std::size_t at)
{
    return static_cast<std::uint32_t>(Get16(d, at)) | (static_cast<std::uint32_t>(Get16(d, at + 2)) << 16);
}
inline void Set16(std::string& d, std::size_t at, std::uint16_t v)
{
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>(v >> 8);
}
inline void Set32(std::string& d, std::size_t at, std::uint32_t v)
{
    Set16(d, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Set16(d, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Little-endian byte builder for record data and whole streams.
class Bytes {
public:
    std::string& Str() { return m_buf; }
    const std::string& Str() const { return m_buf; }
    std::size_t Size() const { return m_buf.size(); }
    Bytes& U8(unsigned v)
    {
        m_buf.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Bytes& U16(unsigned v) { return U8(v).U8(v >> 8); }
    Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& F64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(static_cast<std::uint32_t>(bits));
        return U32(static_cast<std::uint32_t>(bits >> 32));
    }
    Bytes& Raw(std::string_view s)
    {
        m_buf.append(s);
        return *this;
    }
    Bytes& Zeros(std::size_t n)
    {
        m_buf.append(n, '\0');
        return *this;
    }

private:
    std::string m_buf;
};

// A record stream being written. Positions are those of the finished stream.
class StreamWriter {
public:
    std::size_t Pos() const { return m_out.size(); }
    // Writes a record whose data fits one record.
    void Put(std::uint16_t type, std::string_view data);
    void Put(const Record& r) { Put(r.type, r.data); }
    void PutRaw(std::string_view bytes) { m_out.append(bytes); }
    // Overwrites bytes already written (for positions known only later).
    void Patch32(std::size_t pos, std::uint32_t v) { Set32(m_out, pos, v); }
    std::string& Out() { return m_out; }

private:
    std::string m_out;
};

// Keeps the data of records made or changed here alive next to views into the source stream.
// Records are small and many (one per exported cell), so they share large blocks that never
// move once allocated.
class RecordStore {
public:
    std::string_view Keep(std::string_view data)
    {
        if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < data.size()) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::max<std::size_t>(std::size_t(1) << 20, data.size()));
        }
        std::string& block = m_blocks.back();
        const std::size_t at = block.size();
        block.append(data);
        return std::string_view(block).substr(at, data.size());
    }

private:
    std::deque<std::string> m_blocks;
};

// XLUnicodeString (16-bit count) and ShortXLUnicodeString (8-bit count), written with
// 16-bit characters unless every one fits in 8 bits.
void PutUnicodeString(Bytes& b, std::u16string_view s, bool shortCount);
// Reads a ShortXLUnicodeString at data[at]; false when it does not fit.
bool ReadShortUnicodeString(std::string_view data, std::size_t at, std::u16string& out);

bool FitsInEightBits(std::u16string_view s);

}  // namespace workbook::biff
