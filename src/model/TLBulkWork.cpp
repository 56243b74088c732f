#include "TLBulkWork.h"

#include <exception>

#include "FeEntityTable.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeTableEntity.h"
#include "TLEAccount.h"
#include "TLESplit.h"
#include "TLETransaction.h"

TLBulkWork::TLBulkWork() : TLBulkWork({&TLEAccount::entityClass(), &TLETransaction::entityClass(), &TLESplit::entityClass()}) {}

TLBulkWork::TLBulkWork(std::initializer_list<const FeEntityClass*> quiet)
{
    std::shared_ptr<FeSqlite> db = FeSqlite::defaultDatabase();
    FE_ASSERT(db != nullptr, "default database not set");
    for (const FeEntityClass* entity : quiet) m_switches.emplace_back(entity, entity->setEnableNotification(false));
    m_scope.emplace(std::move(db));
}

TLBulkWork::~TLBulkWork()
{
    if (m_committed) return;
    // The rollback first; then the announcement, whose observers may re-read rows (a live array
    // rebuilds from its finder, which refreshes the records it reads); the kept records are put
    // back last, so that what they held unsaved survives both.
    m_scope.reset();
    try {
        enableNotifications();
    } catch (const std::exception& e) {
        fe::logError(fe::format("announcing the end of failed bulk work: %s", e.what()));
    }
    restore();
}

void TLBulkWork::keep(FeTableEntity* record)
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

void TLBulkWork::commit()
{
    FE_ASSERT(!m_committed, "bulk work committed twice");
    m_scope->release();
    m_committed = true;
    m_scope.reset();
    enableNotifications();
}

void TLBulkWork::restore() noexcept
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
            if (record->modified() != kept.modified) record->setModified(kept.modified);
        } catch (const std::exception& e) {
            fe::logError(fe::format("restoring %s %lld after failed bulk work: %s", record->table().name().c_str(),
                                    static_cast<long long>(record->identifier()), e.what()));
        }
    }
}

void TLBulkWork::enableNotifications()
{
    std::vector<std::pair<const FeEntityClass*, bool>> switches;
    switches.swap(m_switches);
    // Every switch goes back even when an observer of an earlier one throws.
    std::exception_ptr failure;
    for (const auto& [entity, wasOn] : switches) {
        if (!wasOn) continue;
        try {
            entity->setEnableNotification(true);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}
