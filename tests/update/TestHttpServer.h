#pragma once
// A real HTTP server on 127.0.0.1 for one test: a free port, handlers set by the test, stopped
// (and any handler still waiting released) when it goes out of scope.

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TestHttpServer {
public:
    TestHttpServer()
    {
        m_server.set_keep_alive_timeout(1);
        m_nPort = m_server.bind_to_any_port("127.0.0.1");
    }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;
    ~TestHttpServer()
    {
        Listen();  // so that the bound socket is closed by the usual way out
        Release();
        m_server.stop();
        m_thread.join();
    }

    // Handlers are set here before the first Port() or Url(): the server starts answering then,
    // on a thread started after them (httplib does not guard its handler lists).
    httplib::Server& Server() { return m_server; }
    int Port()
    {
        Listen();
        return m_nPort;
    }
    std::string Url(const std::string& path)
    {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }

    // For handlers that play a stalled server: blocks until the test ends (or the limit passes).
    void WaitForRelease(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        m_released.wait_for(lock, limit, [this] { return m_bReleased; });
    }

    // Lets every waiting handler go on now.
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_bReleased = true;
        m_released.notify_all();
    }

private:
    void Listen()
    {
        if (m_thread.joinable())
            return;
        // bind_to_any_port already listens: early connections wait in the backlog.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // httplib's stop() does nothing until the accept loop runs, and that loop would then
        // never end: a test that is over before the thread gets going would hang in the join.
        while (m_nPort > 0 && !m_server.is_running())
            std::this_thread::yield();
    }

    httplib::Server m_server;
    int m_nPort = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_bReleased = false;
};

// A port on 127.0.0.1 that nothing listens on: taken from the system and given back at once.
inline int RefusingPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}
