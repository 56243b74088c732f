/*
 * Keeps a list of observers and calls the matching ones, in order, on the thread that posts. The
 * list lives in a Registry held by shared pointer, which is also handed to each ObserverToken
 * together with the entry's id. post walks a copy of the list whose entries are shared with the
 * original, so clearing an entry's active flag takes effect even in a delivery already under way.
 */
#include "FeNotificationCenter.h"

#include <vector>

namespace fe {

class NotificationCenter::Registry : public detail::RegistryBase {
public:
    struct Entry {
        uint64_t id;
        std::string name;
        const void* object;
        Callback callback;
        bool active = true;
    };

    void remove(uint64_t id) override
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->active = false;
                entries.erase(it);
                return;
            }
        }
    }

    std::vector<std::shared_ptr<Entry>> entries;
    // Ids only count upwards, so a removed observer's id is not given to a later one.
    uint64_t nextId = 1;
};

NotificationCenter::NotificationCenter() : m_registry(std::make_shared<Registry>()) {}

NotificationCenter::~NotificationCenter()
{
    // Stops a post still in progress from calling the remaining observers once the centre is gone.
    for (auto& entry : m_registry->entries) entry->active = false;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, const void* object, Callback callback)
{
    auto entry = std::make_shared<Registry::Entry>(Registry::Entry{m_registry->nextId++, name, object, std::move(callback)});
    m_registry->entries.push_back(entry);
    return ObserverToken(m_registry, entry->id);
}

void NotificationCenter::post(const Notification& notification)
{
    // Keep the registry alive even if an observer destroys this centre while it is being posted to.
    std::shared_ptr<Registry> registry = m_registry;
    // Callbacks may add or remove observers, which would invalidate iterators into the live list.
    // The copy also keeps a callback alive while it runs, even if it removes itself.
    std::vector<std::shared_ptr<Registry::Entry>> snapshot = registry->entries;
    for (const auto& entry : snapshot) {
        if (!entry->active) continue;
        if (!entry->name.empty() && entry->name != notification.name) continue;
        if (entry->object && entry->object != notification.object) continue;
        entry->callback(notification);
    }
}

void NotificationCenter::post(const std::string& name, const void* object, Dictionary userInfo)
{
    post(Notification{name, object, std::move(userInfo)});
}

size_t NotificationCenter::observerCount() const { return m_registry->entries.size(); }

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter sCenter;
    return sCenter;
}

}  // namespace fe
