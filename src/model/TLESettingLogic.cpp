/*
 * Reads and writes named settings, as raw bytes or as typed values wrapped in a keyed archive. The
 * typed setters archive their value and hand the bytes to setValue by name, which creates, updates
 * or removes the record. The typed getters come back through valueForName and unarchived, so a
 * missing setting and unreadable bytes both end as the null value. The overloads that take a
 * database run the same kind of lookup there and keep the record in a FeDetachedRecords.
 */
#include "TLESetting.h"

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeKeyedArchive.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"

namespace {

// The entry under "value" of an archive; the null value when there is none or the bytes are bad
// (the reader logs those).
fe::Value unarchived(const std::optional<fe::Data>& bytes)
{
    if (!bytes) return fe::Value();
    std::optional<fe::Value> value = fe::KeyedArchive::unarchive(*bytes);
    return value ? std::move(*value) : fe::Value();
}

}  // namespace

std::optional<fe::Data> TLESetting::valueForName(const std::string& name)
{
    TLESetting* setting = findFirstByName(name);
    return setting ? setting->value() : std::nullopt;
}

void TLESetting::setValue(std::optional<fe::Data> value, const std::string& name)
{
    TLESetting* setting = findFirstByName(name);
    if (setting) {
        if (!value) {
            setting->remove();
            return;
        }
        // This is the one-argument member, which changes the field only; the row is written by the
        // save that follows.
        setting->setValue(std::move(value));
        setting->save();
        return;
    }
    if (!value) return;
    setting = create({{"value", fe::Value(std::move(*value))}, {"name", name}});
    setting->save();
}

int TLESetting::intValueForName(const std::string& name) { return unarchived(valueForName(name)).toInt(); }

void TLESetting::setIntValue(int value, const std::string& name) { setValue(fe::KeyedArchive::archiveInteger(value), name); }

double TLESetting::doubleValueForName(const std::string& name) { return unarchived(valueForName(name)).toDouble(); }

void TLESetting::setDoubleValue(double value, const std::string& name) { setValue(fe::KeyedArchive::archiveReal(value), name); }

std::optional<std::string> TLESetting::stringValueForName(const std::string& name)
{
    return unarchived(valueForName(name)).optionalString();
}

void TLESetting::setStringValue(const std::optional<std::string>& value, const std::string& name)
{
    // None is archived as the null value because passing none itself on would take the removing
    // branch of setValue.
    setValue(fe::KeyedArchive::archiveObject(value ? fe::Value(*value) : fe::Value()), name);
}

fe::Value TLESetting::valueAsObject() const { return unarchived(m_value); }

void TLESetting::setValueFromObject(const fe::Value& object) { setValue(fe::KeyedArchive::archiveObject(object)); }

TLESetting* TLESetting::findFirstByName(const std::string& name, const std::shared_ptr<FeSqlite>& database,
                                        FeDetachedRecords& owner)
{
    FE_ASSERT(database != nullptr, "default database not set");
    auto statement = database->statement(entityTable().findFirstBySql("name"));
    statement->reset();
    // Escaped because the name is compared as a LIKE pattern: unescaped, the underscore in "a_b"
    // would also match "axb".
    statement->bindText(FeEntityTable::escapeLike(name), entityTable().field("name").parameter);
    std::vector<TLESetting*> found = statement->mapResultsForSync<TLESetting>(owner);
    return found.empty() ? nullptr : found.front();
}

std::optional<fe::Data> TLESetting::valueForName(const std::string& name, const std::shared_ptr<FeSqlite>& database)
{
    // The record found lives no longer than this owner, so the bytes are copied into the result
    // before the function ends.
    FeDetachedRecords owner;
    TLESetting* setting = findFirstByName(name, database, owner);
    return setting ? setting->value() : std::nullopt;
}

int TLESetting::intValueForName(const std::string& name, const std::shared_ptr<FeSqlite>& database)
{
    return unarchived(valueForName(name, database)).toInt();
}

std::optional<std::string> TLESetting::stringValueForName(const std::string& name, const std::shared_ptr<FeSqlite>& database)
{
    // Unlike the integer reader above, this one does not unarchive: the bytes themselves are the
    // text.
    std::optional<fe::Data> bytes = valueForName(name, database);
    if (!bytes) return std::nullopt;
    // One byte of 128 or more rejects the whole text, while 127 still passes. Empty data gives an
    // empty string, not none.
    for (uint8_t byte : *bytes)
        if (byte > 127) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}
