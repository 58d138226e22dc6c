#include "catalogue/LoaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/pidfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue/CatalogueAssembler.h"
#include "catalogue/LoadAbort.h"
#include "catalogue/LoaderPipe.h"

extern char** environ;

using namespace loaderpipe;

namespace {

constexpr const char* kReaderName = "quorvel-mdb-reader";
// The descriptors the reader writes to, in the order of its streams; 0 to 2 stay the standard
// ones.
constexpr int kReaderFds[] = {3, 4};

bool IsExecutable(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A pipe for one stream of the reader. Its write end lies above the descriptors the reader gets,
// so that handing the ends of two pipes to it can not overwrite one with the other.
bool MakeStreamPipe(int& readEnd, int& writeEnd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    fcntl(fds[1], F_SETPIPE_SZ, kPipeSize);  // a smaller pipe only costs speed
    writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, kReaderFds[1] + 1);
    close(fds[1]);
    if (writeEnd < 0) {
        close(fds[0]);
        return false;
    }
    readEnd = fds[0];
    return true;
}

// Starts the reader with args. The reader is a program of its own, not a copy of this one: a
// process forked from a program with other threads may only make async-signal-safe calls until
// it executes a program, and the reader needs the allocator, iconv and libmdb. posix_spawn
// executes it straight away. It gets the pipes' write ends as descriptors 3, 4, ... and no other
// descriptor of this program; libmdb's complaints about damaged pages go nowhere, the program
// reports the failure in its own words. -1 when it cannot be started.
pid_t SpawnReader(const std::string& reader, const std::vector<std::string>& args, const std::vector<int>& pipeFds)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    for (std::size_t i = 0; i < pipeFds.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[i], kReaderFds[i]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1 + int(pipeFds.size()));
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

// What the previous prices hand over, kept until the current prices and the texts have gone
// to the owner: the owner hears of the tables in their order, whichever was read first.
class HeldHandOvers : public CatalogueSink {
public:
    void CurrentPricesLoaded(std::vector<PriceRecord>, bool) override {}  // not from tHisPrice
    void DisplayTextsLoaded(std::vector<DisplayTextRow>) override {}
    void PreviousPricesLoaded(PreviousPrices history, bool complete) override
    {
        m_history = std::move(history);
        m_bComplete = complete;
        m_bHistory = true;
    }
    void LoadFailed(std::string message) override
    {
        m_strFailure = std::move(message);
        m_bFailed = true;
    }

    void DeliverTo(CatalogueSink& sink)
    {
        if (m_bHistory)
            sink.PreviousPricesLoaded(std::move(m_history), m_bComplete);
        if (m_bFailed)
            sink.LoadFailed(std::move(m_strFailure));
    }

private:
    PreviousPrices m_history;
    bool m_bHistory = false;
    bool m_bComplete = false;
    std::string m_strFailure;
    bool m_bFailed = false;
};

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
        // An installed program in PREFIX/bin keeps its helper in PREFIX/libexec/quorvel, and
        // finds it there wherever the prefix was put or moved.
        std::string installed = (self.parent_path() / "../libexec/quorvel" / kReaderName).lexically_normal().string();
        if (IsExecutable(installed))
            return installed;
    }
#ifdef QUORVEL_MDB_READER_BUILT
    // Tests and benchmarks run from their own folders of the build tree.
    if (IsExecutable(QUORVEL_MDB_READER_BUILT))
        return QUORVEL_MDB_READER_BUILT;
#endif
    return {};
}

LoaderProcess::LoaderProcess(std::chrono::milliseconds silenceLimit, const LoadAbort* abort)
    : m_silenceLimit(silenceLimit), m_pAbort(abort)
{
}

bool LoaderProcess::Aborted() const
{
    return m_pAbort != nullptr && m_pAbort->Raised();
}

LoaderProcess::~LoaderProcess()
{
    Stop();
}

LoaderProcess::StartResult LoaderProcess::Start(const std::string& path)
{
    Stop();
    std::string reader = ReaderPath();
    if (Aborted() || reader.empty() || !Spawn(reader, path))
        return StartResult::NoProcess;
    bool ok = false;
    m_bAnsweredOpen = m_current.ReadOpened(ok);
    if (m_bAnsweredOpen && ok)
        return StartResult::Opened;
    Stop();
    return StartResult::NotOpened;
}

bool LoaderProcess::Spawn(const std::string& reader, const std::string& path)
{
    int currentRead = -1, currentWrite = -1, previousRead = -1, previousWrite = -1;
    if (!MakeStreamPipe(currentRead, currentWrite))
        return false;
    if (!MakeStreamPipe(previousRead, previousWrite)) {
        close(currentRead);
        close(currentWrite);
        return false;
    }
    m_cancelFd = eventfd(0, EFD_CLOEXEC);
    pid_t pid = m_cancelFd < 0 ? -1
        : SpawnReader(reader, {std::to_string(kReaderFds[0]), std::to_string(kReaderFds[1]), path},
                      {currentWrite, previousWrite});
    close(currentWrite);
    close(previousWrite);
    const int abortFd = m_pAbort != nullptr ? m_pAbort->Fd() : -1;
    m_current.Attach(currentRead, m_silenceLimit, -1, abortFd);
    m_previous.Attach(previousRead, m_silenceLimit, m_cancelFd, abortFd);
    if (pid < 0) {
        Stop();
        return false;
    }
    m_pid = pid;
    return true;
}

bool LoaderProcess::Replay(CatalogueRows& rows)
{
    LoaderStream::Failure failure;
    bool read = m_current.Replay(rows, STEP_CURRENT_PRICES, STEP_DISPLAY_TEXTS, failure)
        && m_previous.Replay(rows, STEP_PREVIOUS_PRICES, STEP_PREVIOUS_PRICES, failure);
    if (read) {
        Finish();
        return true;
    }
    Stop();  // before the failure is told: its owner may take its time over it
    if (!Aborted())
        rows.StepFailed(failure.step, failure.description);
    return false;
}

bool LoaderProcess::Load(CatalogueSink& sink)
{
    HeldHandOvers held;
    CatalogueAssembler previousRows(held);
    LoaderStream::Failure previousFailure;
    bool previousRead = false;
    std::thread previous;
    try {
        previous = std::thread([&] {
            try {
                previousRead = m_previous.Replay(previousRows, STEP_PREVIOUS_PRICES, STEP_PREVIOUS_PRICES, previousFailure);
            } catch (const std::bad_alloc&) {
                previousFailure = {STEP_PREVIOUS_PRICES, "内存不足"};
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the tables one after another on this one.
        CatalogueAssembler rows(sink);
        return Replay(rows);
    }
    // However this function is left, the thread is done with before the objects it uses go.
    struct Joiner {
        LoaderProcess& process;
        std::thread& thread;
        void Join(bool cancel)
        {
            if (cancel)
                process.Cancel();
            thread.join();
        }
        ~Joiner()
        {
            if (thread.joinable())
                Join(true);
        }
    } joiner{*this, previous};

    CatalogueAssembler currentRows(sink);
    LoaderStream::Failure failure;
    bool currentRead = m_current.Replay(currentRows, STEP_CURRENT_PRICES, STEP_DISPLAY_TEXTS, failure);
    // When the load ends here, the previous prices are not wanted.
    joiner.Join(!currentRead);
    if (!currentRead) {
        Stop();  // before the failure is told: its owner may take its time over it
        if (!Aborted())
            currentRows.StepFailed(failure.step, failure.description);
        return false;
    }
    if (!previousRead) {
        Stop();
        if (Aborted())
            return false;
        previousRows.StepFailed(previousFailure.step, previousFailure.description);
        held.DeliverTo(sink);
        return false;
    }
    held.DeliverTo(sink);
    Finish();
    return true;
}

void LoaderProcess::Cancel()
{
    const std::uint64_t one = 1;
    if (write(m_cancelFd, &one, sizeof one) < 0) {
        // Only a full counter refuses, and then the stream is cancelled already.
    }
}

void LoaderProcess::Finish()
{
    // The reader ends by itself once its copy has: waited for rather than killed, both have
    // finished cleanly, and their processor time counts in this program's own. One that
    // lingers is stopped after the silence limit.
    m_current.Close();
    m_previous.Close();
    if (m_pid > 0) {
        if (int exited = pidfd_open(m_pid, 0); exited >= 0) {
            pollfd p{exited, POLLIN, 0};
            while (poll(&p, 1, int(m_silenceLimit.count())) < 0 && errno == EINTR) {
            }
            close(exited);
        }
    }
    Stop();
}

void LoaderProcess::Stop()
{
    m_current.Close();
    m_previous.Close();
    if (m_cancelFd >= 0) {
        close(m_cancelFd);
        m_cancelFd = -1;
    }
    // The reader's copy that reads tHisPrice dies with it.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}
