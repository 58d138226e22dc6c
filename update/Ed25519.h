#pragma once
// Ed25519 keys and signatures through OpenSSL's EVP interface, and their base64 form. A library
// of its own (no Qt) so that the maker's tools sign with exactly what the program verifies with.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace ed25519 {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;
using PublicKey = std::array<unsigned char, kPublicKeyBytes>;
using Signature = std::array<unsigned char, kSignatureBytes>;

// Standard base64 with padding, on one line.
std::string EncodeBase64(std::span<const unsigned char> bytes);
// Fills out from text only when text is the canonical base64 of exactly out.size() bytes (the
// form EncodeBase64 writes); false for anything else, so that one key or signature has one text.
bool DecodeBase64(std::string_view text, std::span<unsigned char> out);

// Whether key is a public key worth verifying under: the canonical encoding of a point (y below
// the field prime, no sign bit on x = 0) that is not one of the eight points of small order. A
// small-order key lets one fixed signature verify every message. False with the reason in why.
bool IsStrictPublicKey(const PublicKey& key, std::string& why);
// Whether the signature is in its one canonical form: S below the group order (else S + L is a
// second signature of the same message) and R not of small order.
bool IsStrictSignature(const Signature& signature);

// True when signature is the signature of message under key; a key or a signature that is not
// strict never verifies.
bool Verify(std::span<const unsigned char> message, const Signature& signature, const PublicKey& key);

// A private key, for the maker's side.
class PrivateKey {
public:
    // A new random key; nothing when OpenSSL cannot make one (why says so).
    static std::optional<PrivateKey> Generate(std::string& why);
    // The key in a PEM file (PKCS #8, as Generate's ToPem writes and `openssl genpkey
    // -algorithm ed25519` does); nothing when the file is unreadable or holds no Ed25519 key.
    static std::optional<PrivateKey> Load(const std::string& path, std::string& why);

    // The key as PKCS #8 PEM text, unencrypted.
    std::optional<std::string> ToPem(std::string& why) const;
    PublicKey Public() const;
    std::optional<Signature> Sign(std::span<const unsigned char> message, std::string& why) const;

private:
    struct Free {
        void operator()(EVP_PKEY* key) const;
    };
    explicit PrivateKey(EVP_PKEY* key) : m_key(key) {}
    std::unique_ptr<EVP_PKEY, Free> m_key;
};

}  // namespace ed25519
