#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FeObserverToken.h"

namespace fe {

// Key-value observation, sent by hand: an object's setters call willChangeValueForKey and
// didChangeValueForKey themselves, and only when the value really changes. Observers of a key
// hear its changes and the changes of the keys it depends on (keysAffectedBy). Delivery is
// synchronous, in registration order, to a snapshot of the observers. The registry is made on
// first observation, so unobserved objects cost one pointer.
class Observable {
public:
    using Callback = std::function<void(Observable& object, const std::string& key)>;

    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable();

    ObserverToken observeValue(const std::string& key, Callback callback);

    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);

    bool hasObservers() const;

protected:
    // Keys whose value is derived from `key` and so change with it ("fullName" from "name").
    virtual std::vector<std::string> keysAffectedBy(const std::string& key) const { return {}; }

private:
    class Registry;
    void deliver(Registry& registry, const std::string& key);
    std::shared_ptr<Registry> m_registry;
};

}  // namespace fe
