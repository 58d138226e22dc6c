#include "catalogue/MdbDatabase.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "catalogue/DatabaseError.h"

namespace {

// Reads size bytes of fd into a new buffer; false when the file ends before any was read.
bool ReadWholeFile(int fd, std::unique_ptr<char[]>& bytes, std::size_t& size)
{
    bytes = std::make_unique_for_overwrite<char[]>(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, bytes.get() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    size = done;  // a file that shrank meanwhile is read as it now is
    return done > 0;
}

}  // namespace

std::unique_ptr<MdbDatabase> MdbDatabase::Open(const std::string& path)
{
    std::unique_ptr<MdbDatabase> db(new MdbDatabase());
    try {
        if (path.empty() || !db->MapFile(path))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    db->m_mdb = mdb_open_buffer(const_cast<char*>(db->m_pBytes), db->m_size, MDB_NOFLAGS);
    if (db->m_mdb == nullptr)
        return nullptr;
    // libmdb reads each page through a memory stream, which copies it into the stream's buffer
    // and from there into libmdb's page buffer. A stream buffer of one page copies one page;
    // the default copies two for every page read.
    db->m_streamBuffer = std::make_unique_for_overwrite<char[]>(std::size_t(db->m_mdb->fmt->pg_size));
    std::setvbuf(db->m_mdb->f->stream, db->m_streamBuffer.get(), _IOFBF, std::size_t(db->m_mdb->fmt->pg_size));
    if (mdb_read_catalog(db->m_mdb, MDB_TABLE) == nullptr)
        return nullptr;
    return db;
}

bool MdbDatabase::MapFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (ok) {
        m_size = std::size_t(st.st_size);
        // MAP_POPULATE: the pages are all taken from the page cache in one call, not one fault
        // at a time.
        void* mapped = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped != MAP_FAILED) {
            m_pMapped = mapped;
            m_pBytes = static_cast<const char*>(mapped);
        } else {
            ok = ReadWholeFile(fd, m_copy, m_size);
            m_pBytes = m_copy.get();
        }
    }
    close(fd);
    return ok;
}

MdbDatabase::~MdbDatabase()
{
    if (m_mdb)
        mdb_close(m_mdb);
    if (m_pMapped)
        munmap(m_pMapped, m_size);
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
    return std::make_unique<MdbTableReader>(m_mdb, table, m_size);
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
