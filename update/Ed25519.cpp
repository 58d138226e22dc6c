#include "update/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <vector>

namespace ed25519 {
namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// OpenSSL's own words for what just failed on this thread, or fallback when it has none.
std::string OpenSslError(const char* fallback)
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

std::string EncodeBase64(std::span<const unsigned char> bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                 static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool DecodeBase64(std::string_view text, std::span<unsigned char> out)
{
    if (text.size() != 4 * ((out.size() + 2) / 3))
        return false;
    // EVP_DecodeBlock skips blanks around the text and counts padding as zero bytes; comparing
    // the re-encoded bytes with the text refuses every variant but the canonical one.
    std::vector<unsigned char> decoded(text.size());
    int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    if (length < static_cast<int>(out.size()))
        return false;
    std::span<const unsigned char> bytes(decoded.data(), out.size());
    if (EncodeBase64(bytes) != text)
        return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

bool Verify(std::span<const unsigned char> message, const Signature& signature, const PublicKey& key)
{
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    bool verified = pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                                     message.size()) == 1;
    // A mismatch leaves an error on the thread's queue; it is an answer, not a fault.
    ERR_clear_error();
    return verified;
}

void PrivateKey::Free::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

std::optional<PrivateKey> PrivateKey::Generate(std::string& why)
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
        why = OpenSslError("cannot generate an Ed25519 key");
        return std::nullopt;
    }
    return PrivateKey(key);
}

std::optional<PrivateKey> PrivateKey::Load(const std::string& path, std::string& why)
{
    BioPtr file(BIO_new_file(path.c_str(), "r"));
    if (!file) {
        ERR_clear_error();
        why = path + ": cannot be read";
        return std::nullopt;
    }
    // No passphrase callback: an encrypted key is refused rather than asked about.
    EVP_PKEY* key = PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, const_cast<char*>(""));
    if (!key) {
        why = path + ": no private key in PEM form (" + OpenSslError("unreadable") + ")";
        return std::nullopt;
    }
    PrivateKey loaded(key);
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519) {
        why = path + ": not an Ed25519 key";
        return std::nullopt;
    }
    return loaded;
}

std::optional<std::string> PrivateKey::ToPem(std::string& why) const
{
    BioPtr memory(BIO_new(BIO_s_mem()));
    if (!memory || PEM_write_bio_PrivateKey(memory.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        why = OpenSslError("cannot write the key");
        return std::nullopt;
    }
    char* data = nullptr;
    long length = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

PublicKey PrivateKey::Public() const
{
    PublicKey key{};
    std::size_t length = key.size();
    EVP_PKEY_get_raw_public_key(m_key.get(), key.data(), &length);
    return key;
}

std::optional<Signature> PrivateKey::Sign(std::span<const unsigned char> message, std::string& why) const
{
    MdCtxPtr ctx(EVP_MD_CTX_new());
    Signature signature{};
    std::size_t length = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != signature.size()) {
        why = OpenSslError("cannot sign");
        return std::nullopt;
    }
    return signature;
}

}  // namespace ed25519
