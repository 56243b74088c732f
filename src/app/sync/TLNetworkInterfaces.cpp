/*
 * Reads the system's interface list into plain copies, then picks one address from such a list
 * without touching the system again.
 */
#include "TLNetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "FeLog.h"

std::vector<TLNetworkInterfaces::Address> TLNetworkInterfaces::current()
{
    std::vector<Address> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        fe::logWarning("the interface addresses cannot be read");
        return addresses;
    }
    // One interface can appear several times, once per address, so an IPv6 entry is kept with an
    // empty ipv4 text. The strings are copies and outlive freeifaddrs.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        Address address;
        address.interfaceName = entry->ifa_name ? entry->ifa_name : "";
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address.ipv4 = text;
        }
        addresses.push_back(std::move(address));
    }
    ::freeifaddrs(list);
    return addresses;
}

std::string TLNetworkInterfaces::currentIPAddress(const std::vector<Address>& addresses)
{
    auto usable = [](const Address& a) { return a.up && !a.loopback && !a.ipv4.empty(); };
    // rfind with position 0 tests the prefix only. With usable eth0 listed before usable wlan0,
    // the first pass skips eth0 and returns wlan0's address.
    auto wireless = [](const Address& a) { return a.interfaceName.rfind("wl", 0) == 0; };
    for (const Address& a : addresses)
        if (usable(a) && wireless(a)) return a.ipv4;
    for (const Address& a : addresses)
        if (usable(a)) return a.ipv4;
    return kNoAddress;
}
