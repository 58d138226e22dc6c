#include "update/CurlEasy.h"

#include <mutex>
#include <strings.h>

namespace {

void InitCurlOnce()
{
    // curl_global_init is not safe to race with other threads' first use; do it once, here.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlEasyPtr MakeCurlEasy(const std::string& url, long connectTimeoutMs, const std::string& caFile)
{
    InitCurlOnce();
    CurlEasyPtr curl(curl_easy_init());
    if (!curl)
        return curl;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    // The server address is a setting: never let it (or a redirect) reach file:// or other
    // schemes libcurl knows.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect must not take away the protection the address asked for.
    bool secure = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // libcurl verifies the peer and its name by default; only the trust anchors may change.
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    return curl;
}

std::string CurlErrorText(CURLcode code, const char* errorBuffer)
{
    std::string text = curl_easy_strerror(code);
    if (errorBuffer && errorBuffer[0] != '\0') {
        text += ": ";
        text += errorBuffer;
    }
    return text;
}

bool IsCertificateFailure(CURLcode code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE;
}
