/*
 * Wraps one OpenSSL digest context for SHA-256. m_bFailed records both an OpenSSL failure and a
 * finished digest, so Update after either is ignored. HexDigest therefore gives a non-empty result
 * at most once per object.
 */
#include "update/Sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new())
{
    m_bFailed = !m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_ctx);
}

void Sha256::Update(std::span<const unsigned char> bytes)
{
    if (!m_bFailed && !bytes.empty())
        m_bFailed = EVP_DigestUpdate(m_ctx, bytes.data(), bytes.size()) != 1;
}

std::string Sha256::HexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_bFailed || EVP_DigestFinal_ex(m_ctx, digest, &length) != 1) {
        m_bFailed = true;
        // The error queue is cleared so this failure is not reported later by an unrelated OpenSSL
        // call on the thread.
        ERR_clear_error();
        return {};
    }
    m_bFailed = true;  // finished: a second digest would be of nothing
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0xA5 gives "a5", two characters per byte.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

std::string Sha256::Of(std::span<const unsigned char> bytes)
{
    Sha256 hash;
    hash.Update(bytes);
    return hash.HexDigest();
}
