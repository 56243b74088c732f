#pragma once

#include "FeUserDefaults.h"
#include "TWValuesProxy.h"

// Key-value access to a user-defaults instance; null removes the key.
class TWUserDefaultsTarget : public TWKeyValueCoding {
public:
    explicit TWUserDefaultsTarget(fe::UserDefaults& defaults) : m_defaults(defaults) {}
    fe::Value valueForKey(const std::string& key) const override { return m_defaults.objectForKey(key); }
    void setValueForKey(const fe::Value& value, const std::string& key) override;

private:
    fe::UserDefaults& m_defaults;
};

// A values proxy on the standard user defaults, taken when the proxy is made. "font" is also
// announced as "fontName", the key the font is stored under.
class TWUserDefaultsProxy : public TWValuesProxy {
public:
    TWUserDefaultsProxy();

protected:
    std::vector<std::string> keysAffectedBy(const std::string& key) const override;
};
