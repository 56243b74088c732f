#pragma once

#include <string>

class TWDistributedNotificationCenter;

// The conduit's two notifications on the session bus (TLConduitNames.h). The conduit program
// posts them; the application posts them itself only from the actions that imitate a conduit.
// Posting without a session bus does nothing. Main thread only.
class TLConduitNotification {
public:
    // Sends the named notification with the object kConduitIdentifier, at once.
    static void notify(const std::string& name);
    static void notifyConduitStarting();
    static void notifyConduitStopping();

    // The centre of the conduit's signals on the session bus, made on first use.
    static TWDistributedNotificationCenter& center();
};
