/*
 * Keeps a vector of record pointers in comparator order and a hash set of the same pointers for
 * quick membership tests; the two must change together. updateArray prepares a complete new list
 * with the finder, the filter and a stable sort before it replaces the old one. Between rebuilds,
 * entity notifications and key changes reach handlers that insert, shift or erase a single element
 * and tell the delegate last. The connection is held weakly, so handlers check that it still
 * exists before they use the elements, and m_updating silences them during a rebuild.
 */
#include "FeDynamicArray.h"

#include <algorithm>

#include "FeBase.h"
#include "FeEntityClass.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeNotificationCenter.h"
#include "FeSqlite.h"

namespace {

const std::vector<FeBase*> kNoElements;
const std::any kNoObject;

// Entity notifications carry the record as an identity; the record itself is not const.
FeBase& recordOf(const fe::Notification& notification)
{
    return *const_cast<FeBase*>(static_cast<const FeBase*>(notification.object));
}

class UpdatingGuard {
public:
    // The destructor clears the flag even when the finder throws; otherwise the handlers would
    // stay silent for good.
    explicit UpdatingGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~UpdatingGuard() { m_flag = false; }
    UpdatingGuard(const UpdatingGuard&) = delete;
    UpdatingGuard& operator=(const UpdatingGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace

FeDynamicArray::FeDynamicArray(const FeEntityClass& entity, Finder finder, Comparator comparator, std::string sortKey)
    : m_entity(entity), m_finder(std::move(finder)), m_comparator(std::move(comparator)), m_sortKey(std::move(sortKey))
{
    FE_ASSERT(m_finder != nullptr && m_comparator != nullptr, "a live array needs a finder and a comparator");
    // This registration is on the entity class, not on a connection, so it is made once and
    // outlives a change of default database, while the centre tokens are renewed by observe.
    m_keyToken = m_entity.observeKeyChanges([this](FeBase& record, const std::string& key) { valueChanged(record, key); });
    updateArray();
}

FeDynamicArray::~FeDynamicArray()
{
    m_keyToken.reset();
    m_centreTokens.clear();
}

void FeDynamicArray::setIncludeSelector(IncludeTest test, std::string key, bool usesObject)
{
    m_includeTest = std::move(test);
    m_includeKey = std::move(key);
    m_usesObject = usesObject;
    m_includeObject.reset();
    // Stays last, because the rebuild ends by telling the delegate, which may destroy this array.
    updateArray();
}

void FeDynamicArray::setIncludeObject(std::any object)
{
    m_includeObject = std::move(object);
    updateArray();
}

const std::vector<FeBase*>& FeDynamicArray::array() const
{
    std::shared_ptr<FeSqlite> database = m_database.lock();
    if (!database) return kNoElements;
    database->checkThread();
    return m_elements;
}

size_t FeDynamicArray::count() const { return array().size(); }

FeBase* FeDynamicArray::objectAtIndex(size_t index) const
{
    // With the connection gone this is the empty list, so even index 0 fails the assertion below.
    const std::vector<FeBase*>& elements = array();
    FE_ASSERT(index < elements.size(), "index %zu beyond the %zu elements of the array", index, elements.size());
    return elements[index];
}

bool FeDynamicArray::shouldInclude(const FeBase& record) const
{
    if (m_includeKey.empty() || !m_includeTest) return true;
    return m_includeTest(record, m_usesObject ? m_includeObject : kNoObject);
}

void FeDynamicArray::updateArray()
{
    std::shared_ptr<FeSqlite> database = FeSqlite::defaultDatabase();
    FE_ASSERT(database != nullptr, "default database not set");
    // Filled apart from m_elements, so an exception from the finder, the filter or the comparator
    // leaves the current elements in place.
    std::vector<FeBase*> kept;
    {
        // The inner block ends the guard before the delegate is told: the delegate's own changes
        // must reach the handlers, and the guard must not write to m_updating after the delegate
        // has destroyed the array.
        UpdatingGuard guard(m_updating);
        kept = m_finder();
        if (!m_includeKey.empty() && m_includeTest)
            kept.erase(std::remove_if(kept.begin(), kept.end(), [this](const FeBase* record) { return !shouldInclude(*record); }),
                       kept.end());
        // Stable: records that tie stay in the finder's order.
        std::stable_sort(kept.begin(), kept.end(),
                         [this](const FeBase* a, const FeBase* b) { return sortsBefore(*a, *b); });
    }
    // After "reset", or when another file has become the default since the last rebuild, the
    // array follows the connection its new elements belong to.
    if (database != m_database.lock() || m_centreTokens.empty()) observe(database);
    // Has to follow observe, which empties both containers.
    m_elements = std::move(kept);
    m_members.clear();
    m_members.reserve(m_elements.size());
    m_members.insert(m_elements.begin(), m_elements.end());
    tellDelegate();
}

void FeDynamicArray::observe(const std::shared_ptr<FeSqlite>& database)
{
    // The old elements belong to the previous connection, so they are dropped along with its
    // registrations.
    m_centreTokens.clear();
    m_database = database;
    m_elements.clear();
    m_members.clear();
    fe::NotificationCenter& centre = database->notificationCenterForEntity(m_entity.name());
    auto add = [this](const fe::Notification& n) { objectAdded(recordOf(n)); };
    m_centreTokens.push_back(centre.addObserver(FeCreatedNotification, nullptr, add));
    m_centreTokens.push_back(centre.addObserver(FeUndeletedNotification, nullptr, add));
    m_centreTokens.push_back(
        centre.addObserver(FeDeletedNotification, nullptr, [this](const fe::Notification& n) { objectRemoved(recordOf(n)); }));
    m_centreTokens.push_back(centre.addObserver(FeResetNotification, nullptr, [this](const fe::Notification&) { databaseReset(); }));
    // Only the class-level "changed": bulk work has ended, and what it created or deleted was not
    // announced one by one.
    m_centreTokens.push_back(centre.addObserver(FeChangedNotification, &m_entity, [this](const fe::Notification&) {
        if (!m_updating) updateArray();
    }));
}

bool FeDynamicArray::connectionAlive()
{
    if (!m_database.expired()) return true;
    // The records went with their connection; keep no pointer to them.
    m_elements.clear();
    m_members.clear();
    return false;
}

void FeDynamicArray::objectAdded(FeBase& record)
{
    if (m_updating || !connectionAlive()) return;
    // A rebuild between a save and its (queued) notification may have taken the record in already.
    if (m_members.count(&record) || !shouldInclude(record)) return;
    insertSorted(record);
    tellDelegate();
}

void FeDynamicArray::objectRemoved(FeBase& record)
{
    // connectionAlive comes before the membership test because it empties the set when the
    // connection is gone.
    if (m_updating || !connectionAlive() || !m_members.count(&record)) return;
    removeElement(record);
    tellDelegate();
}

void FeDynamicArray::databaseReset()
{
    if (m_updating) return;
    fe::logInfo(fe::format("databaseReset for %s", m_entity.name().c_str()));
    updateArray();
}

void FeDynamicArray::valueChanged(FeBase& record, const std::string& key)
{
    // Key changes arrive for records of the entity that are not in the array too; the set lookup
    // turns those away before the filter or the comparator runs.
    if (m_updating || !m_members.count(&record) || !connectionAlive()) return;
    if (!m_includeKey.empty() && key == m_includeKey && !shouldInclude(record)) {
        removeElement(record);
        tellDelegate();
        return;
    }
    // Also reached when the include key is the sort key and the record still passes the filter.
    if (key == m_sortKey) {
        moveSorted(record);
        tellDelegate();
    }
}

void FeDynamicArray::insertSorted(FeBase& record)
{
    // With keys 1, 2, 2, 3 a new 2 goes in at index 3, behind its equals.
    auto at = std::upper_bound(m_elements.begin(), m_elements.end(), &record,
                               [this](const FeBase* a, const FeBase* b) { return sortsBefore(*a, *b); });
    m_elements.insert(at, &record);
    m_members.insert(&record);
}

void FeDynamicArray::moveSorted(FeBase& record)
{
    // Only this record can be out of place, so the elements on either side of it are still sorted
    // and each side can be searched by halving.
    auto less = [this](const FeBase* a, const FeBase* b) { return sortsBefore(*a, *b); };
    auto at = std::find(m_elements.begin(), m_elements.end(), &record);
    if (at == m_elements.end()) return;
    auto next = at + 1;
    if (at != m_elements.begin() && less(&record, *(at - 1))) {
        // Behind the last of the earlier elements that do not sort after it.
        auto to = std::upper_bound(m_elements.begin(), at, &record, less);
        // Keys 1, 3, 5, 7 whose 7 becomes 2 read 1, 3, 5, 2; `to` is the slot of 3, and the
        // rotation gives 1, 2, 3, 5.
        std::rotate(to, at, next);
    } else if (next != m_elements.end() && less(*next, &record)) {
        auto to = std::upper_bound(next, m_elements.end(), &record, less);
        // Keys 1, 3, 5, 7 whose 1 becomes 6 read 6, 3, 5, 7; `to` is the slot of 7, and the
        // rotation gives 3, 5, 6, 7.
        std::rotate(at, next, to);
    }
    // Otherwise it is still in order where it stands; moving it among its equals would only swap
    // rows that tie.
}

void FeDynamicArray::removeElement(FeBase& record)
{
    // Searched by address from the front: the record's sort key may just have changed, so a search
    // that relies on the order could miss it.
    auto at = std::find(m_elements.begin(), m_elements.end(), &record);
    if (at != m_elements.end()) m_elements.erase(at);
    m_members.erase(&record);
}

void FeDynamicArray::tellDelegate()
{
    if (m_delegate) m_delegate->arrayChanged();
}
