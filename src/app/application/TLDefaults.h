#pragma once

#include <string>

namespace fe {
class UserDefaults;
}

// The registered user defaults: the resource "application_defaults.plist" (a dictionary) with
// "showDecimals" set to YES over whatever the file says. A missing resource registers nothing at
// all, not even "showDecimals"; a resource that is no readable dictionary is logged and registers
// nothing either. Main thread, as the defaults are.
class TLDefaults {
public:
    static constexpr const char* kResourceName = "application_defaults.plist";

    static void registerDefaults();
    // The same into `defaults` from the file at `path`.
    static void registerDefaults(fe::UserDefaults& defaults, const std::string& path);
};
