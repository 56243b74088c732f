#pragma once

#include <QDBusConnection>

#include "TLConduitNames.h"

// Asks the conduit program whether it is synchronising: a "ping" call to its messaging service
// (TLConduitNames.h) that must answer true within the reply time-out. The call never starts a
// service and blocks without running the event loop, so nothing else happens on the calling
// thread meanwhile. No bus, no owner of the name (answered at once by the bus), an error, a wrong
// answer or the time-out: not running. Any thread that may block; normally the main thread.
class TLConduitMessagingClient {
public:
    explicit TLConduitMessagingClient(QDBusConnection connection = QDBusConnection::sessionBus(),
                                      int replyTimeoutMilliseconds = kConduitReplyTimeoutMilliseconds);

    bool conduitIsRunning() const;

    int replyTimeoutMilliseconds() const { return m_replyTimeoutMilliseconds; }

private:
    QDBusConnection m_connection;
    int m_replyTimeoutMilliseconds;
};
