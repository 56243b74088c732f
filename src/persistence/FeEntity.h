#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeIdentityMap.h"
#include "FeSqliteStatement.h"
#include "FeTableEntity.h"

// The typed class side of a table-driven entity. An entity T derives from FeEntity<T>, keeps its
// columns as members (int, int64_t, bool, double; std::optional of fe::Date, std::string or
// fe::Data; FeLink<Target> for to-one links; FeChildren for child lists), and declares them once in
// its static entityTable() (see FeEntityTable). Its getters read the members; its setters call
// changeField(member, value, "key") for attributes and setLinkForKey("key", target) for links;
// its child lists answer childrenAs<Child>("list"). Everything else comes from here and from
// FeTableEntity. Named finders are one-line wrappers:
//
//   static TLEClass* findFirstByName(const std::string& name) { return findFirstBy("name", name); }
//
// Finders run on the default database (assertion "default database not set" without one) and
// answer identity-mapped records; the readers taking a connection answer detached records owned by
// the given FeDetachedRecords.
template <class T>
class FeEntity : public FeTableEntity {
public:
    static const FeEntityClass& entityClass() { return T::entityTable(); }
    const FeEntityTable& table() const override { return T::entityTable(); }

    static T* create(const fe::Dictionary& values = {}, const FeLinkValues& links = {})
    {
        return static_cast<T*>(FeTableEntity::create(T::entityTable(), values, links));
    }
    // The mapped record, else the row read and mapped; null when there is no row. Finds soft-deleted
    // records too.
    static T* find(int64_t identifier) { return static_cast<T*>(FeTableEntity::find(T::entityTable(), identifier)); }
    // From another connection, outside every identity map: a new record on every call.
    static T* find(int64_t identifier, const std::shared_ptr<FeSqlite>& database, FeDetachedRecords& owner)
    {
        return static_cast<T*>(FeTableEntity::find(T::entityTable(), identifier, database, owner));
    }
    static std::vector<T*> findAll() { return cast(FeTableEntity::findAll(T::entityTable())); }
    static std::vector<T*> findAllWithDeleted() { return cast(FeTableEntity::findAllWithDeleted(T::entityTable())); }
    static std::vector<T*> findAllBy(std::string_view key, const fe::Value& value)
    {
        return cast(FeTableEntity::findAllBy(T::entityTable(), key, value));
    }
    static std::vector<T*> findAllWithDeletedBy(std::string_view key, const fe::Value& value)
    {
        return cast(FeTableEntity::findAllWithDeletedBy(T::entityTable(), key, value));
    }
    static T* findFirstBy(std::string_view key, const fe::Value& value)
    {
        return static_cast<T*>(FeTableEntity::findFirstBy(T::entityTable(), key, value));
    }
    static int count() { return FeTableEntity::count(T::entityTable()); }
    static void clearModified() { FeTableEntity::clearModified(T::entityTable()); }
    static void purgeDeleted() { FeTableEntity::purgeDeleted(T::entityTable()); }
    static void clearModifiedFromDB(const std::shared_ptr<FeSqlite>& database)
    {
        FE_ASSERT(database != nullptr, "default database not set");
        FeTableEntity::clearModified(T::entityTable(), database);
    }
    static void purgeDeletedFromDB(const std::shared_ptr<FeSqlite>& database)
    {
        FE_ASSERT(database != nullptr, "default database not set");
        FeTableEntity::purgeDeleted(T::entityTable(), database);
    }

    // The record of the statement's current row: identity-mapped, or (with an owner) detached.
    static T* createWithStatement(FeSqliteStatement& statement)
    {
        return static_cast<T*>(T::entityTable().createWithStatement(statement));
    }
    static T* createWithStatement(FeSqliteStatement& statement, FeDetachedRecords& owner)
    {
        return static_cast<T*>(T::entityTable().createWithStatement(statement, owner));
    }

    static FeIdentityMap& existingObjects() { return T::entityTable().existingObjects(); }
    static FeNewObjectSet& newObjects() { return T::entityTable().newObjects(); }
    static fe::NotificationCenter& notificationCenter() { return T::entityTable().notificationCenter(); }
    static void saveAll() { T::entityTable().saveAll(); }
    static bool setEnableNotification(bool enable) { return T::entityTable().setEnableNotification(enable); }
    static void sendChangedNotification() { T::entityTable().sendChangedNotification(); }
    static std::vector<std::string> keys() { return T::entityTable().keys(); }
    static const std::string& createTableSqlText() { return T::entityTable().createTableSqlText(); }

protected:
    FeEntity() = default;

    // The factory of the entity's table.
    static std::unique_ptr<FeBase> make() { return std::unique_ptr<FeBase>(new T); }

private:
    static std::vector<T*> cast(const std::vector<FeTableEntity*>& records)
    {
        std::vector<T*> out;
        out.reserve(records.size());
        for (FeTableEntity* record : records) out.push_back(static_cast<T*>(record));
        return out;
    }
};
