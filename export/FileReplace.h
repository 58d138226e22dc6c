#pragma once
// Reading a whole file and replacing one without ever leaving it half written: the new
// contents go to a temporary file in the same folder, are flushed to disk and then renamed
// over the target, so a failure at any point leaves the old file exactly as it was.

#include <cstdint>
#include <limits>
#include <string>

namespace workbook {

enum class ReadResult { Ok, Missing, Failed, NotRegular, TooLarge };

// What a caller accepts as a file to read whole.
struct ReadLimits {
    // Larger files are TooLarge, found before their contents are read.
    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();
    // Only a regular file (a link counts by what it points to): a FIFO would hang the read until
    // some writer came, a device such as /dev/zero never ends. Otherwise NotRegular, at once.
    bool regularOnly = false;
};

// Missing when nothing exists at path; Failed (with a reason) for a folder or a read error.
ReadResult ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason);
ReadResult ReadWholeFile(const std::string& path, std::string& bytes, std::string& reason, const ReadLimits& limits);

// Writes bytes to path through a temporary file and a rename. A symbolic link is followed, so
// the file it points to is replaced and the link stays. An existing file keeps its permission
// bits; a new one gets the usual ones (0666 less the umask). False with a reason on failure, and
// then the target is untouched and no temporary file is left behind.
bool ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& reason);

}  // namespace workbook
