#pragma once
// A libcurl easy handle owned by one worker for one transfer.

#include <curl/curl.h>

#include <memory>
#include <string>

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlSlistPtr = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// A new handle with the options every exchange with the update server shares: no signals (we
// run on worker threads), HTTP and HTTP(S) only, also after a redirect, and at most a few
// redirects. The system's proxy settings (the usual *_proxy variables) apply, as libcurl reads
// them by default. An https server's certificate must chain to the CA file caFile (PEM), or to
// the system's store when caFile is empty, and an https address is never redirected to plain
// http. Returns null when libcurl cannot make a handle.
CurlEasyPtr MakeCurlEasy(const std::string& url, long connectTimeoutMs, const std::string& caFile = {});

// Whether a transfer failed because the server's certificate could not be verified (including
// a CA file that cannot be read).
bool IsCertificateFailure(CURLcode code);

// libcurl's text for a result code, with the detail from the error buffer when there is one.
std::string CurlErrorText(CURLcode code, const char* errorBuffer);
