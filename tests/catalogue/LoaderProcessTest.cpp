// The reader program behind the child-process load: what happens without it, and loads started
// while other threads of the program are busy in the allocator and the text conversions.
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "catalogue/LoaderProcess.h"
#include "tests/catalogue/LoadHelpers.h"

using namespace loadtest;
using testsupport::MakeDatabase;
using testsupport::TempDir;

namespace {

// Sets QUORVEL_MDB_READER for the lifetime of the object.
class ChosenReader {
public:
    explicit ChosenReader(const std::string& path) { setenv("QUORVEL_MDB_READER", path.c_str(), 1); }
    ~ChosenReader() { unsetenv("QUORVEL_MDB_READER"); }
};

std::string SmallDatabase(const TempDir& dir)
{
    return MakeDatabase(dir.path(), std::string(kPriceHeader) + "1,球阀,Q41F-16P,个,1,2.5\n",
                        std::string(kPriceHeader) + "1,球阀,Q41F-16P,个,1,2.0\n",
                        std::string(kTextHeader) + "4,1,2026-12-01\n");
}

std::string Script(const TempDir& dir, const std::string& name, const std::string& body)
{
    std::string path = testsupport::WriteTextFile(dir.path(), name, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

void ExpectNoChildLeft()
{
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace

TEST(LoaderProcess, FindsTheBuiltReader)
{
    std::string reader = LoaderProcess::ReaderPath();
    ASSERT_FALSE(reader.empty());
    EXPECT_TRUE(reader.ends_with("/quorvel-mdb-reader")) << reader;
    ChosenReader chosen("/somewhere/else");
    EXPECT_EQ(LoaderProcess::ReaderPath(), "/somewhere/else");
}

// A reader that is missing, can not run, or quits without a word: Open says no, the file is not
// read in the program instead, and nothing is left running.
TEST(LoaderProcess, WithoutAWorkingReaderOpenFails)
{
    TempDir dir;
    const std::string db = SmallDatabase(dir);
    ASSERT_TRUE(Loaded(db).complete);
    struct Case {
        const char* what;
        std::string reader;
        LoaderProcess::StartResult result;
    } cases[] = {
        {"missing", dir.File("no-such-reader"), LoaderProcess::StartResult::NoProcess},
        {"a folder", dir.path(), LoaderProcess::StartResult::NoProcess},
        {"not executable", testsupport::WriteTextFile(dir.path(), "plain", "#!/bin/sh\n"),
         LoaderProcess::StartResult::NoProcess},
        {"quits at once", Script(dir, "quits", "exit 0\n"), LoaderProcess::StartResult::NotOpened},
        {"writes nonsense", Script(dir, "babbles", "printf 'X%.0s' 1 2 3 >&3\n"), LoaderProcess::StartResult::NotOpened},
        {"dies", Script(dir, "dies", "kill -SEGV $$\n"), LoaderProcess::StartResult::NotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChosenReader chosen(c.reader);
        LoaderProcess process(std::chrono::seconds(5));
        EXPECT_EQ(process.Start(db), c.result);
        Loaded loaded(db);
        EXPECT_FALSE(loaded.opened);
        EXPECT_TRUE(loaded.Prices().empty());
        ExpectNoChildLeft();
    }
}

// A reader that opens the database and then says nothing more is stopped at the silence limit.
TEST(LoaderProcess, SilentReaderIsStopped)
{
    TempDir dir;
    const std::string db = SmallDatabase(dir);
    ChosenReader chosen(Script(dir, "stalls", "printf 'O\\001' >&3\nexec sleep 60\n"));
    PriceCatalogue cat;
    RecordingSink sink(cat);
    PriceDatabase pdb(PriceDatabase::Isolation::ChildProcess, std::chrono::milliseconds(300));
    ASSERT_TRUE(pdb.Open(db));
    EXPECT_FALSE(pdb.LoadCatalogue(sink));
    EXPECT_EQ(sink.Error(), "导入数据库出错：SELECT * FROM tNewPrice,读取数据库文件超时，文件可能已损坏");
    ExpectNoChildLeft();
}

// The previous prices come through a second stream while the first carries the current prices
// and the texts. Whatever the second stream does, and whenever, the owner hears of the tables in
// their order, and of one failure at most.
TEST(LoaderProcess, SecondStreamIsHandedOverAfterTheFirst)
{
    TempDir dir;
    const std::string db = SmallDatabase(dir);
    // The first stream: opened, then tNewPrice and tText, each begun and ended without rows.
    const std::string first = "printf 'O\\001B\\000\\000\\000\\000\\000E\\000B\\001\\000\\000\\000\\000E\\001' >&3\n";
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> calls;
        std::string error;
    } cases[] = {
        {"fails before the first stream has begun",
         "printf 'F\\002\\004\\000\\000\\000gone' >&4\nexec 4>&-\n" + first,
         {"current", "texts", "failed"}, "导入数据库出错：SELECT * FROM tHisPrice,gone"},
        {"ends without a word", "exec 4>&-\n" + first, {"current", "texts", "failed"},
         "导入数据库出错：SELECT * FROM tHisPrice,读取数据库文件时出错，文件可能已损坏"},
        {"says nothing", first + "exec 3>&-\nexec sleep 60\n", {"current", "texts", "failed"},
         "导入数据库出错：SELECT * FROM tHisPrice,读取数据库文件超时，文件可能已损坏"},
        {"carries the first stream's table", "printf 'B\\000\\000\\000\\000\\000' >&4\n" + first,
         {"current", "texts", "failed"}, "导入数据库出错：SELECT * FROM tHisPrice,读取数据库文件时出错，文件可能已损坏"},
        {"says nothing while the first stream fails",
         "printf 'O\\001F\\000\\003\\000\\000\\000bad' >&3\nexec 3>&-\nexec sleep 60\n", {"failed"},
         "导入数据库出错：SELECT * FROM tNewPrice,bad"},
        {"ends the load", first + "printf 'B\\002\\000\\000\\000\\000E\\002' >&4\n", {"current", "texts", "history"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChosenReader chosen(Script(dir, "reader", c.script));
        PriceCatalogue cat;
        RecordingSink sink(cat);
        PriceDatabase pdb(PriceDatabase::Isolation::ChildProcess, std::chrono::milliseconds(300));
        ASSERT_TRUE(pdb.Open(db));
        EXPECT_EQ(pdb.LoadCatalogue(sink), c.error.empty());
        EXPECT_EQ(sink.Calls(), c.calls);
        EXPECT_EQ(sink.Error(), c.error);
        ExpectNoChildLeft();
    }
}

// Loads started while other threads allocate and convert text all the time: a reader that
// inherited a lock held by one of them would never answer.
TEST(LoaderProcess, LoadsWhileOtherThreadsConvertText)
{
    TempDir dir;
    const std::string db = SmallDatabase(dir);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 3; ++i)
        busy.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {
                std::string text = codepage::GbkToUtf8(G("球阀 Q41F-16P DN50"));
                std::u16string wide = codepage::GbkToUtf16(G(text));
                std::vector<std::string> junk(64, text);
                EXPECT_FALSE(wide.empty());
            }
        });
    int complete = 0;
    for (int i = 0; i < 20; ++i) {
        PriceCatalogue cat;
        RecordingSink sink(cat);
        PriceDatabase pdb(PriceDatabase::Isolation::ChildProcess, std::chrono::seconds(5));
        if (pdb.Open(db) && pdb.LoadCatalogue(sink) && cat.m_vecPrices.size() == 1)
            ++complete;
    }
    stop = true;
    for (std::thread& t : busy)
        t.join();
    EXPECT_EQ(complete, 20);
    ExpectNoChildLeft();
}
