#pragma once

#include <cstdint>
#include <string>

namespace fe {
class UserDefaults;
}

// What the owner of a BWServer may choose. The application reads it from the user defaults
// (fromDefaults); tests bind to 127.0.0.1 with port 0 (a port the system picks).
struct BWServerSettings {
    static constexpr const char* kAddressKey = "SyncServerAddress";
    static constexpr const char* kStaticPortKey = "SyncServerPort";
    static constexpr const char* kReadTimeoutKey = "SyncReadTimeout";
    static constexpr const char* kMaxFileSizeKey = "SyncMaxFileSize";

    // The settings under the keys above; a key that is absent, or holds a value out of range,
    // keeps the default below (the second case is logged). Main thread, as the defaults are.
    static BWServerSettings fromDefaults(const fe::UserDefaults& defaults);

    // IPv4 address both listeners bind to, dotted decimal; "0.0.0.0" is every interface.
    std::string address = "0.0.0.0";
    // The fixed port a handheld can be told by hand; the second listener's port is always chosen
    // by the system and advertised.
    uint16_t staticPort = 6675;
    // Seconds a device may stay silent (or leave its receive window shut) before its exchange
    // ends as a transport failure, measured on fe::clock().monotonic(). 0 waits for ever.
    double readTimeoutSeconds = 120.0;
    // The largest database a device may send, in bytes.
    uint64_t maxFileSize = uint64_t(1) << 30;
    // Where the private work folder is made; empty: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
    std::string workFolderParent;
};
