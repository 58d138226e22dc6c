#pragma once
// The program's private window messages. Each is a QEvent whose type is the message value, posted
// (any thread) or sent (the receiver's thread) to the main frame, which routes it to its handler.

#include <QEvent>
#include <cstdint>
#include <string>

#include "platform/HandOver.h"

class QObject;

inline constexpr int WM_USER = 0x0400;

enum PrivateMessage : int {
    UM_SEARCH = WM_USER + 1,         // search for the text in the header's search box
    UM_PRICE_CHANGES = WM_USER + 2,  // rebuild the price-adjustment list
    UM_SHOW_ALL = WM_USER + 3,       // fill the search view with every current price
    UM_EXPORT = WM_USER + 4,         // export the search view's rows to a workbook
    // WM_USER + 5 has no meaning.
    UM_VERSION_REPLY = WM_USER + 6,  // the data-version check has ended
};

class PrivateMessageEvent : public QEvent {
public:
    explicit PrivateMessageEvent(int nMessage, std::uintptr_t wParam = 0, std::intptr_t lParam = 0,
                                 std::string strText = {})
        : QEvent(static_cast<QEvent::Type>(nMessage)), m_wParam(wParam), m_lParam(lParam), m_strText(std::move(strText))
    {
        HandOverRelease(this);  // with what the poster wrote before it, such as a reply
    }
    // Posted events are deleted by the receiver's thread, handled or not.
    ~PrivateMessageEvent() override { HandOverAcquire(this); }

    int Message() const { return static_cast<int>(type()); }
    std::uintptr_t WParam() const { return m_wParam; }
    std::intptr_t LParam() const { return m_lParam; }
    // What the message carries besides its two numbers, owned by the message itself (such as the
    // server's reply line), so nothing shared has to outlive the post.
    const std::string& Text() const { return m_strText; }

private:
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
    std::string m_strText;
};

// Whether e is one of the messages above (and so a PrivateMessageEvent). Receivers ask it first:
// it takes over what the poster of e wrote.
bool IsPrivateMessage(const QEvent* e);

// Queues the message for the receiver; safe from any thread while the receiver exists.
void PostPrivateMessage(QObject* receiver, int nMessage, std::uintptr_t wParam = 0, std::string strText = {});

// Delivers the message at once and returns when the receiver has handled it. Only on the
// receiver's thread.
bool SendPrivateMessage(QObject* receiver, int nMessage, std::uintptr_t wParam = 0);
