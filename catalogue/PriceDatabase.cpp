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

// The system's word on a file that cannot even be opened for reading; empty when it can be.
std::string UnreadableReason(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::generic_category().message(errno);
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? std::generic_category().message(EISDIR) : std::string();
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
    Close();
    m_strOpenError = UnreadableReason(path);
    if (!m_strOpenError.empty())
        return false;
    if (m_isolation == Isolation::ChildProcess) {
        auto process = std::make_unique<LoaderProcess>(m_silenceLimit, m_pAbort);
        switch (process->Start(path)) {
        case LoaderProcess::StartResult::Opened:
            m_pProcess = std::move(process);
            return true;
        case LoaderProcess::StartResult::NotOpened:
            m_strOpenError = process->AnsweredOpen() ? kNotAnAccessDatabase : kReaderFailed;
            return false;
        case LoaderProcess::StartResult::NoProcess:
            // Without its reader the file is not read at all: reading it here would put the
            // program at the mercy of a damaged file.
            m_strOpenError = kNoReader;
            return false;
        }
    }
    m_pConnection = MdbDatabase::Open(path);
    if (!m_pConnection)
        m_strOpenError = kNotAnAccessDatabase;
    return m_pConnection != nullptr;
}

bool PriceDatabase::LoadCatalogue(CatalogueSink& sink)
{
    if (m_pProcess) {
        bool ok = m_pProcess->Load(sink);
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
