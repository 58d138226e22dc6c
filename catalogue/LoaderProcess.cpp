#include "catalogue/LoaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "catalogue/LoaderPipe.h"

extern char** environ;

using namespace loaderpipe;

namespace {

constexpr const char* kReaderName = "quorvel-mdb-reader";
// The descriptor the reader writes to; 0 to 2 stay the standard ones.
constexpr int kReaderFd = 3;

bool IsExecutable(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Starts the reader with args. The reader is a program of its own, not a copy of this one: a
// process forked from a program with other threads may only make async-signal-safe calls until
// it executes a program, and the reader needs the allocator, iconv and libmdb. posix_spawn
// executes it straight away. It gets pipeFd (when not -1) as descriptor 3 and no other
// descriptor of this program; libmdb's complaints about damaged pages go nowhere, the program
// reports the failure in its own words. -1 when it cannot be started.
pid_t SpawnReader(const std::string& reader, const std::vector<std::string>& args, int pipeFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (pipeFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, pipeFd, kReaderFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, pipeFd >= 0 ? kReaderFd + 1 : STDERR_FILENO + 1);
    // Threads of this program may block signals or ignore SIGPIPE; the reader starts plain.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = reader;
    std::vector<std::string> words = args;
    std::vector<char*> argv{program.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, reader.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

std::string LoaderProcess::ReaderPath()
{
    // Set, it is a deliberate choice: used alone, so that a wrong one shows instead of being
    // passed over for another reader.
    if (const char* chosen = std::getenv("QUORVEL_MDB_READER"); chosen && *chosen)
        return chosen;
    // Beside the running program, where it is placed with the programs that use it.
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::string beside = (self.parent_path() / kReaderName).string();
        if (IsExecutable(beside))
            return beside;
    }
#ifdef QUORVEL_MDB_READER_BUILT
    // Tests and benchmarks run from their own folders of the build tree.
    if (IsExecutable(QUORVEL_MDB_READER_BUILT))
        return QUORVEL_MDB_READER_BUILT;
#endif
    return {};
}

LoaderProcess::LoaderProcess(std::chrono::milliseconds silenceLimit) : m_silenceLimit(silenceLimit) {}

LoaderProcess::~LoaderProcess()
{
    Stop();
}

LoaderProcess::StartResult LoaderProcess::Start(const std::string& path)
{
    Stop();
    std::string reader = ReaderPath();
    if (reader.empty())
        return StartResult::NoProcess;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return StartResult::NoProcess;
    fcntl(fds[1], F_SETPIPE_SZ, kPipeSize);  // a smaller pipe only costs speed
    if (fds[1] == kReaderFd) {
        // dup2 onto itself would leave the close-on-exec mark in place.
        int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kReaderFd + 1);
        close(fds[1]);
        if (moved < 0) {
            close(fds[0]);
            return StartResult::NoProcess;
        }
        fds[1] = moved;
    }

    pid_t pid = SpawnReader(reader, {std::to_string(kReaderFd), path}, fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return StartResult::NoProcess;
    }
    m_pid = pid;
    m_fd = fds[0];
    m_begin = m_end = 0;
    m_timedOut = false;

    std::uint8_t tag = 0, ok = 0;
    m_bAnsweredOpen = ReadU8(tag) && tag == TAG_OPENED && ReadU8(ok);
    if (m_bAnsweredOpen && ok == 1)
        return StartResult::Opened;
    Stop();
    return StartResult::NotOpened;
}

bool LoaderProcess::Replay(CatalogueRows& rows)
{
    // Where a child that dies would leave the load: the step under way, or the next one.
    LoadStep step = STEP_CURRENT_PRICES;
    PriceRecord rec;
    DisplayTextRow text;
    std::uint8_t tag = 0;
    while (m_fd >= 0 && ReadU8(tag)) {
        std::uint8_t stepByte = 0;
        std::uint32_t a = 0, b = 0, c = 0;
        bool ok = true;
        switch (tag) {
        case TAG_BEGUN:
            ok = ReadU8(stepByte) && stepByte <= STEP_PREVIOUS_PRICES && ReadU32(a);
            if (ok) {
                step = LoadStep(stepByte);
                rows.StepBegun(step, a);
            }
            break;
        case TAG_PRICE:
            ok = ReadU32(a) && ReadString(rec.strName) && ReadString(rec.strModel) && ReadString(rec.strUnit)
                && ReadU32(b) && ReadU32(c);
            if (ok) {
                rec.nSeq = std::int32_t(a);
                rec.nPackQty = std::int32_t(b);
                std::memcpy(&rec.fPrice, &c, sizeof c);
                rows.PriceRow(rec);
            }
            break;
        case TAG_TEXT:
            ok = ReadU32(a) && ReadU32(b) && ReadString(text.strText);
            if (ok) {
                text.nKind = std::int32_t(a);
                text.nLine = std::int32_t(b);
                rows.TextRow(text);
            }
            break;
        case TAG_ENDED:
            ok = ReadU8(stepByte) && stepByte <= STEP_PREVIOUS_PRICES;
            if (ok) {
                rows.StepEnded(LoadStep(stepByte));
                if (stepByte == STEP_PREVIOUS_PRICES) {
                    Stop();
                    return true;
                }
                step = LoadStep(stepByte + 1);
            }
            break;
        case TAG_FAILED: {
            std::string description;
            ok = ReadU8(stepByte) && stepByte <= STEP_PREVIOUS_PRICES && ReadString(description);
            if (ok) {
                Stop();
                rows.StepFailed(LoadStep(stepByte), description);
                return false;
            }
            break;
        }
        default:
            ok = false;
        }
        if (!ok)
            break;
    }
    std::string description = FailureDescription();
    Stop();
    rows.StepFailed(step, description);
    return false;
}

std::string LoaderProcess::FailureDescription()
{
    if (m_timedOut)
        return "读取数据库文件超时，文件可能已损坏";
    return "读取数据库文件时出错，文件可能已损坏";
}

void LoaderProcess::Stop()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_begin = m_end = 0;
}

bool LoaderProcess::Fill()
{
    if (m_fd < 0)
        return false;
    // Keep the unread bytes at the front and read straight into the free space behind them.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < kPipeChunk)
        m_buffer.resize(std::max(m_buffer.size() * 2, m_end + kPipeChunk));
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        int r = poll(&p, 1, int(m_silenceLimit.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) {
            m_timedOut = true;
            return false;
        }
        if (r < 0)
            return false;
        ssize_t n = read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_end += std::size_t(n);
        return true;
    }
}

bool LoaderProcess::ReadBytes(void* out, std::size_t size)
{
    while (m_end - m_begin < size)
        if (!Fill())
            return false;
    std::memcpy(out, m_buffer.data() + m_begin, size);
    m_begin += size;
    return true;
}

bool LoaderProcess::ReadU32(std::uint32_t& v)
{
    unsigned char b[4];
    if (!ReadBytes(b, 4))
        return false;
    v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
}

bool LoaderProcess::ReadString(std::string& s)
{
    std::uint32_t size = 0;
    if (!ReadU32(size) || size > kLongestText)
        return false;
    while (m_end - m_begin < size)
        if (!Fill())
            return false;
    s.assign(m_buffer.data() + m_begin, size);
    m_begin += size;
    return true;
}

LoaderProcess::RowCount LoaderProcess::CountRows(const std::string& path, std::chrono::milliseconds limit)
{
    std::string reader = ReaderPath();
    if (reader.empty())
        return RowCount::NoProcess;
    pid_t pid = SpawnReader(reader, {"--count-rows", path}, -1);
    if (pid < 0)
        return RowCount::NoProcess;
    // A damaged file can make libmdb loop for ever: the count has its time and no more.
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return RowCount::TimedOut;
    }
    if (done < 0 || !WIFEXITED(status))
        return RowCount::Unreadable;
    switch (WEXITSTATUS(status)) {
    case 0: return RowCount::AllPresent;
    case 1: return RowCount::RowsMissing;
    default: return RowCount::Unreadable;
    }
}
