#include "update/DownloadedDatabaseCheck.h"

#include <gtest/gtest.h>

#include "tests/update/PriceDbFixtures.h"
#include "tests/update/UpdateTestFiles.h"

namespace fs = std::filesystem;

// Only a whole price database with its three tables may replace price.mdb.
TEST(DownloadedDatabaseCheck, AcceptsOnlyWholePriceDatabases)
{
    ScratchFolder folder;
    const std::string good = folder.File("good.mdb");
    ASSERT_TRUE(MakePriceDatabase(good, "2013-05-01", 3000));
    ASSERT_TRUE(MakePriceDatabase(folder.File("no-texts.mdb"), "2013-05-01", 10, false, true));
    ASSERT_TRUE(MakePriceDatabase(folder.File("no-history.mdb"), "2013-05-01", 10, true, false));
    ASSERT_TRUE(MakePriceDatabase(folder.File("no-date.mdb"), "", 10));
    const std::string bytes = *ReadBytes(good);
    ASSERT_EQ(bytes.size() % 4096, 0u);
    ASSERT_GE(bytes.size(), 8u * 4096);

    std::string flipped = bytes;
    flipped[0] ^= 1;
    std::string scrambled = bytes;  // the catalogue and table definitions overwritten
    for (std::size_t i = 4096; i < 5 * 4096; i += 7)
        scrambled[i] = static_cast<char>(i * 31);
    // reason: a part of the explanation that says the right thing was found wrong
    struct Case { const char* what; std::string content; const char* reason; } cases[] = {
        {"a whole database", bytes, nullptr},
        {"one without a date text", *ReadBytes(folder.File("no-date.mdb")), "no price date"},
        {"one without tText", *ReadBytes(folder.File("no-texts.mdb")), "tText"},
        {"one without tHisPrice", *ReadBytes(folder.File("no-history.mdb")), "tHisPrice"},
        {"cut inside a page", bytes.substr(0, bytes.size() - 100), "pages"},
        {"cut after its first pages", bytes.substr(0, 4 * 4096), "tNewPrice"},
        {"cut by its last page", bytes.substr(0, bytes.size() - 4096), "beyond the end of the file"},
        {"cut in half", bytes.substr(0, bytes.size() / 2 / 4096 * 4096), "beyond the end of the file"},
        {"an HTML page", "<html><body>Not found</body></html>", "not an Access"},
        {"an HTML page of a few pages", std::string(3 * 4096, ' ') + "<html></html>", "not an Access"},
        {"empty", "", "short"},
        {"a damaged header", flipped, "not an Access"},
        {"scrambled table definitions", scrambled, ""},
        {"only a header", bytes.substr(0, 4096) + std::string(3 * 4096, '\0'), "cannot open"},
    };
    for (const Case& c : cases) {
        const std::string path = folder.File("download.bak");
        WriteBytes(path, c.content);
        std::string why;
        EXPECT_EQ(IsUsablePriceDatabase(path, why), c.reason == nullptr) << c.what << ": " << why;
        if (c.reason) {
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        }
    }
    std::string why;
    EXPECT_FALSE(IsUsablePriceDatabase(folder.File("missing.mdb"), why));
    fs::create_directory(folder.File("folder.mdb"));
    EXPECT_FALSE(IsUsablePriceDatabase(folder.File("folder.mdb"), why));
}

// The download comes from the network: without the reader program it is refused, never read
// inside the program instead.
TEST(DownloadedDatabaseCheck, RefusesWhenTheReaderCannotStart)
{
    ScratchFolder folder;
    const std::string good = folder.File("good.mdb");
    ASSERT_TRUE(MakePriceDatabase(good, "2013-05-01", 10));
    ASSERT_EQ(setenv("QUORVEL_MDB_READER", folder.File("no-such-reader").c_str(), 1), 0);
    std::string why;
    const bool usable = IsUsablePriceDatabase(good, why);
    unsetenv("QUORVEL_MDB_READER");
    EXPECT_FALSE(usable);
    EXPECT_NE(why.find("quorvel-mdb-reader"), std::string::npos) << why;
    // Read whole, it gives its price date as the program reads it: what the swap compares with
    // the version offered.
    std::string date;
    EXPECT_TRUE(IsUsablePriceDatabase(good, why, &date)) << why;
    EXPECT_EQ(date, "2013-05-01");
}
