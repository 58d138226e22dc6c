#pragma once
// The price database a folder offers to the clients: its data version and size, read again
// whenever the file changes.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

#include "update/Ed25519.h"

class OfferedDatabase {
public:
    explicit OfferedDatabase(std::string path) : m_strPath(std::move(path)) {}

    const std::string& Path() const { return m_strPath; }

    // From now on the file is signed here, whatever signature file lies beside it.
    void SetSigningKey(ed25519::PrivateKey key) { m_signingKey = std::move(key); }
    bool SignsItself() const { return m_signingKey.has_value(); }

    // The reply to the data-version check: "<version>&<size in MB>", the version being the
    // price-list date without '-' (GBK bytes, as the database holds it) and the size with two
    // decimals. Nothing when the file cannot be read (why says what failed).
    std::optional<std::string> VersionReply(std::string& why);

    // The signature file's line for the file as it is now: signed with the key when one is set
    // (once per version of the file), else the maker's path + ".sig" as it lies there. Nothing
    // when there is none to give (why says why).
    std::optional<std::string> SignatureLine(std::string& why);

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    static Stamp StampOf(const struct stat& info);
    std::optional<std::string> SignedHere(std::string& why);

    std::string m_strPath;
    std::mutex m_mutex;
    std::optional<Stamp> m_stamp;
    std::string m_strReply;
    std::optional<ed25519::PrivateKey> m_signingKey;
    std::mutex m_signMutex;
    std::optional<Stamp> m_signedStamp;
    std::string m_strSignatureLine;
};

// "<version>&<size>" for a date and a file size in bytes.
std::string FormatVersionReply(const std::string& priceDate, std::uint64_t bytes);

// The price-list date a database holds (display text kind 4, as the program reads it); empty
// when it has none. Nothing when it cannot be loaded.
std::optional<std::string> ReadPriceDate(const std::string& path, std::string& why);
