/*
 * Starts a program with fork and execv and hands the test its standard output, and its standard
 * error when asked, through pipes. The constructor opens the output pipe, an optional error pipe
 * and a report pipe, forks, and then blocks on the report pipe. The child writes an errno there if
 * chdir or execv fails, while a successful exec closes it through close-on-exec, so an empty read
 * means the program runs. The read methods poll and then read the parent's pipe ends. Wait reaps
 * the child once and keeps its status, and the destructor kills and reaps a child nobody waited
 * for.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Sets fd to -1 after closing, so a second call, or the destructor, skips it.
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A failed Open leaves both ends at -1, which Close and CloseFd pass over.
struct Pipe {
    int read = -1, write = -1;
    bool Open()
    {
        int fds[2];
        // Close-on-exec: another program started meanwhile must not hold our ends open.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void Close()
    {
        CloseFd(read);
        CloseFd(write);
    }
};

// The child between fork and exec: only async-signal-safe calls. What went wrong goes back as
// an errno through report, a pipe the exec itself closes.
[[noreturn]] void ExecChild(char* const* argv, const char* workDir, int out, int err, int report, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have gone before prctl took effect; the death signal would then never come,
    // so the child leaves at once.
    if (::getppid() != parent)
        ::_exit(127);
    int failure = 0;
    // An empty workDir keeps the parent's working directory.
    if (*workDir != '\0' && ::chdir(workDir) != 0) {
        failure = errno;
    } else {
        ::dup2(out, STDOUT_FILENO);
        if (err >= 0)
            ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv);
        failure = errno;
    }
    // Retried on EINTR so the errno is not lost; 127 is the shell's code for a program that could
    // not be run.
    while (::write(report, &failure, sizeof failure) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// Appends what fd has to sink; false at its end.
bool Drain(int fd, std::string& sink)
{
    // True on data or on EINTR, false at end of file or on another error, which tells the caller
    // to close the descriptor.
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        sink.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    return got < 0 && errno == EINTR;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args, Errors errors, const std::string& workDir)
{
    Pipe out, err, report;
    // errno here comes from the pipe2 that failed; err stays closed unless Errors::Separate asks
    // for it.
    if (args.empty() || !out.Open() || (errors == Errors::Separate && !err.Open()) || !report.Open()) {
        m_startError = args.empty() ? "no program named" : std::strerror(errno);
        out.Close();
        err.Close();
        return;
    }
    // The pointers point into args, which outlives the fork, so the child sees them in its copy of
    // memory.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // With Errors::Inherit err was never opened, so errTarget is -1 and the child leaves standard
    // error alone.
    const int errTarget = errors == Errors::Merge ? out.write : err.write;

    // Taken before the fork so the child can tell whether this process was already gone when it
    // started.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0)
        ExecChild(argv.data(), workDir.c_str(), out.write, errTarget, report.write, parent);
    // Saved at once, before the close calls can overwrite errno.
    const int forkError = errno;
    // The parent drops its write ends so that each read sees end of file once the child, or its
    // exec, closes them.
    CloseFd(out.write);
    CloseFd(err.write);
    CloseFd(report.write);

    int failure = m_pid < 0 ? forkError : 0;
    if (m_pid > 0) {
        ssize_t got;
        // Blocks until the child reports an errno or the exec or the child's exit closes the pipe.
        while ((got = ::read(report.read, &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        if (got != sizeof failure)
            failure = 0;  // the exec closed the pipe: the program runs
    }
    CloseFd(report.read);
    if (failure != 0) {
        m_startError = std::strerror(failure);
        // The failed child is reaped; m_pid -1 then makes Started() false.
        if (m_pid > 0)
            Wait();
        m_pid = -1;
        m_status = -1;
        out.Close();
        err.Close();
        return;
    }
    m_out = out.read;
    m_err = err.read;
}

// m_status below zero means the child has not been reaped yet.
ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && m_status < 0) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
    CloseFd(m_out);
    CloseFd(m_err);
}

// Reads one byte at a time so nothing past the line feed is taken from the pipe; limitMs bounds
// each wait for a byte, not the whole line.
std::string ChildProcess::ReadLine(int limitMs)
{
    std::string line;
    char c = 0;
    pollfd wait{m_out, POLLIN, 0};
    while (m_out >= 0 && ::poll(&wait, 1, limitMs) == 1 && ::read(m_out, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// As in ReadLine, the limit applies to each wait; it stops at end of file, on a timeout or on a
// read error.
std::string ChildProcess::ReadAll(int limitMs)
{
    std::string out;
    char buffer[4096];
    pollfd wait{m_out, POLLIN, 0};
    ssize_t got = 0;
    while (m_out >= 0 && ::poll(&wait, 1, limitMs) == 1 && (got = ::read(m_out, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    return out;
}

// Both pipes are drained in one loop, so a program that fills one of them cannot block while the
// other is being read.
void ChildProcess::ReadToEnd(std::string& out, std::string& err)
{
    int* fds[2] = {&m_out, &m_err};
    std::string* sinks[2] = {&out, &err};
    while (m_out >= 0 || m_err >= 0) {
        pollfd wait[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};  // a negative fd is skipped
        if (::poll(wait, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A hang-up also sets revents; Drain then reads zero bytes and the descriptor is closed,
        // removing it from later polls.
        for (int i = 0; i < 2; ++i)
            if (wait[i].fd >= 0 && wait[i].revents != 0 && !Drain(wait[i].fd, *sinks[i]))
                CloseFd(*fds[i]);
    }
}

void ChildProcess::Signal(int signal)
{
    if (m_pid > 0 && m_status < 0)
        ::kill(m_pid, signal);
}

// Only the first successful call waits; later calls return the kept status.
int ChildProcess::Wait()
{
    if (m_status < 0 && m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = status;
    }
    return m_status;
}

// A program ended by SIGKILL, signal 9, reports 137.
int ChildProcess::ExitCode()
{
    if (!Started())
        return -1;
    const int status = Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads both outputs to their end before waiting, so the exit code belongs to a program that has
// closed its output.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(std::move(argv), ChildProcess::Errors::Separate);
    if (!child.Started())
        throw std::runtime_error("cannot start " + program + ": " + child.StartError());
    ToolRun run;
    child.ReadToEnd(run.out, run.err);
    run.exitCode = child.ExitCode();
    return run;
}

}  // namespace testsupport
