/*
 * Serves the phone lookup page, its style sheet and script, and the /api/find query over HTTP with
 * cpp-httplib. The server listens on a thread that Start creates and Stop joins. Every route first
 * passes Admit, which takes the access code from a header, the page's pin parameter or a cookie
 * and asks LookupAccess for a verdict. The catalogue is held in a shared pointer that Publish and
 * PublishError swap under a mutex, so a request keeps the snapshot it started with.
 */
#include "lookup/LookupServer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <QFile>

#include "lookup/LookupAnswer.h"

// The page's files live in the program's resources; a static library's resources are only
// linked in when something names them.
static std::string ReadLookupResource(const char* path)
{
    Q_INIT_RESOURCE(lookup);
    QFile file(QString::fromUtf8(path));
    // A missing resource gives an empty string, which is then served as an empty body.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

namespace {

constexpr char kJson[] = "application/json; charset=utf-8";
constexpr char kHtml[] = "text/html; charset=utf-8";
// Queries longer than anything typed or scanned are refused rather than run over every row.
constexpr std::size_t kMaxQueryBytes = 256;

// Nothing of the page comes from elsewhere, and nothing may frame it.
constexpr char kPagePolicy[] = "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                               "img-src 'self' data:; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
// The code's form carries its few styles inline.
constexpr char kFormPolicy[] = "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                               "frame-ancestors 'none'";

void CommonHeaders(httplib::Response& res, const char* policy = kPagePolicy)
{
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy", policy);
}

// Splits the Cookie header at ';' and returns the value of the first part that begins with name
// followed by '='. For example, "a=1; c=2" with name "c" gives "2", and no match gives an empty
// string.
std::string CookieValue(const std::string& header, std::string_view name)
{
    std::string_view rest = header;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
    }
    return {};
}

// httplib's pool of threads, each of which lowers its own priority before its first request: a
// phone waits a little longer on a busy computer, the window's user does not.
class LowPriorityPool : public httplib::TaskQueue {
public:
    explicit LowPriorityPool(std::size_t threads) : m_pool(threads) {}
    void enqueue(std::function<void()> fn) override
    {
        m_pool.enqueue([fn = std::move(fn)] {
            // thread_local makes each pool thread lower its priority once, on its first task.
            thread_local bool lowered = false;
            if (!lowered) {
                const id_t thread = static_cast<id_t>(::gettid());
                // getpriority may return -1 as a real value, so errno is cleared before the call
                // and checked after it to tell an error apart.
                errno = 0;
                const int nice = ::getpriority(PRIO_PROCESS, thread);
                if (errno == 0)
                    ::setpriority(PRIO_PROCESS, thread, std::min(nice + 10, 19));
                lowered = true;
            }
            fn();
        });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
};

// The form a phone gets without the code (or with a wrong one).
std::string CodeForm(const char* note)
{
    // note goes into the markup as it is; Admit passes only its own fixed texts.
    return std::string(R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>手机查价</title></head>
<body style="font-family:sans-serif;margin:2em auto;max-width:24em;padding:0 1em">
<h1 style="font-size:1.4em">手机查价</h1>
<p>)") + note + R"(</p>
<form method="get" action="/">
<input name="pin" inputmode="numeric" autocomplete="off" placeholder="访问码" aria-label="访问码"
 style="font-size:1.4em;width:8em;padding:.3em">
<button style="font-size:1.2em;padding:.4em 1em">进入</button>
</form></body></html>
)";
}

}  // namespace

// Until Publish or PublishError runs, the served state has no catalogue and carries a loading
// message, so /api/find answers 503 with it.
LookupServer::LookupServer(std::string code)
    : m_access(code), m_strCode(std::move(code)), m_strPage(ReadLookupResource(":/lookup/index.html")),
      m_strCss(ReadLookupResource(":/lookup/lookup.css")), m_strJs(ReadLookupResource(":/lookup/lookup.js")),
      m_pServed(std::make_shared<Served>(Served{nullptr, "数据还在加载中，请稍等！"}))
{
}

LookupServer::~LookupServer()
{
    Stop();
}

void LookupServer::Publish(CatalogueSnapshotPtr catalogue)
{
    // The new state is built before the lock is taken, so the lock covers only the pointer swap.
    // Readers holding the old state keep it alive.
    auto served = std::make_shared<const Served>(Served{std::move(catalogue), {}});
    std::lock_guard lock(m_servedMutex);
    m_pServed = std::move(served);
}

void LookupServer::PublishError(std::string message)
{
    auto served = std::make_shared<const Served>(Served{nullptr, std::move(message)});
    std::lock_guard lock(m_servedMutex);
    m_pServed = std::move(served);
}

std::shared_ptr<const LookupServer::Served> LookupServer::Current() const
{
    std::lock_guard lock(m_servedMutex);
    return m_pServed;
}

bool LookupServer::Start(const std::string& address, int port, std::string& error)
{
    // Stop runs first, so calling Start again replaces a running server.
    Stop();
    auto server = std::make_unique<httplib::Server>();
    // Each connection holds a thread while it is open; slow or idle phones give theirs up after
    // a few seconds, so that a shop's phones never wait long behind them.
    if (m_bLowPriority)
        server->new_task_queue = [] { return new LowPriorityPool(16); };
    else
        server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    server->set_read_timeout(5, 0);
    server->set_write_timeout(5, 0);
    server->set_keep_alive_timeout(2);
    server->set_keep_alive_max_count(100);
    server->set_payload_max_length(4096);  // only GETs: no body is ever read
    // httplib's own options share the port with any other listener of the same user
    // (SO_REUSEPORT), which would split the phones between two servers with different codes: a
    // port in use must fail to bind instead.
    server->set_socket_options([](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server->Get("/", [this](const httplib::Request& req, httplib::Response& res) { ServePage(req, res); });
    server->Get("/api/find", [this](const httplib::Request& req, httplib::Response& res) { ServeFind(req, res); });
    server->Get("/lookup.css", [this](const httplib::Request& req, httplib::Response& res) {
        ServeResource(m_strCss, "text/css; charset=utf-8", req, res);
    });
    server->Get("/lookup.js", [this](const httplib::Request& req, httplib::Response& res) {
        ServeResource(m_strJs, "text/javascript; charset=utf-8", req, res);
    });

    // With port 0 the system chooses, and bind_to_any_port returns the chosen port or -1.
    // Otherwise success returns the given port.
    const int bound = port == 0 ? server->bind_to_any_port(address) : (server->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port);
        return false;
    }
    m_pServer = std::move(server);
    m_strAddress = address;
    m_nPort = bound;
    // The thread gets a raw pointer, and m_pServer keeps owning the server until Stop has joined
    // the thread.
    m_thread = std::thread([srv = m_pServer.get()] { srv->listen_after_bind(); });
    // stop() does nothing until the loop runs; wait for it, so that Stop() always ends it.
    while (!m_pServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void LookupServer::Stop()
{
    if (!m_pServer)
        return;
    // The join must come before reset, so the thread never uses a destroyed server.
    m_pServer->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_pServer.reset();
}

std::string LookupServer::Url() const
{
    const bool v6 = m_strAddress.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + m_strAddress + "]" : m_strAddress) + ":" + std::to_string(m_nPort) + "/";
}

bool LookupServer::Admit(const httplib::Request& req, httplib::Response& res, bool pageRequest)
{
    std::string code = req.get_header_value(kCodeHeader);
    // The pin parameter is read only for page requests without the header. The cookie is the last
    // source.
    const bool fromQuery = code.empty() && pageRequest && req.has_param("pin");
    if (fromQuery)
        code = req.get_param_value("pin");
    else if (code.empty())
        code = CookieValue(req.get_header_value("Cookie"), kCodeCookie);

    const LookupAccess::Verdict verdict = m_access.Check(req.remote_addr, code);
    if (verdict == LookupAccess::Verdict::Allowed) {
        // Only a code that came through the form sets the cookie. It lasts 43200 seconds (12
        // hours), so later requests from the page carry the code without the pin.
        if (fromQuery)
            res.set_header("Set-Cookie", std::string(kCodeCookie) + "=" + m_strCode +
                                             "; Path=/; HttpOnly; SameSite=Strict; Max-Age=43200");
        std::lock_guard lock(m_clientsMutex);
        // Counts distinct client addresses; the count changes only when an address is new.
        if (m_setClients.insert(req.remote_addr).second)
            m_nServedClients = m_setClients.size();
        return true;
    }
    const bool locked = verdict == LookupAccess::Verdict::LockedOut;
    const char* note = locked                                             ? "访问码错误次数过多，请一分钟后再试。"
                       : verdict == LookupAccess::Verdict::WrongCode ? "访问码不正确，请重新输入。"
                                                                         : "请输入电脑上显示的六位访问码。";
    // 429 with Retry-After 60 matches the one-minute lock-out; every other refusal is 401.
    res.status = locked ? 429 : 401;
    if (locked)
        res.set_header("Retry-After", "60");
    if (pageRequest) {
        CommonHeaders(res, kFormPolicy);
        // A locked-out page gets only the note, since a form would be refused anyway. Other
        // refused page requests get the form.
        res.set_content(locked ? std::string("<!DOCTYPE html><meta charset=\"utf-8\"><p>") + note + "</p>" : CodeForm(note),
                        kHtml);
    } else {
        CommonHeaders(res);
        res.set_content(ErrorAnswerJson(note), kJson);
    }
    return false;
}

void LookupServer::ServeFind(const httplib::Request& req, httplib::Response& res)
{
    if (!Admit(req, res, false))
        return;
    CommonHeaders(res);
    LookupQuery query;
    query.strText = req.get_param_value("q");
    query.bChanges = req.get_param_value("changes") == "1";
    if (req.has_param("limit")) {
        const std::string text = req.get_param_value("limit");
        // The whole text must parse as an int of at least 1, so "20x" or "0" gives 400. Larger
        // values are cut to kMaxLookupLimit, so 9999 asks for 500.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), query.nLimit);
        if (ec != std::errc() || end != text.data() + text.size() || query.nLimit < 1) {
            res.status = 400;
            res.set_content(ErrorAnswerJson("limit 应为 1 到 500 之间的整数"), kJson);
            return;
        }
        query.nLimit = std::min(query.nLimit, kMaxLookupLimit);
    }
    if (query.strText.size() > kMaxQueryBytes) {
        res.status = 400;
        res.set_content(ErrorAnswerJson("查询内容过长"), kJson);
        return;
    }
    // The pointer is copied once, so this answer uses one catalogue even if Publish runs
    // meanwhile.
    const std::shared_ptr<const Served> served = Current();
    if (!served->catalogue) {
        res.status = 503;
        res.set_content(ErrorAnswerJson(served->error), kJson);
        return;
    }
    res.set_content(FindAnswerJson(*served->catalogue, query), kJson);
}

void LookupServer::ServePage(const httplib::Request& req, httplib::Response& res)
{
    ServeResource(m_strPage, kHtml, req, res);
}

void LookupServer::ServeResource(const std::string& data, const char* type, const httplib::Request& req,
                                 httplib::Response& res)
{
    // Only the HTML page counts as a page request, compared by content. The style sheet and script
    // refuse with JSON and never accept pin.
    if (!Admit(req, res, std::string_view(type) == kHtml))
        return;
    CommonHeaders(res);
    res.set_content(data, type);
}
