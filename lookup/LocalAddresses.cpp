/*
 * Lists the machine's IPv4 addresses in the order they should be offered. Each interface that is
 * up, running and neither loopback nor point-to-point contributes its non-loopback IPv4 addresses,
 * and a stable sort by rank orders them.
 */
#include "lookup/LocalAddresses.h"

#include <algorithm>

#include <QHostAddress>
#include <QNetworkInterface>

bool IsPrivateIPv4(std::uint32_t address)
{
    // Compares the top 8, 12 or 16 bits. For example, 172.31.x.x shifts to 0xAC1 and matches,
    // while 172.32.x.x gives 0xAC2.
    return (address >> 24) == 10 || (address >> 20) == ((172u << 4) | 1u) || (address >> 16) == ((192u << 8) | 168u);
}

std::vector<LocalAddress> LocalNetworkAddresses()
{
    struct Candidate {
        LocalAddress address;
        int nRank;  // lower first
    };
    std::vector<Candidate> found;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack) || flags.testFlag(QNetworkInterface::IsPointToPoint))
            continue;
        const bool physical = nic.type() == QNetworkInterface::Ethernet || nic.type() == QNetworkInterface::Wifi;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            const bool isPrivate = IsPrivateIPv4(ip.toIPv4Address());
            // Rank 0 is private on Ethernet or Wi-Fi, 1 is private elsewhere, 2 is public on
            // Ethernet or Wi-Fi and 3 is public elsewhere. The stable sort keeps the system's
            // order within a rank.
            found.push_back({{ip.toString().toStdString(), nic.humanReadableName().toStdString(), isPrivate},
                             (isPrivate ? 0 : 2) + (physical ? 0 : 1)});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.nRank < b.nRank; });
    std::vector<LocalAddress> addresses;
    for (Candidate& c : found)
        addresses.push_back(std::move(c.address));
    return addresses;
}
