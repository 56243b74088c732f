#pragma once

#include <functional>
#include <string>
#include <vector>

// The machine's interface addresses, as the sync window shows the one a handheld should be told.
// The list is read with getifaddrs; tests hand in their own.
class TLNetworkInterfaces {
public:
    struct Address {
        std::string interfaceName;
        bool up = false;
        bool loopback = false;
        // Dotted decimal; empty for an entry that carries no IPv4 address.
        std::string ipv4;
    };
    using Provider = std::function<std::vector<Address>()>;

    static constexpr const char* kNoAddress = "None";

    // Every entry getifaddrs gives, in its order (an empty list when the call fails).
    static std::vector<Address> current();

    // The first IPv4 address of an interface that is up and not the loopback: wireless interfaces
    // ("wl" names) first, since a handheld reaches the desktop over Wi-Fi, then the others in list
    // order; "None" when there is none.
    static std::string currentIPAddress(const std::vector<Address>& addresses);
};
