/*
 * Maps a regular file read-only and privately. Open opens the path itself, while Map works on a
 * descriptor the caller keeps. Each Map first drops the previous mapping. Unmap, also run by the
 * destructor, returns the object to an empty span.
 */
#include "update/MappedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::~MappedFile()
{
    Unmap();
}

void MappedFile::Unmap()
{
    // An empty file leaves m_bMapped false with a null pointer, so nothing is unmapped for it.
    if (m_bMapped)
        munmap(const_cast<unsigned char*>(m_pData), m_nSize);
    m_pData = nullptr;
    m_nSize = 0;
    m_bMapped = false;
}

bool MappedFile::Open(const std::string& path, std::string& why)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    bool mapped = Map(fd, path, why);
    // mmap keeps its own reference to the file, so the descriptor can close right away and Bytes()
    // stays valid.
    close(fd);  // the mapping holds the file
    return mapped;
}

bool MappedFile::Map(int fd, const std::string& name, std::string& why)
{
    // Unmapping first means a failed Map leaves the object empty rather than still showing the
    // previous file.
    Unmap();
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        why = name + ": " + std::strerror(errno);
        return false;
    }
    // Checked before mmap, so a directory or device fails here with a plain reason.
    if (!S_ISREG(info.st_mode)) {
        why = name + ": not a regular file";
        return false;
    }
    if (info.st_size == 0)
        return true;  // nothing to map: an empty file has no bytes
    void* data = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        why = name + ": " + std::strerror(errno);
        return false;
    }
    m_pData = static_cast<const unsigned char*>(data);
    m_nSize = static_cast<std::size_t>(info.st_size);
    m_bMapped = true;
    return true;
}
