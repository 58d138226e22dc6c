#pragma once
// The one way tests run a program (our tools, quorvel-cli, Debian's python3): no shell, its
// output read through pipes, and the program ended when the test is done with it or dies (the
// child gets SIGTERM when its parent goes).
//
//     testsupport::ToolRun run = testsupport::RunTool(QUORVEL_CLI, {"--db", db, "info"});
//
//     testsupport::ChildProcess server({QUORVEL_UPDATE_SERVER, "--root", dir, "--port", "0"});
//     const std::string port = server.ReadLine();

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // Where the program's standard error goes.
    enum class Errors {
        Inherit,   // the test's own standard error
        Merge,     // the pipe standard output goes to
        Separate,  // a pipe of its own (read with ReadToEnd)
    };

    // args[0] is the program's path. mergeStderr: standard error goes into the output pipe;
    // workDir: where the program runs. Started() says whether the program could be started.
    explicit ChildProcess(std::vector<std::string> args, bool mergeStderr = false, const std::string& workDir = "")
        : ChildProcess(std::move(args), mergeStderr ? Errors::Merge : Errors::Inherit, workDir)
    {
    }
    ChildProcess(std::vector<std::string> args, Errors errors, const std::string& workDir = "");
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A program still running is killed.
    ~ChildProcess();

    bool Started() const { return m_pid > 0; }
    // Why the program could not be started; empty when it was.
    const std::string& StartError() const { return m_startError; }

    // The next line of standard output without its line feed; empty at the end, or when none
    // arrives within the limit.
    std::string ReadLine(int limitMs = 20000);
    // Everything the program writes until it closes its output (or the limit passes).
    std::string ReadAll(int limitMs = 60000);
    // Standard output and, when Separate, standard error, until the program closes both.
    void ReadToEnd(std::string& out, std::string& err);

    void Signal(int signal);
    // The exit status as waitpid gives it.
    int Wait();
    // The exit status, or 128 + the signal that ended the program, as a shell reports it.
    int ExitCode();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    int m_status = -1;
    std::string m_startError;
};

struct ToolRun {
    int exitCode = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;    // standard output
    std::string err;    // standard error
    std::string output() const { return out + err; }
};

// Runs program with args and collects what it prints; throws std::runtime_error when the
// program cannot be started.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args);

}  // namespace testsupport
