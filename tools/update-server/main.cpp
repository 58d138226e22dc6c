// quorvel-update-server: offers the price database of a folder to Quorvel's data update.
//
//   quorvel-update-server --root DIR [--bind 127.0.0.1] [--port N]
//
// POST /vexora/GetNewVerAccessDB answers "<version>&<size in MB>" for DIR/price.mdb;
// GET /price/price.mdb sends the file. --port 0 takes a free port. The port listened on is
// printed alone on the first line of standard output.

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tools/update-server/OfferedDatabase.h"

namespace {

struct Arguments {
    std::string strRoot;
    std::string strBind = "127.0.0.1";
    int nPort = 8080;
};

int Usage(const char* message)
{
    if (message)
        std::fprintf(stderr, "quorvel-update-server: %s\n", message);
    std::fprintf(stderr, "usage: quorvel-update-server --root DIR [--bind ADDRESS] [--port N]\n");
    return 2;
}

bool ParsePort(const char* text, int& port)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// An open file sent in pieces, so a large database is never held in memory and a file replaced
// while it is being sent does not mix two versions.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            close(fd);
    }
};

void ServeDatabase(const std::string& path, httplib::Response& res)
{
    auto file = std::make_shared<OpenFile>();
    file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file->fd < 0 || fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        res.status = 404;
        res.set_content("no price database here\n", "text/plain");
        return;
    }
    res.set_content_provider(static_cast<size_t>(info.st_size), "application/octet-stream",
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[64 * 1024];
        ssize_t got = pread(file->fd, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
        if (got <= 0)
            return false;  // the file shrank: hang up rather than send a short file as whole
        return sink.write(buffer, static_cast<size_t>(got));
    });
}

}  // namespace

int main(int argc, char** argv)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: quorvel-update-server --root DIR [--bind ADDRESS] [--port N]\n");
            return 0;
        }
        if (i + 1 >= argc)
            return Usage(("missing value after " + arg).c_str());
        const char* value = argv[++i];
        if (arg == "--root")
            args.strRoot = value;
        else if (arg == "--bind")
            args.strBind = value;
        else if (arg == "--port") {
            if (!ParsePort(value, args.nPort))
                return Usage("the port must be a number from 0 to 65535");
        } else
            return Usage(("unknown option " + arg).c_str());
    }
    if (args.strRoot.empty())
        return Usage("--root is required");
    struct stat root {};
    if (stat(args.strRoot.c_str(), &root) != 0 || !S_ISDIR(root.st_mode))
        return Usage(("not a folder: " + args.strRoot).c_str());

    // Stop cleanly on SIGINT and SIGTERM: block them in every thread and wait for them in one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    OfferedDatabase offered(args.strRoot + "/price.mdb");
    httplib::Server server;
    server.Post(R"(/vexora/GetNewVerAccessDB)", [&offered](const httplib::Request&, httplib::Response& res) {
        std::string why;
        std::optional<std::string> reply = offered.VersionReply(why);
        if (!reply) {
            std::fprintf(stderr, "quorvel-update-server: %s\n", why.c_str());
            res.status = 500;
            res.set_content("no price database to offer\n", "text/plain");
            return;
        }
        res.set_content(*reply + "\r\n", "text/plain");
    });
    server.Get(R"(/price/price\.mdb)", [&offered](const httplib::Request&, httplib::Response& res) {
        ServeDatabase(offered.Path(), res);
    });

    int port = args.nPort == 0 ? server.bind_to_any_port(args.strBind)
                               : (server.bind_to_port(args.strBind, args.nPort) ? args.nPort : -1);
    if (port <= 0) {
        std::fprintf(stderr, "quorvel-update-server: cannot listen on %s port %d\n", args.strBind.c_str(),
                     args.nPort);
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    std::fprintf(stderr, "quorvel-update-server: offering %s/price.mdb at http://%s:%d/\n",
                 args.strRoot.c_str(), args.strBind.c_str(), port);

    std::thread stopper([&server, &stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    bool ok = server.listen_after_bind();
    if (!ok)
        std::fprintf(stderr, "quorvel-update-server: the server stopped with an error\n");
    pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the waiting thread if it still waits
    stopper.join();
    return ok ? 0 : 1;
}
