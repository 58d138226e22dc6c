// Saving never damages the target, and the exporter is always ready for the next export.
#include "tests/support/WorkbookTool.h"

#include "export/ExcelExporter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;

namespace {

const std::string kPriceUtf8 = "最新价格";

// Writes the first n records of SampleRecords(n, 4). While a workbook is open, each row raises
// m_nRow by one: after an open it reads 1, and three rows bring it to 4.
void WriteRows(ExcelExporter& e, int n)
{
    for (const ExportRow& r : SampleRecords(n, 4))
        e.WriteRow(r);
}

// Lowers the file-size limit of this process, as a full disk would stop a write: writes past
// it fail with EFBIG.
class FileSizeLimit {
public:
    // Keeps the old limit and SIGXFSZ handler for the destructor to restore. Ignoring SIGXFSZ
    // makes a write past the limit return EFBIG instead of ending the test process. Only the soft
    // limit is lowered, so the restore can raise it again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

class SaveSafety : public ::testing::TestWithParam<const char*> {
protected:
    // Makes a 20-row workbook named "book" plus the extension, using the fixture maker of that
    // format.
    std::string Existing()
    {
        const std::string path = m_dir.Path(std::string("book") + GetParam());
        Make(std::string(GetParam()) == ".xls" ? "xls-book" : "xlsx-book", path, "20");
        return path;
    }
    ScratchDir m_dir;
};

TEST_P(SaveSafety, FailedWriteLeavesTheTargetAndNoTemporaryFile)
{
    // The 2000 rows cannot fit under 4096 bytes, so the save must fail while the limit is in
    // force.
    const std::string path = Existing();
    const std::string before = ReadBytes(path);
    ExcelExporter e;
    ASSERT_TRUE(e.OpenWorkbook(path));
    WriteRows(e, 2000);
    {
        // The scope ends the limit before the second export, so that one can write freely.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(e.SaveAndClose(path));
    }
    EXPECT_NE(e.GetLastError().find(path), std::string::npos) << e.GetLastError();
    EXPECT_EQ(e.m_nRow, 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(m_dir.Entries().size(), 1u) << "temporary file left behind";

    // No half state: the next export works.
    ASSERT_TRUE(e.OpenWorkbook(path)) << e.GetLastError();
    // A new open starts counting at 1 again, whatever the failed export had reached.
    EXPECT_EQ(e.m_nRow, 1);
    WriteRows(e, 3);
    EXPECT_EQ(e.m_nRow, 4);
    ASSERT_TRUE(e.SaveAndClose(path)) << e.GetLastError();
    EXPECT_EQ(e.m_nRow, 0);
    EXPECT_EQ(Faults(path), std::vector<std::string>{});
}

TEST_P(SaveSafety, ReadOnlyFolderLeavesTheTarget)
{
    const std::string path = Existing();
    const std::string before = ReadBytes(path);
    // Root writes into read-only folders: run the export as an ordinary user then.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        // Hands the folder and file to uid and gid 65534, which the child switches to. That user
        // can still open the file, and only the folder's mode stands in the way.
        ASSERT_EQ(chown(m_dir.Root().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    // The export runs in a child, so dropping root never touches the test process. Exit codes 10
    // to 13 report which step failed.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        ExcelExporter e;
        if (!e.OpenWorkbook(path))
            _exit(11);
        WriteRows(e, 5);
        // 0500 leaves the folder readable but not writable during the save. 0700 is restored
        // before any exit code is chosen.
        chmod(m_dir.Root().c_str(), 0500);
        const bool saved = e.SaveAndClose(path);
        chmod(m_dir.Root().c_str(), 0700);
        if (saved)
            _exit(12);
        if (e.GetLastError().find(path) == std::string::npos || e.m_nRow != 0)
            _exit(13);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no user to switch to, 11: open failed, 12: saved, 13: message or state";
    EXPECT_EQ(ReadBytes(path), before);
    // A single entry means the failed save left no extra file in the folder.
    EXPECT_EQ(m_dir.Entries().size(), 1u);
}

TEST_P(SaveSafety, KeepsPermissionsAndLinks)
{
    const std::string real = Existing();
    // 0640 is the mode the save must keep on the file behind the link.
    chmod(real.c_str(), 0640);
    const std::string link = m_dir.Path(std::string("link") + GetParam());
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    const std::string before = m_dir.Path("before");
    WriteBytes(before, ReadBytes(real));

    ExcelExporter e;
    ASSERT_TRUE(e.OpenWorkbook(link));
    WriteRows(e, 3);
    ASSERT_TRUE(e.SaveAndClose(link)) << e.GetLastError();

    struct stat st {};
    // lstat looks at the link itself, and stat follows it to the real file: the link must stay a
    // link, and the target must keep its mode.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The content changed, yet DiffOutside finds no difference once kPriceUtf8 is passed to it.
    EXPECT_NE(ReadBytes(real), ReadBytes(before));
    EXPECT_EQ(DiffOutside(before, real, kPriceUtf8), std::vector<std::string>{});
}

// Drops the leading dot, so the instances are named xls and xlsx.
INSTANTIATE_TEST_SUITE_P(Formats, SaveSafety, ::testing::Values(".xls", ".xlsx"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(SaveSafetyPaths, UnusableTargetsEndCleanly)
{
    ScratchDir dir;
    ExcelExporter e;
    // The folder of the target does not exist: nothing to read, the save fails.
    const std::string missing = dir.Path("no/such/folder/a.xls");
    // Opening succeeds even though the folder is missing; the failure shows only at save time, and
    // the message names the file.
    ASSERT_TRUE(e.OpenWorkbook(missing));
    WriteRows(e, 1);
    EXPECT_FALSE(e.SaveAndClose(missing));
    EXPECT_NE(e.GetLastError().find("a.xls"), std::string::npos);
    EXPECT_EQ(e.m_nRow, 0);

    // A folder is no workbook and cannot be replaced.
    EXPECT_FALSE(e.OpenWorkbook(dir.Root()));
    EXPECT_FALSE(e.GetLastError().empty());
    EXPECT_EQ(e.m_nRow, 0);
}

TEST(ExporterState, RowsCountOnlyWhileAnExportRuns)
{
    ScratchDir dir;
    ExcelExporter e;
    EXPECT_EQ(e.m_nRow, 0);
    // With no workbook open, rows are dropped, and a save fails without creating any file.
    WriteRows(e, 2);  // nothing open: ignored
    EXPECT_EQ(e.m_nRow, 0);
    EXPECT_FALSE(e.SaveAndClose(dir.Path("x.xls")));
    EXPECT_TRUE(dir.Entries().empty());

    const std::string path = dir.Path("x.xls");
    ASSERT_TRUE(e.OpenWorkbook(path));
    // Opening again drops the unsaved export instead of mixing the two.
    ASSERT_TRUE(e.OpenWorkbook(path));
    EXPECT_EQ(e.m_nRow, 1);
    WriteRows(e, 2);
    EXPECT_EQ(e.m_nRow, 3);
    ASSERT_TRUE(e.SaveAndClose(path));
    EXPECT_EQ(e.m_nRow, 0);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"x.xls"});
}

}  // namespace
