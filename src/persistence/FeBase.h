#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FeEntityClass.h"
#include "FeLink.h"
#include "FeObservable.h"
#include "FeValue.h"

class FeDetachedRecords;
class FeSqlite;
class FeSqliteStatement;

inline constexpr const char FeCreatedNotification[] = "created";
inline constexpr const char FeChangedNotification[] = "changed";
inline constexpr const char FeDeletedNotification[] = "deleted";
inline constexpr const char FeUndeletedNotification[] = "undeleted";
inline constexpr const char FeResetNotification[] = "reset";

// The base of every stored entity: how a record is created in memory, read from a row, saved,
// soft-deleted, undeleted and hard-removed, and announced on its entity's notification centre.
//
// The algorithms live here, once; an entity supplies the hooks: its row writes (insertRow,
// replaceRow, writeDeletedFlag, deleteRow, reloadRow), its reads (readInitialValues, readRow,
// resolveLinks, updateFromStatement) and its relationships (has-one saves, child-list saves and
// cascades, belongs-to list membership).
//
// Ownership: records belong to the default connection's identity map (once inserted or read) or to
// its new-record set (made by create, never inserted); detached records belong to a
// FeDetachedRecords. Records never own each other: links are FeLink and read null once the target is
// gone.
//
// Atomicity: each outermost save, delete, undelete and remove that writes runs in one SAVEPOINT
// (nested in an open FeTransaction). When it fails, or the enclosing transaction rolls back, records
// it inserted leave the identity map (unsaved and dirty again, owned by the new-record set) and
// records it rewrote, soft-deleted or removed are re-read from their rows. Notifications of a write
// are queued and posted in order once its savepoint is released; a rolled-back write posts nothing.
// Observers therefore run after the write, never inside its transaction step.
//
// Key-value observation is manual: setters announce a change only when the value changes, and mark
// the record modified (changed since the handheld last synchronised) and dirty (to be written).
//
// Failures: SQLite errors raise FeSqliteException out of the operation; misuse raises
// fe::InternalInconsistency. Main thread (the default connection's) only.
class FeBase : public fe::Observable {
public:
    // The identifier of a record that has never been inserted.
    static constexpr int64_t kUnsavedIdentifier = INT64_MAX;

    ~FeBase() override;

    virtual const FeEntityClass& entity() const = 0;

    int64_t identifier() const { return m_identifier; }
    bool newRecord() const { return m_identifier == kUnsavedIdentifier; }
    bool isDeleted() const { return m_deleted; }
    // Scalar setter of the soft-delete flag (announces "deleted"); delete and undelete write it at once.
    void setDeleted(bool deleted);
    bool modified() const { return m_modified; }
    // Stores a different value and marks the record dirty; announces nothing.
    void setModified(bool modified);
    // The dirty flag: the in-memory copy differs from the row. A clean record writes nothing.
    bool hasModifiedData() const { return m_hasModifiedData; }
    bool inSave() const { return m_inSave; }
    // True after remove: the row is gone and the record writes nothing any more.
    bool isRemoved() const { return m_removed; }
    // Marks the record dirty, so that the next save writes the whole row although no setter ran.
    void setAsModified() { m_hasModifiedData = true; }

    // Inserts a new record, or writes a dirty one; saves has-one targets first and cached children
    // after. Does nothing while a save of this record is under way or after remove.
    void save();
    // The two halves of save, for the merge: saveNew inserts the record as a new row whatever its
    // identifier (the record must be owned by the default connection's new-record set: see adopt);
    // saveExisting writes it with REPLACE under its identifier when dirty.
    void saveNew();
    void saveExisting();
    // Soft delete, written at once, cascading to the children; posts "deleted" and "changed".
    void deleteRecord();
    // The reverse; posts "undeleted" and "changed".
    void undelete();
    // Hard delete of the row (children first); nothing for an unsaved record; posts nothing. The
    // record stays in the identity map.
    void remove();

    virtual std::string description() const;
    // Called after a record is made by create or load, with its initial values.
    virtual void postCreate(const fe::Dictionary& initialValues) {}
    virtual void bindToStatement(FeSqliteStatement& statement) const {}

    // Runs `sql` on the default database: identity-mapped records, a mapped one refreshed from its row.
    static std::vector<FeBase*> findAll(const FeEntityClass& entity, const std::string& sql);
    template <class T>
    static std::vector<T*> findAll(const std::string& sql)
    {
        std::vector<T*> out;
        for (FeBase* record : findAll(T::entityClass(), sql)) out.push_back(static_cast<T*>(record));
        return out;
    }
    // Runs `sql` on `database` (the merge's other file): fresh records outside every identity map,
    // owned by `owner`. Fails "default database not set" when `database` is null.
    static std::vector<FeBase*> findAll(const FeEntityClass& entity, const std::shared_ptr<FeSqlite>& database,
                                        const std::string& sql, FeDetachedRecords& owner);
    template <class T>
    static std::vector<T*> findAll(const std::shared_ptr<FeSqlite>& database, const std::string& sql, FeDetachedRecords& owner)
    {
        std::vector<T*> out;
        for (FeBase* record : findAll(T::entityClass(), database, sql, owner)) out.push_back(static_cast<T*>(record));
        return out;
    }
    // Seeds records from a property list: an array of dictionaries of initial values, each made,
    // given postCreate and saved, all in one savepoint. A seed may not carry "identifier".
    static void load(const FeEntityClass& entity, const std::string& path);
    static void load(const FeEntityClass& entity, const fe::Array& seeds);
    // Hands a detached record to the default connection's new-record set, so that saveNew can
    // insert it and move it into the identity map; answers the record.
    static FeBase* adopt(std::unique_ptr<FeBase> record);

    // Tells the record's own observers, then the class-level key observers of its entity
    // (FeEntityClass::observeKeyChanges), of the key and of the keys derived from it. Hides
    // fe::Observable's version so that every setter of an entity reaches both; nothing is sent to
    // the class once an observer of the record has destroyed it.
    void didChangeValueForKey(const std::string& key);

    // The token FeLink watches; made on first use, gone with the record.
    std::weak_ptr<void> livenessToken() const;

protected:
    FeBase() = default;

    // Row writes, on the default connection. insertRow runs the INSERT (every column but the
    // identifier) and answers the new row identifier; replaceRow writes the whole row with its
    // identifier; writeDeletedFlag writes the deleted column only; deleteRow deletes by identifier.
    virtual int64_t insertRow(FeSqlite& database) = 0;
    virtual void replaceRow(FeSqlite& database) = 0;
    virtual void writeDeletedFlag(FeSqlite& database) = 0;
    virtual void deleteRow(FeSqlite& database) = 0;
    // Re-reads the record from its row after a rollback (as updateFromStatement); false when the row
    // is missing. Links should be kept and the record marked dirty where they differ from the row.
    virtual bool reloadRow(FeSqlite& database) = 0;

    // Reads. readInitialValues and readRow set fields directly (no notifications); readRow reads
    // identifier, attributes, deleted and modified. resolveLinks sets the to-one links from the row:
    // from the default database when `owner` is null, else detached into `owner`.
    // updateFromStatement refreshes a mapped record through its setters, modified last; its links
    // are kept. linksDifferFromRow answers whether a kept link names another target than the row
    // does (a link change not written yet): such a record stays dirty, so that the change is not
    // lost when a finder reads its row again.
    virtual void readInitialValues(const fe::Dictionary& values, const FeLinkValues& links) {}
    virtual void readRow(const FeSqliteStatement& statement) = 0;
    virtual void resolveLinks(const FeSqliteStatement& statement, FeDetachedRecords* owner) {}
    virtual void updateFromStatement(const FeSqliteStatement& statement) = 0;
    virtual bool linksDifferFromRow(const FeSqliteStatement& statement) const { return false; }

    // Relationships; empty here.
    virtual void saveHasOneReferences() {}
    virtual void saveHasManyReferences() {}
    virtual void deleteHasManyReferences() {}
    virtual void undeleteHasManyReferences() {}
    virtual void removeHasManyReferences() {}
    // Belongs-to: leave the parent's cached list (delete) or rejoin it (undelete).
    virtual void leaveParentLists() {}
    virtual void joinParentLists() {}
    // A rollback took back this record's insert: it is unsaved again. Undoes what the entity's own
    // hooks did for that save beyond its row; must not throw.
    virtual void insertRolledBack() noexcept {}

    // Opens the outermost write's savepoint if it is not open yet; call before any write of one's own.
    static void prepareToWrite(FeSqlite& database);
    // Queues a notification of this record for posting after the current write (at once outside one).
    void queueNotification(FeSqlite& database, const char* name);

    // Setters' common step: the record changed since the last sync and must be written.
    void markChanged()
    {
        m_modified = true;
        m_hasModifiedData = true;
    }
    // Stores `value` when it differs, announcing the key and marking the record; answers whether it
    // changed.
    template <class V>
    bool changeValue(V& member, V value, const char* key)
    {
        if (member == value) return false;
        willChangeValueForKey(key);
        member = std::move(value);
        markChanged();
        didChangeValueForKey(key);
        return true;
    }

    static std::shared_ptr<FeSqlite> requireDefaultDatabase();

    // Fields every entity has; entities read and bind them like their own.
    int64_t m_identifier = kUnsavedIdentifier;
    bool m_deleted = false;
    bool m_modified = false;
    bool m_hasModifiedData = false;

private:
    friend class FeEntityClass;
    friend class FeWriteScope;

    void initWithInitialValues(const fe::Dictionary& values, const FeLinkValues& links);
    void writeNew(FeSqlite& database);
    void writeExisting(FeSqlite& database);
    void updateDeletedFlag(FeSqlite& database, bool deleted);

    bool m_inSave = false;
    bool m_removed = false;
    mutable std::shared_ptr<void> m_alive;
};
