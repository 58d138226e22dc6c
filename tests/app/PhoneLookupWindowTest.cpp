// 手机查价 in the window: the panel's button serves the loaded list to phones on 127.0.0.1 and the
// dialog shows how to reach it (its QR code read back by zbarimg); the choice is remembered; a
// reload is served at once, and a load that ends in an error serves the error, never part of a
// list.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/CLookupDlg.h"
#include "app/CMainFrame.h"
#include "app/CQuorvelApp.h"
#include "app/PhoneLookupSwitch.h"
#include "config/LookupSettings.h"
#include "config/Settings.h"
#include "lookup/LookupServer.h"
#include "platform/MessageBox.h"
#include "skin/CLeftTree.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/WindowTestSetUp.h"
#include "views/CSearchWnd.h"

namespace {

constexpr int kProducts = 300;
const LocalAddress kLoopback{"127.0.0.1", "lo", true};

struct Answer {
    int status = -1;  // -1: no connection
    std::string body;
};

class PhoneLookupWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.File("settings"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.File("settings")));
        QSettings(settings::kOrganisation, settings::kApplication).clear();
        ASSERT_EQ(testsupport::RunPriceDb({"demo", m_dir.File("price.mdb"), "--products", std::to_string(kProducts)})
                      .exitCode,
                  0);
        m_oldDir = testsupport::EnterFolder(m_dir.path());
        testsupport::RecordMessageBoxes(m_messages);
    }

    void TearDown() override
    {
        m_app.reset();
        SetMessageBoxHandler(nullptr);
        QDir::setCurrent(m_oldDir);
        QSettings(settings::kOrganisation, settings::kApplication).clear();
    }

    // A window on price.mdb, loaded, offering addresses as the computer's.
    void Start(std::vector<LocalAddress> addresses = {kLoopback})
    {
        m_app.reset();
        m_app = std::make_unique<CQuorvelApp>();
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->m_pMainWnd;
        m_switch = m_frame->m_pPhoneLookup;
        m_switch->m_fnAddresses = [addresses] { return addresses; };
        ASSERT_TRUE(PumpUntil([&] { return !m_app->LoaderRunning(); }));
        QApplication::processEvents();
        ASSERT_TRUE(m_app->m_bDataLoaded);
    }

    CMyButton& Button() const { return m_frame->m_pLeftTree->m_btnPhoneLookup; }

    void ClickButton()
    {
        QTest::mouseClick(&Button(), Qt::LeftButton);
        QApplication::processEvents();
    }

    // A load as the download's reload runs it, on a thread of its own.
    void Reload(const std::string& path)
    {
        PriceDatabase db;
        std::atomic<bool> ended = false;
        std::thread reload([&] {
            m_app->LoadDatabase(db, path);
            ended = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return ended.load(); }));
        reload.join();
        QApplication::processEvents();
    }

    // GET path from the server as a phone that knows the code (or, with code empty, does not).
    Answer Get(const std::string& path, const std::string& code) const
    {
        httplib::Client client("127.0.0.1", m_app->m_phoneLookup.Port());
        client.set_connection_timeout(2);
        httplib::Headers headers;
        if (!code.empty())
            headers.emplace(LookupServer::kCodeHeader, code);
        const httplib::Result result = client.Get(path.c_str(), headers);
        return result ? Answer{result->status, result->body} : Answer{};
    }

    Answer Find(const std::string& query) const { return Get("/api/find?q=" + query, m_app->m_phoneLookup.Code()); }

    testsupport::TempDir m_dir;
    QString m_oldDir;
    std::vector<QString> m_messages;
    std::unique_ptr<CQuorvelApp> m_app;
    CMainFrame* m_frame = nullptr;
    PhoneLookupSwitch* m_switch = nullptr;
};

TEST_F(PhoneLookupWindowTest, TheButtonServesTheListUntilTheDialogTurnsItOff)
{
    Start();
    EXPECT_FALSE(m_switch->IsOn());  // off until the user turns it on
    EXPECT_FALSE(Button().m_bAlternate);

    // From the keyboard, as Tab reaches the button.
    Button().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&Button(), Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(m_switch->IsOn());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(Button().m_bAlternate);  // lit while on
    CLookupDlg* dlg = m_switch->Dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    const int port = m_app->m_phoneLookup.Port();
    const std::string code = m_app->m_phoneLookup.Code();
    EXPECT_EQ(dlg->m_stcUrl.text().toStdString(), "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(dlg->m_stcCode.text().toStdString(), code);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(dlg->m_stcPhones.text(), "0 部");
    EXPECT_TRUE(dlg->m_btnHide.hasFocus());  // Enter hides it, and leaves it on

    // The whole list the window shows, behind the code.
    const Answer all = Find("*");
    EXPECT_EQ(all.status, 200);
    EXPECT_NE(all.body.find("\"total\":" + std::to_string(kProducts)), std::string::npos) << all.body.substr(0, 200);
    EXPECT_EQ(Get("/api/find?q=*", "").status, 401);
    // The count of phones follows within a tick of its timer.
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_stcPhones.text() == "1 部"; }));
    EXPECT_EQ(Button().m_strText, "手机查价 (1)");

    // Hidden, it keeps serving; the button shows it again with the same code.
    QTest::mouseClick(&dlg->m_btnHide, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(Find("*").status, 200);
    ClickButton();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(m_app->m_phoneLookup.Code(), code);

    QTest::mouseClick(&dlg->m_btnTurnOff, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(m_switch->IsOn());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(Button().m_bAlternate);
    EXPECT_EQ(Button().m_strText, "手机查价");
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1);
    EXPECT_FALSE(client.Get("/"));  // nobody listens any more
}

TEST_F(PhoneLookupWindowTest, TheQrCodeOnScreenReadsBackAsTheAddressWithItsCode)
{
    Start();
    ClickButton();
    ASSERT_TRUE(m_switch->IsOn());
    CLookupDlg* dlg = m_switch->Dialog();
    const std::string shot = m_dir.File("dialog.png");
    ASSERT_TRUE(dlg->grab().save(QString::fromStdString(shot)));
    const testsupport::ToolRun zbar = testsupport::RunTool("/usr/bin/zbarimg", {"--raw", "-q", shot});
    ASSERT_EQ(zbar.exitCode, 0) << zbar.output();
    const std::string read = zbar.out.substr(0, zbar.out.find('\n'));
    EXPECT_EQ(read, dlg->m_stcUrl.text().toStdString() + "?pin=" + dlg->m_stcCode.text().toStdString());
    EXPECT_EQ(QString::fromStdString(read), dlg->QrText());

    // What the code leads to: the page, and the cookie that lets it search.
    httplib::Client client("127.0.0.1", m_app->m_phoneLookup.Port());
    const httplib::Result page = client.Get(read.substr(read.find('/', 7)).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Set-Cookie").find(m_app->m_phoneLookup.Code()), std::string::npos);
}

TEST_F(PhoneLookupWindowTest, ItIsRememberedAndComesBackAtTheNextStart)
{
    Start();
    m_switch->RestoreAtStart();
    EXPECT_FALSE(m_switch->IsOn());  // never turned on: stays off
    ClickButton();
    ASSERT_TRUE(m_switch->IsOn());
    const std::string code = m_app->m_phoneLookup.Code();
    EXPECT_TRUE(settings::PhoneLookupOn());
    EXPECT_EQ(settings::PhoneLookupAddress(), "127.0.0.1");

    // On again after a start, quietly (no dialog) and with a new code.
    const LocalAddress other{"127.0.0.2", "lo", true};
    Start({other, kLoopback});
    m_switch->RestoreAtStart();
    ASSERT_TRUE(m_switch->IsOn());
    EXPECT_EQ(m_app->m_phoneLookup.Address(), "127.0.0.1");  // the one chosen, not the first
    EXPECT_EQ(m_switch->Dialog(), nullptr);
    EXPECT_TRUE(Button().m_bAlternate);
    EXPECT_EQ(Find("*").status, 200);
    EXPECT_TRUE(m_messages.empty());

    // With no address at start it stays off without a word, and is still wished for.
    Start({});
    m_switch->RestoreAtStart();
    EXPECT_FALSE(m_switch->IsOn());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(settings::PhoneLookupOn());

    Start();
    m_switch->RestoreAtStart();
    ASSERT_TRUE(m_switch->IsOn());
    m_switch->TurnOff();
    EXPECT_FALSE(settings::PhoneLookupOn());
    Start();
    m_switch->RestoreAtStart();
    EXPECT_FALSE(m_switch->IsOn());
}

TEST_F(PhoneLookupWindowTest, AnotherAddressChosenInTheDialogKeepsTheCode)
{
    const LocalAddress second{"127.0.0.2", "lo:1", true};
    Start({kLoopback, second});
    ClickButton();
    ASSERT_TRUE(m_switch->IsOn());
    CLookupDlg* dlg = m_switch->Dialog();
    const std::string code = m_app->m_phoneLookup.Code();
    ASSERT_TRUE(dlg->m_cmbAddress.isEnabled());
    ASSERT_EQ(dlg->m_cmbAddress.count(), 2);
    EXPECT_EQ(dlg->m_cmbAddress.currentIndex(), 0);

    QTest::keyClick(&dlg->m_cmbAddress, Qt::Key_Down);  // the next address, from the keyboard
    QApplication::processEvents();
    EXPECT_EQ(m_app->m_phoneLookup.Address(), "127.0.0.2");
    EXPECT_EQ(m_app->m_phoneLookup.Code(), code);
    EXPECT_EQ(dlg->m_stcUrl.text().toStdString(), m_app->m_phoneLookup.Url());
    EXPECT_TRUE(dlg->QrText().startsWith("http://127.0.0.2:"));
    EXPECT_EQ(settings::PhoneLookupAddress(), "127.0.0.2");
    httplib::Client client("127.0.0.2", m_app->m_phoneLookup.Port());
    const httplib::Result res = client.Get("/api/find?q=*", {{LookupServer::kCodeHeader, code}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(PhoneLookupWindowTest, WithoutAnAddressOfTheShopsNetworkItSaysSoOrAsks)
{
    Start({});
    ClickButton();
    EXPECT_FALSE(m_switch->IsOn());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].startsWith("未找到本机的局域网地址")) << m_messages[0].toStdString();
    EXPECT_FALSE(settings::PhoneLookupOn());

    // An address outside the local ranges is only served on when the user agrees.
    m_switch->m_fnAddresses = [] { return std::vector<LocalAddress>{{"127.0.0.1", "eth0", false}}; };
    MessageAnswer answer = MessageAnswer::Cancel;
    std::vector<QString> asked;
    SetMessageBoxHandler([&](const QString& text, MessageButtons) {
        asked.push_back(text);
        return answer;
    });
    ClickButton();
    EXPECT_FALSE(m_switch->IsOn());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains("不是局域网地址")) << asked[0].toStdString();
    answer = MessageAnswer::Ok;
    ClickButton();
    EXPECT_TRUE(m_switch->IsOn());
    // Nobody is asked at start: such an address is not taken then.
    m_switch->TurnOff();
    settings::SetPhoneLookup(true, "127.0.0.9");
    m_switch->RestoreAtStart();
    EXPECT_FALSE(m_switch->IsOn());
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(PhoneLookupWindowTest, AReloadIsServedAtOnceAndAnIncompleteOneServesItsError)
{
    std::string sound;
    const std::vector<testsupport::DamagedDatabase> damaged = testsupport::MakeDamagedDatabases(m_dir.path(), &sound);
    Start();
    ClickButton();
    ASSERT_TRUE(m_switch->IsOn());
    ASSERT_NE(Find("*").body.find("\"total\":" + std::to_string(kProducts)), std::string::npos);

    // The download's reload of a list of 2000 products: served as soon as it has loaded.
    Reload(sound);
    ASSERT_EQ(m_frame->m_pSearchWnd->m_list.GetItemCount(), 2000);
    Answer answer = Find("*");
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("\"total\":2000"), std::string::npos) << answer.body.substr(0, 200);

    for (const testsupport::DamagedDatabase& file : damaged) {
        SCOPED_TRACE(file.name);
        m_messages.clear();
        Reload(file.path);
        ASSERT_EQ(m_messages.size(), 1u);  // the load's own message
        EXPECT_NE(m_messages[0].indexOf(QString::fromUtf8(file.says)), -1) << m_messages[0].toStdString();
        for (const char* query : {"*", "dlq"}) {
            answer = Find(query);
            EXPECT_EQ(answer.status, 503);
            EXPECT_NE(answer.body.find("价格数据不完整"), std::string::npos) << answer.body;
            EXPECT_EQ(answer.body.find("\"rows\""), std::string::npos);
        }
        // A sound load serves its list again; so does turning it off and on meanwhile.
        Reload(sound);
        EXPECT_NE(Find("*").body.find("\"total\":2000"), std::string::npos);
    }
    m_switch->TurnOff();
    Reload(damaged[0].path);
    ClickButton();
    EXPECT_EQ(Find("*").status, 503);
    Reload(sound);
    EXPECT_EQ(Find("*").status, 200);
}

}  // namespace
