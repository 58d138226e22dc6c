// The data folder's write lock: two processes that each read, change and replace the same file
// under it lose none of each other's lines, and a writer that cannot have the lock is told so
// instead of waiting for ever.
#include "config/DataFolderLock.h"

#include "export/FileReplace.h"
#include "tests/support/Fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Appends count lines to path, one read-change-replace under the lock each, as the window's and
// the command line's writers do with their files.
int AppendLines(const std::string& folder, const std::string& path, const std::string& who, int count)
{
    for (int i = 0; i < count; ++i) {
        std::optional<DataFolderLock> lock = DataFolderLock::Acquire(folder);
        if (!lock)
            return 1;
        std::string bytes, reason;
        if (workbook::ReadWholeFile(path, bytes, reason) == workbook::ReadResult::Failed)
            return 2;
        bytes += who + " " + std::to_string(i) + "\n";
        if (!workbook::ReplaceFileContents(path, bytes, reason))
            return 3;
    }
    return 0;
}

TEST(DataFolderLock, WritersOfTwoProcessesKeepEveryLine)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("history.txt");
    constexpr int kLines = 150;
    std::vector<pid_t> children;
    for (const char* who : {"window", "cli"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            ::_exit(AppendLines(dir.path(), file, who, kLines));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::string bytes, reason;
    ASSERT_EQ(workbook::ReadWholeFile(file, bytes, reason), workbook::ReadResult::Ok);
    std::istringstream lines(bytes);
    int window = 0, cli = 0;
    for (std::string line; std::getline(lines, line);)
        (line.starts_with("window ") ? window : cli)++;
    EXPECT_EQ(window, kLines);
    EXPECT_EQ(cli, kLines);
}

TEST(DataFolderLock, AWriterThatCannotHaveItIsToldWhy)
{
    testsupport::TempDir dir;
    std::optional<DataFolderLock> held = DataFolderLock::Acquire(dir.path());
    ASSERT_TRUE(held);
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DataFolderLock::Acquire(dir.path(), &why, std::chrono::milliseconds(200)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_NE(why.find("正被另一个 Quorvel 程序写入"), std::string::npos) << why;
    held.reset();
    EXPECT_TRUE(DataFolderLock::Acquire(dir.path(), &why, std::chrono::milliseconds(0))) << why;

    EXPECT_FALSE(DataFolderLock::Acquire(dir.File("missing"), &why));
    EXPECT_NE(why.find("missing"), std::string::npos) << why;
}

}  // namespace
