// Quote numbers: the day's sequence goes on across restarts and never repeats, not even with two
// processes taking numbers at once; a damaged file of sequences is put aside and numbering goes
// on above the quotes already kept.
#include "quote/QuoteNumbering.h"

#include "tests/support/Fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace quote;

namespace {

// Takes one number through a fresh QuoteNumbering each call, so each number is read from what is
// on disk. It expects no notice, and returns "" on failure so the caller's comparison fails
// instead of the test stopping.
std::string Take(const std::string& folder, const std::string& prefix, QDate date)
{
    std::string error, notice;
    const std::optional<std::string> number = QuoteNumbering(folder).Next(prefix, date, error, notice);
    EXPECT_TRUE(number) << error;
    EXPECT_EQ(notice, "");
    return number.value_or("");
}

}  // namespace

TEST(QuoteNumbering, EachDayCountsFromOneAndGoesOnAfterARestart)
{
    testsupport::TempDir dir;
    const QDate day(2026, 12, 14);
    EXPECT_EQ(Take(dir.path(), "BJ", day), "BJ20261214-001");
    EXPECT_EQ(Take(dir.path(), "BJ", day), "BJ20261214-002");
    // A new date starts again at 001; 317 shows that another prefix on the same day keeps its own
    // count.
    EXPECT_EQ(Take(dir.path(), "BJ", day.addDays(1)), "BJ20261215-001");
    EXPECT_EQ(Take(dir.path(), "沪", day), "沪20261214-001");
    // A new object reads where the last left off, as a new run of the program would.
    QuoteNumbering again(dir.path());
    std::string error, notice;
    EXPECT_EQ(again.Next("BJ", day, error, notice), "BJ20261214-003");
    // The count is padded to three digits, but wider counts are not cut: 1000 gives four digits.
    EXPECT_EQ(FormatQuoteNumber("BJ", day, 1000), "BJ20261214-1000");
}

TEST(QuoteNumbering, TwoProcessesAtOnceNeverGetTheSameNumber)
{
    testsupport::TempDir dir;
    const QDate day(2026, 12, 14);
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child writes to its own file, so the two lists never interleave and can each be
            // checked for order.
            std::ofstream out(dir.File("taken-" + std::to_string(p)));
            for (int i = 0; i < kEach; ++i) {
                std::string error, notice;
                const std::optional<std::string> n = QuoteNumbering(dir.path()).Next("BJ", day, error, notice);
                out << (n ? *n : "failed: " + error) << "\n";
            }
            // The stream is closed first because _exit skips destructors and would leave its
            // buffer unwritten.
            out.close();
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> all;
    for (int p = 0; p < 2; ++p) {
        std::ifstream in(dir.File("taken-" + std::to_string(p)));
        std::string line, previous;
        int count = 0;
        while (std::getline(in, line)) {
            EXPECT_TRUE(line.starts_with("BJ20261214-")) << line;
            // Comparing strings works here because every number has the same width: 080 at most,
            // given 80 taken.
            EXPECT_GT(line, previous) << "each process sees its numbers rise";
            EXPECT_TRUE(all.insert(line).second) << line << " handed out twice";
            previous = line;
            ++count;
        }
        EXPECT_EQ(count, kEach);
    }
    // With 80 distinct numbers and the highest being 080, the two processes shared one sequence
    // and skipped none.
    EXPECT_EQ(*all.rbegin(), FormatQuoteNumber("BJ", day, 2 * kEach));
}

TEST(QuoteNumbering, ADamagedFileIsPutAsideAndNoKeptNumberIsReused)
{
    testsupport::TempDir dir;
    const QDate day(2026, 12, 14);
    std::filesystem::create_directory(dir.File(QuoteNumbering::kQuotesFolder));
    // Kept quotes -007 for this day and -010 for the next day. Only the first should raise this
    // day's count.
    testsupport::WriteTextFile(dir.File(QuoteNumbering::kQuotesFolder), "BJ20261214-007.json", "{}");
    testsupport::WriteTextFile(dir.File(QuoteNumbering::kQuotesFolder), "BJ20261215-010.json", "{}");
    testsupport::WriteTextFile(dir.path(), QuoteNumbering::kCountersFile, "\x01garbage\nBJ20261214\tx\n");
    std::string error, notice;
    // The damaged counters give way to the kept files: 007 becomes 008, and the other day's 010
    // does not count.
    EXPECT_EQ(QuoteNumbering(dir.path()).Next("BJ", day, error, notice), "BJ20261214-008") << error;
    EXPECT_NE(notice.find("已损坏"), std::string::npos) << notice;
    EXPECT_TRUE(std::filesystem::exists(dir.File(std::string(QuoteNumbering::kCountersFile) + ".damaged")));
    // No notice this time, so the recovered count was written to a new counters file.
    EXPECT_EQ(Take(dir.path(), "BJ", day), "BJ20261214-009");

    // A folder the lock cannot be made in: refused with the reason, nothing handed out.
    EXPECT_FALSE(QuoteNumbering(dir.File("missing")).Next("BJ", day, error, notice));
    // The folder does not exist, so the lock file cannot be created and the error names it.
    EXPECT_NE(error.find("quote-numbers.lock"), std::string::npos) << error;
}
