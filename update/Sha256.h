#pragma once
// SHA-256 through OpenSSL, fed piece by piece: a download is hashed as it arrives, so checking
// it costs no second read of the file.

#include <memory>
#include <span>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

class Sha256 {
public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    void Update(std::span<const unsigned char> bytes);
    // The digest of everything fed so far, as 64 lowercase hex digits; empty when OpenSSL
    // failed. Ends the hashing.
    std::string HexDigest();

    // The digest of bytes, as HexDigest gives it.
    static std::string Of(std::span<const unsigned char> bytes);

private:
    EVP_MD_CTX* m_ctx = nullptr;
    bool m_bFailed = false;
};
