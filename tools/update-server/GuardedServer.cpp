/*
 * Moves each accepted connection off httplib's per-connection model into one waiting-room thread,
 * which polls every connection whose request header is still arriving and hands it to the worker
 * pool only once the blank line or kLongestHeader bytes have come. Admit queues a socket in
 * m_arrivals under m_mutex and writes a byte to the wake pipe. WaitingRoom takes the arrivals,
 * polls, reads, and closes connections that pass their idle or whole deadline. Serve feeds the
 * gathered bytes to httplib through a DeadlineStream and then re-admits a kept-alive connection.
 * Shutdown sets m_stopping, wakes and joins the room, then shuts the pool down.
 */
#include "tools/update-server/GuardedServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Longest request header gathered in the waiting room; a longer one goes to a worker as it is,
// and httplib refuses it there.
constexpr std::size_t kLongestHeader = 16 * 1024;

// A past deadline gives 0, so poll returns at once; the clamp keeps the value within what an int
// timeout holds.
int MillisecondsUntil(Clock::time_point when)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// EINTR restarts the wait with the time left recomputed. A hangup or error counts as ready, so the
// following recv or send reports the failure instead of waiting out the deadline.
bool WaitFor(socket_t sock, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{sock, events, 0};
        int n = ::poll(&p, 1, MillisecondsUntil(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// For families other than IPv4 and IPv6, ip is left empty and port untouched.
void IpAndPort(const sockaddr_storage& addr, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

// One request's reading and answering on a connection: first what the waiting room received,
// then what the request still has to send, within its deadline; each piece of the answer is
// taken within kWriteSeconds.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, std::string received, Clock::time_point readBy)
        : m_sock(sock), m_received(std::move(received)), m_readBy(readBy)
    {
    }

    // Bytes still held from the waiting room count as readable without touching the socket.
    bool is_readable() const override { return m_taken < m_received.size() || WaitFor(m_sock, POLLIN, m_readBy); }
    bool is_writable() const override
    {
        // The deadline restarts on each call, so every send gets its own kWriteSeconds rather than
        // one limit for the whole answer.
        return WaitFor(m_sock, POLLOUT, Clock::now() + std::chrono::seconds(GuardedServer::kWriteSeconds));
    }
    ssize_t read(char* ptr, size_t size) override
    {
        // The held header bytes are handed out first, across several reads if size is small; only
        // then does read go to the socket.
        if (m_taken < m_received.size()) {
            const size_t n = std::min(size, m_received.size() - m_taken);
            m_received.copy(ptr, n, m_taken);
            m_taken += n;
            return static_cast<ssize_t>(n);
        }
        // Past m_readBy this fails with -1 instead of blocking, so a body trickled in slowly gets
        // kHeaderSeconds in all.
        if (!is_readable())
            return -1;
        ssize_t n;
        do
            n = ::recv(m_sock, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            IpAndPort(addr, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            IpAndPort(addr, ip, port);
    }
    socket_t socket() const override { return m_sock; }

private:
    socket_t m_sock;
    std::string m_received;
    size_t m_taken = 0;
    Clock::time_point m_readBy;
};

// httplib's accepting thread runs each connection's task here, at once: the task only admits
// the connection to the waiting room.
class RunAtOnce : public httplib::TaskQueue {
public:
    // Running fn at once puts process_and_close_socket on the accepting thread; it only queues, so
    // accepting is not held up.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

void Close(socket_t sock)
{
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

}  // namespace

GuardedServer::GuardedServer(int threads)
{
    new_task_queue = [] { return new RunAtOnce; };
    set_write_timeout(kWriteSeconds);
    set_keep_alive_timeout(kIdleSeconds);
    set_keep_alive_max_count(kMaxRequests);
    // Without the pipe both ends stay -1, and Admit closes every connection instead of queuing it.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    // The threads start with every signal blocked: the program waits for its stop signals in a
    // thread of its own, and one delivered to a worker would end it at once.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    m_workers = std::make_unique<httplib::ThreadPool>(static_cast<size_t>(threads));
    m_room = std::thread([this] { WaitingRoom(); });
    // The caller's mask comes back only after the pool's threads and the room thread exist, since
    // a new thread takes its creator's mask.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

GuardedServer::~GuardedServer()
{
    Shutdown();
    if (m_wake[0] >= 0)
        ::close(m_wake[0]);
    if (m_wake[1] >= 0)
        ::close(m_wake[1]);
}

void GuardedServer::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second call returns at once, so the destructor's call after main's does nothing.
        if (m_stopping)
            return;
        m_stopping = true;
    }
    char c = 0;
    // The byte wakes the room's poll so it sees m_stopping without waiting for its next deadline.
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    m_room.join();
    // Requests being handled are answered; their connections then close.
    m_workers->shutdown();
}

bool GuardedServer::process_and_close_socket(socket_t sock)
{
    Admit(sock, 0);
    return true;
}

void GuardedServer::Admit(socket_t sock, int served)
{
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once stopping, or without a wake pipe, the connection is closed here, so nothing is
        // queued after the room has emptied m_arrivals.
        if (!m_stopping && m_wake[1] >= 0) {
            const Clock::time_point whole = now + std::chrono::seconds(kHeaderSeconds);
            // A fresh connection has kHeaderSeconds for its first byte and whole header alike; a
            // kept-alive one must begin its next request within kIdleSeconds, e.g. re-admitted at
            // t=0: idle at 5 s, whole at 10 s.
            const Clock::time_point idle = served == 0 ? whole : now + std::chrono::seconds(kIdleSeconds);
            m_arrivals.push_back({sock, served, idle, whole, {}});
            sock = INVALID_SOCKET;
        }
    }
    if (sock != INVALID_SOCKET) {
        Close(sock);
        return;
    }
    char c = 0;
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
}

GuardedServer::Header GuardedServer::Receive(Waiting& w)
{
    char chunk[4096];
    for (;;) {
        // The read size shrinks so received never passes kLongestHeader: at 14 KiB received, only
        // 2048 bytes are asked for.
        const ssize_t n =
            ::recv(w.sock, chunk, std::min(sizeof chunk, kLongestHeader - w.received.size()), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Zero is the peer closing; any error other than EAGAIN also drops the connection.
        if (n <= 0)
            return Header::Gone;
        // Only the new bytes and the three before them can complete the blank line.
        const std::size_t from = w.received.size() < 3 ? 0 : w.received.size() - 3;
        w.received.append(chunk, static_cast<std::size_t>(n));
        if (w.received.find("\r\n\r\n", from) != std::string::npos || w.received.size() >= kLongestHeader)
            return Header::Complete;
    }
    return Header::Coming;
}

void GuardedServer::WaitingRoom()
{
    std::vector<Waiting> waiting;
    std::vector<pollfd> fds;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                break;
            // Arrivals move into the room's own list under the lock; poll runs after it is
            // released, so Admit never waits on poll.
            waiting.insert(waiting.end(), m_arrivals.begin(), m_arrivals.end());
            m_arrivals.clear();
        }
        Clock::time_point next = Clock::now() + std::chrono::seconds(60);
        // fds[0] is the wake pipe and fds[i + 1] belongs to waiting[i]; the loop below relies on
        // this order.
        fds.assign(1, pollfd{m_wake[0], POLLIN, 0});
        for (const Waiting& w : waiting) {
            fds.push_back({w.sock, POLLIN, 0});
            next = std::min(next, std::min(w.idle, w.whole));
        }
        int n = ::poll(fds.data(), fds.size(), MillisecondsUntil(next));
        // Any poll error other than EINTR ends the room, which then closes every connection it
        // holds.
        if (n < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char drain[256];
            // Every queued wake byte is drained so the nonblocking pipe does not keep poll
            // returning at once.
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        const Clock::time_point now = Clock::now();
        std::vector<Waiting> still;
        still.reserve(waiting.size());
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Waiting& w = waiting[i];
            // Connections poll did not mark are not read; they are only checked against their
            // deadlines.
            const Header header = fds[i + 1].revents != 0 ? Receive(w) : Header::Coming;
            if (header == Header::Complete) {
                // The handed-over socket belongs to the worker now, so it leaves the list without
                // being closed.
                m_workers->enqueue(
                    [this, sock = w.sock, served = w.served, received = std::move(w.received)]() mutable {
                    Serve(sock, served, std::move(received));
                });
                continue;
            }
            if (!w.received.empty())
                w.idle = w.whole;  // the request has begun
            // A kept-alive connection silent for 5 s passes idle and is closed; one that has sent
            // a byte is held to whole instead.
            if (header == Header::Gone || now >= w.whole || now >= w.idle) {
                Close(w.sock);
                continue;
            }
            still.push_back(std::move(w));
        }
        waiting.swap(still);
    }
    // Holding the lock here means no arrival is queued after this final close; Admit sees
    // m_stopping and closes its own.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Waiting& w : waiting)
        Close(w.sock);
    for (const Waiting& w : m_arrivals)
        Close(w.sock);
    m_arrivals.clear();
}

void GuardedServer::Serve(socket_t sock, int served, std::string received)
{
    DeadlineStream stream(sock, std::move(received), Clock::now() + std::chrono::seconds(kHeaderSeconds));
    // served counts the answers before this one: with kMaxRequests 100, served 99 makes this the
    // last.
    const bool last = served + 1 >= kMaxRequests;
    bool closed = false;
    const bool ok = process_request(stream, last, closed, [](httplib::Request&) {});
    // Only an answered, still-open connection below the limit goes back to the waiting room, with
    // its count raised; any other is closed here.
    if (ok && !closed && !last)
        Admit(sock, served + 1);
    else
        Close(sock);
}
