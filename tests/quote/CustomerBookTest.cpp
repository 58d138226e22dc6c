// The customer book: a name is kept once (adding it again replaces it), the book comes back as
// saved, and a damaged file is put aside with the book starting empty.
#include "quote/CustomerBook.h"

#include "tests/support/Fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace quote;

TEST(CustomerBook, NamesAreKeptOnceAndTheBookComesBackAsSaved)
{
    testsupport::TempDir dir;
    CustomerBook book;
    EXPECT_TRUE(book.Put({"温州贸易", "王经理", "0577-1234", "温州市", 9000}));
    EXPECT_TRUE(book.Put({"杭州机电", "", "", "", kFullRate}));
    EXPECT_TRUE(book.Put({"温州贸易", "李经理", "", "", 8550}));  // replaces, keeps its place
    EXPECT_FALSE(book.Put({"", "", "", "", kFullRate}));
    EXPECT_FALSE(book.Put({"X", "", "", "", kFullRate + 1}));
    ASSERT_EQ(book.Customers().size(), 2u);
    EXPECT_EQ(book.Customers()[0].strContact, "李经理");
    EXPECT_EQ(book.Find("温州贸易")->rate, 8550);
    EXPECT_EQ(book.Find("温州"), nullptr);

    std::string error, notice;
    ASSERT_TRUE(book.Save(dir.path(), error)) << error;
    CustomerBook read;
    ASSERT_TRUE(read.Load(dir.path(), error, notice)) << error;
    EXPECT_EQ(read.Customers(), book.Customers());
    EXPECT_TRUE(read.Remove("杭州机电"));
    EXPECT_FALSE(read.Remove("杭州机电"));
}

TEST(CustomerBook, ADamagedFileIsPutAsideAndTheBookStartsEmpty)
{
    testsupport::TempDir dir;
    for (const char* bad : {"{", R"({"format": "quorvel-customers", "version": 1, "customers": [{"name": ""}]})",
                            R"({"format": "quorvel-customers", "version": 1, "customers": [{"name": "A", "rate": "120"}]})"}) {
        testsupport::WriteTextFile(dir.path(), CustomerBook::kFile, bad);
        CustomerBook book;
        book.Put({"left over", "", "", "", kFullRate});
        std::string error, notice;
        ASSERT_TRUE(book.Load(dir.path(), error, notice)) << error;
        EXPECT_TRUE(book.Customers().empty()) << bad;
        EXPECT_NE(notice.find("已损坏"), std::string::npos) << bad;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File(std::string(CustomerBook::kFile) + ".damaged-3")));
}

// The window and the command line adding customers at the same moment: each addition reads,
// changes and replaces the book under the folder's lock, so none overwrites the other's.
TEST(CustomerBook, AdditionsFromTwoProcessesAtOnceAreAllKept)
{
    testsupport::TempDir dir;
    const std::string folder = dir.File("data");  // not there yet: the first addition makes it
    constexpr int kEach = 25;
    pid_t child = fork();
    ASSERT_NE(child, -1);
    const std::string who = child == 0 ? "child" : "parent";
    bool ok = true;
    for (int i = 0; i < kEach; ++i) {
        quote::CustomerBook book;
        std::string error, notice;
        ok = ok && book.AddKept(folder, {who + std::to_string(i), "", "", "", quote::kFullRate}, error, notice);
    }
    if (child == 0)
        _exit(ok ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    quote::CustomerBook book;
    std::string error, notice;
    ASSERT_TRUE(book.Load(folder, error, notice)) << error;
    EXPECT_EQ(book.Customers().size(), 2u * kEach);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(book.Find("child" + std::to_string(i)));
        EXPECT_TRUE(book.Find("parent" + std::to_string(i)));
    }
}

// What the customer dialog does to the kept book: a customer changed in place (renamed too), a
// new name that is another customer's refused with the book left as kept, a removal.
TEST(CustomerBook, ChangesToTheKeptBookKeepItsOrderAndRefuseATakenName)
{
    testsupport::TempDir dir;
    std::string error, notice;
    CustomerBook book;
    for (const char* name : {"温州贸易", "杭州机电", "上海阀门"})
        ASSERT_TRUE(book.AddKept(dir.path(), {name, "", "", "", kFullRate}, error, notice)) << error;
    const auto replace = [&](const std::string& old, Customer c) {
        return book.ChangeKept(
            dir.path(), [&](CustomerBook& kept, std::string& why) { return kept.Replace(old, c, why); }, error, notice);
    };
    EXPECT_TRUE(replace("杭州机电", {"杭州机电股份", "赵工", "0571-1", "杭州市", 9250})) << error;
    EXPECT_FALSE(replace("上海阀门", {"温州贸易", "", "", "", kFullRate}));
    EXPECT_EQ(error, "客户“温州贸易”已在客户资料中");
    EXPECT_FALSE(replace("", {"", "", "", "", kFullRate}));
    EXPECT_TRUE(replace("", {"宁波机械", "", "", "", 8000})) << error;  // a new one
    EXPECT_TRUE(book.ChangeKept(
        dir.path(), [](CustomerBook& kept, std::string&) { return kept.Remove("温州贸易"); }, error, notice));

    CustomerBook read;
    ASSERT_TRUE(read.Load(dir.path(), error, notice)) << error;
    EXPECT_EQ(read.Customers(), book.Customers());
    ASSERT_EQ(read.Customers().size(), 3u);
    EXPECT_EQ(read.Customers()[0], (Customer{"杭州机电股份", "赵工", "0571-1", "杭州市", 9250}));
    EXPECT_EQ(read.Customers()[1].strName, "上海阀门");
    EXPECT_EQ(read.Customers()[2].rate, 8000);
}
