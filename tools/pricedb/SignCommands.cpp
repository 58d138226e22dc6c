#include "tools/pricedb/SignCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/pricedb/AtomicFile.h"
#include "update/Ed25519.h"
#include "update/MappedFile.h"

namespace pricedb {
namespace {

constexpr int kExitFailed = 1;

int Failure(const std::string& why)
{
    std::fprintf(stderr, "quorvel-pricedb: %s\n", why.c_str());
    return kExitFailed;
}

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
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno) + (errno == EEXIST ? " (a key file is never overwritten)" : "");
        return false;
    }
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, pem) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(path.c_str());
        why = path + ": " + std::strerror(error);
    }
    return ok;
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

int RunSign(const std::string& keyFile, const std::string& file)
{
    std::string why;
    std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Load(keyFile, why);
    if (!key)
        return Failure(why);
    MappedFile bytes;
    if (!bytes.Open(file, why))
        return Failure(why);
    std::optional<ed25519::Signature> signature = key->Sign(bytes.Bytes(), why);
    if (!signature)
        return Failure(file + ": " + why);
    const std::string sigFile = file + ".sig";
    const std::string line = ed25519::EncodeBase64(*signature) + "\n";
    bool written = WriteFileAtomically(
        sigFile,
        [&line](std::FILE* out, std::string* error) {
            if (std::fwrite(line.data(), 1, line.size(), out) == line.size())
                return true;
            *error = std::strerror(errno);
            return false;
        },
        &why);
    if (!written)
        return Failure(why);
    std::printf("%s: signed with the public key %s\n", sigFile.c_str(), ed25519::EncodeBase64(key->Public()).c_str());
    return EXIT_SUCCESS;
}

}  // namespace pricedb
