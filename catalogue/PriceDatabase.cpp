/*
 * Opens the price database and loads it into a CatalogueSink, either through a LoaderProcess child
 * or in this process through MdbDatabase. Open first checks that the path can be opened for
 * reading at all, so a missing or forbidden file gets the system's own reason before any reader
 * starts. Each failed Open keeps an English detail and a Chinese reason. LoadCatalogue must follow
 * a successful Open; the child serves that one load and is then released, and Close drops whatever
 * remains.
 */
#include "catalogue/PriceDatabase.h"

#include "catalogue/CatalogueAssembler.h"
#include "catalogue/CatalogueReader.h"
#include "catalogue/LoaderProcess.h"
#include "catalogue/MdbDatabase.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The system's number for a file that cannot even be opened for reading; 0 when it can be.
int UnreadableErrno(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    // A folder opens read-only without error, so fstat tells it apart and it is reported as
    // EISDIR.
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? EISDIR : 0;
}

// What the user reads for the system's number.
std::string ReasonForErrno(int error)
{
    // EACCES and EPERM share one text, as do EMFILE and ENFILE; any other number gets the generic
    // 无法打开文件.
    switch (error) {
    case ENOENT: return "文件不存在";
    case ENOTDIR: return "路径中有一段不是文件夹";
    case EACCES:
    case EPERM: return "没有读取权限";
    case EISDIR: return "这是一个文件夹，不是文件";
    case ENAMETOOLONG: return "文件名太长";
    case ELOOP: return "符号链接太多";
    case EIO: return "读取时出现磁盘错误";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case ENOMEM: return "内存不足";
    default: return "无法打开文件";
    }
}

constexpr char kNotAnAccessDatabase[] = "not an Access database";
constexpr char kNoReader[] = "the database reader program could not be started";
constexpr char kReaderFailed[] = "the database reader program ended without an answer";

}  // namespace

PriceDatabase::PriceDatabase(Isolation isolation, std::chrono::milliseconds silenceLimit)
    : m_isolation(isolation), m_silenceLimit(silenceLimit)
{
}

PriceDatabase::~PriceDatabase()
{
    Close();
}

bool PriceDatabase::Open(const std::string& path)
{
    // Close first so no earlier child or connection survives; the texts are cleared so they are
    // empty after a success.
    Close();
    m_strOpenError.clear();
    m_strOpenReason.clear();
    if (const int error = UnreadableErrno(path); error != 0) {
        m_strOpenError = std::generic_category().message(error);
        m_strOpenReason = ReasonForErrno(error);
        return false;
    }
    if (m_isolation == Isolation::ChildProcess) {
        // The abort pointer is handed over here, so only a SetAbort made before Open reaches this
        // load.
        auto process = std::make_unique<LoaderProcess>(m_silenceLimit, m_pAbort);
        switch (process->Start(path)) {
        case LoaderProcess::StartResult::Opened:
            m_pProcess = std::move(process);
            return true;
        case LoaderProcess::StartResult::NotOpened:
            // A reader that answered the open but refused the file means not a database; no answer
            // at all means it ended early.
            if (process->AnsweredOpen()) {
                m_strOpenError = kNotAnAccessDatabase;
                m_strOpenReason = "不是 Access 数据库";
            } else {
                m_strOpenError = kReaderFailed;
                m_strOpenReason = "数据库读取程序没有应答就结束了，文件可能已损坏";
            }
            return false;
        case LoaderProcess::StartResult::NoProcess:
            // Without its reader the file is not read at all: reading it here would put the
            // program at the mercy of a damaged file.
            m_strOpenError = kNoReader;
            m_strOpenReason = "无法启动数据库读取程序 quorvel-mdb-reader";
            return false;
        }
    }
    // Reached for InProcess, as each listed start result returns above.
    m_pConnection = MdbDatabase::Open(path);
    if (!m_pConnection) {
        m_strOpenError = kNotAnAccessDatabase;
        m_strOpenReason = "不是 Access 数据库";
    }
    return m_pConnection != nullptr;
}

bool PriceDatabase::LoadCatalogue(CatalogueSink& sink)
{
    if (m_pProcess) {
        bool ok = m_pProcess->Load(sink);
        // After this, a second load without a new Open finds neither child nor connection and
        // fails below.
        m_pProcess.reset();  // a child serves one load
        return ok;
    }
    CatalogueAssembler assembler(sink);
    if (m_pConnection)
        return ReadCatalogue(*m_pConnection, assembler);
    assembler.StepFailed(STEP_CURRENT_PRICES, "数据库没有打开");
    return false;
}

void PriceDatabase::Close()
{
    m_pProcess.reset();
    m_pConnection.reset();
}
