/*
 * Reads the rows of one libmdb table and turns their fields into numbers or GBK text, checking
 * every field's bytes against the page buffer before using them. Next walks the table's data pages
 * itself, skips deleted rows and rows that can not be taken apart, and counts the rows it
 * delivers. The accessors then read the current row from libmdb's shared page buffer, so they hold
 * only until the next Next or until another table's read moves that buffer. Damage is thrown as a
 * DatabaseError that names the table, the row and the column. Text passes through a table from
 * each BMP character to its GBK bytes built once, with a whole-string conversion when that table
 * can not be used.
 */
#include "catalogue/MdbTableReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "catalogue/DatabaseError.h"
#include "platform/CodePage.h"

namespace {

// Row offset flags of a data page, as libmdb's own reader interprets them.
constexpr int kRowOffsetMask = 0x1FFF;
// Rows whose offset carries this bit are skipped by Next.
constexpr int kRowDeleted = 0x4000;
// A memo field starts with a 4-byte length and flags word and a 4-byte page-and-row pointer, then
// 4 more bytes; in-row data follows these 12.
constexpr std::size_t kMemoHeader = 12;

std::uint32_t Le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t Le64(const unsigned char* p)
{
    return std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4)) << 32;
}

double LeDouble(const unsigned char* p)
{
    std::uint64_t bits = Le64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float LeFloat(const unsigned char* p)
{
    std::uint32_t bits = Le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool IsNumericType(int type)
{
    switch (type) {
    case MDB_BYTE: case MDB_INT: case MDB_LONGINT: case MDB_FLOAT: case MDB_DOUBLE:
    case MDB_MONEY: case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

bool IsTextReadable(int type)
{
    return IsNumericType(type) || type == MDB_TEXT || type == MDB_MEMO || type == MDB_BOOL
        || type == MDB_DATETIME || type == MDB_REPID;
}

std::string TypeName(int type)
{
    switch (type) {
    case MDB_BOOL: return "是/否";
    case MDB_BYTE: return "字节";
    case MDB_INT: return "整型";
    case MDB_LONGINT: return "长整型";
    case MDB_MONEY: return "货币";
    case MDB_FLOAT: return "单精度型";
    case MDB_DOUBLE: return "双精度型";
    case MDB_DATETIME: return "日期/时间";
    case MDB_BINARY: return "二进制";
    case MDB_TEXT: return "文本";
    case MDB_OLE: return "OLE 对象";
    case MDB_MEMO: return "备注";
    case MDB_REPID: return "同步复制 ID";
    case MDB_NUMERIC: return "小数";
    case MDB_COMPLEX: return "附件";
    default: return "未知类型（" + std::to_string(type) + "）";
    }
}

// The fixed number of bytes a value of this type occupies, 0 for variable-length types.
std::size_t FixedSize(int type)
{
    switch (type) {
    case MDB_BYTE: return 1;
    case MDB_INT: return 2;
    case MDB_LONGINT: case MDB_FLOAT: case MDB_COMPLEX: return 4;
    case MDB_DOUBLE: case MDB_MONEY: case MDB_DATETIME: return 8;
    case MDB_REPID: return 16;
    case MDB_NUMERIC: return 17;
    default: return 0;
    }
}

// A Decimal value: a sign byte, then a 128-bit magnitude stored as four little-endian 32-bit
// words, the most significant first.
unsigned __int128 DecimalMagnitude(const unsigned char* p)
{
    unsigned __int128 v = 0;
    for (int word = 0; word < 4; ++word)
        v = (v << 32) | Le32(p + 1 + 4 * word);
    return v;
}

std::string DecimalToString(unsigned __int128 magnitude, bool negative, int scale)
{
    std::string digits;
    do {
        // Digits are made from the lowest up; the do-loop still writes "0" for a magnitude of 0.
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        if (digits.size() <= std::size_t(scale))
            digits.insert(0, std::size_t(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - std::size_t(scale), 1, '.');
        // Trailing zeros of the fraction are dropped, and the point too if nothing is left: 12300
        // with scale 2 gives "123.00", then "123".
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
    }
    // No sign is added to a zero, so a negative zero prints as "0".
    if (negative && digits != "0")
        digits.insert(0, 1, '-');
    return digits;
}

template <typename T>
std::string ShortestText(T value)
{
    std::array<char, 64> buf;
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), res.ptr);
}

// A number as text: whole numbers in full, others in the shortest form that reads back the same.
template <typename T>
std::string NumberText(T value)
{
    // Whole values below 1e18 print as integers (3.0 as "3"); the bound keeps the cast to long
    // long in range. Any other value uses the shortest round-trip form from to_chars.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < T(1e18))
        return std::to_string(static_cast<long long>(value));
    return ShortestText(value);
}

// Days since 1899-12-30 (an OLE date) as "yyyy-mm-dd", with " hh:mm:ss" when there is a time.
std::string OleDateToString(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 2958466.0)  // beyond 9999-12-31
        return ShortestText(value);
    double dayPart = std::trunc(value);
    // The time of day is taken from the absolute fraction, so -1.25 yields day -1 and 21600
    // seconds, printed as 1899-12-29 06:00:00.
    long long seconds = std::llround(std::fabs(value - dayPart) * 86400.0);
    // A fraction that rounds up to 86400 seconds moves to the next day: 0.9999999 becomes day 1 at
    // midnight, printed with no time.
    long long days = static_cast<long long>(dayPart) + seconds / 86400;
    seconds %= 86400;
    // Civil date from days since 1970-01-01 (1899-12-30 is day -25569).
    long long z = days - 25569 + 719468;
    // 146097 is the number of days in 400 Gregorian years; the subtraction makes the division
    // floor for negative day numbers.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    // In this count a year runs from March, so January and February belong to the following
    // calendar year.
    long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char buf[128];
    if (seconds == 0)
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", year, month, day);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, month, day,
                      seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

std::string GuidToString(const unsigned char* p)
{
    char buf[40];
    // The first three groups are stored least significant byte first and are reversed for
    // printing; the last eight bytes print in stored order.
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  p[3], p[2], p[1], p[0], p[5], p[4], p[7], p[6], p[8], p[9], p[10], p[11], p[12], p[13],
                  p[14], p[15]);
    return buf;
}

// GBK (GB18030) bytes of every character of the Basic Multilingual Plane but the surrogates,
// made once by one conversion of all of them: a name then costs a table look-up per character
// instead of a conversion call.
class GbkTable {
public:
    GbkTable()
    {
        std::u16string all;
        all.reserve(0x10000);
        // Surrogate code units are left out, since they can not be converted alone; that leaves
        // 65536 - 2048 = 63488 characters.
        for (char32_t c = 0; c < 0x10000; ++c)
            if (c < 0xD800 || c > 0xDFFF)
                all.push_back(char16_t(c));
        std::string gbk = codepage::Utf16ToGbk(all);
        std::size_t pos = 0;
        for (char16_t c : all) {
            // Running out of bytes early means the conversion did not keep one output per input
            // character; the table is then left unusable.
            if (pos >= gbk.size())
                return;  // not usable: m_ready stays false
            // CharLength splits the output at GBK character boundaries, which is how each
            // character gets its own bytes back.
            std::size_t n = codepage::CharLength(gbk, pos);
            m_length[c] = std::uint8_t(n);
            std::memcpy(m_bytes[c].data(), gbk.data() + pos, n);
            pos += n;
        }
        // Ready only when the bytes were used up exactly, one character each.
        m_ready = pos == gbk.size();
    }

    bool Ready() const { return m_ready; }
    // Writes the bytes of c at out, which must have room for four, and returns the end of them.
    char* Put(char16_t c, char* out) const
    {
        // Four bytes are always copied so that the copy has a fixed size; the caller's output
        // moves only by the real length, and later characters overwrite the spare bytes.
        std::memcpy(out, m_bytes[c].data(), 4);
        return out + m_length[c];
    }

private:
    bool m_ready = false;
    std::array<std::array<char, 4>, 0x10000> m_bytes{};
    std::array<std::uint8_t, 0x10000> m_length{};
};

const GbkTable& Gbk()
{
    // The table is built on first use; a function-local static is built once even when several
    // threads call this at the same time.
    static const GbkTable table;
    return table;
}

bool IsSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Calls put with each character of a stored text: UCS-2, or "compressed" (FF FE, then one byte
// per character, a zero byte switching between one- and two-byte characters). Stops early, and
// returns false, when put does.
template <typename Put>
bool ForEachUtf16(const unsigned char* data, std::size_t size, Put put)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        bool oneByte = true;
        for (std::size_t i = 2; i < size;) {
            // A zero byte only switches the mode and is not itself a character.
            if (data[i] == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                if (!put(char16_t(data[i++])))
                    return false;
            } else if (i + 1 < size) {
                if (!put(char16_t(data[i] | data[i + 1] << 8)))
                    return false;
                i += 2;
            } else {
                // A lone last byte in two-byte mode is dropped.
                break;
            }
        }
        return true;
    }
    // In plain UCS-2 an odd final byte is dropped.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        if (!put(char16_t(data[i] | data[i + 1] << 8)))
            return false;
    return true;
}

void TrimTrailingSpace(std::string& text)
{
    std::size_t end = text.size();
    while (end > 0) {
        char c = text[end - 1];
        // Only ASCII whitespace is removed; GBK trailing bytes are 0x30 or above, so a trailing
        // multibyte character is never cut.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            break;
        --end;
    }
    text.resize(end);
}

}  // namespace

MdbTableReader::MdbTableReader(MdbHandle* mdb, MdbTableDef* table, std::size_t fileSize)
    : m_mdb(mdb), m_table(table), m_fileSize(fileSize)
{
    // Both bounds are kept, since num_cols and the column array could disagree in a damaged file.
    for (unsigned int i = 0; i < table->num_cols && i < table->columns->len; ++i)
        m_columns.push_back(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i)));
    // At least one slot is kept, so that data() points into real storage even for a table with no
    // columns.
    m_fields.resize(std::max<std::size_t>(table->num_cols, 1));
}

MdbTableReader::~MdbTableReader()
{
    mdb_free_tabledef(m_table);
}

std::size_t MdbTableReader::RowCountHint() const
{
    // The count comes from the file; never reserve more than the file could hold.
    return std::min<std::size_t>(m_table->num_rows, m_fileSize / 16);
}

void MdbTableReader::RequirePagesWithinFile() const
{
    const std::size_t pageSize = std::size_t(m_mdb->fmt->pg_size);
    const std::size_t filePages = m_fileSize / pageSize;
    std::size_t owned = 0, beyond = 0;
    gint32 page = mdb_map_find_next(m_mdb, m_table->usage_map, unsigned(m_table->map_sz), 0);
    // Every page in the usage map is counted; a page number equal to or above the file's page
    // count lies past its end. With a 40960-byte file and 4096-byte pages, page 10 already lies
    // beyond.
    for (; page > 0; page = mdb_map_find_next(m_mdb, m_table->usage_map, unsigned(m_table->map_sz), guint32(page))) {
        ++owned;
        if (std::size_t(page) >= filePages)
            ++beyond;
    }
    // A negative answer: a page of a reference usage map could not be read.
    if (page < 0)
        throw DatabaseError(std::string(m_table->name) + ": its page map lies beyond the end of the file (" +
                            std::to_string(filePages) + " pages)");
    if (beyond > 0)
        throw DatabaseError(std::string(m_table->name) + ": " + std::to_string(beyond) + " of " +
                            std::to_string(owned) + " pages lie beyond the end of the file (" +
                            std::to_string(filePages) + " pages)");
}

void MdbTableReader::RequireAnnouncedRows()
{
    // Reads every remaining row, which leaves the reader finished; Rewind is needed before its
    // rows can be read again.
    while (Next()) {
    }
    const std::size_t announced = m_table->num_rows;
    if (m_rowNumber < announced)
        throw DatabaseError(std::string(m_table->name) + ": " + std::to_string(m_rowNumber) + " of " +
                            std::to_string(announced) + " rows read");
    if (m_rowNumber > announced)
        throw DatabaseError(std::string(m_table->name) + ": " + std::to_string(m_rowNumber) + " rows read, " +
                            std::to_string(announced) + " announced");
}

std::string MdbTableReader::ColumnLabel(std::size_t col) const
{
    return "第 " + std::to_string(col + 1) + " 列“" + Column(col).name + "”";
}

std::string MdbTableReader::Where(std::size_t col) const
{
    // m_rowNumber counts delivered rows from 1, so the message names the row just returned by
    // Next.
    return std::string("表 ") + m_table->name + " 第 " + std::to_string(m_rowNumber) + " 行" + ColumnLabel(col);
}

void MdbTableReader::Damaged(std::size_t col) const
{
    throw DatabaseError(Where(col) + "的数据已损坏");
}

void MdbTableReader::RequireColumns(std::size_t count) const
{
    if (m_columns.size() < count)
        throw DatabaseError(std::string("表 ") + m_table->name + " 只有 " + std::to_string(m_columns.size())
                            + " 列，至少需要 " + std::to_string(count) + " 列");
}

void MdbTableReader::RequireNumber(std::size_t col) const
{
    int type = Column(col).col_type;
    if (!IsNumericType(type))
        throw DatabaseError(std::string("表 ") + m_table->name + " " + ColumnLabel(col) + "是" + TypeName(type)
                            + "类型，这里需要数字");
}

void MdbTableReader::RequireText(std::size_t col) const
{
    int type = Column(col).col_type;
    if (!IsTextReadable(type))
        throw DatabaseError(std::string("表 ") + m_table->name + " " + ColumnLabel(col) + "是" + TypeName(type)
                            + "类型，不能作为文本读取");
}

void MdbTableReader::Rewind()
{
    // Only flags are reset; the next call to Next rewinds libmdb's table and reads its first data
    // page again.
    m_started = false;
    m_finished = false;
    m_pageRow = 0;
    m_rowNumber = 0;
}

void MdbTableReader::PrepareTextDecoding()
{
    // Builds the GBK table now, so that the first text decoded does not carry the cost of building
    // it.
    Gbk();
}

bool MdbTableReader::Next()
{
    if (m_finished)
        return false;
    if (!m_started) {
        m_started = true;
        // Restarting libmdb's own position here lets Next recover after another table has moved
        // the shared page buffer.
        mdb_rewind_table(m_table);
        m_pageRow = 0;
        if (!mdb_read_next_dpg(m_table)) {
            m_finished = true;
            return false;
        }
    }
    const MdbFormatConstants* fmt = m_mdb->fmt;
    for (;;) {
        // The row count is read from the current page every time, since mdb_read_next_dpg replaces
        // the buffer.
        unsigned int rows = unsigned(mdb_get_int16(m_mdb->pg_buf, fmt->row_count_offset));
        if (m_pageRow >= rows) {
            m_pageRow = 0;
            if (!mdb_read_next_dpg(m_table)) {
                m_finished = true;
                return false;
            }
            continue;
        }
        int start = 0;
        std::size_t size = 0;
        // m_pageRow moves on before the checks, so a row that is skipped for any reason is never
        // tried twice.
        if (mdb_find_row(m_mdb, int(m_pageRow++), &start, &size) != 0 || size == 0)
            continue;
        if (start & kRowDeleted)
            continue;
        // Rows that can not be taken apart are passed over, as libmdb's own reader does.
        if (mdb_crack_row(m_table, start & kRowOffsetMask, size, m_fields.data()) < 0)
            continue;
        // Only rows returned to the caller are counted; skipped rows do not advance the count.
        ++m_rowNumber;
        return true;
    }
}

bool MdbTableReader::IsNull(std::size_t col) const
{
    // A Yes/No column keeps its value in the null bit and is never NULL.
    if (Column(col).col_type == MDB_BOOL)
        return false;
    return m_fields[col].is_null != 0;
}

MdbTableReader::FieldBytes MdbTableReader::Bytes(std::size_t col, std::size_t minSize) const
{
    const MdbField& f = m_fields[col];
    long long start = f.start;
    long long size = f.siz;
    // The field must have a value and lie wholly inside one page buffer with at least minSize
    // bytes; anything else throws before a byte is read.
    if (f.value == nullptr || start < 0 || size < 0 || start + size > m_mdb->fmt->pg_size
        || std::size_t(size) < minSize)
        Damaged(col);
    return {m_mdb->pg_buf + start, std::size_t(size)};
}

double MdbTableReader::NumberAsDouble(std::size_t col) const
{
    int type = Column(col).col_type;
    FieldBytes b = Bytes(col, FixedSize(type));
    switch (type) {
    case MDB_BYTE: return b.data[0];
    case MDB_INT: return std::int16_t(b.data[0] | b.data[1] << 8);
    case MDB_LONGINT: return std::int32_t(Le32(b.data));
    case MDB_FLOAT: return LeFloat(b.data);
    case MDB_DOUBLE: return LeDouble(b.data);
    // Money is stored as a 64-bit count of ten-thousandths: 12345 reads as 1.2345.
    case MDB_MONEY: return double(std::int64_t(Le64(b.data))) / 10000.0;
    case MDB_NUMERIC: {
        long double v = static_cast<long double>(DecimalMagnitude(b.data));
        // The magnitude is divided by 10 to the column's scale in long double; the sign is taken
        // from the top bit of the first byte.
        v /= std::pow(10.0L, Column(col).col_scale);
        return double((b.data[0] & 0x80) ? -v : v);
    }
    default:
        // Non-numeric types reach this only to throw the type error; the 0 after it is never
        // returned.
        RequireNumber(col);
        return 0;
    }
}

std::int32_t MdbTableReader::Int32(std::size_t col) const
{
    // Long integers are read straight from their bytes, with no round trip through double.
    if (Column(col).col_type == MDB_LONGINT)
        return std::int32_t(Le32(Bytes(col, 4).data));
    double value = NumberAsDouble(col);
    double v = std::nearbyint(value);
    // Rounding follows the current rounding mode (2.5 goes to 2 under the default). The negated
    // range test also rejects NaN.
    if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX)))
        throw DatabaseError(Where(col) + "的值 " + NumberText(value) + " 超出 32 位整数范围");
    return std::int32_t(v);
}

float MdbTableReader::Single(std::size_t col) const
{
    if (Column(col).col_type == MDB_FLOAT)
        return LeFloat(Bytes(col, 4).data);
    double v = NumberAsDouble(col);
    // Only finite values out of float range throw; infinities and NaN pass through unchanged.
    if (std::isfinite(v) && std::fabs(v) > double(FLT_MAX))
        throw DatabaseError(Where(col) + "的值 " + NumberText(v) + " 超出单精度数范围");
    return float(v);
}

void MdbTableReader::ReadMemo(std::size_t col, std::string& raw) const
{
    FieldBytes b = Bytes(col, kMemoHeader);
    std::uint32_t memoLen = Le32(b.data);
    std::uint32_t pageRow = Le32(b.data + 4);
    raw.clear();
    void* buf = nullptr;
    int off = 0;
    std::size_t len = 0;
    // For in-row data the length in the header is not used; the field's own size bounds the text.
    if (memoLen & 0x80000000u) {  // kept in the row itself
        raw.assign(reinterpret_cast<const char*>(b.data + kMemoHeader), b.size - kMemoHeader);
    } else if (memoLen & 0x40000000u) {  // one row of a long-value page
        if (mdb_find_pg_row(m_mdb, int(pageRow), &buf, &off, &len) != 0)
            Damaged(col);
        raw.assign(static_cast<const char*>(buf) + off, len);
    } else if ((memoLen & 0xFF000000u) == 0) {  // a chain of long-value rows
        // A damaged chain may loop; every link may be visited once.
        std::unordered_set<std::uint32_t> visited;
        // Each link row begins with the 4-byte pointer to the next row and carries data after it;
        // a pointer of 0 ends the chain.
        for (std::uint32_t link = pageRow; link != 0;) {
            // A link visited twice means the chain loops and is treated as damage; a row shorter
            // than its 4-byte pointer is damaged too.
            if (!visited.insert(link).second || mdb_find_pg_row(m_mdb, int(link), &buf, &off, &len) != 0 || len < 4)
                Damaged(col);
            const auto* row = static_cast<const unsigned char*>(buf) + off;
            // The text stops before a row would take it past the length in the header, so a chain
            // that runs on is cut at that row.
            if (raw.size() + (len - 4) > memoLen)
                break;
            raw.append(reinterpret_cast<const char*>(row + 4), len - 4);
            link = Le32(row);
        }
    } else {
        // Any other bit set in the header's top byte means damage.
        Damaged(col);
    }
}

void MdbTableReader::DecodeText(const unsigned char* data, std::size_t size, std::string& gbk) const
{
    if (IS_JET3(m_mdb)) {
        // Access 97 keeps text in the system's code page, which the file does not name: ours is GBK.
        std::string_view bytes(reinterpret_cast<const char*>(data), size);
        // Access 97 text is passed through GBK to UTF-8 and back, so it leaves as the GBK that
        // codepage produces for it.
        gbk = codepage::Utf8ToGbk(codepage::GbkToUtf8(bytes));
        return;
    }
    // Each character goes straight to its GBK bytes, at most four of them; a text with
    // surrogates (characters beyond the BMP) is converted as a whole instead.
    const GbkTable& table = Gbk();
    if (table.Ready()) {
        // One input byte can give at most one character and each character at most four bytes, so
        // 4 * size bytes hold any result; the extra 4 are spare room.
        if (m_gbk.size() < 4 * size + 4)
            m_gbk.resize(4 * size + 4);
        char* out = m_gbk.data();
        // The lambda stops at the first surrogate, and the partly filled buffer is then set aside.
        bool direct = ForEachUtf16(data, size, [&](char16_t c) {
            if (IsSurrogate(c))
                return false;
            out = table.Put(c, out);
            return true;
        });
        if (direct) {
            gbk.assign(m_gbk.data(), out);
            return;
        }
    }
    m_utf16.clear();
    ForEachUtf16(data, size, [&](char16_t c) {
        m_utf16.push_back(c);
        return true;
    });
    gbk = codepage::Utf16ToGbk(m_utf16);
}

void MdbTableReader::Text(std::size_t col, std::string& gbk) const
{
    const MdbColumn& column = Column(col);
    switch (column.col_type) {
    case MDB_TEXT: {
        FieldBytes b = Bytes(col, 0);
        DecodeText(b.data, b.size, gbk);
        break;
    }
    case MDB_MEMO:
        ReadMemo(col, m_raw);
        DecodeText(reinterpret_cast<const unsigned char*>(m_raw.data()), m_raw.size(), gbk);
        break;
    case MDB_BYTE: case MDB_INT: case MDB_LONGINT:
        // Integer types fit exactly in a double, so going through int64 prints them with no
        // fraction.
        gbk = ShortestText(std::int64_t(NumberAsDouble(col)));
        break;
    case MDB_FLOAT:
        gbk = NumberText(Single(col));
        break;
    case MDB_DOUBLE:
        gbk = NumberText(NumberAsDouble(col));
        break;
    case MDB_MONEY: {
        std::int64_t cents = std::int64_t(Le64(Bytes(col, 8).data));
        bool negative = cents < 0;
        using U128 = unsigned __int128;
        // Negating cents + 1 and adding 1 after widening keeps the most negative int64 from
        // overflowing.
        U128 magnitude = negative ? U128(-(cents + 1)) + 1 : U128(cents);
        gbk = DecimalToString(magnitude, negative, 4);
        break;
    }
    case MDB_NUMERIC: {
        FieldBytes b = Bytes(col, 17);
        // The scale is capped at 38 digits.
        gbk = DecimalToString(DecimalMagnitude(b.data), (b.data[0] & 0x80) != 0, std::min(column.col_scale, 38));
        break;
    }
    case MDB_BOOL:
        gbk = m_fields[col].is_null ? "False" : "True";
        break;
    case MDB_DATETIME:
        gbk = OleDateToString(LeDouble(Bytes(col, 8).data));
        break;
    case MDB_REPID:
        gbk = GuidToString(Bytes(col, 16).data);
        break;
    default:
        RequireText(col);
        break;
    }
    // Trailing whitespace is removed from every result, including numbers, though only text can
    // end in it.
    TrimTrailingSpace(gbk);
}
