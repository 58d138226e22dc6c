#include "tools/update-server/OfferedDatabase.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "catalogue/CatalogueRows.h"
#include "catalogue/DisplayTexts.h"
#include "catalogue/LoaderProcess.h"
#include "platform/CodePage.h"
#include "update/SignatureCheck.h"

namespace {

// Keeps only the display texts: the price rows stream past and are dropped, so that reading the
// date of a large list costs the server no memory for its prices.
class TextRows : public CatalogueRows {
public:
    void StepBegun(LoadStep, std::size_t) override {}
    void PriceRow(const PriceRecord&) override {}
    void TextRow(const DisplayTextRow& row) override { m_rows.push_back(row); }
    void StepEnded(LoadStep) override {}
    void StepFailed(LoadStep step, const std::string& description) override
    {
        m_strError = std::string(LoadStatement(step)) + ": " + description;
    }

    std::vector<DisplayTextRow> m_rows;
    std::string m_strError;
};

}  // namespace

std::optional<std::string> ReadPriceDate(const std::string& path, std::string& why)
{
    // In the reader program, as the program itself reads: a damaged file cannot take the server
    // down with it.
    LoaderProcess process(std::chrono::seconds(10));
    switch (process.Start(path)) {
    case LoaderProcess::StartResult::Opened: break;
    case LoaderProcess::StartResult::NotOpened: why = path + ": not a readable price database"; return std::nullopt;
    case LoaderProcess::StartResult::NoProcess:
        why = "the database reader program quorvel-mdb-reader cannot be started";
        return std::nullopt;
    }
    TextRows rows;
    if (!process.Replay(rows)) {
        why = path + ": " + rows.m_strError;
        return std::nullopt;
    }
    // The same rules as the program's own load, so both sides agree on the version.
    PriceCatalogue catalogue;
    std::string date;
    ApplyDisplayTexts(catalogue, rows.m_rows, [&date](const std::string& text) { date = text; },
                      [](const std::string&) {});
    return date;
}

std::string FormatVersionReply(const std::string& priceDate, std::uint64_t bytes)
{
    std::string version;
    for (char c : priceDate)
        if (c != '-')
            version += c;
    char size[64];
    std::snprintf(size, sizeof size, "%.2f", static_cast<double>(bytes) / 1048576.0);
    return version + "&" + size;
}

std::optional<std::string> OfferedDatabase::VersionReply(std::string& why)
{
    std::lock_guard lock(m_mutex);
    struct stat info {};
    if (stat(m_strPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = m_strPath + ": no such file";
        return std::nullopt;
    }
    Stamp stamp = StampOf(info);
    if (m_stamp && *m_stamp == stamp)
        return m_strReply;
    std::optional<std::string> date = ReadPriceDate(m_strPath, why);
    if (!date)
        return std::nullopt;
    m_strReply = FormatVersionReply(*date, static_cast<std::uint64_t>(info.st_size));
    m_stamp = stamp;
    return m_strReply;
}

OfferedDatabase::Stamp OfferedDatabase::StampOf(const struct stat& info)
{
    return Stamp{info.st_dev, info.st_ino, info.st_size,
                 std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

namespace {

// The whole file through one descriptor, so that the bytes signed belong to one version of it.
// Read rather than mapped: a file cut short while it is read must not bring the server down.
bool ReadWhole(int fd, std::size_t size, std::vector<unsigned char>& bytes, std::string& why)
{
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            why = got == 0 ? "the file shrank while it was read" : std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The maker's own signature file: one short line, served as it is.
std::optional<std::string> SignatureFileBeside(const std::string& path, std::string& why)
{
    const std::string sigPath = path + ".sig";
    int fd = open(sigPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = sigPath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text(kMaxSignatureFileBytes + 1, '\0');
    ssize_t got = read(fd, text.data(), text.size());
    close(fd);
    if (got < 0 || static_cast<std::size_t>(got) > kMaxSignatureFileBytes) {
        why = sigPath + (got < 0 ? ": cannot be read" : ": too long for a signature");
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    return text;
}

}  // namespace

std::optional<std::string> OfferedDatabase::SignatureLine(std::string& why)
{
    if (!m_signingKey)
        return SignatureFileBeside(m_strPath, why);
    return SignedHere(why);
}

std::optional<std::string> OfferedDatabase::SignedHere(std::string& why)
{
    std::lock_guard lock(m_signMutex);
    int fd = open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            close(fd);
        why = m_strPath + ": no such file";
        return std::nullopt;
    }
    Stamp stamp = StampOf(info);
    if (m_signedStamp && *m_signedStamp == stamp) {
        close(fd);
        return m_strSignatureLine;
    }
    std::vector<unsigned char> bytes;
    bool read = ReadWhole(fd, static_cast<std::size_t>(info.st_size), bytes, why);
    close(fd);
    if (!read) {
        why = m_strPath + ": " + why;
        return std::nullopt;
    }
    std::optional<ed25519::Signature> signature = m_signingKey->Sign(bytes, why);
    if (!signature)
        return std::nullopt;
    m_strSignatureLine = ed25519::EncodeBase64(*signature) + "\n";
    m_signedStamp = stamp;
    return m_strSignatureLine;
}
