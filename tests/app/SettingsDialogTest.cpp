// The settings without editing a file: the dialog "设置" and `quorvel-cli config` edit one
// store with the same checks, and the window takes what the dialog saved at once.
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "app/CSettingsDlg.h"
#include "config/GlobalStrings.h"
#include "config/QuoteSettings.h"
#include "config/SettingChecks.h"
#include "config/Settings.h"
#include "skin/CNavWnd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"
#include "tests/update/TestHttpServer.h"
#include "update/Ed25519.h"
#include "update/VersionCheck.h"

namespace {

// A well-formed key: the base64 of 32 bytes.
const std::string kKey = ed25519::EncodeBase64(std::vector<unsigned char>(32, 7));

// The settings store of this test only, for this process and for the quorvel-cli it runs.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Both the environment variable, which a child quorvel-cli inherits, and this process's
    // QSettings path point at the test's folder. Clearing the store afterwards makes every test
    // begin from the compiled defaults.
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_config.path()));
        QSettings(settings::kOrganisation, settings::kApplication).clear();
    }

    // Every call runs the tool's "config" subcommand. The exit code, stdout and stderr come back
    // for the test to check.
    testsupport::ToolRun Cli(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"config"};
        all.insert(all.end(), args.begin(), args.end());
        return testsupport::RunTool(QUORVEL_CLI, all);
    }

    // m_config holds the settings store and the user-dirs file; m_files holds the files and
    // folders used as setting values.
    testsupport::TempDir m_config;
    testsupport::TempDir m_files;
};

using SettingChecks = SettingsStoreTest;
using SettingsDialog = SettingsStoreTest;

}  // namespace

// Each case pairs a key with a text and a fragment that the reason must contain. An empty server
// base passes, and leading or trailing spaces are allowed around an address.
TEST_F(SettingChecks, EachKindSaysWhyAValueCannotBeStored)
{
    // Only the path is checked, not the certificate, so a single header line is enough.
    const std::string caFile = testsupport::WriteTextFile(m_files.path(), "ca.pem", "-----BEGIN CERTIFICATE-----\n");
    struct Case {
        const char* key;
        std::string text;
        const char* why;  // part of the reason, or nullptr when the value passes
    } cases[] = {
        {settings::kServerBaseKey, "http://127.0.0.1:8080", nullptr},
        {settings::kServerBaseKey, " https://update.example/base/ ", nullptr},
        {settings::kServerBaseKey, "", nullptr},  // back to the default
        {settings::kServerBaseKey, "update.example", "http://"},
        {settings::kServerBaseKey, "file:///etc/passwd", "http://"},
        {settings::kServerBaseKey, "http://", "主机"},
        {settings::kServerBaseKey, "http://up date.example/", "空格"},
        {settings::kServerBaseKey, "http://更新.example/", "ASCII"},
        {settings::kUpdatePublicKeyKey, kKey, nullptr},
        {settings::kUpdatePublicKeyKey, kKey + ", " + kKey, nullptr},
        {settings::kUpdatePublicKeyKey, kKey.substr(1), "公钥"},
        {settings::kUpdatePublicKeyKey, kKey + ",", "公钥"},
        {settings::kUpdatePublicKeyKey, "not a key", "公钥"},
        {settings::kUpdateCaFileKey, caFile, nullptr},
        {settings::kUpdateCaFileKey, "ca.pem", "完整路径"},
        {settings::kUpdateCaFileKey, m_files.File("missing.pem"), "不存在"},
        {settings::kUpdateCaFileKey, m_files.path(), "不是普通文件"},
        {settings::kDataDirKey, m_files.path(), nullptr},
        {settings::kDataDirKey, m_files.File("made-when-used"), nullptr},
        {settings::kDataDirKey, "~/Quorvel", nullptr},
        {settings::kDataDirKey, caFile, "不是文件夹"},
        {settings::kExportFolderKey, caFile, "不是文件夹"},
        {settings::kTaxRateKey, "6.5", nullptr},
        {settings::kTaxRateKey, " 0 ", nullptr},
        {settings::kTaxRateKey, "13%", "税率"},
        {settings::kTaxRateKey, "101", "税率"},
        {settings::kTaxRateKey, "6.555", "税率"},
        {settings::kQuoteNumberPrefixKey, "沪QV", nullptr},
        {settings::kQuoteNumberPrefixKey, "../x", "前缀"},
        {settings::kQuoteNumberPrefixKey, "A B", "前缀"},
        {settings::kQuoteNumberPrefixKey, "12345678901234567", "前缀"},
    };
    for (const Case& c : cases) {
        // Only keys in the editable table can be checked; an unknown key stops the test here.
        const settings::EditableSetting* setting = settings::FindEditableSetting(c.key);
        ASSERT_NE(setting, nullptr) << c.key;
        const std::optional<std::string> why = settings::CheckSettingValue(*setting, c.text);
        // The fragment is matched as a substring, so the rest of the reason's wording may change
        // without breaking the cases.
        if (c.why == nullptr)
            EXPECT_FALSE(why) << c.key << " " << c.text << ": " << why.value_or("");
        else
            EXPECT_NE(why.value_or("").find(c.why), std::string::npos) << c.key << " " << c.text << ": " << why.value_or("");
    }
}

// With an empty store every field is valid, so Save starts enabled. The check then runs again on
// every keystroke and decides both the reason label and the Save button.
TEST_F(SettingsDialog, ABadFieldSaysWhyAndCannotBeSaved)
{
    CSettingsDlg dlg;
    QLineEdit* key = dlg.Field(settings::kUpdatePublicKeyKey);
    QLineEdit* server = dlg.Field(settings::kServerBaseKey);
    ASSERT_TRUE(key && server);
    EXPECT_TRUE(dlg.SaveButton()->isEnabled());
    // The first 20 characters of the key are not the base64 of 32 bytes, so the field turns
    // invalid until the remaining characters are typed.
    QTest::keyClicks(key, QString::fromStdString(kKey.substr(0, 20)));
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    EXPECT_FALSE(dlg.Reason(settings::kUpdatePublicKeyKey)->isHidden());
    EXPECT_TRUE(dlg.Reason(settings::kUpdatePublicKeyKey)->text().contains(QStringLiteral("公钥")));
    QTest::keyClicks(key, QString::fromStdString(kKey.substr(20)));
    EXPECT_TRUE(dlg.SaveButton()->isEnabled());
    EXPECT_TRUE(dlg.Reason(settings::kUpdatePublicKeyKey)->isHidden());

    // An address without a scheme is refused, even though it names a host and a port.
    QTest::keyClicks(server, QStringLiteral("127.0.0.1:8080"));
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    EXPECT_TRUE(dlg.Reason(settings::kServerBaseKey)->text().contains(QStringLiteral("http://")));
    // Enter in a field does not save past the check.
    QTest::keyClick(server, Qt::Key_Return);
    // Return in an invalid field neither accepts the dialog nor saves the public key, even though
    // that field is valid by now. Nothing is written piecemeal.
    EXPECT_FALSE(QSettings(settings::kOrganisation, settings::kApplication).contains(settings::kUpdatePublicKeyKey));
    // setText runs the same check as typing, so Save comes back on.
    server->setText(QStringLiteral("http://127.0.0.1:8080"));
    ASSERT_TRUE(dlg.SaveButton()->isEnabled());

    // The quotation's settings likewise, as each key is typed.
    QLineEdit* rate = dlg.Field(settings::kTaxRateKey);
    ASSERT_TRUE(rate);
    QTest::keyClicks(rate, QStringLiteral("9"));
    EXPECT_TRUE(dlg.SaveButton()->isEnabled());
    // "9%" is refused, and the backspace turns it back into "9".
    QTest::keyClicks(rate, QStringLiteral("%"));
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    EXPECT_TRUE(dlg.Reason(settings::kTaxRateKey)->text().contains(QStringLiteral("税率")));
    QTest::keyClick(rate, Qt::Key_Backspace);
    // A slash is not allowed in the prefix, because the prefix names files.
    QTest::keyClicks(dlg.Field(settings::kQuoteNumberPrefixKey), QStringLiteral("Q/"));
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    EXPECT_FALSE(dlg.Reason(settings::kQuoteNumberPrefixKey)->isHidden());
    QTest::keyClick(dlg.Field(settings::kQuoteNumberPrefixKey), Qt::Key_Backspace);
    ASSERT_TRUE(dlg.SaveButton()->isEnabled());
    // Saving writes all fields and accepts the dialog.
    QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(settings::UpdatePublicKey(), kKey);
    // A trailing slash is added when the address is read back.
    EXPECT_EQ(settings::ServerBase(), "http://127.0.0.1:8080/");
    // The rate is held in hundredths of a percent: the "9" left in the field reads back as 900.
    EXPECT_EQ(settings::TaxRate(), 900);
    // "Q/" less the backspaced slash leaves "Q".
    EXPECT_EQ(settings::QuoteNumberPrefix(), "Q");
}

TEST_F(SettingsDialog, TheCommandLineEditsTheSameStoreWithTheSameChecks)
{
    // Set by the command line, seen by the dialog.
    ASSERT_EQ(Cli({"set", "ServerBase", "http://127.0.0.1:9/quorvel"}).exitCode, 0);
    ASSERT_EQ(Cli({"set", "UpdatePublicKey", kKey}).exitCode, 0);
    ASSERT_EQ(Cli({"set", "TaxRate", "6.5"}).exitCode, 0);
    {
        CSettingsDlg dlg;
        // The dialog shows the text as stored, without the slash that ServerBase() adds.
        EXPECT_EQ(dlg.Field(settings::kServerBaseKey)->text(), QStringLiteral("http://127.0.0.1:9/quorvel"));
        EXPECT_EQ(dlg.Field(settings::kUpdatePublicKeyKey)->text().toStdString(), kKey);
        EXPECT_EQ(dlg.Field(settings::kTaxRateKey)->text(), QStringLiteral("6.5"));
        // An unset prefix leaves the field empty and shows the default only as a placeholder.
        EXPECT_EQ(dlg.Field(settings::kQuoteNumberPrefixKey)->placeholderText(), QStringLiteral("BJ"));
        // Saved by the dialog, read by the command line.
        dlg.Field(settings::kUpdatePublicKeyKey)->clear();
        dlg.Field(settings::kExportFolderKey)->setText(QString::fromStdString(m_files.path()));
        dlg.Field(settings::kTaxRateKey)->clear();
        dlg.Field(settings::kQuoteNumberPrefixKey)->setText(QStringLiteral("沪QV"));
        // The dialog is destroyed at the end of the block, after it has saved.
        QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
    }
    // get on an unset key exits 1, which sets it apart from the exit code 2 for an invalid
    // request.
    EXPECT_EQ(Cli({"get", "UpdatePublicKey"}).exitCode, 1);  // removed: not set
    testsupport::ToolRun got = Cli({"get", "ExportFolder"});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out, m_files.path() + "\n");
    got = Cli({"get", "QuoteNumberPrefix"});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out, "沪QV\n");
    EXPECT_EQ(Cli({"get", "TaxRate"}).exitCode, 1);
    // What the quotation reads.
    EXPECT_EQ(settings::QuoteNumberPrefix(), "沪QV");
    // The cleared tax rate falls back to the default 13%, that is 1300.
    EXPECT_EQ(settings::TaxRate(), 1300);
    // list prints one "key<TAB>value" line per setting, and an unset key gets an empty value.
    testsupport::ToolRun list = Cli({"list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("ServerBase\thttp://127.0.0.1:9/quorvel\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("UpdatePublicKey\t\n"), std::string::npos) << list.out;

    // What the dialog refuses the command line refuses, and the store keeps what it had.
    struct Refusal {
        std::vector<std::string> args;
        int exitCode;
    } refusals[] = {
        {{"set", "UpdatePublicKey", kKey.substr(2)}, 2},
        {{"set", "ServerBase", "ftp://127.0.0.1/"}, 2},
        {{"set", "TaxRate", "13%"}, 2},
        {{"set", "QuoteNumberPrefix", "a/b"}, 2},
        {{"set", "NoSuchKey", "1"}, 2},
        {{"get", "NoSuchKey"}, 2},
        {{"set", "ServerBase"}, 2},
    };
    // Every refusal exits 2 and explains itself on stderr: a bad value, an unknown key, or a set
    // without a value.
    for (const Refusal& r : refusals) {
        testsupport::ToolRun run = Cli(r.args);
        EXPECT_EQ(run.exitCode, r.exitCode) << r.args[1] << ": " << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    // The refused sets left the store as it was.
    EXPECT_EQ(settings::ServerBase(), "http://127.0.0.1:9/quorvel/");
    EXPECT_EQ(settings::UpdatePublicKey(), "");
    EXPECT_EQ(settings::QuoteNumberPrefix(), "沪QV");
    EXPECT_EQ(settings::TaxRate(), 1300);
    // unset brings back the compiled default.
    ASSERT_EQ(Cli({"unset", "ServerBase"}).exitCode, 0);
    EXPECT_EQ(settings::ServerBase(), settings::kDefaultServerBase);
}

namespace {

// The window with the settings store of the test, started without a price database.
class SettingsWindow : public SettingsStoreTest {
protected:
    // The base SetUp must run first so that the application reads the test's empty store. The
    // program starts in an empty data folder, so the loader reports a missing database. Once it
    // has finished, that message is cleared so later checks see only their own messages.
    void SetUp() override
    {
        SettingsStoreTest::SetUp();
        InitGlobalStrings();
        m_oldDir = testsupport::EnterFolder(m_dataDir.path());
        testsupport::RecordMessageBoxes(m_messages);
        m_app = std::make_unique<CQuorvelApp>();
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->m_pMainWnd;
        ASSERT_TRUE(PumpUntil([&] { return !m_app->LoaderRunning() && !m_messages.empty(); }));
        m_messages.clear();  // no price.mdb here
    }

    // The application is destroyed while the message box handler still records. The global
    // addresses are rebuilt from the store so that no address set by this test lingers.
    void TearDown() override
    {
        m_app.reset();
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
        InitGlobalStrings();
    }

    // Runs the dialog the next event opens through fill, then lets it close.
    static void AnswerSettingsDialog(std::function<void(CSettingsDlg&)> fill)
    {
        // The key press that opens the dialog blocks in its modal loop, so the answer has to be
        // queued to run inside that loop.
        QTimer::singleShot(0, [fill] {
            auto* dlg = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            fill(*dlg);
            // A fill that did not save leaves the dialog open, and rejecting it there is the
            // cancel path.
            if (dlg->isVisible())
                dlg->reject();
        });
    }

    testsupport::TempDir m_dataDir;
    QString m_oldDir;
    std::vector<QString> m_messages;
    std::unique_ptr<CQuorvelApp> m_app;
    CMainFrame* m_frame = nullptr;
};

}  // namespace

TEST_F(SettingsWindow, TheLinkOpensTheDialogAndTheNextCheckAsksTheServerSaved)
{
    // Counted from the server's thread, hence atomic.
    std::atomic<int> checks{0};
    TestHttpServer server;
    server.Server().Post("/vexora/GetNewVerAccessDB", [&](const httplib::Request&, httplib::Response& res) {
        ++checks;
        res.set_content("&1\r\n", "text/plain");  // nothing newer
    });
    const std::string base = server.Url("/");
    // Before any change the check address is the compiled base plus the check path.
    EXPECT_EQ(m_app->Settings().strCheckUrl, std::string(settings::kDefaultServerBase) + "vexora/GetNewVerAccessDB");

    // Reached with Tab from the data-version link, like the other links, and opened with Enter.
    CNavWnd& nav = *m_frame->m_pNavWnd;
    nav.m_stcDataVersion.setFocus();
    // Tab from the data-version link has to land on the settings link, so it sits in the focus
    // chain between the other links.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &nav.m_stcSettings);
    EXPECT_EQ(nav.m_stcSettings.text(), QStringLiteral("设置"));
    // The settings link starts where the data-version text ends and ends before the contact link,
    // so the three links do not overlap.
    EXPECT_LE(nav.m_stcDataVersion.x() + QFontMetrics(nav.m_fontLink).horizontalAdvance(nav.m_stcDataVersion.text()),
              nav.m_stcSettings.x());
    EXPECT_LT(nav.m_stcSettings.geometry().right(), nav.m_stcContact.x());

    // Cancelled, nothing changes.
    AnswerSettingsDialog([&](CSettingsDlg& dlg) { dlg.Field(settings::kServerBaseKey)->setText(QString::fromStdString(base)); });
    nav.m_stcSettings.setFocus();
    QTest::keyClick(&nav.m_stcSettings, Qt::Key_Return);
    EXPECT_FALSE(QSettings(settings::kOrganisation, settings::kApplication).contains(settings::kServerBaseKey));

    AnswerSettingsDialog([&](CSettingsDlg& dlg) {
        QLineEdit* field = dlg.Field(settings::kServerBaseKey);
        field->clear();
        QTest::keyClicks(field, QString::fromStdString(base));
        QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
    });
    nav.m_stcSettings.setFocus();
    QTest::keyClick(&nav.m_stcSettings, Qt::Key_Return);
    // Url("/") already ends in a slash, so the normalised base equals it.
    EXPECT_EQ(settings::ServerBase(), base);
    // Both derived addresses follow the saved base at once, without a restart.
    EXPECT_EQ(m_app->Settings().strCheckUrl, base + "vexora/GetNewVerAccessDB");
    EXPECT_EQ(m_app->Settings().strDownloadUrl, base + "price/price.mdb");

    QTest::mouseClick(&nav.m_stcDataVersion, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return !m_messages.empty(); }));
    // The check reached the test server exactly once and reported that there is nothing newer.
    EXPECT_EQ(checks.load(), 1);
    EXPECT_EQ(m_messages, std::vector<QString>{QString::fromUtf8(kMsgAlreadyLatest)});
}

TEST_F(SettingChecks, TheFirstSaveDialogOpensInTheDocumentsFolderThenWhereTheLastSaveWent)
{
    namespace fs = std::filesystem;
    // HOME is changed for this test alone and restored at its end.
    const QByteArray oldHome = qgetenv("HOME");
    testsupport::TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    // A new user whose home has no documents folder: the home folder, never the data folder.
    EXPECT_EQ(settings::SaveDialogFolder(), home.path());
    // XDG's default documents folder.
    fs::create_directories(home.File("Documents"));
    EXPECT_EQ(settings::SaveDialogFolder(), home.File("Documents"));
    // The one the user's desktop names (a Chinese desktop names its own).
    fs::create_directories(home.File("文档"));
    // The user-dirs file lives in the test's config folder (XDG_CONFIG_HOME) and names a documents
    // folder under $HOME, which takes precedence over Documents.
    testsupport::WriteTextFile(m_config.path(), "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
    EXPECT_EQ(settings::SaveDialogFolder(), home.File("文档"));
    // From the first save on, where the last one went, while that folder is there.
    fs::create_directories(home.File("报价"));
    // The last export folder wins while it exists.
    settings::SetExportFolder(home.File("报价"));
    EXPECT_EQ(settings::SaveDialogFolder(), home.File("报价"));
    fs::remove(home.File("报价"));
    // Once it is removed, the choice falls back to the named documents folder.
    EXPECT_EQ(settings::SaveDialogFolder(), home.File("文档"));
    qputenv("HOME", oldHome);
}
