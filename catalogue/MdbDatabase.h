#pragma once
#include <memory>
#include <string>
#include <vector>

#include <mdbtools.h>

#include "catalogue/MdbTableReader.h"

// An Access (Jet 3 or Jet 4) database file opened read-only through libmdb, its catalogue read.
class MdbDatabase {
public:
    // nullptr when the file is missing, unreadable, not an Access database or its catalogue
    // can not be read. The file is read into memory whole.
    static std::unique_ptr<MdbDatabase> Open(const std::string& path);
    ~MdbDatabase();
    MdbDatabase(const MdbDatabase&) = delete;
    MdbDatabase& operator=(const MdbDatabase&) = delete;

    // The user table of that name (matched without regard to case, as Access does), its
    // column definitions read. Throws DatabaseError when there is none or it can not be read.
    std::unique_ptr<MdbTableReader> OpenTable(const std::string& name);
    // Names of the user tables, in catalogue order.
    std::vector<std::string> TableNames() const;

private:
    MdbDatabase() = default;

    // The whole file, read once: libmdb then reads its pages from memory, without system calls,
    // and a file changed on disk meanwhile can not change what this load sees.
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size = 0;
    MdbHandle* m_mdb = nullptr;
};
