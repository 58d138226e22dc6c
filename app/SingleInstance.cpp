#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kAnswer[] = "ok\n";
constexpr int kHandOverMs = 5000;

}  // namespace

SingleInstance::SingleInstance(const std::string& folder, QObject* parent) : QObject(parent), m_name(SocketName(folder))
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

SingleInstance::~SingleInstance()
{
    m_server.close();  // removes the socket file while we still hold the lock
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::SocketName(const std::string& folder)
{
    // The runtime folder is the user's own (mode 0700); without one, the temporary folder with
    // the user id in the name. The folder goes in as a hash: a path can be longer than a socket
    // name may be.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256).toHex().left(24);
    return dir + QStringLiteral("/quorvel-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::Role SingleInstance::Claim(std::string& why)
{
    const QByteArray lockPath = QFile::encodeName(m_name + QStringLiteral(".lock"));
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        why = "cannot open " + lockPath.toStdString() + ": " + std::strerror(errno);
        return Role::Failed;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
        if (errno != EWOULDBLOCK) {
            why = "cannot lock " + lockPath.toStdString() + ": " + std::strerror(errno);
            return Role::Failed;
        }
        return HandOver(why) ? Role::HandedOver : Role::Busy;
    }
    // First: whatever socket is there was left by a program that has ended.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_name)) {
        why = "cannot listen on " + m_name.toStdString() + ": " + m_server.errorString().toStdString();
        return Role::Failed;
    }
    return Role::First;
}

bool SingleInstance::HandOver(std::string& why)
{
    // The first program may have just taken the lock and not listen yet: try for a while.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kHandOverMs) {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        if (socket.waitForConnected(1000)) {
            socket.write(kRequest);
            socket.waitForBytesWritten(1000);
            while (socket.bytesAvailable() < qint64(sizeof kAnswer - 1) && socket.waitForReadyRead(1000)) {
            }
            if (socket.readAll().startsWith(kAnswer))
                return true;
        }
        QThread::msleep(50);
    }
    why = "Quorvel 已经打开了这个数据文件夹，但窗口没有响应，请稍后再试";
    return false;
}

void SingleInstance::BringForward(QWidget* window)
{
    if (window == nullptr)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void SingleInstance::OnConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == kRequest) {
                socket->write(kAnswer);
                socket->flush();
                emit activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}
