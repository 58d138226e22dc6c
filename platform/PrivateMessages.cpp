/*
 * Reserves the private message values as Qt event types, then delivers them as
 * PrivateMessageEvents, either queued or at once. IsPrivateMessage recognises them when they
 * arrive.
 */
#include "platform/PrivateMessages.h"

#include <QCoreApplication>

namespace {

// Keep Qt from handing our values to anyone who asks for a free event type.
const bool kReserved = [] {
    // WM_USER + 5 is reserved too, although no message uses it, so Qt hands none of these values
    // out as a fresh type.
    const int messages[] = {UM_SEARCH, UM_PRICE_CHANGES, UM_SHOW_ALL, UM_EXPORT, WM_USER + 5, UM_VERSION_REPLY};
    for (int msg : messages)
        QEvent::registerEventType(msg);
    return true;
}();

}  // namespace

bool IsPrivateMessage(const QEvent* e)
{
    // Acquire before reading the type, so whatever the poster wrote before posting is visible to
    // the receiver.
    HandOverAcquire(e);
    const int type = static_cast<int>(e->type());
    return type == UM_SEARCH || type == UM_PRICE_CHANGES || type == UM_SHOW_ALL || type == UM_EXPORT ||
           type == UM_VERSION_REPLY;
}

void PostPrivateMessage(QObject* receiver, int nMessage, std::uintptr_t wParam, std::string strText)
{
    (void)kReserved;
    QCoreApplication::postEvent(receiver, new PrivateMessageEvent(nMessage, wParam, 0, std::move(strText)));
}

bool SendPrivateMessage(QObject* receiver, int nMessage, std::uintptr_t wParam)
{
    // On the stack: sendEvent leaves ownership with the caller, unlike postEvent, which takes the
    // heap event and deletes it after delivery.
    PrivateMessageEvent e(nMessage, wParam);
    return QCoreApplication::sendEvent(receiver, &e);
}
