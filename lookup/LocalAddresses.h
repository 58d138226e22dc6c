#pragma once
// The computer's addresses that phones of the shop's network can reach, for the lookup server to
// listen on. Widget-free.
#include <cstdint>
#include <string>
#include <vector>

struct LocalAddress {
    std::string strAddress;    // IPv4, dotted
    std::string strInterface;  // the interface's name as the system shows it (wlan0, enp3s0)
    bool bPrivate = true;      // in a range kept for local networks; otherwise it may be reachable from outside

    bool operator==(const LocalAddress&) const = default;
};

// The IPv4 addresses of the interfaces that are up and running, other than loopback and
// point-to-point links (VPN tunnels, which phones do not share): first those of the ranges kept
// for local networks, wired and wireless interfaces before others, then any other address.
std::vector<LocalAddress> LocalNetworkAddresses();

// Whether address (host order) is in 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
bool IsPrivateIPv4(std::uint32_t address);
