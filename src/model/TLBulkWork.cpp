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

void TLBulkWork::keep(FeTableEntity* record) { m_kept.keep(record); }

void TLBulkWork::commit()
{
    FE_ASSERT(!m_committed, "bulk work committed twice");
    m_scope->release();
    m_committed = true;
    m_scope.reset();
    enableNotifications();
}

void TLBulkWork::restore() noexcept { m_kept.restore(); }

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
