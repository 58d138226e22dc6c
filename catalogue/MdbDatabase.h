#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <mdbtools.h>

#include "catalogue/MdbTableReader.h"

// An Access (Jet 3 or Jet 4) database file opened read-only through libmdb, its catalogue read.
class MdbDatabase {
public:
    // nullptr when the file is missing, unreadable, not an Access database or its catalogue
    // can not be read. The file is mapped into memory whole.
    static std::unique_ptr<MdbDatabase> Open(const std::string& path);
    ~MdbDatabase();
    MdbDatabase(const MdbDatabase&) = delete;
    MdbDatabase& operator=(const MdbDatabase&) = delete;

    // The user table of that name (matched without regard to case, as Access does), its
    // column definitions read. Throws DatabaseError when there is none or it can not be read.
    // Tables share the handle's page buffer: a table read while another is half-way through
    // moves the other off its page (MdbTableReader::Rewind starts it again).
    std::unique_ptr<MdbTableReader> OpenTable(const std::string& name);
    // Names of the user tables, in catalogue order.
    std::vector<std::string> TableNames() const;

private:
    MdbDatabase() = default;
    bool MapFile(const std::string& path);

    // The whole file in memory: libmdb then reads its pages without system calls. It is mapped
    // rather than copied: a copy costs a fresh page of memory for every page of the file, which
    // on a large list weighs more than reading it. price.mdb is replaced by a rename, which
    // leaves this mapping on the old file; a file cut short in place while it is read ends the
    // reading process (SIGBUS), which is why the program reads it in quorvel-mdb-reader.
    void* m_pMapped = nullptr;
    std::unique_ptr<char[]> m_copy;  // where the file system can not map it
    const char* m_pBytes = nullptr;
    std::size_t m_size = 0;
    std::unique_ptr<char[]> m_streamBuffer;  // libmdb's stream reads through it until m_mdb closes
    MdbHandle* m_mdb = nullptr;
};
