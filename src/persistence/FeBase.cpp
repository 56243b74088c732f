/*
 * Carries records through their life in the database: creation, saving, flagged deletion and its
 * reversal, and final removal of the row. The writing operations open a write scope on the default
 * database, do their work, note each write with the scope and release it as the last step, so an
 * exception leaves it unreleased. New records belong to the database's new-record set until their
 * first save moves them to the identity map. Related records are handled before or after the
 * record's own row, depending on the operation.
 */
#include "FeBase.h"

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeIdentityMap.h"
#include "FePropertyList.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeWriteScope.h"

namespace {

// Clears the in-save mark however the save ends.
class InSaveGuard {
public:
    explicit InSaveGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~InSaveGuard() { m_flag = false; }
    InSaveGuard(const InSaveGuard&) = delete;
    InSaveGuard& operator=(const InSaveGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace

// Expires the liveness tokens before the members are destroyed.
FeBase::~FeBase() { m_alive.reset(); }

std::weak_ptr<void> FeBase::livenessToken() const
{
    // Made on first request. The record keeps the shared owner and hands out weak pointers, so a
    // token expires with the record.
    if (!m_alive) m_alive = std::make_shared<char>(0);
    return m_alive;
}

std::shared_ptr<FeSqlite> FeBase::requireDefaultDatabase()
{
    std::shared_ptr<FeSqlite> db = FeSqlite::defaultDatabase();
    FE_ASSERT(db != nullptr, "default database not set");
    return db;
}

void FeBase::setDeleted(bool deleted) { changeValue(m_deleted, deleted, "deleted"); }

void FeBase::setModified(bool modified)
{
    // Setting the same value again does not mark the row for rewriting.
    if (m_modified == modified) return;
    m_modified = modified;
    m_hasModifiedData = true;
}

void FeBase::didChangeValueForKey(const std::string& key)
{
    // Fetched before anyone is notified, since entity() could not be called on a record that an
    // observer has destroyed.
    const FeEntityClass& entityClass = entity();
    if (!entityClass.hasKeyObservers()) {
        fe::Observable::didChangeValueForKey(key);
        return;
    }
    std::vector<std::string> keys = keysAffectedBy(key);
    // The changed key itself is announced first, then the keys that depend on it.
    keys.insert(keys.begin(), key);
    // Only an observer that runs before a later step can destroy the record under it; the token
    // costs an allocation per record, so it is taken only then.
    std::weak_ptr<void> alive;
    // Without observers and with a single key, nothing runs before the only announcement, so there
    // is nothing to watch for.
    bool watch = hasObservers() || keys.size() > 1;
    if (watch) alive = livenessToken();
    fe::Observable::didChangeValueForKey(key);
    for (const std::string& changed : keys) {
        if (watch && alive.expired()) return;
        entityClass.announceKeyChange(*this, changed);
    }
}

std::string FeBase::description() const
{
    return fe::format("%s identifier: %lld, deleted: %i, modified: %i", entity().name().c_str(),
                      static_cast<long long>(m_identifier), m_deleted ? 1 : 0, m_modified ? 1 : 0);
}

void FeBase::initWithInitialValues(const fe::Dictionary& values, const FeLinkValues& links)
{
    m_identifier = kUnsavedIdentifier;
    readInitialValues(values, links);
    // Marks the values as not yet stored.
    m_hasModifiedData = true;
}

void FeBase::prepareToWrite(FeSqlite& database) { FeWriteScope::willWrite(database); }

void FeBase::queueNotification(FeSqlite& database, const char* name)
{
    FeWriteScope::queueNotification(database, entity(), name, *this);
}

void FeBase::save()
{
    // A record already being saved returns at once, which ends the recursion when a related record
    // saves back to this one. A removed record has no row left to write.
    if (m_inSave || m_removed) return;
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    FeWriteScope scope(db);
    {
        // The inner block clears the mark before the scope is released, so a save started during
        // the release is not ignored.
        InSaveGuard guard(m_inSave);
        if (newRecord())
            writeNew(*db);
        else
            writeExisting(*db);
    }
    scope.release();
}

void FeBase::saveNew()
{
    if (m_inSave || m_removed) return;
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    FeWriteScope scope(db);
    {
        InSaveGuard guard(m_inSave);
        writeNew(*db);
    }
    scope.release();
}

void FeBase::saveExisting()
{
    if (m_inSave || m_removed) return;
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    FeWriteScope scope(db);
    {
        InSaveGuard guard(m_inSave);
        writeExisting(*db);
    }
    scope.release();
}

void FeBase::writeNew(FeSqlite& db)
{
    const std::string& name = entity().name();
    FeNewObjectSet& newObjects = db.newObjectsForEntity(name);
    FE_ASSERT(newObjects.contains(this), "a record saved as new must belong to the database's new records");
    // Records this one points to are saved first, so that their identifiers exist when the row is
    // inserted. The has-many side waits until m_identifier is set below.
    saveHasOneReferences();
    FeWriteScope::willWrite(db);
    int64_t identifier = insertRow(db);
    // The identity map takes the record over from the new-record set: it is owned at every moment.
    FeBase* displaced = nullptr;
    // If the map already held a record under this identifier, it comes back in displaced and is
    // passed on with the note of the write.
    db.existingObjectsForEntity(name).insert(identifier, newObjects.take(this), &displaced);
    m_identifier = identifier;
    FeWriteScope::noteWrite(db, *this, FeWriteScope::Kind::Inserted, displaced);
    saveHasManyReferences();
    m_hasModifiedData = false;
    queueNotification(db, FeCreatedNotification);
    queueNotification(db, FeChangedNotification);
}

void FeBase::writeExisting(FeSqlite& db)
{
    // References are saved even when this record is unchanged, so edits in related records are not
    // missed. The row is rewritten and the change announced only for modified data.
    saveHasOneReferences();
    if (m_hasModifiedData) {
        FeWriteScope::willWrite(db);
        replaceRow(db);
        FeWriteScope::noteWrite(db, *this, FeWriteScope::Kind::Rewritten);
        m_hasModifiedData = false;
        queueNotification(db, FeChangedNotification);
    }
    saveHasManyReferences();
}

void FeBase::updateDeletedFlag(FeSqlite& db, bool deleted)
{
    m_deleted = deleted;
    // A removed record has no row, so only the flag in memory changes.
    if (m_removed) return;
    FeWriteScope::willWrite(db);
    // Recorded before the write: the in-memory state has already changed, so a failing UPDATE
    // must be undone as well.
    FeWriteScope::noteWrite(db, *this, FeWriteScope::Kind::FlagWritten);
    writeDeletedFlag(db);
}

void FeBase::deleteRecord()
{
    FE_ASSERT(!m_deleted, "deleting an already-deleted object");
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    FeWriteScope scope(db);
    // The record leaves its parents' lists before the flag is set, and its has-many records follow
    // afterwards. The row stays in the table, which is what lets undelete() bring the record back.
    leaveParentLists();
    updateDeletedFlag(*db, true);
    deleteHasManyReferences();
    queueNotification(*db, FeDeletedNotification);
    queueNotification(*db, FeChangedNotification);
    scope.release();
}

void FeBase::undelete()
{
    FE_ASSERT(m_deleted, "undeleting an object that isn't deleted");
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    FeWriteScope scope(db);
    // Follows the same order as deletion: parents first, then the flag, then the has-many records.
    joinParentLists();
    updateDeletedFlag(*db, false);
    undeleteHasManyReferences();
    queueNotification(*db, FeUndeletedNotification);
    queueNotification(*db, FeChangedNotification);
    scope.release();
}

void FeBase::remove()
{
    if (newRecord() || m_removed) return;
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    FeWriteScope scope(db);
    // Dependent records go while this record's row still exists.
    removeHasManyReferences();
    FeWriteScope::willWrite(*db);
    deleteRow(*db);
    // Set only after the row is gone, so a failing delete leaves the record usable for saving.
    // From here on save() and remove() do nothing.
    m_removed = true;
    FeWriteScope::noteWrite(*db, *this, FeWriteScope::Kind::Removed);
    scope.release();
}

std::vector<FeBase*> FeBase::findAll(const FeEntityClass& entity, const std::string& sql)
{
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    return db->statement(sql)->mapResults(entity);
}

std::vector<FeBase*> FeBase::findAll(const FeEntityClass& entity, const std::shared_ptr<FeSqlite>& database,
                                     const std::string& sql, FeDetachedRecords& owner)
{
    FE_ASSERT(database != nullptr, "default database not set");
    return database->statement(sql)->mapResultsForSync(entity, owner);
}

void FeBase::load(const FeEntityClass& entity, const fe::Array& seeds)
{
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    // One scope spans the whole list, around the one that each save() opens, so a bad seed leaves
    // it unreleased for the records before it too.
    FeWriteScope scope(db);
    for (const fe::Value& seed : seeds) {
        const fe::Dictionary* values = seed.dictionary();
        FE_ASSERT(values != nullptr, "seed records must be dictionaries");
        // A seed names no row: its identifier is the one SQLite gives it.
        FE_ASSERT(values->count("identifier") == 0, "seed records must not carry an identifier");
        std::unique_ptr<FeBase> made = entity.make();
        made->initWithInitialValues(*values, {});
        // The set must own the record before save(), because writeNew() asserts it. postCreate()
        // runs in between, so values it sets go into the first insert.
        FeBase* record = db->newObjectsForEntity(entity.name()).add(std::move(made));
        record->postCreate(*values);
        record->save();
    }
    scope.release();
}

void FeBase::load(const FeEntityClass& entity, const std::string& path)
{
    FE_ASSERT(!path.empty(), "path != nil");
    std::string error;
    std::optional<fe::Value> list = fe::PropertyList::readFile(path, &error);
    // Stops on an unreadable file as well as on a list of the wrong type, before the value is
    // dereferenced below.
    FE_ASSERT(list && list->array(), "array != nil (%s: %s)", path.c_str(), list ? "not an array" : error.c_str());
    load(entity, *list->array());
}

FeBase* FeBase::adopt(std::unique_ptr<FeBase> record)
{
    FE_ASSERT(record != nullptr, "record != nil");
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    // The new-record set takes ownership and the caller gets a plain pointer. Nothing is written
    // until the record is saved.
    return db->newObjectsForEntity(record->entity().name()).add(std::move(record));
}
