#include <unistd.h>

#include <filesystem>

#include <QSettings>
#include <QString>
#include <gtest/gtest.h>

#include "config/DatabasePath.h"
#include "config/GlobalStrings.h"
#include "config/Settings.h"
#include "platform/CodePage.h"
#include "tests/support/Fixture.h"

namespace {

// Points the settings store at a folder of the test's own, empty at first.
class SettingsStore {
public:
    SettingsStore() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_dir.path())); }
    void Set(const char* key, const QString& value)
    {
        QSettings store(settings::kOrganisation, settings::kApplication);
        store.setValue(key, value);
        store.sync();
    }

private:
    testsupport::TempDir m_dir;
};

}  // namespace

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
    EXPECT_EQ(settings::CopyrightNotice(), codepage::Utf8ToGbk(settings::kDefaultCopyright));
    EXPECT_EQ(settings::ContactPhone(), codepage::Utf8ToGbk(settings::kDefaultContactPhone));

    store.Set(settings::kServerBaseKey, "http://127.0.0.1:9/base");
    store.Set(settings::kCopyrightKey, QString::fromUtf8("版权所有 © 某厂"));
    store.Set(settings::kContactPhoneKey, QString::fromUtf8("０２１-1234"));
    EXPECT_EQ(settings::ServerBase(), "http://127.0.0.1:9/base/");
    EXPECT_EQ(settings::CopyrightNotice(), codepage::Utf8ToGbk("版权所有 © 某厂"));
    EXPECT_EQ(settings::ContactPhone(), codepage::Utf8ToGbk("０２１-1234"));

    store.Set(settings::kServerBaseKey, "not an address");
    EXPECT_EQ(settings::ServerBase(), settings::kDefaultServerBase);
}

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
    for (int i = 0; i < 12; ++i)
        deep /= std::string(40, char('a' + i));
    std::filesystem::create_directories(deep);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    const std::string path = CurrentDatabasePath();
    std::filesystem::current_path(before);
    EXPECT_GT(path.size(), 500u);
    EXPECT_EQ(path, std::filesystem::canonical(deep).string() + "/price.mdb");
}
