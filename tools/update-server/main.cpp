// quorvel-update-server: offers the price database of a folder to Quorvel's data update.
//
//   quorvel-update-server --root DIR [--bind 127.0.0.1] [--port N] [--cert FILE --key FILE]
//                         [--sign-key KEYFILE] [--threads N]
//
// POST /vexora/GetNewVerAccessDB answers "<version>&<size in MB>" for DIR/price.mdb;
// GET /price/price.mdb sends the file and GET /price/price.mdb.sig its signature (DIR/price.mdb.sig,
// or one made here with --sign-key), GET /price/release.json and /price/release.json.sig the maker's
// signed release statement as it lies in DIR. --cert and --key serve HTTPS. --port 0 takes a free port.
// The port listened on is printed alone on the first line of standard output.

#include <httplib.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tools/update-server/GuardedServer.h"
#include "tools/update-server/OfferedDatabase.h"

namespace {

constexpr const char* kUsage =
    "usage: quorvel-update-server --root DIR [--bind ADDRESS] [--port N] [--cert FILE --key FILE]\n"
    "                             [--sign-key KEYFILE] [--threads N]\n"
    "       quorvel-update-server --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Offers DIR/price.mdb to Quorvel's data update: answers the version check with its price date\n"
    "and size, serves the file at price/price.mdb and its signature at price/price.mdb.sig, and\n"
    "DIR/release.json with DIR/release.json.sig (the release statement quorvel-pricedb sign and\n"
    "refresh write) at price/release.json and price/release.json.sig.\n"
    "\n"
    "  --root DIR        the folder that holds price.mdb (and price.mdb.sig)\n"
    "  --bind ADDRESS    the address to listen on (default 127.0.0.1)\n"
    "  --port N          the port (default 8080; 0 takes a free one, printed on the first line)\n"
    "  --cert FILE       serve HTTPS with this certificate (PEM, with its chain) ...\n"
    "  --key FILE        ... and its private key\n"
    "  --sign-key FILE   sign price.mdb with this Ed25519 private key instead of serving\n"
    "                    DIR/price.mdb.sig\n"
    "  --threads N       requests answered at once (default 128)\n"
    "\n"
    "A client has 10 s to send its request header, may stay idle 5 s between requests, and must\n"
    "take each piece of an answer within 10 s; a slow client holds no thread while its request\n"
    "arrives (plain HTTP).\n";

// Enough threads that a crowd of dealers is served at once rather than queued: each request
// holds one while it is answered, a slow download for as long as it lasts.
constexpr int kDefaultThreads = 128;
constexpr int kMaxThreads = 1024;

struct Arguments {
    std::string strRoot;
    std::string strBind = "127.0.0.1";
    int nPort = 8080;
    std::string strCertFile;
    std::string strKeyFile;
    std::string strSignKeyFile;
    int nThreads = kDefaultThreads;
};

int Usage(const std::string& message)
{
    std::fprintf(stderr, "quorvel-update-server: %s\n%s", message.c_str(), kUsage);
    return 2;
}

bool ParseNumber(const char* text, int min, int max, int& number)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < min || value > max)
        return false;
    number = static_cast<int>(value);
    return true;
}

// Fills args from the command line; an error text when it does not make sense.
std::optional<std::string> ParseArguments(int argc, char** argv, Arguments& args)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return "missing value after " + arg;
        const char* value = argv[++i];
        if (arg == "--root")
            args.strRoot = value;
        else if (arg == "--bind")
            args.strBind = value;
        else if (arg == "--port") {
            if (!ParseNumber(value, 0, 65535, args.nPort))
                return std::string("the port must be a number from 0 to 65535");
        } else if (arg == "--cert")
            args.strCertFile = value;
        else if (arg == "--key")
            args.strKeyFile = value;
        else if (arg == "--sign-key")
            args.strSignKeyFile = value;
        else if (arg == "--threads") {
            if (!ParseNumber(value, 1, kMaxThreads, args.nThreads))
                return "--threads takes a number from 1 to " + std::to_string(kMaxThreads);
        } else
            return "unknown option " + arg;
    }
    if (args.strRoot.empty())
        return std::string("--root is required");
    if (args.strCertFile.empty() != args.strKeyFile.empty())
        return std::string("--cert and --key go together");
    struct stat root {};
    if (stat(args.strRoot.c_str(), &root) != 0 || !S_ISDIR(root.st_mode))
        return "not a folder: " + args.strRoot;
    return std::nullopt;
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

// A small file of the folder, read whole at each request: the maker's daily refresh replaces it
// by a rename, so each answer is one version of it.
void ServeSmallFile(const std::string& path, httplib::Response& res)
{
    constexpr std::size_t kLimit = 64 * 1024;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::string text(kLimit + 1, '\0');
    std::size_t got = file ? std::fread(text.data(), 1, text.size(), file.get()) : 0;
    if (!file || std::ferror(file.get()) || got > kLimit) {
        res.status = 404;
        res.set_content("not here\n", "text/plain");
        return;
    }
    text.resize(got);
    res.set_content(text, path.ends_with(".json") ? "application/json" : "text/plain");
}

void AddRoutes(httplib::Server& server, OfferedDatabase& offered)
{
    const std::string folder = std::filesystem::path(offered.Path()).parent_path().string();
    server.Get(R"(/price/release\.json)", [folder](const httplib::Request&, httplib::Response& res) {
        ServeSmallFile(folder + "/release.json", res);
    });
    server.Get(R"(/price/release\.json\.sig)", [folder](const httplib::Request&, httplib::Response& res) {
        ServeSmallFile(folder + "/release.json.sig", res);
    });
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
    server.Get(R"(/price/price\.mdb\.sig)", [&offered](const httplib::Request&, httplib::Response& res) {
        std::string why;
        std::optional<std::string> line = offered.SignatureLine(why);
        if (!line) {
            // No signature is not an error of the server's: it may offer unsigned lists.
            if (offered.SignsItself())
                std::fprintf(stderr, "quorvel-update-server: %s\n", why.c_str());
            res.status = 404;
            res.set_content("no signature here\n", "text/plain");
            return;
        }
        res.set_content(*line, "text/plain");
    });
}

// A plain or an HTTPS server; nothing when the certificate or its key cannot be used.
std::unique_ptr<httplib::Server> MakeServer(const Arguments& args)
{
    if (args.strCertFile.empty())
        return std::make_unique<GuardedServer>(args.nThreads);
    auto server = std::make_unique<httplib::SSLServer>(args.strCertFile.c_str(), args.strKeyFile.c_str());
    // httplib's own model: a worker per connection, and timeouts counted per read or write.
    server->set_read_timeout(GuardedServer::kHeaderSeconds);
    server->set_write_timeout(GuardedServer::kWriteSeconds);
    server->set_keep_alive_timeout(GuardedServer::kIdleSeconds);
    server->new_task_queue = [threads = args.nThreads] {
        return new httplib::ThreadPool(static_cast<size_t>(threads));
    };
    // OpenSSL takes a key of another type than the certificate's without complaint, and every
    // handshake would fail later: check that they belong together now.
    if (!server->is_valid() || SSL_CTX_check_private_key(server->ssl_context()) != 1)
        return nullptr;
    return server;
}

// Binds and returns the port, or -1. httplib listens with a backlog of 5: a crowd connecting at
// once would overflow it and wait a second for its connections to be retried, so the listening
// socket is given the system's full backlog once it listens.
int BindForCrowd(httplib::Server& server, const Arguments& args)
{
    auto listenFd = std::make_shared<int>(-1);
    server.set_socket_options([listenFd](socket_t sock) {
        httplib::default_socket_options(sock);
        *listenFd = sock;
    });
    int port = args.nPort == 0 ? server.bind_to_any_port(args.strBind)
                               : (server.bind_to_port(args.strBind, args.nPort) ? args.nPort : -1);
    if (port > 0 && *listenFd >= 0)
        listen(*listenFd, SOMAXCONN);
    return port;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("quorvel-update-server %s\n", QUORVEL_VERSION);
        return 0;
    }
    Arguments args;
    if (std::optional<std::string> error = ParseArguments(argc, argv, args))
        return Usage(*error);

    OfferedDatabase offered(args.strRoot + "/price.mdb");
    if (!args.strSignKeyFile.empty()) {
        std::string why;
        std::optional<ed25519::PrivateKey> key = ed25519::PrivateKey::Load(args.strSignKeyFile, why);
        if (!key)
            return Usage(why);
        offered.SetSigningKey(std::move(*key));
    }
    std::unique_ptr<httplib::Server> server = MakeServer(args);
    if (!server)
        return Usage("cannot use the certificate " + args.strCertFile + " with the key " + args.strKeyFile);

    // Stop cleanly on SIGINT and SIGTERM: block them in every thread and wait for them in one. A
    // client that hangs up mid-download must not end the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    AddRoutes(*server, offered);
    int port = BindForCrowd(*server, args);
    if (port <= 0) {
        std::fprintf(stderr, "quorvel-update-server: cannot listen on %s port %d\n", args.strBind.c_str(),
                     args.nPort);
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    std::fprintf(stderr, "quorvel-update-server: offering %s/price.mdb at %s://%s:%d/\n", args.strRoot.c_str(),
                 args.strCertFile.empty() ? "http" : "https", args.strBind.c_str(), port);

    std::thread stopper([&server, &stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server->stop();
    });
    bool ok = server->listen_after_bind();
    if (!ok)
        std::fprintf(stderr, "quorvel-update-server: the server stopped with an error\n");
    pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the waiting thread if it still waits
    stopper.join();
    if (auto* guarded = dynamic_cast<GuardedServer*>(server.get()))
        guarded->Shutdown();
    return ok ? 0 : 1;
}
