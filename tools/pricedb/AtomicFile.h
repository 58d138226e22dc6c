#pragma once
#include <cstdio>
#include <functional>
#include <string>

namespace pricedb {

// Writes a file that is either complete or absent: write() fills a temporary file beside path,
// which is flushed to disk and then renamed over path. If write() returns false (with a reason
// in its error argument) or any step fails, the temporary file is removed, an existing file at
// path stays as it was, and the reason is in error.
bool WriteFileAtomically(const std::string& path, const std::function<bool(std::FILE*, std::string*)>& write,
                         std::string* error);

}  // namespace pricedb
