/*
 * Both named helpers go through notify, which posts on the one shared centre with the conduit's
 * fixed object.
 */
#include "TLConduitNotification.h"

#include "TLConduitNames.h"
#include "TWDistributedNotificationCenter.h"

void TLConduitNotification::notify(const std::string& name) { center().post(name, kConduitIdentifier); }

void TLConduitNotification::notifyConduitStarting() { notify(kConduitStarting); }

void TLConduitNotification::notifyConduitStopping() { notify(kConduitStopping); }

TWDistributedNotificationCenter& TLConduitNotification::center()
{
    // A function-local static, so every caller gets the same centre, built with the session bus
    // connection of the first call.
    static TWDistributedNotificationCenter sCenter(QDBusConnection::sessionBus(), QString::fromLatin1(kConduitSignalPath),
                                                   QString::fromLatin1(kConduitSignalInterface));
    return sCenter;
}
