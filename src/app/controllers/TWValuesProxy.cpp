/*
 * Passes key-value reads and writes on to a target and keeps one dictionary for both modes: old
 * values for revert, or pending ones for save. Both replay it through applyValues and doSetValue,
 * which announces the change around the write.
 */
#include "TWValuesProxy.h"

#include "FeException.h"

TWValuesProxy::TWValuesProxy() = default;

TWValuesProxy::TWValuesProxy(bool deferSet) : m_deferSet(deferSet) {}

TWValuesProxy::~TWValuesProxy() = default;

fe::Value TWValuesProxy::valueForKey(const std::string& key) const
{
    return m_target ? m_target->valueForKey(key) : fe::Value();
}

void TWValuesProxy::setValueForKey(const fe::Value& value, const std::string& key)
{
    FE_ASSERT(m_target != nullptr, "_target != nil");
    if (m_deferSet)
        deferredSetValue(value, key);
    else
        saveOldSetValue(value, key);
}

void TWValuesProxy::saveOldSetValue(const fe::Value& value, const std::string& key)
{
    // Writing 1 and then 2 over 0 keeps 0, the value revert needs.
    if (m_savedValues.find(key) == m_savedValues.end()) m_savedValues[key] = m_target->valueForKey(key);
    doSetValue(value, key);
}

void TWValuesProxy::doSetValue(const fe::Value& value, const std::string& key)
{
    FE_ASSERT(m_target != nullptr, "_target != nil");
    willChangeValueForKey(key);
    m_target->setValueForKey(value, key);
    didChangeValueForKey(key);
}

void TWValuesProxy::deferredSetValue(const fe::Value& value, const std::string& key)
{
    willChangeValueForKey(key);
    // The last write wins, and valueForKey goes on answering the target's value until save.
    m_savedValues[key] = value;
    didChangeValueForKey(key);
}

void TWValuesProxy::applyValues()
{
    // A copy: an observer of a change may write through the proxy again.
    fe::Dictionary values = m_savedValues;
    // doSetValue leaves m_savedValues alone, so replaying old values records nothing new.
    for (const auto& [key, value] : values) doSetValue(value, key);
}

void TWValuesProxy::revert()
{
    FE_ASSERT(!m_deferSet, "can't revert when in deferSet mode");
    applyValues();
}

void TWValuesProxy::save()
{
    FE_ASSERT(m_deferSet, "can't save when not in deferSet mode");
    applyValues();
}

void TWValuesProxy::reset() { m_savedValues.clear(); }
