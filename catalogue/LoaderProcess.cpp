#include "catalogue/LoaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "catalogue/CatalogueReader.h"
#include "catalogue/MdbDatabase.h"
#include "catalogue/MdbTableReader.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Record tags of the pipe between the child and the program.
enum Tag : std::uint8_t {
    TAG_OPENED = 'O',  // u8 ok
    TAG_BEGUN = 'B',   // u8 step, u32 row hint
    TAG_PRICE = 'P',   // u32 seq, str name, str model, str unit, u32 pack, u32 price bits
    TAG_TEXT = 'T',    // u32 kind, u32 line, str text
    TAG_ENDED = 'E',   // u8 step
    TAG_FAILED = 'F',  // u8 step, str description
};

// Large pieces and a large pipe: each hand-over between the two processes costs a wake-up, which
// on a busy machine can take milliseconds.
constexpr std::size_t kPipeChunk = 256 * 1024;
constexpr int kPipeSize = 1024 * 1024;
// No text of a price database comes near this; a longer one means the stream is broken.
constexpr std::uint32_t kLongestText = 256u << 20;

// The child's side: encodes the events and writes them to the pipe in large pieces.
class PipeWriter : public CatalogueRows {
public:
    explicit PipeWriter(int fd) : m_fd(fd) { m_buf.reserve(2 * kPipeChunk); }

    void Opened(bool ok)
    {
        U8(TAG_OPENED);
        U8(ok ? 1 : 0);
        Flush();
    }
    void StepBegun(LoadStep step, std::size_t rowHint) override
    {
        U8(TAG_BEGUN);
        U8(std::uint8_t(step));
        U32(std::uint32_t(std::min<std::size_t>(rowHint, UINT32_MAX)));
    }
    void PriceRow(const PriceRecord& rec) override
    {
        U8(TAG_PRICE);
        U32(std::uint32_t(rec.nSeq));
        Str(rec.strName);
        Str(rec.strModel);
        Str(rec.strUnit);
        U32(std::uint32_t(rec.nPackQty));
        std::uint32_t bits;
        std::memcpy(&bits, &rec.fPrice, sizeof bits);
        U32(bits);
        MaybeFlush();
    }
    void TextRow(const DisplayTextRow& row) override
    {
        U8(TAG_TEXT);
        U32(std::uint32_t(row.nKind));
        U32(std::uint32_t(row.nLine));
        Str(row.strText);
        MaybeFlush();
    }
    void StepEnded(LoadStep step) override
    {
        U8(TAG_ENDED);
        U8(std::uint8_t(step));
        Flush();
    }
    void StepFailed(LoadStep step, const std::string& description) override
    {
        U8(TAG_FAILED);
        U8(std::uint8_t(step));
        Str(description);
        Flush();
    }

    void Flush()
    {
        const char* p = m_buf.data();
        std::size_t left = m_buf.size();
        while (left > 0) {
            ssize_t n = write(m_fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(1);  // the program stopped listening
            p += n;
            left -= std::size_t(n);
        }
        m_buf.clear();
    }

private:
    void MaybeFlush()
    {
        if (m_buf.size() >= kPipeChunk)
            Flush();
    }
    void U8(std::uint8_t v) { m_buf.push_back(char(v)); }
    void U32(std::uint32_t v)
    {
        char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        m_buf.append(b, 4);
    }
    void Str(const std::string& s)
    {
        U32(std::uint32_t(s.size()));
        m_buf.append(s);
    }

    int m_fd;
    std::string m_buf;
};

void LimitChild()
{
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // A runaway allocation in the reader should end the child, not exhaust the machine. The
    // sanitizers reserve vast address ranges, so their builds go without this limit.
    if (!kSanitized) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        if (pages > 0) {
            rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
            rlimit as{limit, limit};
            setrlimit(RLIMIT_AS, &as);
        }
    }
}

[[noreturn]] void RunChild(const std::string& path, int fd)
{
    signal(SIGPIPE, SIG_DFL);
    // libmdb reports damaged pages on stderr; the program reports the failure in its own words.
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0)
        dup2(devNull, STDERR_FILENO);
    LimitChild();
    PipeWriter out(fd);
    try {
        std::unique_ptr<MdbDatabase> db = MdbDatabase::Open(path);
        out.Opened(db != nullptr);
        if (db)
            ReadCatalogue(*db, out);
        out.Flush();
    } catch (...) {
        _exit(1);
    }
    _exit(0);
}

}  // namespace

LoaderProcess::LoaderProcess(std::chrono::milliseconds silenceLimit) : m_silenceLimit(silenceLimit) {}

LoaderProcess::~LoaderProcess()
{
    Stop();
}

LoaderProcess::StartResult LoaderProcess::Start(const std::string& path)
{
    Stop();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return StartResult::NoProcess;
    fcntl(fds[1], F_SETPIPE_SZ, kPipeSize);  // a smaller pipe only costs speed
    // Let stdio buffers reach their files before the child inherits copies of them. The child
    // gets the text conversions ready-made: setting them up loads code, which is not safe in a
    // child forked while other threads of the program may hold the loader's locks.
    std::fflush(nullptr);
    MdbTableReader::PrepareConversions();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return StartResult::NoProcess;
    }
    if (pid == 0) {
        close(fds[0]);
        RunChild(path, fds[1]);
    }
    close(fds[1]);
    m_pid = pid;
    m_fd = fds[0];
    m_begin = m_end = 0;
    m_timedOut = false;

    std::uint8_t tag = 0, ok = 0;
    if (ReadU8(tag) && tag == TAG_OPENED && ReadU8(ok) && ok == 1)
        return StartResult::Opened;
    Stop();
    return StartResult::NotOpened;
}

bool LoaderProcess::Replay(CatalogueRows& rows)
{
    // Where a child that dies would leave the load: the step under way, or the next one.
    LoadStep step = STEP_CURRENT_PRICES;
    PriceRecord rec;
    DisplayTextRow text;
    std::uint8_t tag = 0;
    while (m_fd >= 0 && ReadU8(tag)) {
        std::uint8_t stepByte = 0;
        std::uint32_t a = 0, b = 0, c = 0;
        bool ok = true;
        switch (tag) {
        case TAG_BEGUN:
            ok = ReadU8(stepByte) && stepByte <= STEP_PREVIOUS_PRICES && ReadU32(a);
            if (ok) {
                step = LoadStep(stepByte);
                rows.StepBegun(step, a);
            }
            break;
        case TAG_PRICE:
            ok = ReadU32(a) && ReadString(rec.strName) && ReadString(rec.strModel) && ReadString(rec.strUnit)
                && ReadU32(b) && ReadU32(c);
            if (ok) {
                rec.nSeq = std::int32_t(a);
                rec.nPackQty = std::int32_t(b);
                std::memcpy(&rec.fPrice, &c, sizeof c);
                rows.PriceRow(rec);
            }
            break;
        case TAG_TEXT:
            ok = ReadU32(a) && ReadU32(b) && ReadString(text.strText);
            if (ok) {
                text.nKind = std::int32_t(a);
                text.nLine = std::int32_t(b);
                rows.TextRow(text);
            }
            break;
        case TAG_ENDED:
            ok = ReadU8(stepByte) && stepByte <= STEP_PREVIOUS_PRICES;
            if (ok) {
                rows.StepEnded(LoadStep(stepByte));
                if (stepByte == STEP_PREVIOUS_PRICES) {
                    Stop();
                    return true;
                }
                step = LoadStep(stepByte + 1);
            }
            break;
        case TAG_FAILED: {
            std::string description;
            ok = ReadU8(stepByte) && stepByte <= STEP_PREVIOUS_PRICES && ReadString(description);
            if (ok) {
                Stop();
                rows.StepFailed(LoadStep(stepByte), description);
                return false;
            }
            break;
        }
        default:
            ok = false;
        }
        if (!ok)
            break;
    }
    std::string description = FailureDescription();
    Stop();
    rows.StepFailed(step, description);
    return false;
}

std::string LoaderProcess::FailureDescription()
{
    if (m_timedOut)
        return "读取数据库文件超时，文件可能已损坏";
    return "读取数据库文件时出错，文件可能已损坏";
}

void LoaderProcess::Stop()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_begin = m_end = 0;
}

bool LoaderProcess::Fill()
{
    if (m_fd < 0)
        return false;
    // Keep the unread bytes at the front and read straight into the free space behind them.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < kPipeChunk)
        m_buffer.resize(std::max(m_buffer.size() * 2, m_end + kPipeChunk));
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        int r = poll(&p, 1, int(m_silenceLimit.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) {
            m_timedOut = true;
            return false;
        }
        if (r < 0)
            return false;
        ssize_t n = read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_end += std::size_t(n);
        return true;
    }
}

bool LoaderProcess::ReadBytes(void* out, std::size_t size)
{
    while (m_end - m_begin < size)
        if (!Fill())
            return false;
    std::memcpy(out, m_buffer.data() + m_begin, size);
    m_begin += size;
    return true;
}

bool LoaderProcess::ReadU32(std::uint32_t& v)
{
    unsigned char b[4];
    if (!ReadBytes(b, 4))
        return false;
    v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
}

bool LoaderProcess::ReadString(std::string& s)
{
    std::uint32_t size = 0;
    if (!ReadU32(size) || size > kLongestText)
        return false;
    while (m_end - m_begin < size)
        if (!Fill())
            return false;
    s.assign(m_buffer.data() + m_begin, size);
    m_begin += size;
    return true;
}
