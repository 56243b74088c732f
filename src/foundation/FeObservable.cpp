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
};

Observable::~Observable()
{
    if (m_registry)
        for (auto& entry : m_registry->entries) entry->active = false;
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
    deliver(key);
    for (const std::string& dependent : keysAffectedBy(key)) deliver(dependent);
}

void Observable::deliver(const std::string& key)
{
    std::shared_ptr<Registry> registry = m_registry;
    std::vector<std::shared_ptr<Registry::Entry>> snapshot = registry->entries;
    for (const auto& entry : snapshot) {
        if (entry->active && entry->key == key) entry->callback(*this, key);
    }
}

bool Observable::hasObservers() const { return m_registry && !m_registry->entries.empty(); }

}  // namespace fe
