#pragma once
// The price database a folder offers to the clients: its data version and size, read again
// whenever the file changes.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

class OfferedDatabase {
public:
    explicit OfferedDatabase(std::string path) : m_strPath(std::move(path)) {}

    const std::string& Path() const { return m_strPath; }

    // The reply to the data-version check: "<version>&<size in MB>", the version being the
    // price-list date without '-' (GBK bytes, as the database holds it) and the size with two
    // decimals. Nothing when the file cannot be read (why says what failed).
    std::optional<std::string> VersionReply(std::string& why);

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    std::string m_strPath;
    std::mutex m_mutex;
    std::optional<Stamp> m_stamp;
    std::string m_strReply;
};

// "<version>&<size>" for a date and a file size in bytes.
std::string FormatVersionReply(const std::string& priceDate, std::uint64_t bytes);

// The price-list date a database holds (display text kind 4, as the program reads it); empty
// when it has none. Nothing when it cannot be loaded.
std::optional<std::string> ReadPriceDate(const std::string& path, std::string& why);
