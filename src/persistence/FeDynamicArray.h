#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "FeObserverToken.h"

class FeBase;
class FeEntityClass;
class FeSqlite;

// Told by a live array after every change of its elements. The array does not own its delegate.
class FeDynamicArrayDelegate {
public:
    virtual ~FeDynamicArrayDelegate() = default;
    // May destroy the array that calls it.
    virtual void arrayChanged() = 0;
};

// A sorted, optionally filtered list of the records of one entity that keeps itself current. It
// fills itself from a finder, adds records as they are created or undeleted, removes them as they
// are deleted, moves an element whose sort key changes, drops one whose include key changes so that
// it stops passing, and rebuilds on "reset" and on the class-level "changed" that ends bulk work.
// A record that starts to pass the filter waits for the next rebuild; per-record "changed" is not
// followed.
//
// Cost: a rebuild runs the finder and one stable sort. Afterwards no element is sorted again: an
// added or moved record goes to the upper bound of its key, so ties keep their order and a new
// record follows its equals. Elements are not observed one by one: one class-level key
// registration (FeEntityClass::observeKeyChanges) is filtered by key and by a membership set.
//
// Ownership: the elements are records owned by the connection the array took when it last rebuilt
// (the default database then); the array holds neither them nor the connection. Its registrations
// are tokens on that connection's entity centre and on the entity class; they go with the array and
// are inert once the connection is gone, and from then on the array reads as empty. The delegate
// is not owned either.
//
// Re-entrancy: observers and the delegate may save records, rebuild this array or destroy it
// while it is telling them; nothing of the array is touched after the delegate is told.
//
// Threads: main thread (the default connection's) only; every operation checks the thread of the
// connection, so use on another thread raises fe::InternalInconsistency. A rebuild without a
// default database fails the assertion "default database not set"; finder failures (SQLite
// exceptions) pass through and leave the array as it was.
class FeDynamicArray {
public:
    // Answers every candidate record (for example all non-deleted transactions).
    using Finder = std::function<std::vector<FeBase*>()>;
    // Negative when `a` sorts before `b`, zero for a tie, positive when after.
    using Comparator = std::function<int(const FeBase& a, const FeBase& b)>;
    // Answers whether to keep `record`. `object` is the include object when the filter uses one,
    // else empty; it is empty too until setIncludeObject, so the test must accept an empty object.
    using IncludeTest = std::function<bool(const FeBase& record, const std::any& object)>;

    // Makes and fills the array. `sortKey` is the property whose change moves an element.
    FeDynamicArray(const FeEntityClass& entity, Finder finder, Comparator comparator, std::string sortKey);
    ~FeDynamicArray();
    FeDynamicArray(const FeDynamicArray&) = delete;
    FeDynamicArray& operator=(const FeDynamicArray&) = delete;

    // Installs the filter and rebuilds. The filter is active only while `key` (the property whose
    // change can drop an element) is not empty. Drops the include object: set it afterwards.
    void setIncludeSelector(IncludeTest test, std::string key, bool usesObject);
    // Replaces the filter's argument (a record pointer, a shared filter object, ...) and rebuilds.
    void setIncludeObject(std::any object);
    const std::any& includeObject() const { return m_includeObject; }
    const std::string& includeKey() const { return m_includeKey; }
    const std::string& sortKey() const { return m_sortKey; }

    // The live, sorted elements (not a copy): changes with every notification. Empty once the
    // connection of the elements is gone.
    const std::vector<FeBase*>& array() const;
    size_t count() const;
    // Fails an assertion when `index` is not below count().
    FeBase* objectAtIndex(size_t index) const;
    template <class T>
    T* objectAtIndex(size_t index) const
    {
        return static_cast<T*>(objectAtIndex(index));
    }

    FeDynamicArrayDelegate* delegate() const { return m_delegate; }
    // Not owned: a delegate that goes first clears itself here.
    void setDelegate(FeDynamicArrayDelegate* delegate) { m_delegate = delegate; }

    // Without an include key every record passes; otherwise the include test decides.
    bool shouldInclude(const FeBase& record) const;
    // Rebuilds from the finder on the current default database and tells the delegate.
    void updateArray();

    // Adapters for typed class members: finder(&TLEAccount::accounts) and
    // comparator(&TLEAccount::compareByIdentifier).
    template <class T>
    static Finder finder(std::vector<T*> (*find)())
    {
        return [find] {
            std::vector<T*> found = find();
            return std::vector<FeBase*>(found.begin(), found.end());
        };
    }
    template <class T>
    static Comparator comparator(int (T::*compare)(const T&) const)
    {
        return [compare](const FeBase& a, const FeBase& b) {
            return (static_cast<const T&>(a).*compare)(static_cast<const T&>(b));
        };
    }

private:
    // Notification handlers: "created" and "undeleted", "deleted", "reset".
    void objectAdded(FeBase& record);
    void objectRemoved(FeBase& record);
    void databaseReset();
    void valueChanged(FeBase& record, const std::string& key);

    // Registers on `database`'s centre for the entity, dropping the registrations on the old one.
    void observe(const std::shared_ptr<FeSqlite>& database);
    // False (and the array emptied) once the elements' connection is gone.
    bool connectionAlive();
    void insertSorted(FeBase& record);
    void moveSorted(FeBase& record);
    void removeElement(FeBase& record);
    bool sortsBefore(const FeBase& a, const FeBase& b) const { return m_comparator(a, b) < 0; }
    // Must be the last thing a handler does: the delegate may destroy the array.
    void tellDelegate();

    const FeEntityClass& m_entity;
    Finder m_finder;
    Comparator m_comparator;
    std::string m_sortKey;
    IncludeTest m_includeTest;
    std::any m_includeObject;
    std::string m_includeKey;
    bool m_usesObject = false;
    FeDynamicArrayDelegate* m_delegate = nullptr;

    std::weak_ptr<FeSqlite> m_database;
    std::vector<FeBase*> m_elements;
    std::unordered_set<const FeBase*> m_members;
    // Set while the finder runs: what it refreshes is in the rebuild's result anyway.
    bool m_updating = false;

    // Last, so that they go first.
    std::vector<fe::ObserverToken> m_centreTokens;
    fe::ObserverToken m_keyToken;
};
