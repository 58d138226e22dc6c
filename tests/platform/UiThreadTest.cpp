// Hand-over of work and message boxes from worker threads to the user-interface thread.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/PrivateMessages.h"
#include "platform/UiThread.h"

namespace {

// Runs the event loop until done is true (or a generous time has passed).
void PumpUntil(const std::atomic<bool>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class Recorder : public QObject {
public:
    explicit Recorder(std::vector<int>& log) : m_log(log) {}
    bool event(QEvent* e) override
    {
        if (!IsPrivateMessage(e))
            return QObject::event(e);
        m_log.push_back(static_cast<PrivateMessageEvent*>(e)->Message());
        return true;
    }

private:
    std::vector<int>& m_log;
};

class UiThreadTest : public ::testing::Test {
protected:
    void SetUp() override { uithread::Open(); }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        uithread::Open();
    }
};

}  // namespace

TEST_F(UiThreadTest, WorkAndMessagesFromOneThreadArriveInTheirOrder)
{
    std::vector<int> log;
    Recorder receiver(log);
    std::thread worker([&] {
        uithread::Post([&] { log.push_back(1); });
        PostPrivateMessage(&receiver, UM_SHOW_ALL);
        uithread::Post([&] { log.push_back(2); });
        PostPrivateMessage(&receiver, UM_PRICE_CHANGES);
    });
    worker.join();
    EXPECT_TRUE(log.empty());  // nothing runs before the loop does
    QApplication::processEvents();
    EXPECT_EQ(log, (std::vector<int>{1, UM_SHOW_ALL, 2, UM_PRICE_CHANGES}));
}

TEST_F(UiThreadTest, CallRunsOnTheUserInterfaceThreadAndWaits)
{
    std::atomic<bool> done{false};
    QThread* ranOn = nullptr;
    bool called = false;
    std::thread worker([&] {
        EXPECT_FALSE(uithread::IsUiThread());
        called = uithread::Call([&] { ranOn = QThread::currentThread(); });
        EXPECT_EQ(ranOn, qApp->thread());  // already set when Call returns
        done = true;
    });
    PumpUntil(done);
    worker.join();
    EXPECT_TRUE(called);
    EXPECT_TRUE(uithread::IsUiThread());
    // On the user-interface thread itself it runs at once.
    int value = 0;
    EXPECT_TRUE(uithread::Call([&] { value = 5; }));
    EXPECT_EQ(value, 5);
}

TEST_F(UiThreadTest, ClosingReleasesAWaitingWorkerAndDropsItsWork)
{
    std::atomic<bool> started{false};
    std::atomic<bool> ran{false};
    bool called = true;
    std::thread worker([&] {
        started = true;
        called = uithread::Call([&] { ran = true; });
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // most often the work is queued by now
    uithread::Close();
    worker.join();  // would hang if the worker were not released
    QApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(uithread::Post([&] { ran = true; }));
    QApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(UiThreadTest, MessageBoxesFromWorkersAreAnsweredOnTheUserInterfaceThread)
{
    std::vector<QString> shown;
    SetMessageBoxHandler([&](const QString& text, MessageButtons buttons) {
        EXPECT_TRUE(uithread::IsUiThread());
        shown.push_back(text);
        return buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
    });
    std::atomic<bool> done{false};
    MessageAnswer plain = MessageAnswer::Cancel;
    MessageAnswer question = MessageAnswer::Ok;
    std::thread worker([&] {
        plain = ShowMessageBox(QStringLiteral("初始化数据库接口失败!"));
        question = ShowMessageBox(QStringLiteral("是否更新?"), MessageButtons::OkCancel);
        done = true;
    });
    PumpUntil(done);
    worker.join();
    EXPECT_EQ(shown, (std::vector<QString>{"初始化数据库接口失败!", "是否更新?"}));
    EXPECT_EQ(plain, MessageAnswer::Ok);
    EXPECT_EQ(question, MessageAnswer::Cancel);

    // Once the user interface has closed nothing is shown; a question is never taken as agreed.
    uithread::Close();
    std::thread late([&] { question = ShowMessageBox(QStringLiteral("是否更新?"), MessageButtons::OkCancel); });
    late.join();
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(question, MessageAnswer::Cancel);
}

// On screen, Enter takes the default button: no to a question that gives something up, yes to
// an offer of our own.
TEST_F(UiThreadTest, EnterAnswersAQuestionWithItsDefaultButton)
{
    struct Case {
        MessageButtons buttons;
        QString defaultButton;
        MessageAnswer answer;
    } cases[] = {
        {MessageButtons::YesNo, QStringLiteral("否"), MessageAnswer::Cancel},
        {MessageButtons::YesNoDefaultYes, QStringLiteral("是"), MessageAnswer::Ok},
        {MessageButtons::OkCancel, QStringLiteral("确定"), MessageAnswer::Ok},
    };
    for (const Case& c : cases) {
        QString seen;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            seen = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer.start();
        const MessageAnswer answer = ShowMessageBox(QStringLiteral("未找到价格数据库，是否从服务器下载？"), c.buttons);
        timer.stop();
        EXPECT_EQ(seen, c.defaultButton);
        EXPECT_EQ(answer, c.answer) << seen.toStdString();
    }
}
