// One window per user and data folder: the real program, started again on a folder that has a
// window, hands its request over and exits 0; on another folder it runs; a socket left by a
// SIGKILLed program does not stand in the way.
//
// The programs run under QProcess rather than the tests' ChildProcess: the first program is
// this test's own SingleInstance, and its event loop must run while the second one waits for
// its answer.
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

#include "app/SingleInstance.h"
#include "tests/support/Fixture.h"
#include "tests/support/PumpUntil.h"
#include "tests/update/PriceDbFixtures.h"

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A runtime folder of the test's own: a window of the user's must not answer.
        m_runtime = m_dir.File("runtime");
        ASSERT_EQ(::mkdir(m_runtime.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        for (const char* name : {"one", "two"}) {
            std::filesystem::create_directories(m_dir.File(name));
            ASSERT_TRUE(MakePriceDatabase(m_dir.File(name) + "/price.mdb", "2013-05-01", 40));
        }
    }

    // The program on folder, with settings of nobody's.
    std::unique_ptr<QProcess> Start(const std::string& folder, QStringList extra = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(m_dir.File(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(m_dir.File("data")));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(QUORVEL_PROGRAM),
                       QStringList{QStringLiteral("--data-dir"), QString::fromStdString(folder)} + extra);
        EXPECT_TRUE(process->waitForStarted()) << process->errorString().toStdString();
        return process;
    }

    static bool Ended(QProcess& process)
    {
        return PumpUntil([&] { return process.state() == QProcess::NotRunning; });
    }

    static std::string Canonical(const std::string& folder) { return std::filesystem::canonical(folder).string(); }

    testsupport::TempDir m_dir;
    std::string m_runtime;
};

}  // namespace

TEST_F(SingleInstanceTest, ASecondStartOnTheFolderHandsOverAndExits)
{
    SingleInstance first(Canonical(m_dir.File("one")));
    std::string why;
    ASSERT_EQ(first.Claim(why), SingleInstance::Role::First) << why;
    int requests = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++requests; });

    for (int start = 1; start <= 2; ++start) {
        std::unique_ptr<QProcess> second = Start(m_dir.File("one"));
        ASSERT_TRUE(Ended(*second));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(PumpUntil([&] { return requests == start; }));
    }

    // The picture taken off screen is no window: it is taken, and nothing is handed over.
    const std::string picture = m_dir.File("shot.png");
    std::unique_ptr<QProcess> shot =
        Start(m_dir.File("one"), {QStringLiteral("--screenshot"), QString::fromStdString(picture)});
    ASSERT_TRUE(Ended(*shot));
    EXPECT_EQ(shot->exitCode(), 0);
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_EQ(requests, 2);
}

TEST_F(SingleInstanceTest, AnotherFolderIsAnotherWindow)
{
    SingleInstance first(Canonical(m_dir.File("one")));
    std::string why;
    ASSERT_EQ(first.Claim(why), SingleInstance::Role::First) << why;
    bool asked = false;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { asked = true; });

    std::unique_ptr<QProcess> other = Start(m_dir.File("two"));
    // It runs: it owns the other folder's socket, and a third start there hands over to it.
    const QString otherSocket = SingleInstance::SocketName(Canonical(m_dir.File("two")));
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(otherSocket.toStdString()); }));
    std::unique_ptr<QProcess> third = Start(m_dir.File("two"));
    ASSERT_TRUE(Ended(*third));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(other->state(), QProcess::Running);
    EXPECT_FALSE(asked);
    other->terminate();
    EXPECT_TRUE(Ended(*other));
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledProgramIsTakenOver)
{
    const std::string folder = Canonical(m_dir.File("one"));
    std::unique_ptr<QProcess> killed = Start(m_dir.File("one"));
    const std::string socket = SingleInstance::SocketName(folder).toStdString();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(socket); }));
    ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
    ASSERT_TRUE(Ended(*killed));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "the killed program left its socket";

    SingleInstance next(folder);
    std::string why;
    ASSERT_EQ(next.Claim(why), SingleInstance::Role::First) << why;
    bool asked = false;
    QObject::connect(&next, &SingleInstance::activationRequested, [&] { asked = true; });
    std::unique_ptr<QProcess> second = Start(m_dir.File("one"));
    ASSERT_TRUE(Ended(*second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(PumpUntil([&] { return asked; }));
}
