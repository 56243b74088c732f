#pragma once

#include <memory>
#include <string>

#include "FeObservable.h"
#include "FeValue.h"
#include "TWKeyValueCoding.h"

// Stands between an interface's controls and the object they edit. Reading goes to the target.
// In immediate mode a write goes to the target at once and the first old value of each key is kept,
// so revert puts the target back as it was before the first change; in defer-set mode writes are
// collected and reach the target only on save. Changes are announced on the proxy for its
// observers. The proxy keeps its target alive (shared). Misuse (no target, revert while deferring,
// save while not) raises the internal-inconsistency exception.
class TWValuesProxy : public fe::Observable, public TWKeyValueCoding {
public:
    TWValuesProxy();
    ~TWValuesProxy() override;

    void setTarget(std::shared_ptr<TWKeyValueCoding> target) { m_target = std::move(target); }
    const std::shared_ptr<TWKeyValueCoding>& target() const { return m_target; }
    bool isDeferSet() const { return m_deferSet; }

    fe::Value valueForKey(const std::string& key) const override;
    void setValueForKey(const fe::Value& value, const std::string& key) override;

    void saveOldSetValue(const fe::Value& value, const std::string& key);
    void doSetValue(const fe::Value& value, const std::string& key);
    void deferredSetValue(const fe::Value& value, const std::string& key);
    void applyValues();
    // Immediate mode: the saved old values go back to the target. Keeps them (see reset).
    void revert();
    // Defer-set mode: the collected values go to the target. Keeps them (see reset).
    void save();
    void reset();

    // The old values (immediate mode) or the collected ones (defer-set mode).
    const fe::Dictionary& savedValues() const { return m_savedValues; }

protected:
    explicit TWValuesProxy(bool deferSet);

private:
    fe::Dictionary m_savedValues;
    bool m_deferSet = false;
    std::shared_ptr<TWKeyValueCoding> m_target;
};

// A values proxy made in defer-set mode.
class TWDeferSetValuesProxy : public TWValuesProxy {
public:
    TWDeferSetValuesProxy() : TWValuesProxy(true) {}
};
