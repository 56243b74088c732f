#include "FeObservable.h"

namespace fe {

class Observable::Registry : public detail::RegistryBase {
public:
    struct Entry {
        uint64_t id;
        std::string key;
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
    uint64_t nextId = 1;
    bool objectAlive = true;
};

Observable::~Observable()
{
    if (m_registry) {
        m_registry->objectAlive = false;
        for (auto& entry : m_registry->entries) entry->active = false;
    }
}

ObserverToken Observable::observeValue(const std::string& key, Callback callback)
{
    if (!m_registry) m_registry = std::make_shared<Registry>();
    auto entry = std::make_shared<Registry::Entry>(Registry::Entry{m_registry->nextId++, key, std::move(callback)});
    m_registry->entries.push_back(entry);
    return ObserverToken(m_registry, entry->id);
}

void Observable::willChangeValueForKey(const std::string&) {}

void Observable::didChangeValueForKey(const std::string& key)
{
    if (!m_registry || m_registry->entries.empty()) return;
    // An observer may destroy this object (a record deleted in reaction to its own change). So the
    // dependent keys are asked for first and delivery works on a local reference to the registry:
    // once the destructor has marked the registry, nothing below touches the object.
    std::shared_ptr<Registry> registry = m_registry;
    std::vector<std::string> keys = keysAffectedBy(key);
    keys.insert(keys.begin(), key);
    for (const std::string& changed : keys) {
        if (!registry->objectAlive) return;
        deliver(*registry, changed);
    }
}

void Observable::deliver(Registry& registry, const std::string& key)
{
    std::vector<std::shared_ptr<Registry::Entry>> snapshot = registry.entries;
    for (const auto& entry : snapshot) {
        if (!registry.objectAlive) return;
        if (entry->active && entry->key == key) entry->callback(*this, key);
    }
}

bool Observable::hasObservers() const { return m_registry && !m_registry->entries.empty(); }

}  // namespace fe
