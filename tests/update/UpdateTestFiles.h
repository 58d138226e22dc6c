#pragma once
// Files for the update tests: a scratch folder removed at the end, and whole-file reads.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-update-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// The bytes of a regular file, or nothing when there is none (or it is not a regular file).
inline std::optional<std::string> ReadBytes(const std::string& path)
{
    if (!std::filesystem::is_regular_file(path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes past size bytes fail with EFBIG, as on a full disk, and for root too; programs started
// meanwhile keep the limit. Undone when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t size)
    {
        m_bSaved = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);  // a write that fails, not a killed process
        rlimit small = m_saved;
        small.rlim_cur = size;
        m_bSet = m_bSaved && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        if (m_bSaved)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_saved{};
    bool m_bSaved = false;
    bool m_bSet = false;
    void (*m_savedSignal)(int) = SIG_DFL;
};
