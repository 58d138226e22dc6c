#pragma once
// One window per user and data folder. Started twice (a double double-click, the menu entry
// while the window is behind others), two windows would both autosave the open quote and the
// last to save would silently win. So the first start of a user on a data folder listens on a
// local socket named after the user and the folder; a later start finds it there, hands its
// request over and ends, and the first window comes forward instead.
//
// Who is first is decided by an flock on a lock file beside the socket, held for the first
// program's life: the kernel releases it when that program ends in any way, SIGKILL included,
// so a socket file left behind is known to be stale and is taken over, never obeyed.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: the data folder, as an absolute path.
    explicit SingleInstance(const std::string& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { First, HandedOver, Busy, Failed };
    // Becomes the first program on the folder, or hands the request to the first one. Busy (with
    // why) when the first one does not take it within seconds: a second window must not open
    // then either. Failed (with why) when the lock itself cannot be had: the caller then runs
    // on its own, as before.
    Role Claim(std::string& why);

    // The name the socket is listened on (a full path), from the user and the folder.
    static QString SocketName(const std::string& folder);

    // Shows window un-minimised, above the others and with the focus, as far as the window
    // manager lets a program that the user did not just click do so.
    static void BringForward(QWidget* window);

signals:
    // A later start asked for the window (on the first program, after Claim answered First).
    void activationRequested();

private:
    bool HandOver(std::string& why);
    void OnConnection();

    QString m_name;
    int m_lockFd = -1;
    QLocalServer m_server;
};
