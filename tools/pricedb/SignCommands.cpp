/*
 * Implements three commands around an Ed25519 key. Keygen writes a new private key as PEM to a
 * file that must not yet exist and prints the public key in Base64. Sign signs a file's exact
 * bytes into file.sig and, when the file is a usable price list, also writes a signed release
 * statement beside it. Refresh writes only a new release statement for price.mdb in a directory,
 * after checking that its existing signature verifies under the same key. Each returns
 * EXIT_SUCCESS or 1, printing the reason to standard error.
 */
#include "tools/pricedb/SignCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "tools/pricedb/AtomicFile.h"
#include "update/DownloadedDatabaseCheck.h"
#include "update/Ed25519.h"
#include "update/MappedFile.h"
#include "update/ReleaseStatement.h"
#include "update/Sha256.h"
#include "update/SignatureCheck.h"
#include "update/VersionCheck.h"

namespace pricedb {
namespace {

constexpr int kExitFailed = 1;

// Returns the exit code so callers can write return Failure(...).
int Failure(const std::string& why)
{
    std::fprintf(stderr, "quorvel-pricedb: %s\n", why.c_str());
    return kExitFailed;
}

// write may take fewer bytes than asked, so the loop resumes after them; EINTR is retried, while 0
// or any other error ends with false.
bool WriteAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// A private key is written once, readable by its owner only, and never over another key: a
// lost key cannot sign the next price list.
bool WritePrivateKeyFile(const std::string& path, const std::string& pem, std::string& why)
{
    // O_EXCL fails on an existing path and O_NOFOLLOW refuses a symbolic link as the last
    // component; the mode given to open is reduced by the umask, hence the fchmod below.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno) + (errno == EEXIST ? " (a key file is never overwritten)" : "");
        return false;
    }
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, pem) && fsync(fd) == 0;
    // errno is saved before close can change it; a close that fails after an otherwise successful
    // write reports its own errno.
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // Removing the partial file keeps a retry from being refused by O_EXCL.
        unlink(path.c_str());
        why = path + ": " + std::strerror(error);
    }
    return ok;
}

bool WriteTextAtomically(const std::string& path, const std::string& text, std::string& why)
{
    return WriteFileAtomically(
        path,
        [&text](std::FILE* out, std::string* error) {
        if (std::fwrite(text.data(), 1, text.size(), out) == text.size())
            return true;
        *error = std::strerror(errno);
        return false;
        },
        &why);
}

bool SignText(const ed25519::PrivateKey& key, const std::string& text, std::string& line, std::string& why)
{
    std::optional<ed25519::Signature> signature =
        key.Sign({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, why);
    if (!signature)
        return false;
    // The signature line is Base64 with a trailing newline.
    line = ed25519::EncodeBase64(*signature) + "\n";
    return true;
}

// release.json and release.json.sig beside the list. The statement goes first: a client that
// catches the moment in between holds a signature of the old statement, refuses it this once
// and believes the next check.
// Signing any other file (required false) is no error: it only gets no statement.
int WriteReleaseStatement(const ed25519::PrivateKey& key, const std::string& list, std::span<const unsigned char> bytes,
                          int expiryDays, bool required)
{
    std::string why;
    std::string priceDate;
    // priceDate is filled from the list when it is usable and becomes the statement's version
    // below.
    if (!IsUsablePriceDatabase(list, why, &priceDate)) {
        const std::string text = list + ": no release statement for a file that is not a complete price list (" + why + ")";
        if (required)
            return Failure(text);
        std::fprintf(stderr, "quorvel-pricedb: %s\n", text.c_str());
        return EXIT_SUCCESS;
    }
    ReleaseStatement statement;
    statement.strVersion = LocalVersion(priceDate);
    // Unlike the check above, this fails even when the statement is optional.
    if (statement.strVersion.empty())
        return Failure(list + ": no release statement for a price list without a price date");
    statement.nSize = bytes.size();
    statement.strSha256 = Sha256::Of(bytes);
    statement.nSignedAt = static_cast<std::int64_t>(std::time(nullptr));
    // Expiry is counted from the signing time in seconds: 30 days add 2,592,000.
    statement.nExpiresAt = statement.nSignedAt + std::int64_t(expiryDays) * 86400;
    const std::string text = FormatReleaseStatement(statement);
    // Read back as the client will: a statement the program refuses is never published.
    if (!ParseReleaseStatement(text, why))
        return Failure(list + ": no release statement for version \"" + statement.strVersion + "\" (" + why + ")");
    std::string line;
    if (!SignText(key, text, line, why))
        return Failure(why);
    // The statement lies in the list's directory under a fixed name, its signature at the same
    // path plus ".sig".
    const std::string path = (std::filesystem::path(list).parent_path() / kReleaseStatementFileName).string();
    // If the statement cannot be written, its signature is not written either.
    if (!WriteTextAtomically(path, text, why) || !WriteTextAtomically(path + ".sig", line, why))
        return Failure(why);
    std::printf("%s: version %s, expires %s\n", path.c_str(), statement.strVersion.c_str(),
                FormatUtcTime(statement.nExpiresAt).c_str());
    return EXIT_SUCCESS;
}

}  // namespace

int RunKeygen(const std::string& keyFile)
{
    std::string why;
    std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Generate(why);
    if (!key)
        return Failure(why);
    std::optional<std::string> pem = key->ToPem(why);
    if (!pem || !WritePrivateKeyFile(keyFile, *pem, why))
        return Failure(why);
    std::printf("%s\n", ed25519::EncodeBase64(key->Public()).c_str());
    return EXIT_SUCCESS;
}

int RunSign(const std::string& keyFile, const std::string& file, int expiryDays)
{
    std::string why;
    std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Load(keyFile, why);
    if (!key)
        return Failure(why);
    MappedFile bytes;
    if (!bytes.Open(file, why))
        return Failure(why);
    std::string line;
    // The signature covers the file's bytes exactly as mapped.
    if (!SignText(*key, std::string(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.Bytes().size()), line,
                  why))
        return Failure(file + ": " + why);
    const std::string sigFile = file + ".sig";
    if (!WriteTextAtomically(sigFile, line, why))
        return Failure(why);
    std::printf("%s: signed with the public key %s\n", sigFile.c_str(), ed25519::EncodeBase64(key->Public()).c_str());
    // An optional statement, so signing any other file still succeeds.
    return WriteReleaseStatement(*key, file, bytes.Bytes(), expiryDays, false);
}

int RunRefresh(const std::string& keyFile, const std::string& directory, int expiryDays)
{
    std::string why;
    std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Load(keyFile, why);
    if (!key)
        return Failure(why);
    // Refresh always works on price.mdb in the given directory.
    const std::string list = (std::filesystem::path(directory) / "price.mdb").string();
    MappedFile bytes;
    if (!bytes.Open(list, why))
        return Failure(why);
    // The statement vouches for the list as it lies there: never for one that is not the one
    // this key signed.
    std::optional<std::string> sigText;
    // Reading one byte past the signature limit means the text handed on is at most one byte over
    // it; a missing file leaves sigText empty and fails below.
    if (std::FILE* in = std::fopen((list + ".sig").c_str(), "rb")) {
        char buffer[kMaxSignatureFileBytes + 1];
        std::size_t got = std::fread(buffer, 1, sizeof buffer, in);
        std::fclose(in);
        sigText = std::string(buffer, got);
    }
    std::optional<ed25519::Signature> signature = sigText ? ParseSignatureText(*sigText, why) : std::nullopt;
    // Only a signature that verifies under this key's public key allows a new statement.
    if (!signature || !ed25519::Verify(bytes.Bytes(), *signature, key->Public()))
        return Failure(list + ".sig is missing or does not verify under this key: sign the list first");
    // Required here, so a file that is not a complete price list fails the command.
    return WriteReleaseStatement(*key, list, bytes.Bytes(), expiryDays, true);
}

}  // namespace pricedb
