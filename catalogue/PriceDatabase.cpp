#include "catalogue/PriceDatabase.h"

#include "catalogue/CatalogueAssembler.h"
#include "catalogue/CatalogueReader.h"
#include "catalogue/LoaderProcess.h"
#include "catalogue/MdbDatabase.h"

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
    if (m_isolation == Isolation::ChildProcess) {
        auto process = std::make_unique<LoaderProcess>(m_silenceLimit);
        switch (process->Start(path)) {
        case LoaderProcess::StartResult::Opened:
            m_pProcess = std::move(process);
            return true;
        case LoaderProcess::StartResult::NotOpened:
        case LoaderProcess::StartResult::NoProcess:
            // Without its reader the file is not read at all: reading it here would put the
            // program at the mercy of a damaged file.
            return false;
        }
    }
    m_pConnection = MdbDatabase::Open(path);
    return m_pConnection != nullptr;
}

bool PriceDatabase::LoadCatalogue(CatalogueSink& sink)
{
    CatalogueAssembler assembler(sink);
    if (m_pProcess) {
        bool ok = m_pProcess->Replay(assembler);
        m_pProcess.reset();  // a child serves one load
        return ok;
    }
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
