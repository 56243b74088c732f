#include "FeWriteScope.h"

#include <sqlite3.h>

#include <exception>
#include <unordered_map>

#include "FeBase.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"

namespace {
constexpr const char* kSavepoint = "SAVEPOINT fe_write";
constexpr const char* kRelease = "RELEASE fe_write";
}  // namespace

FeWriteScope::FeWriteScope(std::shared_ptr<FeSqlite> database) : m_database(std::move(database))
{
    FE_ASSERT(m_database != nullptr, "default database not set");
    ++m_database->m_writeDepth;
}

FeWriteScope::~FeWriteScope()
{
    if (!m_released) rollback();
}

void FeWriteScope::willWrite(FeSqlite& db)
{
    if (db.m_savepointOpen || db.m_writeDepth == 0) return;
    bool inTransaction = sqlite3_get_autocommit(db.rawDatabaseHandle()) == 0;
    // Outside a transaction nothing earlier can be rolled back any more: what is recorded stems
    // from a transaction that ended behind our back.
    if (!inTransaction) db.m_writes.clear();
    db.execute(kSavepoint);
    db.m_savepointOpen = true;
    db.m_savepointInTransaction = inTransaction;
    db.m_savepointMark = db.m_writes.size();
}

void FeWriteScope::release()
{
    FeSqlite& db = *m_database;
    if (db.m_writeDepth > 1) {
        --db.m_writeDepth;
        m_released = true;
        return;
    }
    if (db.m_savepointOpen) {
        if (db.m_writeFailed) {
            // A nested write failed and its exception was not passed on: nothing of it may land.
            rollback();
            m_released = true;
            FE_RAISE_INCONSISTENCY("a write failed inside a save that went on");
        }
        // When the savepoint is the transaction, releasing it commits, which can fail (a reader
        // holds the file): the destructor then rolls back.
        db.execute(kRelease);
        db.m_savepointOpen = false;
        if (!db.m_savepointInTransaction) db.m_writes.resize(db.m_savepointMark);
    }
    db.m_writeDepth = 0;
    db.m_writeFailed = false;
    m_released = true;
    std::vector<FeSqlite::PendingNotification> pending;
    pending.swap(db.m_pending);
    // The write has landed: every observer hears of it even if an earlier one throws.
    std::exception_ptr failure;
    for (const FeSqlite::PendingNotification& n : pending) {
        try {
            if (FeBase* record = n.record.get()) n.center->post(n.name, record);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void FeWriteScope::rollback() noexcept
{
    FeSqlite& db = *m_database;
    if (db.m_writeDepth > 1) {
        --db.m_writeDepth;
        db.m_writeFailed = true;
        return;
    }
    db.m_writeDepth = 0;
    db.m_writeFailed = false;
    db.m_pending.clear();
    if (!db.m_savepointOpen) return;
    db.m_savepointOpen = false;
    size_t mark = db.m_savepointMark;
    try {
        if (db.m_savepointInTransaction) {
            db.execute("ROLLBACK TO fe_write");
            db.execute(kRelease);
        } else {
            db.execute("ROLLBACK");
        }
    } catch (const std::exception& e) {
        // Some errors (a full disk, an I/O error) already rolled back the whole transaction.
        fe::logError(fe::format("rolling back a failed write: %s", e.what()));
    }
    // If the whole enclosing transaction was rolled back, every write recorded in it is undone.
    if (db.m_savepointInTransaction && sqlite3_get_autocommit(db.rawDatabaseHandle()) != 0) mark = 0;
    undoWrites(db, mark);
}

void FeWriteScope::noteWrite(FeSqlite& db, FeBase& record, Kind kind, FeBase* displaced)
{
    db.m_writes.push_back(FeSqlite::WriteEntry{FeLink<FeBase>(&record), kind, record.entity().name(),
                                               record.identifier(), FeLink<FeBase>(displaced)});
}

void FeWriteScope::queueNotification(FeSqlite& db, const FeEntityClass& entity, const char* name, FeBase& record)
{
    if (!entity.notificationsEnabled()) return;
    fe::NotificationCenter& center = db.notificationCenterForEntity(entity.name());
    if (db.m_writeDepth == 0) {
        center.post(name, &record);
        return;
    }
    db.m_pending.push_back(FeSqlite::PendingNotification{&center, name, FeLink<FeBase>(&record)});
}

size_t FeWriteScope::writeMark(FeSqlite& db) { return db.m_writes.size(); }

void FeWriteScope::forgetWrites(FeSqlite& db, size_t mark)
{
    if (mark < db.m_writes.size()) db.m_writes.resize(mark);
}

void FeWriteScope::undoWrites(FeSqlite& db, size_t mark) noexcept
{
    if (mark >= db.m_writes.size()) return;
    std::vector<FeSqlite::WriteEntry> entries(std::make_move_iterator(db.m_writes.begin() + static_cast<std::ptrdiff_t>(mark)),
                                              std::make_move_iterator(db.m_writes.end()));
    db.m_writes.resize(mark);

    // A record inserted in the rolled-back range has no row any more, whatever else happened to it;
    // every other record written in it has its old row back.
    std::unordered_map<FeBase*, const FeSqlite::WriteEntry*> inserted;
    for (const FeSqlite::WriteEntry& entry : entries) {
        FeBase* record = entry.record.get();
        if (record && entry.kind == Kind::Inserted && !inserted.count(record)) inserted[record] = &entry;
    }
    std::unordered_map<FeBase*, bool> done;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        FeBase* record = it->record.get();
        if (!record || done.count(record)) continue;
        done[record] = true;
        try {
            auto ins = inserted.find(record);
            if (ins != inserted.end()) {
                const FeSqlite::WriteEntry& entry = *ins->second;
                FeSqlite::EntityStore& store = db.store(entry.entity);
                std::unique_ptr<FeBase> owned = store.existing.take(entry.identifier, record, entry.displaced.get());
                record->m_identifier = FeBase::kUnsavedIdentifier;
                record->m_hasModifiedData = true;
                record->m_removed = false;
                if (owned) store.newObjects.add(std::move(owned));
                record->insertRolledBack();
                continue;
            }
            record->m_removed = false;
            FeIdentityMap& map = db.store(it->entity).existing;
            if (map.find(record->identifier()) != record) {
                // Not this file's record (a detached one written under its identifier): its row here
                // is not its own, so it is only marked to be written again.
                record->m_hasModifiedData = true;
                continue;
            }
            record->reloadRow(db);
            if (record->isDeleted())
                record->leaveParentLists();
            else
                record->joinParentLists();
        } catch (const std::exception& e) {
            fe::logError(fe::format("restoring %s %lld after a rollback: %s", it->entity.c_str(),
                                    static_cast<long long>(record->identifier()), e.what()));
        }
    }
}
