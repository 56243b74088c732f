/*
 * Creates records, maps statement rows to records and posts class-wide notifications for one
 * stored entity. The record containers and the notification center are fetched from the default
 * connection by m_name on each call, so no reference to them is kept here. Created records go to
 * the new-record set; rows go through the identity map or to a detached owner. Key changes travel
 * through m_keyChanges, which belongs to this object and not to a connection.
 */
#include "FeEntityClass.h"

#include "FeBase.h"
#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeIdentityMap.h"
#include "FeNotificationCenter.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"

FeEntityClass::FeEntityClass(std::string name, Factory factory)
    : m_name(std::move(name)), m_factory(factory), m_keyChanges(std::make_unique<fe::NotificationCenter>())
{
}

FeEntityClass::~FeEntityClass() = default;

std::unique_ptr<FeBase> FeEntityClass::make() const { return m_factory(); }

FeIdentityMap& FeEntityClass::existingObjects() const
{
    return FeBase::requireDefaultDatabase()->existingObjectsForEntity(m_name);
}

FeNewObjectSet& FeEntityClass::newObjects() const
{
    return FeBase::requireDefaultDatabase()->newObjectsForEntity(m_name);
}

fe::NotificationCenter& FeEntityClass::notificationCenter() const
{
    return FeBase::requireDefaultDatabase()->notificationCenterForEntity(m_name);
}

void FeEntityClass::saveAll() const { FeBase::requireDefaultDatabase()->saveAllForEntity(m_name); }

bool FeEntityClass::setEnableNotification(bool enable) const
{
    // The new setting is stored before posting because sendChangedNotification tests it; in the
    // other order, switching from off to on would post nothing.
    bool old = m_notificationsEnabled.exchange(enable);
    if (enable) sendChangedNotification();
    return old;
}

void FeEntityClass::sendChangedNotification() const
{
    if (!notificationsEnabled()) return;
    notificationCenter().post(FeChangedNotification, this);
}

fe::ObserverToken FeEntityClass::observeKeyChanges(KeyChangeCallback callback) const
{
    // The empty name and null object make this one registration hear every key and record; the
    // callback gets the actual key from n.name.
    return m_keyChanges->addObserver("", nullptr, [callback = std::move(callback)](const fe::Notification& n) {
        // The object is the record announceKeyChange was given, passed through as an identity.
        callback(*const_cast<FeBase*>(static_cast<const FeBase*>(n.object)), n.name);
    });
}

bool FeEntityClass::hasKeyObservers() const { return m_keyChanges->observerCount() != 0; }

void FeEntityClass::announceKeyChange(FeBase& record, const std::string& key) const
{
    if (!hasKeyObservers()) return;
    // The object must go out as a const FeBase*, the type the observer lambda casts back to.
    m_keyChanges->post(key, static_cast<const FeBase*>(&record));
}

FeBase* FeEntityClass::create(const fe::Dictionary& initialValues, const FeLinkValues& initialLinks) const
{
    std::shared_ptr<FeSqlite> db = FeBase::requireDefaultDatabase();
    std::unique_ptr<FeBase> made = make();
    // While the values are applied, `made` still owns the record, so an exception here frees it
    // and leaves the new-record set untouched.
    made->initWithInitialValues(initialValues, initialLinks);
    FeBase* record = db->newObjectsForEntity(m_name).add(std::move(made));
    record->postCreate(initialValues);
    return record;
}

FeBase* FeEntityClass::createWithStatement(FeSqliteStatement& statement) const
{
    std::shared_ptr<FeSqlite> db = FeBase::requireDefaultDatabase();
    int64_t identifier = statement.int64Value(statement.selectIndexForProperty("identifier"));
    FeIdentityMap& map = db->existingObjectsForEntity(m_name);
    if (FeBase* mapped = map.find(MakeKeyForIdentifier(identifier))) {
        FE_ASSERT(!mapped->newRecord(), "existing objects must not be new records.");
        mapped->updateFromStatement(statement);
        // A refreshed record stays dirty only if its links still differ from the row.
        mapped->m_hasModifiedData = mapped->linksDifferFromRow(statement);
        return mapped;
    }
    std::unique_ptr<FeBase> made = make();
    made->readRow(statement);
    int64_t key = MakeKeyForIdentifier(made->identifier());
    FeBase* record = map.insert(key, std::move(made));
    record->resolveLinks(statement, nullptr);
    // Cleared last, so that nothing done while reading the row or resolving links leaves a fresh
    // record dirty.
    record->m_hasModifiedData = false;
    return record;
}

FeBase* FeEntityClass::createWithStatement(FeSqliteStatement& statement, FeDetachedRecords& owner) const
{
    std::unique_ptr<FeBase> made = make();
    made->readRow(statement);
    // The owner takes the record before its links are resolved, so a failure there does not leak
    // it.
    FeBase* record = owner.adopt(std::move(made));
    record->resolveLinks(statement, &owner);
    record->m_hasModifiedData = false;
    return record;
}
