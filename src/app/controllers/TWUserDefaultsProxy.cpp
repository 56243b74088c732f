/*
 * Connects an immediate-mode values proxy to the standard user defaults, so a control's write is
 * stored, or its key removed, without waiting for a save.
 */
#include "TWUserDefaultsProxy.h"

void TWUserDefaultsTarget::setValueForKey(const fe::Value& value, const std::string& key)
{
    if (value.isNull())
        m_defaults.removeObject(key);
    else
        m_defaults.setObject(key, value);
}

TWUserDefaultsProxy::TWUserDefaultsProxy()
{
    setTarget(std::make_shared<TWUserDefaultsTarget>(fe::UserDefaults::standard()));
}

std::vector<std::string> TWUserDefaultsProxy::keysAffectedBy(const std::string& key) const
{
    if (key == "font") return {"fontName"};
    return {};
}
