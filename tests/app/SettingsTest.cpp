/*
 * These tests check what the settings module reads back from its store and how it picks and enters
 * the folder of price.mdb. Values are checked both when stored and when read, so a bad stored
 * value gives the compiled default instead of an error. SettingsStore gives every test an empty
 * store of its own. ScopedEnv and ScopedCurrentDir change the environment and the working
 * directory for one scope and restore them when destroyed. DataFolderTest combines them with a
 * temporary home, data home and work folder, and runs every choice from inside that work folder.
 */
#include <unistd.h>

#include <filesystem>

#include <QSettings>
#include <QString>
#include <gtest/gtest.h>

#include "config/DatabasePath.h"
#include "config/GlobalStrings.h"
#include "config/QuoteSettings.h"
#include "config/Settings.h"
#include "platform/CodePage.h"
#include "tests/support/Fixture.h"

namespace {

// Points the settings store at a folder of the test's own, empty at first.
class SettingsStore {
public:
    // m_dir is built before the body runs, so its path exists when the store is pointed at it.
    SettingsStore() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_dir.path())); }
    void Set(const char* key, const QString& value)
    {
        QSettings store(settings::kOrganisation, settings::kApplication);
        store.setValue(key, value);
        // sync writes the value out at once, so that the settings functions, reading through their
        // own QSettings, see it.
        store.sync();
    }

private:
    testsupport::TempDir m_dir;
};

}  // namespace

// Surrounding whitespace is trimmed and the scheme's case is kept. A slash is appended if it is
// missing. Anything other than http or https, a missing host, or a space in the address gives
// nullopt.
TEST(Settings, ServerBaseMustBeAnHttpAddressAndEndsInASlash)
{
    struct Case {
        const char* text;
        std::optional<std::string> base;
    } cases[] = {
        {"http://update.example/", "http://update.example/"},
        {"https://update.example/quorvel", "https://update.example/quorvel/"},
        {"  HTTP://127.0.0.1:8080 \n", "HTTP://127.0.0.1:8080/"},
        {"ftp://update.example/", std::nullopt},
        {"update.example/", std::nullopt},
        {"http://", std::nullopt},
        {"http:///path", std::nullopt},
        {"http://exa mple/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings::NormaliseServerBase(c.text), c.base) << c.text;
}

TEST(Settings, CompiledDefaultsUnlessTheStoreSaysOtherwise)
{
    SettingsStore store;
    EXPECT_EQ(settings::ServerBase(), settings::kDefaultServerBase);
    // The texts are compared after conversion to GBK, the form in which the settings functions
    // return them.
    EXPECT_EQ(settings::CopyrightNotice(), codepage::Utf8ToGbk(settings::kDefaultCopyright));
    EXPECT_EQ(settings::ContactPhone(), codepage::Utf8ToGbk(settings::kDefaultContactPhone));

    store.Set(settings::kServerBaseKey, "http://127.0.0.1:9/base");
    store.Set(settings::kCopyrightKey, QString::fromUtf8("版权所有 © 某厂"));
    store.Set(settings::kContactPhoneKey, QString::fromUtf8("０２１-1234"));
    EXPECT_EQ(settings::ServerBase(), "http://127.0.0.1:9/base/");
    EXPECT_EQ(settings::CopyrightNotice(), codepage::Utf8ToGbk("版权所有 © 某厂"));
    EXPECT_EQ(settings::ContactPhone(), codepage::Utf8ToGbk("０２１-1234"));

    // An invalid stored address is ignored on reading, and the default comes back.
    store.Set(settings::kServerBaseKey, "not an address");
    EXPECT_EQ(settings::ServerBase(), settings::kDefaultServerBase);
}

// The rate is a percentage from 0 to 100 with at most two decimals, kept in hundredths: "6.5"
// gives 650 and "100.00" gives 10000. A refused set leaves the previous value in place.
TEST(Settings, TaxRateAndQuoteNumberPrefixAreCheckedWhenStoredAndWhenRead)
{
    SettingsStore store;
    EXPECT_EQ(settings::TaxRate(), 1300);
    EXPECT_EQ(settings::QuoteNumberPrefix(), "BJ");

    EXPECT_TRUE(settings::SetTaxRate("6.5"));
    EXPECT_EQ(settings::TaxRate(), 650);
    for (const char* bad : {"", "101", "13%", "-1", "6.555", "6.", "1e1"})
        EXPECT_FALSE(settings::SetTaxRate(bad)) << bad;
    EXPECT_EQ(settings::TaxRate(), 650);
    EXPECT_EQ(settings::ParseTaxRate("0"), 0);
    EXPECT_EQ(settings::ParseTaxRate("100.00"), 10000);
    // A bad stored rate reads as the default 1300.
    store.Set(settings::kTaxRateKey, "lots");
    EXPECT_EQ(settings::TaxRate(), 1300);

    // Surrounding spaces are trimmed before the check, and the trimmed text is stored.
    EXPECT_TRUE(settings::SetQuoteNumberPrefix(" 沪QV "));
    EXPECT_EQ(settings::QuoteNumberPrefix(), "沪QV");
    // The number names files: nothing that leaves the folder or that a file name cannot hold.
    for (const char* bad : {"", "   ", "../x", "a/b", "a\\b", "A B", "a:b", "ta\tb", "12345678901234567"})
        EXPECT_FALSE(settings::SetQuoteNumberPrefix(bad)) << bad;
    EXPECT_EQ(settings::QuoteNumberPrefix(), "沪QV");
    // A prefix that leaves the folder, written around the setter, is refused on reading and gives
    // the default.
    store.Set(settings::kQuoteNumberPrefixKey, "../../etc");
    EXPECT_EQ(settings::QuoteNumberPrefix(), "BJ");
}

// The check and download addresses are the base plus fixed paths. An override applies to this run
// only, and a refused override returns false and leaves every string as it was.
TEST(GlobalStrings, AddressesFollowTheBaseOrTheOverrideForThisRun)
{
    SettingsStore store;
    store.Set(settings::kServerBaseKey, "http://stored.example/");
    ASSERT_TRUE(InitGlobalStrings());
    EXPECT_EQ(g_strServerBase, "http://stored.example/");
    EXPECT_EQ(g_strCheckUrl, "http://stored.example/vexora/GetNewVerAccessDB");
    EXPECT_EQ(g_strDownloadUrl, "http://stored.example/price/price.mdb");
    EXPECT_EQ(g_strTempFileName, "price.mdb.bak");

    ASSERT_TRUE(InitGlobalStrings(std::string("http://127.0.0.1:8123")));
    EXPECT_EQ(g_strCheckUrl, "http://127.0.0.1:8123/vexora/GetNewVerAccessDB");
    EXPECT_EQ(g_strDownloadUrl, "http://127.0.0.1:8123/price/price.mdb");

    EXPECT_FALSE(InitGlobalStrings(std::string("file:///etc/passwd")));
    EXPECT_EQ(g_strServerBase, "http://127.0.0.1:8123/");  // unchanged
}

TEST(DatabasePath, CurrentDirectoryOfAnyLength)
{
    testsupport::TempDir dir;
    // Deeper than the 260 bytes an old fixed buffer held.
    std::filesystem::path deep = dir.path();
    // Twelve segments of 40 characters plus separators make the path well over 500 bytes.
    for (int i = 0; i < 12; ++i)
        deep /= std::string(40, char('a' + i));
    std::filesystem::create_directories(deep);
    const std::filesystem::path before = std::filesystem::current_path();
    // The directory is restored before the assertions, so a failure does not leave the process in
    // the deep folder.
    std::filesystem::current_path(deep);
    const std::string path = CurrentDatabasePath();
    std::filesystem::current_path(before);
    EXPECT_GT(path.size(), 500u);
    // canonical resolves any symlink in the temporary path, which is how the current directory is
    // reported.
    EXPECT_EQ(path, std::filesystem::canonical(deep).string() + "/price.mdb");
}

namespace {

// An environment variable set (or, with nullptr, removed) for one test; the old value comes back.
class ScopedEnv {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // Only the name pointer is kept, so it must outlive the object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // Copying is forbidden so that the old value is restored exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::string& dir) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCurrentDir() { std::filesystem::current_path(m_old); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path m_old;
};

// A home, a current directory and a data home of the test's own, with the settings store empty.
class DataFolderTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_dir exists before its paths are used here, and
    // the environment is restored before the folder is deleted. setenv copies the value, so the
    // temporary paths need not outlast the constructor.
    DataFolderTest()
        : m_home("HOME", m_dir.File("home").c_str()), m_dataHome("XDG_DATA_HOME", m_dir.File("xdg").c_str())
    {
        std::filesystem::create_directories(m_dir.File("home"));
        std::filesystem::create_directories(m_dir.File("work"));
        // A plain file for the error cases to use where a folder is needed.
        testsupport::WriteTextFile(m_dir.path(), "plain-file", "x");
    }

    // The choice runs with the work folder as current directory, which gives relative paths their
    // base; the old directory comes back on return.
    std::optional<std::string> Choose(const std::string& explicitDir, std::string& why)
    {
        ScopedCurrentDir in(m_dir.File("work"));
        return ChooseDataFolder(explicitDir, why);
    }

    testsupport::TempDir m_dir;
    SettingsStore m_store;
    ScopedEnv m_home;
    ScopedEnv m_dataHome;
};

}  // namespace

// The order is --data-dir, then the stored DataDir, then a current directory that holds price.mdb,
// then $XDG_DATA_HOME/Quorvel, then ~/.local/share/Quorvel. A relative --data-dir starts from the
// current directory, a relative stored folder from home.
TEST_F(DataFolderTest, TheFolderOfPriceMdbInOrderOfPrecedence)
{
    struct Case {
        const char* what;
        std::string explicitDir;
        std::string stored;      // the DataDir setting
        bool databaseInCurrent;  // price.mdb in the current directory
        const char* dataHome;    // XDG_DATA_HOME
        std::string expected;    // below the test's folder
    } cases[] = {
        {"--data-dir beats everything", m_dir.File("given"), m_dir.File("stored"), true, "", "given"},
        {"--data-dir relative to the current directory", "rel/sub/", "", true, "", "work/rel/sub"},
        {"the setting beats the current directory", "", m_dir.File("stored"), true, "", "stored"},
        {"a stored ~/ starts from home", "", "~/kept", true, "", "home/kept"},
        {"a relative stored folder starts from home", "", "kept2", false, "", "home/kept2"},
        {"the current directory holding price.mdb", "", "", true, "", "work"},
        {"else the data home", "", "", false, nullptr, "xdg/Quorvel"},
        {"a relative data home is passed over", "", "", false, "relative", "home/.local/share/Quorvel"},
        {"no data home", "", "", false, "", "home/.local/share/Quorvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_store.Set(settings::kDataDirKey, QString::fromStdString(c.stored));
        const std::string db = m_dir.File("work/price.mdb");
        // Each case sets up price.mdb in the work folder afresh, so no case depends on the one
        // before.
        if (c.databaseInCurrent)
            testsupport::WriteTextFile(m_dir.File("work"), "price.mdb", "whatever it holds");
        else
            std::filesystem::remove(db);
        // nullptr selects the test's own data home, while "" sets the variable empty, and an empty
        // data home is passed over like a relative one.
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome ? c.dataHome : m_dir.File("xdg").c_str());
        std::string why;
        const std::optional<std::string> folder = Choose(c.explicitDir, why);
        ASSERT_TRUE(folder) << why;
        // Both sides go through weakly_canonical, because the returned path may be relative or
        // pass through a symlink.
        EXPECT_EQ(std::filesystem::weakly_canonical(*folder),
                  std::filesystem::weakly_canonical(m_dir.File(c.expected)));
        EXPECT_TRUE(std::filesystem::is_directory(*folder));
    }
    // A folder the program makes holds the user's own data.
    EXPECT_EQ(std::filesystem::status(m_dir.File("xdg/Quorvel")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsNamedWithTheReason)
{
    const std::string file = m_dir.File("plain-file");
    struct Case {
        std::string explicitDir;
        std::string stored;
        const char* dataHome;
        std::string folder;  // named in the message
    } cases[] = {
        {file, "", nullptr, file},
        {file + "/sub", "", nullptr, file + "/sub"},
        {"", file + "/stored", nullptr, file + "/stored"},
        {"", "", file.c_str(), file + "/Quorvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        m_store.Set(settings::kDataDirKey, QString::fromStdString(c.stored));
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome ? c.dataHome : m_dir.File("xdg").c_str());
        std::string why;
        EXPECT_FALSE(Choose(c.explicitDir, why));
        // The message names the full folder that failed and ends with the system's reason.
        EXPECT_EQ(why, "cannot create the data folder " + c.folder + ": Not a directory");
    }
    // Read permission without execute allows listing but not entering. Permissions are restored
    // afterwards so the temporary folder can be removed.
    if (geteuid() != 0) {  // root enters any folder
        const std::string locked = m_dir.File("locked");
        std::filesystem::create_directory(locked);
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
        std::string why;
        EXPECT_FALSE(Choose(locked, why));
        EXPECT_EQ(why, "cannot enter the data folder " + locked + ": Permission denied");
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    }
}

TEST_F(DataFolderTest, EnteringTheFolderPutsPriceMdbThere)
{
    ScopedCurrentDir in(m_dir.File("work"));
    std::string why;
    // With no --data-dir, no setting and no price.mdb in the work folder, entering goes to the
    // data home and makes it the current directory.
    ASSERT_TRUE(EnterDataFolder("", why)) << why;
    EXPECT_EQ(CurrentDatabasePath(), std::filesystem::canonical(m_dir.File("xdg/Quorvel")).string() + "/price.mdb");
}
