#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "FeObserverToken.h"
#include "FeValue.h"

class FeBase;
class FeDetachedRecords;
class FeIdentityMap;
class FeNewObjectSet;
class FeSqlite;
class FeSqliteStatement;

namespace fe {
class NotificationCenter;
}

// Initial links of a new record by link name, for entities with to-one links.
using FeLinkValues = std::map<std::string, FeBase*>;

// The class side of one stored entity: its entity name ("Class", "Account", ...), how to make an
// empty record, the process-wide switch of its notifications, and the class methods of the
// stored-entity contract that need no SQL of their own. Each entity has exactly one, a function-local
// static answered by its static entityClass(); its address is the object of the notifications that
// speak for the whole class. Everything but the switch works on the default database and fails the
// assertion "default database not set" without one; main thread only.
class FeEntityClass {
public:
    using Factory = std::unique_ptr<FeBase> (*)();

    FeEntityClass(std::string name, Factory factory);
    virtual ~FeEntityClass();
    FeEntityClass(const FeEntityClass&) = delete;
    FeEntityClass& operator=(const FeEntityClass&) = delete;

    const std::string& name() const { return m_name; }
    // A new, empty, unowned record (no initial values read).
    std::unique_ptr<FeBase> make() const;

    // The default connection's containers for this entity.
    FeIdentityMap& existingObjects() const;
    FeNewObjectSet& newObjects() const;
    fe::NotificationCenter& notificationCenter() const;
    void saveAll() const;

    // Notifications of this class are posted only while on (initially on; process-wide, not per
    // connection). Switching answers the previous setting; switching on posts "changed" with the
    // class as object, also when already on.
    bool notificationsEnabled() const { return m_notificationsEnabled.load(); }
    bool setEnableNotification(bool enable) const;
    // Posts "changed" with the class as object when the switch is on.
    void sendChangedNotification() const;

    // Key-value changes of every record of this class, heard through one registration instead of
    // one per record (a live array of 100,000 rows observes its sort and filter keys this way).
    // FeBase::didChangeValueForKey announces here after the record's own observers, once for the
    // key and once for each key derived from it. Records of every connection and detached records
    // are announced alike, whatever the notification switch says: callers filter by key and by the
    // records they hold. Main thread only.
    using KeyChangeCallback = std::function<void(FeBase& record, const std::string& key)>;
    fe::ObserverToken observeKeyChanges(KeyChangeCallback callback) const;
    bool hasKeyObservers() const;
    void announceKeyChange(FeBase& record, const std::string& key) const;

    // A new unsaved record from initial values keyed by property names: dirty, owned by the default
    // connection's new-record set, postCreate run, not saved.
    FeBase* create(const fe::Dictionary& initialValues = {}, const FeLinkValues& initialLinks = {}) const;
    // The record of the statement's current row: the mapped record refreshed from the row, or a new
    // record read from it and entered in the default connection's identity map (before its links are
    // resolved, so a chain of links back to this row finds it).
    FeBase* createWithStatement(FeSqliteStatement& statement) const;
    // A fresh record of the current row outside every identity map, owned by `owner`; its links are
    // resolved on the statement's connection into the same owner.
    FeBase* createWithStatement(FeSqliteStatement& statement, FeDetachedRecords& owner) const;

private:
    std::string m_name;
    Factory m_factory;
    mutable std::atomic<bool> m_notificationsEnabled{true};
    // The key as the name, the record as the object; never posted to from anywhere else.
    std::unique_ptr<fe::NotificationCenter> m_keyChanges;
};
