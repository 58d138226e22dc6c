#pragma once
// One of our programs run by a test: its standard output read through a pipe, and the program
// ended when the test is done (or dies: the child gets SIGTERM when its parent goes).

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ToolProcess {
public:
    // mergeStderr: standard error goes into the same pipe; workDir: where the program runs.
    explicit ToolProcess(std::vector<std::string> args, bool mergeStderr = false, const std::string& workDir = "")
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            if (!workDir.empty() && chdir(workDir.c_str()) != 0)
                _exit(127);
            dup2(pipeFds[1], STDOUT_FILENO);
            if (mergeStderr)
                dup2(pipeFds[1], STDERR_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        m_fd = pipeFds[0];
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess()
    {
        if (m_pid > 0 && m_status < 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_fd >= 0)
            close(m_fd);
    }

    // The next line of standard output without its line feed; empty at the end, or when none
    // arrives within the limit.
    std::string ReadLine(int limitMs = 20000)
    {
        std::string line;
        char c = 0;
        pollfd wait{m_fd, POLLIN, 0};
        while (m_fd >= 0 && poll(&wait, 1, limitMs) == 1 && read(m_fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Everything the program writes until it closes its output (or the limit passes).
    std::string ReadAll(int limitMs = 60000)
    {
        std::string out;
        char buffer[4096];
        pollfd wait{m_fd, POLLIN, 0};
        ssize_t got = 0;
        while (m_fd >= 0 && poll(&wait, 1, limitMs) == 1 && (got = read(m_fd, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(got));
        return out;
    }

    void Signal(int signal) { kill(m_pid, signal); }

    // The exit status as waitpid gives it.
    int Wait()
    {
        if (m_status < 0 && m_pid > 0) {
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = status;
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    int m_status = -1;
};
