/*
 * Writes a Jet 4 database by laying out every page number before writing any bytes. AddTable
 * collects tables, each checked against the table limit, its own definition, the reserved MSys
 * prefix and existing names compared case-insensitively. WriteTo builds the system catalogue's
 * rows, lays out a throwaway copy to count its pages, and then gives each table its definition
 * page, data pages and any usage bitmap pages in order. It then puts the real ids into the
 * catalogue and gathers every usage-map row into one map page. Finally it streams the pages in
 * exactly that order, and WriteFile wraps this in an atomic file write.
 */
#include "tools/pricedb/JetDatabaseWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "tools/pricedb/AtomicFile.h"
#include "tools/pricedb/JetFormat.h"
#include "tools/pricedb/Rc4.h"

namespace pricedb {
namespace {

using namespace jet;

// Page 0 is the database definition, page 1 holds the usage-map rows, page 2 the system
// catalogue's definition; its rows follow, then each table: definition, data, bitmap pages.
constexpr std::uint32_t kMapPage = 1;
// The catalogue's definition page number also serves as the id of its own MSysObjects row.
constexpr std::uint32_t kCatalogPage = 2;
// With 20 tables the map page holds 1 + 2 × 21 = 43 rows, and 43 × (69 + 2) + 14 = 3067 bytes,
// which fits in one 4096-byte page.
constexpr std::size_t kMaxTables = 20;

// Object ids of the catalogue's containers, and the flag of system objects.
constexpr std::int32_t kRootId = 0x0F000000;
constexpr std::int32_t kTablesId = 0x0F000001;
constexpr std::int32_t kDatabasesId = 0x0F000002;
constexpr std::int32_t kRelationshipsId = 0x0F000003;
constexpr std::int32_t kSystemFlags = static_cast<std::int32_t>(0x80000002u);
constexpr std::int32_t kObjectTable = 1;
constexpr std::int32_t kObjectContainer = 3;

// The column order fixes the cell indices FillCatalog uses, so the 17 entries here must match its
// 17-cell array.
std::vector<JetColumn> CatalogColumns()
{
    return {
        {"Id", JetType::Long},           {"ParentId", JetType::Long},     {"Name", JetType::Text, 255},
        {"Type", JetType::Integer},      {"DateCreate", JetType::DateTime}, {"DateUpdate", JetType::DateTime},
        {"Owner", JetType::Binary},      {"Flags", JetType::Long},        {"Database", JetType::Memo},
        {"Connect", JetType::Memo},      {"ForeignName", JetType::Text, 255}, {"RmtInfoShort", JetType::Binary},
        {"RmtInfoLong", JetType::Ole},   {"Lv", JetType::Ole},            {"LvProp", JetType::Ole},
        {"LvModule", JetType::Ole},      {"LvExtra", JetType::Ole},
    };
}

struct CatalogRow {
    std::int32_t id;
    std::int32_t parentId;
    std::string name;
    std::int32_t type;
    std::int32_t flags;
};

// Cells not assigned stay default-constructed. Both date columns get the writer's creation date.
bool FillCatalog(JetTable& catalog, const std::vector<CatalogRow>& rows, double created, std::string* error)
{
    for (const CatalogRow& r : rows) {
        std::array<JetCell, 17> cells;
        cells[0] = JetCell::Int(r.id);
        cells[1] = JetCell::Int(r.parentId);
        cells[2] = JetCell::Text(r.name);
        cells[3] = JetCell::Int(r.type);
        cells[4] = JetCell::Double(created);
        cells[5] = JetCell::Double(created);
        cells[7] = JetCell::Int(r.flags);
        if (!catalog.AddRow(cells, error))
            return false;
    }
    return true;
}

// Builds page 0. Every field is written in plain form first and then transformed in place over
// 0x18..0x97.
std::vector<std::uint8_t> DatabasePage(double created)
{
    std::vector<std::uint8_t> page(kPageSize, 0);
    std::uint8_t* p = page.data();
    p[0] = kPageDatabase;
    p[1] = 0x01;
    std::memcpy(p + 4, "Standard Jet DB", 16);
    p[0x14] = 0x01;  // Jet 4
    Put16(p + 0x3C, 1252);  // code page, unused by Jet 4 text
    // Database key 0 at 0x3E: the pages are not encrypted.
    PutDouble(p + 0x72, created);
    // The 40-byte password at 0x42 is masked with the creation date's whole days: storing the
    // bare mask stores the empty password.
    std::uint8_t mask[4];
    // The mask is the whole-day part of the creation date in little-endian order. For 2024-01-01
    // (45292) it is the bytes EC B0 00 00, repeated ten times.
    Put32(mask, static_cast<std::uint32_t>(static_cast<std::int32_t>(created)));
    for (std::size_t i = 0; i < 40; ++i)
        p[0x42 + i] = mask[i % 4];
    Put16(p + 0x6E, 0x0409);  // general sort order
    static const std::uint8_t kHeaderKey[] = {0xC7, 0xDA, 0x39, 0x6B};
    // The transform must come last. Every field set above lies inside these 128 bytes, and a field
    // written afterwards would be stored untransformed.
    Rc4(kHeaderKey, std::span<std::uint8_t>(p + 0x18, 128));
    return page;
}

// used is the map row for the table itself. bitmapPages holds one page for each reference entry,
// in entry order.
struct MapRows {
    std::array<std::uint8_t, kMapRowSize> used{};
    std::vector<std::vector<std::uint8_t>> bitmapPages;  // written right after the data pages
};

// The usage map of count data pages starting at first; bitmap pages, when needed, get the
// numbers from firstBitmap on.
bool BuildUsageMap(std::uint32_t first, std::uint32_t count, std::uint32_t firstBitmap, MapRows& out,
                   std::string* error)
{
    out.used.fill(0);
    out.bitmapPages.clear();
    if (count == 0)
        return true;  // an inline map of no pages
    // Inline layout: byte 0 is the type, bytes 1–4 hold the first page, and bit i from byte 5
    // marks page first + i. With count 3, byte 5 becomes 0x07.
    if (count <= kInlineMapPages) {
        out.used[0] = 0x00;
        Put32(out.used.data() + 1, first);
        for (std::uint32_t i = 0; i < count; ++i)
            out.used[5 + i / 8] = static_cast<std::uint8_t>(out.used[5 + i / 8] | (1u << (i % 8)));
        return true;
    }
    // A reference map: entry k points at a bitmap page for pages k * N .. (k + 1) * N - 1.
    const std::uint64_t last = std::uint64_t{first} + count - 1;
    // Entries below firstEntry stay zero. For example, first 100 with count 1000 gives last 1099
    // and one entry (0), whose bitmap page sets bits 100..1099.
    const std::size_t firstEntry = first / kBitmapPagePages;
    const std::size_t lastEntry = static_cast<std::size_t>(last / kBitmapPagePages);
    // There are 17 entries of 32736 pages each, so no data page may be numbered 556512 or higher.
    if (lastEntry >= kReferenceMapEntries) {
        *error = "the database would be larger than an Access file can be";
        return false;
    }
    out.used[0] = 0x01;
    std::uint32_t bitmapPage = firstBitmap;
    for (std::size_t k = firstEntry; k <= lastEntry; ++k, ++bitmapPage) {
        Put32(out.used.data() + 1 + 4 * k, bitmapPage);
        std::vector<std::uint8_t> page(kPageSize, 0);
        page[0] = kPageUsageBitmap;
        page[1] = 0x01;
        const std::uint64_t base = std::uint64_t{k} * kBitmapPagePages;
        // Only pages that fall both in first..last and in this entry's 32736-page range are
        // marked.
        for (std::uint64_t pg = std::max<std::uint64_t>(first, base); pg <= last && pg < base + kBitmapPagePages; ++pg) {
            const std::uint64_t bit = pg - base;
            page[4 + bit / 8] = static_cast<std::uint8_t>(page[4 + bit / 8] | (1u << (bit % 8)));
        }
        out.bitmapPages.push_back(std::move(page));
    }
    return true;
}

// This must agree with the number of pages BuildUsageMap produces, because WriteTo places the next
// table right after them.
std::uint32_t BitmapPagesNeeded(std::uint32_t first, std::uint32_t count)
{
    if (count <= kInlineMapPages)
        return 0;
    const std::uint64_t last = std::uint64_t{first} + count - 1;
    return static_cast<std::uint32_t>(last / kBitmapPagePages - first / kBitmapPagePages + 1);
}

// Rows of the usage-map page: row 0 is the database's map of free pages (none), then two rows
// per table, its pages and its pages with free space (none listed: an inserting engine then
// takes a new page, which is always safe).
class MapPage {
public:
    // Row 0, the database's free-page map, goes in first, so the catalogue's rows become 1 and 2.
    MapPage() : m_page(kPageSize, 0)
    {
        m_page[0] = kPageData;
        m_page[1] = 0x01;
        m_end = kPageSize;
        std::array<std::uint8_t, kMapRowSize> empty{};
        Add(empty);
    }

    // Rows are stacked downward from the page end, while row starts grow upward from offset 14.
    // The first row starts at 4027 and leaves 4027 − 14 − 2 = 4011 bytes free.
    std::uint32_t Add(const std::array<std::uint8_t, kMapRowSize>& row)
    {
        const std::size_t start = m_end - row.size();
        std::memcpy(m_page.data() + start, row.data(), row.size());
        Put16(m_page.data() + kDataRowTable + 2 * m_rows, static_cast<std::uint32_t>(start));
        m_end = start;
        ++m_rows;
        Put16(m_page.data() + kDataRowCount, static_cast<std::uint32_t>(m_rows));
        Put16(m_page.data() + kDataFreeSpace, static_cast<std::uint32_t>(m_end - kDataRowTable - 2 * m_rows));
        // The returned pointer addresses this row on page 1, which a definition page stores to
        // find its map.
        return RowPointer(kMapPage, static_cast<std::uint32_t>(m_rows - 1));
    }

    const std::vector<std::uint8_t>& bytes() const { return m_page; }

private:
    std::vector<std::uint8_t> m_page;
    std::size_t m_end;
    std::size_t m_rows = 0;
};

bool WriteBytes(std::FILE* out, const std::uint8_t* data, std::size_t size, std::string* error)
{
    // A zero size skips fwrite, so an empty buffer is never treated as a failed write.
    if (size != 0 && std::fwrite(data, 1, size, out) != size) {
        *error = std::string("cannot write the database: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Sets the owner of each data page and writes them.
bool WriteDataPages(std::FILE* out, JetTable& table, std::uint32_t owner, std::string* error)
{
    for (std::size_t i = 0; i < table.pageCount(); ++i)
        Put32(table.page(i) + kDataOwner, owner);
    // The single write of pageCount pages from page(0) requires the table's pages to lie back to
    // back in memory.
    return table.pageCount() == 0 || WriteBytes(out, table.page(0), table.pageCount() * kPageSize, error);
}

}  // namespace

// Counts whole days only, so the result never has a time-of-day fraction.
double AccessDate(int year, int month, int day)
{
    // Days from the civil calendar (proleptic Gregorian), counted from 1970-01-01.
    auto daysFromCivil = [](int y, int m, int d) {
        // The year is counted from March, so the leap day falls at the end of a year. For example,
        // 1970-01-01 gives 25569.
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    };
    return static_cast<double>(daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30));
}

// A fixed default, so two writers with the same tables produce identical bytes.
JetDatabaseWriter::JetDatabaseWriter() : m_created(AccessDate(2024, 1, 1)) {}

JetDatabaseWriter::~JetDatabaseWriter() = default;

void JetDatabaseWriter::SetCreationDate(int year, int month, int day)
{
    m_created = AccessDate(year, month, day);
}

JetTable* JetDatabaseWriter::AddTable(std::string name, std::vector<JetColumn> columns, std::string* error)
{
    if (m_tables.size() >= kMaxTables) {
        if (error)
            *error = "a database of this writer holds at most " + std::to_string(kMaxTables) + " tables";
        return nullptr;
    }
    auto table = std::make_unique<JetTable>(std::move(name), std::move(columns));
    if (!table->definitionError().empty()) {
        if (error)
            *error = table->definitionError();
        return nullptr;
    }
    // Only ASCII letters are folded. Names differing only in non-ASCII case still count as
    // distinct.
    auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const std::string key = fold(table->name());
    // rfind at position 0 is a prefix test: "MSysFoo" and "msysfoo" are both rejected.
    if (key.rfind("msys", 0) == 0) {
        if (error)
            *error = "table names beginning with MSys are reserved for the system";
        return nullptr;
    }
    for (const auto& t : m_tables) {
        if (fold(t->name()) == key) {
            if (error)
                *error = "there is already a table named " + t->name();
            return nullptr;
        }
    }
    m_tables.push_back(std::move(table));
    return m_tables.back().get();
}

bool JetDatabaseWriter::WriteFile(const std::string& path, std::string* error)
{
    return WriteFileAtomically(
        path, [this](std::FILE* out, std::string* why) { return WriteTo(out, why); }, error);
}

bool JetDatabaseWriter::WriteTo(std::FILE* out, std::string* error)
{
    // Lets callers pass a null error, since every path below writes to *error unconditionally.
    std::string dummy;
    if (!error)
        error = &dummy;

    // The four fixed rows come first, so table i's row is index 4 + i. Its id is a zero
    // placeholder until its definition page is known.
    std::vector<CatalogRow> catalogRows = {
        {kTablesId, kRootId, "Tables", kObjectContainer, 0},
        {kDatabasesId, kRootId, "Databases", kObjectContainer, 0},
        {kRelationshipsId, kRootId, "Relationships", kObjectContainer, 0},
        {static_cast<std::int32_t>(kCatalogPage), kTablesId, "MSysObjects", kObjectTable, kSystemFlags},
    };
    for (const auto& t : m_tables)
        catalogRows.push_back({0, kTablesId, t->name(), kObjectTable, 0});

    // The catalogue's rows do not change size with the ids in them: lay it out once to count
    // its pages, then place every table and fill in the real ids.
    std::size_t catalogPages;
    {
        JetTable probe("MSysObjects", CatalogColumns(), true);
        if (!FillCatalog(probe, catalogRows, m_created, error))
            return false;
        catalogPages = probe.pageCount();
    }
    // The catalogue's data pages start at page 3, right after its definition page.
    std::uint32_t next = kCatalogPage + 1 + static_cast<std::uint32_t>(catalogPages);
    struct Placement {
        std::uint32_t tdef, firstData, firstBitmap;
    };
    std::vector<Placement> placements;
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        const auto count = static_cast<std::uint32_t>(m_tables[i]->pageCount());
        // Each table takes its definition page, then its data pages, then its bitmap pages.
        Placement pl{next, next + 1, next + 1 + count};
        next = pl.firstBitmap + BitmapPagesNeeded(pl.firstData, count);
        placements.push_back(pl);
        catalogRows[4 + i].id = static_cast<std::int32_t>(pl.tdef);
    }
    // A row pointer keeps the page number in its upper three bytes, so every page must be numbered
    // below 2^24.
    if (next >= (1u << 24)) {
        *error = "the database would be larger than an Access file can be";
        return false;
    }

    JetTable catalog("MSysObjects", CatalogColumns(), true);
    if (!FillCatalog(catalog, catalogRows, m_created, error))
        return false;

    MapPage maps;
    MapRows catalogMap;
    if (!BuildUsageMap(kCatalogPage + 1, static_cast<std::uint32_t>(catalog.pageCount()), 0, catalogMap, error))
        return false;
    const std::array<std::uint8_t, kMapRowSize> noPages{};
    // The order of calls fixes the row numbers: catalogue 1 and 2, then table i at rows 3 + 2i and
    // 4 + 2i.
    const std::uint32_t catalogUsed = maps.Add(catalogMap.used);
    const std::uint32_t catalogFree = maps.Add(noPages);
    std::vector<MapRows> tableMaps(m_tables.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tableMapRows;
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        const Placement& pl = placements[i];
        if (!BuildUsageMap(pl.firstData, static_cast<std::uint32_t>(m_tables[i]->pageCount()), pl.firstBitmap,
                           tableMaps[i], error))
            return false;
        const std::uint32_t used = maps.Add(tableMaps[i].used);
        tableMapRows.emplace_back(used, maps.Add(noPages));
    }

    const auto header = DatabasePage(m_created);
    const auto catalogDef = catalog.DefinitionPage(catalogUsed, catalogFree);
    // The write order must follow the placements: page 0 header, page 1 map, page 2 catalogue
    // definition, then catalogue data from page 3.
    if (!WriteBytes(out, header.data(), header.size(), error) || !WriteBytes(out, maps.bytes().data(), kPageSize, error)
        || !WriteBytes(out, catalogDef.data(), kPageSize, error) || !WriteDataPages(out, catalog, kCatalogPage, error))
        return false;
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        JetTable& table = *m_tables[i];
        const auto def = table.DefinitionPage(tableMapRows[i].first, tableMapRows[i].second);
        if (!WriteBytes(out, def.data(), kPageSize, error) || !WriteDataPages(out, table, placements[i].tdef, error))
            return false;
        // The bitmap pages come last, at firstBitmap onward, as their map entries already state.
        for (const auto& bitmap : tableMaps[i].bitmapPages)
            if (!WriteBytes(out, bitmap.data(), kPageSize, error))
                return false;
    }
    return true;
}

}  // namespace pricedb
