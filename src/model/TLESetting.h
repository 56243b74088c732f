#pragma once

#include <cstdint>
#include <memory>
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

    // Accessors by name on the default database. Names match as findFirstByName does (ASCII case
    // ignored); the first non-deleted setting of the name is the one read and written.
    //
    // The raw bytes, none when there is no such setting.
    static std::optional<fe::Data> valueForName(const std::string& name);
    // Stores raw bytes: a new setting is made and saved, an existing one saved when the bytes
    // differ; none removes the row (nothing when there is none).
    static void setValue(std::optional<fe::Data> value, const std::string& name);
    // Typed values are keyed archives holding one entry under "value". A missing setting reads 0,
    // 0.0 or none; so do bytes that are no such archive (logged).
    static int intValueForName(const std::string& name);
    static void setIntValue(int value, const std::string& name);
    static double doubleValueForName(const std::string& name);
    static void setDoubleValue(double value, const std::string& name);
    static std::optional<std::string> stringValueForName(const std::string& name);
    // None stores the archive of nil (the setting stays and reads none).
    static void setStringValue(const std::optional<std::string>& value, const std::string& name);

    // The object under "value" of this setting's archive: the null value when the setting holds
    // none, the archive of nil, or bytes that are no archive.
    fe::Value valueAsObject() const;
    // Archives `object` (a string, data, number or the null value) under "value" into this
    // setting; does not save.
    void setValueFromObject(const fe::Value& object);

    // Readers of another database (the handheld's, during a merge). `database` must be given
    // (assertion "default database not set"). The setting found is detached and owned by `owner`.
    static TLESetting* findFirstByName(const std::string& name, const std::shared_ptr<FeSqlite>& database,
                                       FeDetachedRecords& owner);
    static std::optional<fe::Data> valueForName(const std::string& name, const std::shared_ptr<FeSqlite>& database);
    static int intValueForName(const std::string& name, const std::shared_ptr<FeSqlite>& database);
    // The raw bytes as ASCII text; none when absent or when a byte is above 127.
    static std::optional<std::string> stringValueForName(const std::string& name, const std::shared_ptr<FeSqlite>& database);

private:
    friend class FeEntity<TLESetting>;
    TLESetting() = default;

    std::optional<std::string> m_name;
    std::optional<fe::Data> m_value;
};
