#pragma once
// Whether a downloaded price list comes from the maker: the maker's server offers, beside the
// file, its Ed25519 signature (the download address + ".sig", one line of base64), and the
// setting UpdatePublicKey names the keys it must verify under.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/Ed25519.h"

// A signature file is one short line; a server that sends more is not sending a signature.
inline constexpr std::size_t kMaxSignatureFileBytes = 4096;

// The keys of the setting: base64 keys of 32 bytes separated by commas, blanks around each
// allowed. An empty (or blank) setting is an empty list: nothing is verified. One key that is
// not well formed makes the whole setting unusable (nothing, why says which): an update is
// never let through because a key was mistyped.
std::optional<std::vector<ed25519::PublicKey>> ParsePublicKeys(std::string_view setting, std::string& why);

// The text of a signature file: the base64 of 64 bytes, with blanks and a line end around it
// allowed; nothing for anything else (why says what is wrong).
std::optional<ed25519::Signature> ParseSignatureText(std::string_view text, std::string& why);

enum class SignatureVerdict {
    Verified,    // under one of the keys
    Mismatch,    // under none of them
    Unreadable,  // the file could not be read
};

// Checks the signature of the file's bytes against each key in turn.
SignatureVerdict VerifyFileSignature(const std::string& path, const ed25519::Signature& signature,
                                     const std::vector<ed25519::PublicKey>& keys, std::string& why);

// A transfer that moves less than this many bytes a second on average over
// kLowSpeedSeconds is given up as broken: a server that dribbles would otherwise hold the update
// (and its lock) for as long as it likes.
inline constexpr long kLowSpeedBytesPerSecond = 1024;
inline constexpr long kLowSpeedSeconds = 30;

struct SignatureFetchOptions {
    std::string strUrl;     // the download address + ".sig", or the statement's address
    std::string strCaFile;  // as for the download
    long nConnectTimeoutMs = 5000;
    long nLowSpeedBytesPerSecond = kLowSpeedBytesPerSecond;
    long nLowSpeedSeconds = kLowSpeedSeconds;
    // More than this is not the small file asked for; the body is cut one byte past it.
    std::size_t nMaxBytes = kMaxSignatureFileBytes;
    const std::atomic<bool>* pCancel = nullptr;
};

struct SignatureFetch {
    bool bAnswered = false;  // the server answered (with any status)
    long nStatus = 0;        // its status, 0 when none arrived
    int nCurlCode = 0;       // libcurl's result, 0 when the exchange completed
    std::string strBody;     // at most nMaxBytes + 1 bytes of the body
    std::string strError;    // why there is no usable answer
};

// Fetches a small file (a signature, a release statement). Blocks; runs on a worker thread.
SignatureFetch FetchSignatureFile(const SignatureFetchOptions& options);
