/*
 * Copies the attribute values, links and modified flag of chosen records, and later writes back
 * those that differ. keep() must run before the edit touches a record, because a second call for
 * the same record changes nothing.
 */
#include "TLRecordSnapshot.h"

#include <exception>

#include "FeEntityTable.h"
#include "FeException.h"
#include "FeLog.h"

void TLRecordSnapshot::keep(FeTableEntity* record)
{
    if (record == nullptr || !m_keptRecords.insert(record).second) return;
    Kept kept;
    kept.record = record;
    kept.modified = record->modified();
    for (const FeField& field : record->table().fields()) {
        if (field.isLink())
            kept.links.emplace_back(field.key, record->linkForKey(field.key));
        else if (field.role == FeFieldRole::Attribute)
            kept.values.emplace_back(field.key, record->valueForKey(field.key));
    }
    m_kept.push_back(std::move(kept));
}

void TLRecordSnapshot::restore() noexcept
{
    for (const Kept& kept : m_kept) {
        FeTableEntity* record = kept.record.get();
        if (record == nullptr) continue;
        try {
            // In field order, so that an account's change flag is put back after its value.
            for (const auto& [key, value] : kept.values)
                if (record->valueForKey(key) != value) record->setValueForKey(key, value);
            for (const auto& [key, target] : kept.links)
                if (record->linkForKey(key) != target.get()) record->setLinkForKey(key, target.get());
            // The flag comes last, so it overrides whatever the setters above did to it.
            if (record->modified() != kept.modified) record->setModified(kept.modified);
        } catch (const std::exception& e) {
            fe::logError(fe::format("restoring %s %lld after a failed write: %s", record->table().name().c_str(),
                                    static_cast<long long>(record->identifier()), e.what()));
        }
    }
}
