#pragma once
// The read-only lookup server: the loaded catalogue over HTTP for the phones of the shop's own
// network, behind an access code. It serves the snapshot it was last given (no copy of the
// catalogue); a new load puts its snapshot in place while requests run, each request keeping the
// one it started with. Widget-free: the window and quorvel-cli serve share it.
//
//   GET /                  the search page (from resources); /?pin=CODE sets the code's cookie
//   GET /lookup.css, /lookup.js
//   GET /api/find?q=TEXT[&changes=1][&limit=N]   JSON, see FindAnswerJson
//
// Every request needs the code: header X-Quorvel-Pin, or the cookie the page got. Nothing the
// server does writes, and no part of a request names a file.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "catalogue/CatalogueSnapshot.h"
#include "lookup/LookupAccess.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

class LookupServer {
public:
    // code: the access code (non-empty).
    explicit LookupServer(std::string code);
    ~LookupServer();
    LookupServer(const LookupServer&) = delete;
    LookupServer& operator=(const LookupServer&) = delete;

    // Serves catalogue from now on. From any thread.
    void Publish(CatalogueSnapshotPtr catalogue);
    // Serves message (UTF-8) instead of any rows from now on: the load ended in an error, or
    // has not ended yet. From any thread.
    void PublishError(std::string message);

    // Whether the threads that answer run below the program's other threads (nice 10 more), so
    // that a window's keystrokes come first while phones search. Off unless set; takes effect at
    // the next Start.
    void SetLowPriority(bool bLow) { m_bLowPriority = bLow; }

    // Listens on address:port (port 0: a free one) and answers on threads of its own. False
    // with a reason in error when the address cannot be bound.
    bool Start(const std::string& address, int port, std::string& error);
    // Stops listening and waits for the requests under way. Also done by the destructor.
    void Stop();
    int Port() const { return m_nPort; }
    // http://ADDRESS:PORT/
    std::string Url() const;

    // How many different addresses have been answered with the right code.
    std::size_t ServedClients() const { return m_nServedClients; }

    static constexpr const char* kCodeHeader = "X-Quorvel-Pin";
    static constexpr const char* kCodeCookie = "quorvel_pin";

private:
    struct Served {
        CatalogueSnapshotPtr catalogue;  // null when error says why there is none
        std::string error;
    };
    std::shared_ptr<const Served> Current() const;
    // Whether the request may go on; otherwise res holds the refusal.
    bool Admit(const httplib::Request& req, httplib::Response& res, bool pageRequest);
    void ServeFind(const httplib::Request& req, httplib::Response& res);
    void ServePage(const httplib::Request& req, httplib::Response& res);
    void ServeResource(const std::string& data, const char* type, const httplib::Request& req, httplib::Response& res);

    LookupAccess m_access;
    const std::string m_strCode;
    const std::string m_strPage, m_strCss, m_strJs;
    std::unique_ptr<httplib::Server> m_pServer;
    std::thread m_thread;
    std::string m_strAddress;
    int m_nPort = 0;
    bool m_bLowPriority = false;

    mutable std::mutex m_servedMutex;
    std::shared_ptr<const Served> m_pServed;

    std::mutex m_clientsMutex;
    std::set<std::string> m_setClients;
    std::atomic<std::size_t> m_nServedClients{0};
};
