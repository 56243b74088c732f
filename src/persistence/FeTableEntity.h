#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FeBase.h"
#include "FeChildren.h"
#include "FeEntityTable.h"
#include "FeField.h"

class FeDetachedRecords;
class FeSqlite;

// The base of every table-driven entity: FeBase's hooks written once against the entity's
// FeEntityTable. From the field table it binds and reads rows, writes them with the table's texts,
// resolves and saves links, loads, saves and cascades child lists, keeps the parents' cached lists
// in step with belongs-to links, answers key-value access by key, compares and describes records.
// Entities derive through FeEntity<T>, which adds the typed class-side finders.
//
// Behaviour beyond the stored-entity contract:
// - Links: a link column of 0 is no link (no row has identifier 0) and is resolved without a query;
//   "<link>Id" in the initial values wins over a link given by object. Links never own.
// - An unsaved belongs-to parent is saved before its child, so that the child's link column holds
//   the parent's real identifier (the parent's save saves the child on the way).
// - delete loads a never-loaded child list before cascading; remove removes every child row,
//   soft-deleted ones included; adding a child appends it only when absent.
// - Comparisons are strict weak orderings (text ignoring case with none as "", none dates first).
// - description describes linked records and children one level deep (without their own links).
//
// Ownership and threads as FeBase.
class FeTableEntity : public FeBase {
public:
    virtual const FeEntityTable& table() const = 0;
    const FeEntityClass& entity() const override { return table(); }

    // Key-value access. Attributes answer their value (none as the null value); a link answers its
    // target's identifier (0 for none). Setting goes through the setter's rule. Unknown keys fail an
    // assertion.
    fe::Value valueForKey(std::string_view key) const;
    void setValueForKey(std::string_view key, const fe::Value& value);
    FeTableEntity* linkForKey(std::string_view key) const;
    // Sets a to-one link as its setter does: nothing for the same target; else announces the key,
    // marks the record and, for a belongs-to link, moves it from the old parent's list to the new.
    void setLinkForKey(std::string_view key, FeTableEntity* target);

    // The cached children of a list, loaded on first use (non-deleted, identifier order).
    std::vector<FeTableEntity*> childrenForKey(std::string_view list);
    // Every child row including soft-deleted ones, read afresh; never cached.
    std::vector<FeTableEntity*> childrenWithDeletedForKey(std::string_view list);
    bool childrenLoaded(std::string_view list) const;
    // add sets the child's belongs-to link to this record, remove sets it to none.
    void addChild(std::string_view list, FeTableEntity* child);
    void removeChild(std::string_view list, FeTableEntity* child);
    // The list side of a belongs-to change: adding loads the list if needed and appends the child
    // when absent; removing takes it out of a loaded list.
    void addingChild(std::string_view list, FeTableEntity* child);
    void removingChild(std::string_view list, FeTableEntity* child);

    // Negative, zero or positive as this record's value of `key` sorts before, with or after the
    // other's.
    int compareByKey(std::string_view key, const FeTableEntity& other) const;

    std::string description() const override;
    void bindToStatement(FeSqliteStatement& statement) const override;

    // Class side, on the default database unless a connection is given.
    static FeTableEntity* create(const FeEntityTable& table, const fe::Dictionary& values = {}, const FeLinkValues& links = {});
    static FeTableEntity* find(const FeEntityTable& table, int64_t identifier);
    // Read from `database` outside every identity map, owned by `owner`; a new record on every call.
    static FeTableEntity* find(const FeEntityTable& table, int64_t identifier, const std::shared_ptr<FeSqlite>& database,
                               FeDetachedRecords& owner);
    static std::vector<FeTableEntity*> findAll(const FeEntityTable& table);
    static std::vector<FeTableEntity*> findAllWithDeleted(const FeEntityTable& table);
    // By a field with a finder: text compared with LIKE (the value escaped, so it matches only
    // itself, ignoring ASCII case), links by the target's identifier, the rest by equality.
    static std::vector<FeTableEntity*> findAllBy(const FeEntityTable& table, std::string_view key, const fe::Value& value);
    static std::vector<FeTableEntity*> findAllWithDeletedBy(const FeEntityTable& table, std::string_view key, const fe::Value& value);
    static FeTableEntity* findFirstBy(const FeEntityTable& table, std::string_view key, const fe::Value& value);
    // Loads the child list `key` of every saved record of `parents` (records of one table) that has
    // not loaded it yet: the same children each one's first use would read, but a few hundred
    // parents per query instead of one query each. Lists already loaded are left as they are.
    static void loadChildrenOf(const std::vector<FeTableEntity*>& parents, std::string_view key);
    // Counts soft-deleted rows too.
    static int count(const FeEntityTable& table);
    // Rows only; records in memory keep their flags.
    static void clearModified(const FeEntityTable& table, const std::shared_ptr<FeSqlite>& database = nullptr);
    static void purgeDeleted(const FeEntityTable& table, const std::shared_ptr<FeSqlite>& database = nullptr);

protected:
    FeTableEntity() = default;

    int64_t insertRow(FeSqlite& database) override;
    void replaceRow(FeSqlite& database) override;
    void writeDeletedFlag(FeSqlite& database) override;
    void deleteRow(FeSqlite& database) override;
    bool reloadRow(FeSqlite& database) override;
    void readInitialValues(const fe::Dictionary& values, const FeLinkValues& links) override;
    void readRow(const FeSqliteStatement& statement) override;
    void resolveLinks(const FeSqliteStatement& statement, FeDetachedRecords* owner) override;
    void updateFromStatement(const FeSqliteStatement& statement) override;
    bool linksDifferFromRow(const FeSqliteStatement& statement) const override;
    void saveHasOneReferences() override;
    void saveHasManyReferences() override;
    void deleteHasManyReferences() override;
    void undeleteHasManyReferences() override;
    void removeHasManyReferences() override;
    void leaveParentLists() override;
    void joinParentLists() override;

    // Typed helpers for the entities' own accessors.
    template <class T>
    T* linkAs(std::string_view key) const
    {
        return static_cast<T*>(linkForKey(key));
    }
    template <class T>
    std::vector<T*> childrenAs(std::string_view list)
    {
        std::vector<T*> out;
        for (FeTableEntity* child : childrenForKey(list)) out.push_back(static_cast<T*>(child));
        return out;
    }
    template <class T>
    std::vector<T*> childrenWithDeletedAs(std::string_view list)
    {
        std::vector<T*> out;
        for (FeTableEntity* child : childrenWithDeletedForKey(list)) out.push_back(static_cast<T*>(child));
        return out;
    }

    // The setters' step: stores `value` when it differs, announcing the key and marking the record,
    // then tells didChangeKey; answers whether it changed.
    template <class V>
    bool changeField(V& member, V value, const char* key)
    {
        if (!changeValue(member, std::move(value), key)) return false;
        didChangeKey(key);
        return true;
    }
    // Called after an attribute or link changed through changeField, setValueForKey,
    // updateFromStatement or setLinkForKey (not after setDeleted or setModified); for rules that
    // follow every change of a key, such as a per-column change flag.
    virtual void didChangeKey(std::string_view key) {}

private:
    template <auto>
    friend struct FeFieldAccess;

    std::string describe(bool withLinks) const;
    static std::vector<FeTableEntity*> cached(const FeChildren& children);
    static std::vector<FeTableEntity*> run(const FeEntityTable& table, const std::string& sql, const FeField* field,
                                           const fe::Value* value);
    void loadChildren(const FeChildList& list);
};

template <auto Member>
bool FeFieldAccess<Member>::change(FeTableEntity& r, Value value, const char* key)
{
    return r.changeField(ref(r), std::move(value), key);
}
