/*
 * Keeps what phones should get (the latest catalogue, or the reason there is none) whether or not
 * a server runs, and forwards each change to the running LookupServer. Start builds a fresh
 * server, gives it that stored state before it listens, and only then makes it current; Stop tears
 * it down and forgets its address and code. Port, Url, CodeUrl and ServedPhones ask the server and
 * give 0 or empty while off.
 */
#include "lookup/PhoneLookup.h"

#include "lookup/LookupServer.h"

namespace {

// The message served until the first Serve or ServeError replaces it.
constexpr char kMsgStillLoading[] = "数据还在加载中，请稍等！";

}  // namespace

PhoneLookup::PhoneLookup() : m_strError(kMsgStillLoading) {}

PhoneLookup::~PhoneLookup()
{
    Stop();
}

void PhoneLookup::Serve(CatalogueSnapshotPtr catalogue)
{
    m_pCatalogue = std::move(catalogue);
    m_strError.clear();
    if (m_pServer)
        m_pServer->Publish(m_pCatalogue);
}

void PhoneLookup::ServeError(std::string message)
{
    // A null catalogue is what makes Start publish m_strError instead.
    m_pCatalogue = nullptr;
    m_strError = std::move(message);
    if (m_pServer)
        m_pServer->PublishError(m_strError);
}

bool PhoneLookup::Start(const std::string& address, const std::string& code, std::string& error)
{
    Stop();
    auto server = std::make_unique<LookupServer>(code);
    server->SetLowPriority(true);  // the window's user comes first
    // Published before Start, so the very first request already sees the latest state.
    if (m_pCatalogue)
        server->Publish(m_pCatalogue);
    else
        server->PublishError(m_strError);
    std::string firstError;
    // The preferred port's failure reason is dropped; when both fail, error holds the second one,
    // the local server is destroyed, and m_pServer stays null because Stop ran first.
    if (!server->Start(address, kPreferredPort, firstError) && !server->Start(address, 0, error))
        return false;
    m_pServer = std::move(server);
    m_strAddress = address;
    m_strCode = code;
    return true;
}

void PhoneLookup::Stop()
{
    if (!m_pServer)
        return;
    m_pServer->Stop();
    m_pServer.reset();
    m_strAddress.clear();
    m_strCode.clear();
}

int PhoneLookup::Port() const
{
    return m_pServer ? m_pServer->Port() : 0;
}

std::string PhoneLookup::Url() const
{
    return m_pServer ? m_pServer->Url() : std::string();
}

std::string PhoneLookup::CodeUrl() const
{
    return m_pServer ? m_pServer->Url() + "?pin=" + m_strCode : std::string();
}

std::size_t PhoneLookup::ServedPhones() const
{
    return m_pServer ? m_pServer->ServedClients() : 0;
}
