#include "platform/UiThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/HandOver.h"

namespace uithread {
namespace {

const QEvent::Type kRunEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// What a waiting caller watches: the event signals it when it is destroyed, whether it ran or
// was discarded unrun (queued work is deleted when its receiver goes away).
struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;
};

class RunEvent : public QEvent {
public:
    RunEvent(std::function<void()> fn, std::shared_ptr<Completion> done)
        : QEvent(kRunEvent), m_fn(std::move(fn)), m_done(std::move(done))
    {
        HandOverRelease(this);  // with everything fn captured
    }
    ~RunEvent() override
    {
        HandOverAcquire(this);  // deleted on the user-interface thread, run or not
        if (!m_done)
            return;
        std::lock_guard lock(m_done->mutex);
        m_done->finished = true;
        m_done->cv.notify_all();
    }
    void Run()
    {
        m_fn();
        if (m_done) {
            std::lock_guard lock(m_done->mutex);
            m_done->ran = true;
        }
    }

private:
    std::function<void()> m_fn;
    std::shared_ptr<Completion> m_done;
};

class Receiver;

// The receiver of the queued work, guarded: posting happens under the lock, and the receiver
// is taken away under it, so nothing is posted to a receiver that is going.
struct Gate {
    std::mutex mutex;
    Receiver* receiver = nullptr;
};

Gate& TheGate()
{
    static Gate gate;
    return gate;
}

class Receiver : public QObject {
public:
    using QObject::QObject;
    ~Receiver() override
    {
        std::lock_guard lock(TheGate().mutex);
        if (TheGate().receiver == this)
            TheGate().receiver = nullptr;
        // ~QObject then deletes the events still queued for us, which releases their waiters.
    }

protected:
    bool event(QEvent* e) override
    {
        HandOverAcquire(e);
        if (e->type() != kRunEvent)
            return QObject::event(e);
        static_cast<RunEvent*>(e)->Run();
        return true;
    }
};

bool Enqueue(std::function<void()> fn, std::shared_ptr<Completion> done)
{
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    if (!gate.receiver)
        return false;
    QCoreApplication::postEvent(gate.receiver, new RunEvent(std::move(fn), std::move(done)));
    return true;
}

}  // namespace

bool IsUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

#ifdef QUORVEL_THREAD_SANITIZER
// Application filters see every event first, before any object's filter or handler reads it:
// taking over what its poster wrote here covers whoever looks at it next.
class HandOverFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        HandOverAcquire(e);
        return false;
    }
};
#endif

void Open()
{
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    if (!gate.receiver) {
        QCoreApplication* app = QCoreApplication::instance();
        gate.receiver = new Receiver(app);  // goes with the application at the latest
#ifdef QUORVEL_THREAD_SANITIZER
        app->installEventFilter(new HandOverFilter(gate.receiver));
#endif
    }
}

void Close()
{
    Receiver* receiver = nullptr;
    {
        std::lock_guard lock(TheGate().mutex);
        receiver = TheGate().receiver;
        TheGate().receiver = nullptr;
    }
    delete receiver;
}

bool Post(std::function<void()> fn)
{
    return Enqueue(std::move(fn), nullptr);
}

bool Call(std::function<void()> fn)
{
    if (IsUiThread()) {
        fn();
        return true;
    }
    auto done = std::make_shared<Completion>();
    if (!Enqueue(std::move(fn), done))
        return false;
    std::unique_lock lock(done->mutex);
    done->cv.wait(lock, [&] { return done->finished; });
    return done->ran;
}

}  // namespace uithread
