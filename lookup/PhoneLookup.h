#pragma once
// 手机查价 as the window runs it: the lookup server, turned on and off at the user's word, and
// what it serves, kept while it is off, so that turning it on serves the latest load at once.
// Each start has an access code of its own. On the user-interface thread only (the server
// answers on threads of its own).
#include <cstddef>
#include <memory>
#include <string>

#include "catalogue/CatalogueSnapshot.h"

class LookupServer;

class PhoneLookup {
public:
    // The port a phone finds the server on from one start to the next, when it is free.
    static constexpr int kPreferredPort = 8765;

    PhoneLookup();
    ~PhoneLookup();
    PhoneLookup(const PhoneLookup&) = delete;
    PhoneLookup& operator=(const PhoneLookup&) = delete;

    // What phones get from now on, whether on or off: the catalogue of a load that completed, or
    // why there is no list to answer from (UTF-8).
    void Serve(CatalogueSnapshotPtr catalogue);
    void ServeError(std::string message);

    // Listens on address (IPv4) with code, on kPreferredPort or, when that is taken, on a free
    // port; an earlier server stops first. False with the reason in error, and off.
    bool Start(const std::string& address, const std::string& code, std::string& error);
    void Stop();
    bool IsOn() const { return m_pServer != nullptr; }

    // While on: the address and code it serves with, http://ADDRESS:PORT/, that address with the
    // code for a phone's camera (?pin=CODE), and how many phones it has answered.
    const std::string& Address() const { return m_strAddress; }
    const std::string& Code() const { return m_strCode; }
    int Port() const;
    std::string Url() const;
    std::string CodeUrl() const;
    std::size_t ServedPhones() const;

private:
    std::unique_ptr<LookupServer> m_pServer;
    std::string m_strAddress;
    std::string m_strCode;
    CatalogueSnapshotPtr m_pCatalogue;  // null while m_strError says why
    std::string m_strError;
};
