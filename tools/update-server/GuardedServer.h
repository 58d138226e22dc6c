#pragma once
// An HTTP server that slow clients cannot starve.
//
// httplib gives each connection a worker thread for as long as it lasts, and its read timeout
// counts from one byte to the next: a client that sends its request one byte every two seconds
// holds a worker for ever, and a few hundred of them stop the version checks of everyone else.
// Here a connection holds no worker while its request is arriving: one waiting-room thread
// watches every such connection and hands it to a worker only once the whole request header is
// there. What a connection may take:
//   - its request header within kHeaderSeconds of being accepted (or of its previous answer);
//   - kIdleSeconds between requests on a kept-alive connection, and kMaxRequests requests;
//   - the rest of the request (a body) within kHeaderSeconds of the worker taking it;
//   - kWriteSeconds for each piece of an answer the client does not take.
// Plain HTTP only: for HTTPS the header is encrypted, and httplib's own model (with the same
// timeouts, counted per read) serves it.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class GuardedServer : public httplib::Server {
public:
    static constexpr int kHeaderSeconds = 10;
    static constexpr int kIdleSeconds = 5;
    static constexpr int kWriteSeconds = 10;
    static constexpr int kMaxRequests = 100;

    // threads: requests handled at once (a download holds one for as long as it lasts).
    explicit GuardedServer(int threads);
    ~GuardedServer() override;

    // Closes every waiting connection and waits for the requests being handled; call after
    // listen_after_bind() returned.
    void Shutdown();

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        socket_t sock;
        int served;               // requests answered on this connection
        Clock::time_point idle;   // the first byte of the next request by then
        Clock::time_point whole;  // the whole header by then
        std::string received;     // what came of the request so far
    };

    // httplib calls this for each accepted connection, on the accepting thread: it only hands the
    // connection to the waiting room.
    bool process_and_close_socket(socket_t sock) override;

    void Admit(socket_t sock, int served);
    void WaitingRoom();
    // Takes what arrived on a waiting connection: its header is still coming, complete, or the
    // connection is gone.
    enum class Header { Coming, Complete, Gone };
    static Header Receive(Waiting& w);
    void Serve(socket_t sock, int served, std::string received);

    std::unique_ptr<httplib::ThreadPool> m_workers;
    std::mutex m_mutex;
    std::vector<Waiting> m_arrivals;  // admitted since the waiting room last looked
    bool m_stopping = false;
    int m_wake[2] = {-1, -1};  // a pipe that wakes the waiting room
    std::thread m_room;
};
