/*
 * Wraps OpenSSL's Ed25519 for checking a download's signature and for making, loading, saving and
 * using a signing key. Verify first applies strict rules of its own (a canonical key encoding, no
 * small-order key or signature point, a signature scalar below the group order) and only then
 * hands key and signature to OpenSSL. Base64 decoding accepts only the one canonical text of the
 * exact byte count. PrivateKey owns an EVP_PKEY through its own deleter; Generate or Load produce
 * one, and Public, Sign and ToPem read it. Failures come back as text in why, taken from OpenSSL's
 * per-thread error queue.
 */
#include "update/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace ed25519 {
namespace {

// Deleters for unique_ptr, so each OpenSSL object is freed on every return path, the early ones
// included.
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
    // ERR_get_error takes the oldest queued error; clearing the rest keeps them from being
    // reported by a later, unrelated failure on this thread.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The eight points of small order, as they are encoded: the identity, the point of order 2,
// two of order 4 and four of order 8.
constexpr unsigned char kSmallOrderPoints[8][32] = {
    {0x01},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x00},
    {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0xfa},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x85},
};

// The order of the group, L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr unsigned char kGroupOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                           0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// A byte-for-byte comparison with each of the eight encodings.
bool IsSmallOrder(const unsigned char* point)
{
    for (const auto& small : kSmallOrderPoints)
        if (std::memcmp(point, small, 32) == 0)
            return true;
    return false;
}

// y (the low 255 bits) below p = 2^255 - 19, and no sign bit on an x that is 0: an encoding
// that decodes to a point other encodings reach too is refused, so one key has one text.
bool IsCanonicalPoint(const unsigned char* point)
{
    // allHigh means bytes 1 to 30 are 0xff and the top byte's low seven bits are set; byte 0 then
    // decides: 0xed gives y = p exactly and is refused, 0xec gives p - 1 and passes.
    bool allHigh = (point[31] & 0x7f) == 0x7f;
    for (int i = 1; i < 31 && allHigh; ++i)
        allHigh = point[i] == 0xff;
    if (allHigh && point[0] >= 0xed)
        return false;  // y >= p
    // With the sign bit clear, any y below p is accepted.
    if ((point[31] & 0x80) == 0)
        return true;
    // x = 0 only for y = 1 and y = p - 1: their sign bit must be clear.
    bool middleZero = true;
    for (int i = 1; i < 31 && middleZero; ++i)
        middleZero = point[i] == 0;
    // y = 1 is byte 0 = 0x01 with every other bit of y clear; y = p - 1 reuses allHigh with byte 0
    // = 0xec.
    bool yIsOne = point[0] == 0x01 && middleZero && (point[31] & 0x7f) == 0;
    bool yIsMinusOne = allHigh && point[0] == 0xec;
    return !yIsOne && !yIsMinusOne;
}

// a < b, both 32-byte little-endian numbers.
bool LessThan(const unsigned char* a, const unsigned char* b)
{
    // Compares from the most significant byte (index 31) down; equal numbers give false.
    for (int i = 31; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

}  // namespace

bool IsStrictPublicKey(const PublicKey& key, std::string& why)
{
    // The canonical test runs first, so why names the first rule the key breaks.
    if (!IsCanonicalPoint(key.data())) {
        why = "not the canonical encoding of a point";
        return false;
    }
    if (IsSmallOrder(key.data())) {
        why = "a point of small order, under which one signature verifies every file";
        return false;
    }
    return true;
}

bool IsStrictSignature(const Signature& signature)
{
    // The 64 bytes are R (first 32) and S (last 32): S must be below the group order and R must
    // not be a small-order point.
    return LessThan(signature.data() + 32, kGroupOrder) && !IsSmallOrder(signature.data());
}

std::string EncodeBase64(std::span<const unsigned char> bytes)
{
    // Four characters for each three bytes, rounded up, plus one for the terminating zero
    // EVP_EncodeBlock writes; e.g. 32 bytes give 44 characters and a 45-byte buffer, trimmed to
    // the returned length.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                 static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool DecodeBase64(std::string_view text, std::span<unsigned char> out)
{
    // Only the padded length of the expected byte count is accepted: 44 characters for a 32-byte
    // key, 88 for a 64-byte signature.
    if (text.size() != 4 * ((out.size() + 2) / 3))
        return false;
    // EVP_DecodeBlock skips blanks around the text and counts padding as zero bytes; comparing
    // the re-encoded bytes with the text refuses every variant but the canonical one.
    std::vector<unsigned char> decoded(text.size());
    int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    // The returned length counts padding as bytes (44 characters give 33 for a 32-byte key), and
    // is -1 on a bad character; only the first out.size() bytes are kept.
    if (length < static_cast<int>(out.size()))
        return false;
    std::span<const unsigned char> bytes(decoded.data(), out.size());
    // Re-encoding and comparing refuses blanks, a different padding and non-zero leftover bits, so
    // one value has exactly one text.
    if (EncodeBase64(bytes) != text)
        return false;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
}

bool Verify(std::span<const unsigned char> message, const Signature& signature, const PublicKey& key)
{
    std::string why;
    if (!IsStrictPublicKey(key, why) || !IsStrictSignature(signature))
        return false;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    // Ed25519 signs and verifies in one shot, so no digest is named; a null key or context makes
    // the result false without calling OpenSSL.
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
    // key is set only when generation succeeds, and PrivateKey takes ownership of it.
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
    // Wrapped before the type check so that a key of another type is freed when false is returned.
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
    // Written without a cipher, so the PEM holds the key unencrypted.
    if (!memory || PEM_write_bio_PrivateKey(memory.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        why = OpenSslError("cannot write the key");
        return std::nullopt;
    }
    char* data = nullptr;
    // data points into the memory BIO's buffer, so it is copied into the string before the BIO is
    // freed.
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
    // Anything but a full 64-byte signature counts as a failure.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != signature.size()) {
        why = OpenSslError("cannot sign");
        return std::nullopt;
    }
    return signature;
}

}  // namespace ed25519
