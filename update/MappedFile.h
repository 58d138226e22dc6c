#pragma once
// A file's bytes mapped read-only: a price list may be large, and signing or verifying it must
// not copy it into memory whole.

#include <cstddef>
#include <span>
#include <string>

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Maps the regular file at path (or the one open as fd, which stays the caller's); false
    // with the reason in why when it cannot be read.
    bool Open(const std::string& path, std::string& why);
    bool Map(int fd, const std::string& name, std::string& why);

    std::span<const unsigned char> Bytes() const { return {m_pData, m_nSize}; }

private:
    void Unmap();

    const unsigned char* m_pData = nullptr;
    std::size_t m_nSize = 0;
    bool m_bMapped = false;
};
