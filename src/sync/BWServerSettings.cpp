/*
 * Builds the server's settings by starting from the struct's defaults and replacing a field only
 * when its stored value has the right type and range. A null value keeps the default silently, a
 * bad one keeps it with a warning, so one wrong setting does not spoil the others. The work
 * folder's parent is not read here.
 */
#include "BWServerSettings.h"

#include <arpa/inet.h>

#include "FeException.h"
#include "FeLog.h"
#include "FeUserDefaults.h"

namespace {

void ignored(const char* key, const fe::Value& value)
{
    fe::logWarning(fe::format("sync: the setting %s = %s is out of range; the default is used", key,
                              value.description().c_str()));
}

}  // namespace

BWServerSettings BWServerSettings::fromDefaults(const fe::UserDefaults& defaults)
{
    BWServerSettings settings;

    const fe::Value& address = defaults.objectForKey(kAddressKey);
    if (!address.isNull()) {
        in_addr parsed{};
        if (address.string() && ::inet_pton(AF_INET, address.string()->c_str(), &parsed) == 1)
            settings.address = *address.string();
        else
            ignored(kAddressKey, address);
    }

    const fe::Value& port = defaults.objectForKey(kStaticPortKey);
    if (!port.isNull()) {
        // The range is checked on 64 bits before narrowing, because uint16_t would turn 70000 into
        // 4464.
        if (port.isNumber() && port.toInt64() >= 0 && port.toInt64() <= 65535)
            settings.staticPort = uint16_t(port.toInt64());
        else
            ignored(kStaticPortKey, port);
    }

    const fe::Value& timeout = defaults.objectForKey(kReadTimeoutKey);
    if (!timeout.isNull()) {
        if (timeout.isNumber() && timeout.toDouble() >= 0)
            settings.readTimeoutSeconds = timeout.toDouble();
        else
            ignored(kReadTimeoutKey, timeout);
    }

    const fe::Value& limit = defaults.objectForKey(kMaxFileSizeKey);
    if (!limit.isNull()) {
        if (limit.isNumber() && limit.toInt64() > 0)
            settings.maxFileSize = uint64_t(limit.toInt64());
        else
            ignored(kMaxFileSizeKey, limit);
    }
    return settings;
}
