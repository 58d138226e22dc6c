/*
 * Parses the key setting and signature text, verifies a mapped file under a list of keys, and
 * fetches small files over HTTP with a byte cap. ParsePublicKeys and ParseSignatureText accept
 * only canonical base64 after trimming blanks, and they name a bad entry through Quoted.
 * FetchSignatureFile collects the body through a write callback that stops one byte past the cap.
 * A progress callback aborts the transfer when the cancel flag is set.
 */
#include "update/SignatureCheck.h"

#include <algorithm>

#include "update/CurlEasy.h"
#include "update/MappedFile.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view Trimmed(std::string_view text)
{
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // Example: "  ab \n" gives "ab", and all-blank text gives an empty view.
    return text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

// What a bad text looked like, short enough for a message.
std::string Quoted(std::string_view text)
{
    // At most 24 characters are shown, with control and non-ASCII bytes as '?', and "..." marks a
    // cut.
    constexpr std::size_t kShown = 24;
    std::string shown(text.substr(0, kShown));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

}  // namespace

std::optional<std::vector<ed25519::PublicKey>> ParsePublicKeys(std::string_view setting, std::string& why)
{
    std::vector<ed25519::PublicKey> keys;
    // A blank setting means no keys, not an error; callers read an empty list as nothing to check.
    if (Trimmed(setting).empty())
        return keys;
    std::size_t number = 0;
    while (true) {
        // Each pass takes the text before the next comma, so "k1, k2" gives k1 then k2. An empty
        // entry, as in "k1,,k2" or a trailing comma, fails base64 and is named by its number.
        std::size_t comma = setting.find(',');
        std::string_view text = Trimmed(setting.substr(0, comma));
        ++number;
        ed25519::PublicKey key{};
        if (!ed25519::DecodeBase64(text, key)) {
            why = "public key " + std::to_string(number) + " " + Quoted(text) +
                  " is not the base64 of 32 bytes";
            return std::nullopt;
        }
        std::string weakness;
        if (!ed25519::IsStrictPublicKey(key, weakness)) {
            why = "public key " + std::to_string(number) + " " + Quoted(text) + " is " + weakness;
            return std::nullopt;
        }
        keys.push_back(key);
        if (comma == std::string_view::npos)
            return keys;
        setting.remove_prefix(comma + 1);
    }
}

std::optional<ed25519::Signature> ParseSignatureText(std::string_view text, std::string& why)
{
    // The length is checked before trimming, so surrounding blanks count toward the limit.
    if (text.size() > kMaxSignatureFileBytes) {
        why = "the signature file is longer than " + std::to_string(kMaxSignatureFileBytes) + " bytes";
        return std::nullopt;
    }
    std::string_view line = Trimmed(text);
    ed25519::Signature signature{};
    if (!ed25519::DecodeBase64(line, signature)) {
        why = "the signature file " + Quoted(line) + " is not one line holding the base64 of 64 bytes";
        return std::nullopt;
    }
    return signature;
}

SignatureVerdict VerifyFileSignature(const std::string& path, const ed25519::Signature& signature,
                                     const std::vector<ed25519::PublicKey>& keys, std::string& why)
{
    MappedFile file;
    if (!file.Open(path, why))
        return SignatureVerdict::Unreadable;
    // The first key that verifies wins, and why is left untouched on success.
    for (const ed25519::PublicKey& key : keys)
        if (ed25519::Verify(file.Bytes(), signature, key))
            return SignatureVerdict::Verified;
    why = "the signature does not match the file under " +
          (keys.size() == 1 ? std::string("the public key") : "any of the " + std::to_string(keys.size()) + " public keys");
    return SignatureVerdict::Mismatch;
}

namespace {

struct SignatureTransfer {
    std::string body;
    std::size_t nMaxBytes = 0;
    const std::atomic<bool>* pCancel = nullptr;
};

// Taking less than size * count makes libcurl end the transfer with CURLE_WRITE_ERROR, which
// FetchSignatureFile recognises as an overlong body.
size_t OnSignatureData(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<SignatureTransfer*>(user);
    // body never exceeds nMaxBytes + 1, so room never underflows. It is the space left up to one
    // byte over the cap.
    std::size_t room = transfer->nMaxBytes + 1 - transfer->body.size();
    transfer->body.append(data, std::min(room, size * count));
    // Enough to know it is too long: stop reading.
    return transfer->body.size() > transfer->nMaxBytes ? 0 : size * count;
}

int OnSignatureTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<SignatureTransfer*>(user);
    // A non-zero return makes libcurl abort the transfer, which comes back as an error and leaves
    // bAnswered false.
    return transfer->pCancel && transfer->pCancel->load() ? 1 : 0;
}

}  // namespace

SignatureFetch FetchSignatureFile(const SignatureFetchOptions& options)
{
    SignatureFetch fetch;
    CurlEasyPtr curl = MakeCurlEasy(options.strUrl, options.nConnectTimeoutMs, options.strCaFile);
    if (!curl) {
        fetch.strError = "libcurl could not start a transfer";
        return fetch;
    }
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quorvel");
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.nLowSpeedBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.nLowSpeedSeconds);
    SignatureTransfer transfer{{}, options.nMaxBytes, options.pCancel};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnSignatureData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnSignatureTick);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // libcurl only calls the progress function with NOPROGRESS off; without this line,
    // cancellation would never be seen.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLcode code = curl_easy_perform(h);
    // The status is read even when the transfer failed, so a partial exchange can still report the
    // code the server sent.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &fetch.nStatus);
    // An overlong body counts as answered with nMaxBytes + 1 bytes. The callers' own length checks
    // then refuse it with their message, such as a signature text over kMaxSignatureFileBytes.
    bool tooLong = code == CURLE_WRITE_ERROR && transfer.body.size() > options.nMaxBytes;
    if (code != CURLE_OK && !tooLong) {
        fetch.nCurlCode = code;
        fetch.strError = CurlErrorText(code, errorBuffer);
        return fetch;
    }
    // bAnswered means only that the server replied. Any HTTP status, including 404, is left to the
    // caller through nStatus.
    fetch.bAnswered = true;
    fetch.strBody = std::move(transfer.body);
    return fetch;
}
