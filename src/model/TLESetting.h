#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

// A named value of one database (the password check value, the base currency, the directory
// change number, ...). Stored in table settings; no UID.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLESetting : public FeEntity<TLESetting> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLESetting*> settings() { return findAll(); }
    static std::vector<TLESetting*> settingsWithDeleted() { return findAllWithDeleted(); }
    // ASCII case is ignored; wildcard characters match only themselves.
    static std::vector<TLESetting*> findAllByName(const std::string& value) { return findAllBy("name", value); }
    static std::vector<TLESetting*> findAllWithDeletedByName(const std::string& value) { return findAllWithDeletedBy("name", value); }
    static TLESetting* findFirstByName(const std::string& value) { return findFirstBy("name", value); }

    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeField(m_name, std::move(name), "name"); }
    // The stored bytes: a keyed archive or raw bytes, as the setting's writer chose.
    const std::optional<fe::Data>& value() const { return m_value; }
    void setValue(std::optional<fe::Data> value) { changeField(m_value, std::move(value), "value"); }

    // The entity's rules follow here, defined in TLESettingLogic.cpp.

private:
    friend class FeEntity<TLESetting>;
    TLESetting() = default;

    std::optional<std::string> m_name;
    std::optional<fe::Data> m_value;
};
