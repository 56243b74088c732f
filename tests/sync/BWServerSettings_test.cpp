/*
 * Reads the server's settings from in-memory user defaults and compares them as one line of text.
 * A bad value must fall back to its default and be logged, while a missing one falls back
 * silently.
 */
#include "BWServerSettings.h"

#include <gtest/gtest.h>

#include "FeLog.h"
#include "FeUserDefaults.h"

namespace {

// The time-out is cut to whole seconds, so a difference in the fraction would not show.
std::string describe(const BWServerSettings& s)
{
    return s.address + " " + std::to_string(s.staticPort) + " " + std::to_string(int(s.readTimeoutSeconds)) + " " +
           std::to_string(s.maxFileSize);
}

TEST(BWServerSettings, ReadsTheUserDefaultsAndKeepsDefaultsForBadValues)
{
    struct Case {
        const char* name;
        fe::Dictionary values;
        const char* expected;
        bool logged;
    };
    // 1073741824 is 1 GiB. Port 70000 exceeds 65535, and the text "7000" is refused although its
    // digits would be a valid port.
    const Case cases[] = {
        {"nothing set", {}, "0.0.0.0 6675 120 1073741824", false},
        {"all set",
         {{"SyncServerAddress", "192.168.1.20"},
          {"SyncServerPort", 7000},
          {"SyncReadTimeout", 30.0},
          {"SyncMaxFileSize", 5000}},
         "192.168.1.20 7000 30 5000", false},
        {"not an address", {{"SyncServerAddress", "example.org"}}, "0.0.0.0 6675 120 1073741824", true},
        {"port out of range", {{"SyncServerPort", 70000}}, "0.0.0.0 6675 120 1073741824", true},
        {"port as text", {{"SyncServerPort", "7000"}}, "0.0.0.0 6675 120 1073741824", true},
        {"negative time-out", {{"SyncReadTimeout", -1}}, "0.0.0.0 6675 120 1073741824", true},
        {"no file allowed", {{"SyncMaxFileSize", 0}}, "0.0.0.0 6675 120 1073741824", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fe::UserDefaults defaults(fe::UserDefaults::makeMemoryStore(row.values));
        // Has to exist before the settings are read; a new one per row keeps earlier messages out.
        fe::LogCapture log;
        EXPECT_EQ(row.expected, describe(BWServerSettings::fromDefaults(defaults)));
        EXPECT_EQ(row.logged, log.contains("out of range"));
    }
}

}  // namespace
