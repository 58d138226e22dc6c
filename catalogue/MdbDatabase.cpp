#include "catalogue/MdbDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/DatabaseError.h"

std::unique_ptr<MdbDatabase> MdbDatabase::Open(const std::string& path)
{
    // libmdb would also look for a missing file along $MDBPATH; we want this file or nothing.
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0)
        return nullptr;
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (mdb == nullptr)
        return nullptr;
    std::unique_ptr<MdbDatabase> db(new MdbDatabase(mdb));
    if (mdb_read_catalog(mdb, MDB_TABLE) == nullptr)
        return nullptr;
    return db;
}

MdbDatabase::~MdbDatabase()
{
    mdb_close(m_mdb);
}

std::unique_ptr<MdbTableReader> MdbDatabase::OpenTable(const std::string& name)
{
    MdbCatalogEntry* entry = nullptr;
    for (unsigned int i = 0; i < m_mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
        if (e->object_type == MDB_TABLE && g_ascii_strcasecmp(e->object_name, name.c_str()) == 0) {
            entry = e;
            break;
        }
    }
    if (entry == nullptr)
        throw DatabaseError("找不到表 " + name);
    MdbTableDef* table = mdb_read_table(entry);
    if (table == nullptr)
        throw DatabaseError("无法读取表 " + name + " 的定义");
    // libmdb walks the usage map without looking at it first; an empty one would crash it.
    if (table->usage_map == nullptr || table->map_sz < 1) {
        mdb_free_tabledef(table);
        throw DatabaseError("表 " + name + " 的页面表已损坏");
    }
    if (mdb_read_columns(table) == nullptr) {
        mdb_free_tabledef(table);
        throw DatabaseError("无法读取表 " + name + " 的列定义");
    }
    return std::make_unique<MdbTableReader>(m_mdb, table);
}

std::vector<std::string> MdbDatabase::TableNames() const
{
    std::vector<std::string> names;
    for (unsigned int i = 0; i < m_mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
        if (mdb_is_user_table(e))
            names.emplace_back(e->object_name);
    }
    return names;
}
