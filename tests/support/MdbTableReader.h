#pragma once
// Reads whole tables of an .mdb file through libmdb's C API, keeping what the bound text loses:
// the null bit of every field and the stored bytes of fixed-size values (numbers are read raw,
// never from libmdb's text, which is rounded and follows the locale).

#include <cstdint>
#include <cstring>
#include <memory>
#include <mdbtools.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct MdbCell {
    bool isNull = true;
    std::string text;                // libmdb's text of the value (UTF-8 for text columns)
    std::vector<std::uint8_t> raw;   // the bytes stored in the row

    std::int32_t AsLong() const { return static_cast<std::int32_t>(Raw32()); }
    float AsSingle() const
    {
        const std::uint32_t bits = Raw32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::uint32_t Raw32() const
    {
        if (raw.size() != 4)
            throw std::runtime_error("not a 4-byte value");
        return raw[0] | (raw[1] << 8) | (raw[2] << 16) | (std::uint32_t{raw[3]} << 24);
    }
};

struct MdbTableDump {
    std::vector<std::string> columnNames;
    std::vector<int> columnTypes;  // MDB_LONGINT, MDB_TEXT, MDB_FLOAT, ...
    std::vector<std::vector<MdbCell>> rows;
};

namespace detail {
struct MdbCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFree {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;
using TablePtr = std::unique_ptr<MdbTableDef, TableFree>;

inline MdbPtr OpenMdb(const std::string& path)
{
    MdbPtr mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb)
        throw std::runtime_error("libmdb cannot open " + path);
    return mdb;
}
}  // namespace detail

// The user tables of the file, in catalogue order.
inline std::vector<std::string> MdbTableNames(const std::string& path)
{
    auto mdb = detail::OpenMdb(path);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw std::runtime_error("libmdb cannot read the catalogue of " + path);
    std::vector<std::string> names;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (mdb_is_user_table(entry))
            names.emplace_back(entry->object_name);
    }
    return names;
}

inline MdbTableDump ReadMdbTable(const std::string& path, const std::string& tableName)
{
    auto mdb = detail::OpenMdb(path);
    std::string name = tableName;
    detail::TablePtr table(mdb_read_table_by_name(mdb.get(), name.data(), MDB_TABLE));
    if (!table)
        throw std::runtime_error("libmdb finds no table " + tableName + " in " + path);
    if (!mdb_read_columns(table.get()))
        throw std::runtime_error("libmdb cannot read the columns of " + tableName);
    mdb_rewind_table(table.get());

    const unsigned count = table->num_cols;
    MdbTableDump dump;
    std::vector<std::vector<char>> bound(count, std::vector<char>(MDB_BIND_SIZE));
    std::vector<int> lengths(count);
    for (unsigned i = 0; i < count; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        dump.columnNames.emplace_back(col->name);
        dump.columnTypes.push_back(col->col_type);
        mdb_bind_column(table.get(), static_cast<int>(i + 1), bound[i].data(), &lengths[i]);
    }
    std::vector<MdbField> fields(count);
    while (mdb_fetch_row(table.get())) {
        // mdb_fetch_row leaves the row's page in mdb->pg_buf; crack the same row again for the
        // null bits and the stored bytes.
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb.get(), static_cast<int>(table->cur_row) - 1, &start, &size) != 0)
            throw std::runtime_error("libmdb cannot find the current row");
        if (mdb_crack_row(table.get(), start & 0x1FFF, size, fields.data()) < 0)
            throw std::runtime_error("libmdb cannot take the row apart");
        std::vector<MdbCell> row(count);
        for (unsigned i = 0; i < count; ++i) {
            MdbCell& cell = row[fields[i].colnum];
            cell.isNull = fields[i].is_null != 0;
            if (!cell.isNull && fields[i].value)
                cell.raw.assign(static_cast<const std::uint8_t*>(fields[i].value),
                                static_cast<const std::uint8_t*>(fields[i].value) + fields[i].siz);
            cell.text.assign(bound[fields[i].colnum].data(), static_cast<std::size_t>(lengths[fields[i].colnum]));
        }
        dump.rows.push_back(std::move(row));
    }
    return dump;
}

}  // namespace testsupport
