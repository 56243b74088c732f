#pragma once

#include <functional>
#include <memory>
#include <string>

#include "FeObserverToken.h"
#include "FeValue.h"

namespace fe {

struct Notification {
    std::string name;
    // Identity of the sender (a record, an entity class tag, a document); compared, never owned.
    const void* object = nullptr;
    Dictionary userInfo;
};

// Synchronous named notifications with an object filter. Observers run on the posting thread, in
// registration order; each post delivers to a snapshot of the observers, skipping any removed
// during the post, and observers added during a post first hear the next one. Not thread-safe:
// one centre belongs to one thread (the default centre to the main thread).
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name hears every name; a null object hears every sender.
    ObserverToken addObserver(const std::string& name, const void* object, Callback callback);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr, Dictionary userInfo = {});

    size_t observerCount() const;

    // The process's own centre (preferences, base currency, icons, register balances).
    static NotificationCenter& defaultCenter();

private:
    class Registry;
    std::shared_ptr<Registry> m_registry;
};

}  // namespace fe
