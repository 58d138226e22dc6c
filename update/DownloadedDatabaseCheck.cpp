#include "update/DownloadedDatabaseCheck.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mdbtools.h>
#include <sys/stat.h>

namespace {

// The page size a Jet header announces, or 0 when the file does not start like an Access
// database. Cheap, and keeps libmdb away from whatever else a server might send (an error page).
long JetPageSize(const std::string& path, long long& fileSize, std::string& why)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a readable file";
        return 0;
    }
    fileSize = info.st_size;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    unsigned char header[0x15] = {};
    if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header) {
        why = "too short for an Access database";
        return 0;
    }
    static const unsigned char kMagic[] = {0x00, 0x01, 0x00, 0x00};
    if (std::memcmp(header, kMagic, 4) != 0 ||
        (std::memcmp(header + 4, "Standard Jet DB", 16) != 0 &&
         std::memcmp(header + 4, "Standard ACE DB", 16) != 0)) {
        why = "not an Access database";
        return 0;
    }
    return header[0x14] == 0 ? 2048 : 4096;
}

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

struct TableShape {
    const char* name;
    unsigned minColumns;
};

}  // namespace

bool IsUsablePriceDatabase(const std::string& path, std::string& why)
{
    long long fileSize = 0;
    long pageSize = JetPageSize(path, fileSize, why);
    if (pageSize == 0)
        return false;
    // A download cut short almost never ends on a page boundary.
    if (fileSize < 3 * pageSize || fileSize % pageSize != 0) {
        why = "its size is not a whole number of database pages";
        return false;
    }
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        why = "libmdb cannot open it";
        return false;
    }
    static const TableShape kTables[] = {{"tNewPrice", 6}, {"tText", 3}, {"tHisPrice", 6}};
    for (const TableShape& shape : kTables) {
        std::unique_ptr<MdbTableDef, TableFreer> table(
            mdb_read_table_by_name(mdb.get(), const_cast<char*>(shape.name), MDB_TABLE));
        if (!table || !mdb_read_columns(table.get()) || table->num_cols < shape.minColumns) {
            why = std::string("the table ") + shape.name + " is missing or incomplete";
            return false;
        }
    }
    return true;
}
