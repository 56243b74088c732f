/*
 * Pins the names shared with the conduit, then sends the starting and stopping notifications and
 * listens for them over a second bus connection. The listener is built from literal names instead
 * of the constants, so a changed constant breaks delivery as well as the pinning test. The names
 * heard are collected in order and compared at the end.
 */
#include "TLConduitNotification.h"

#include <vector>

#include "TLConduitNames.h"
#include "TWAppTest.h"
#include "TWDBusTestSupport.h"
#include "TWDistributedNotificationCenter.h"

namespace {

// The conduit is another program: these values are the interface with it.
TEST(TLConduitNames, ArePinned)
{
    EXPECT_STREQ("conduit_starting", kConduitStarting);
    EXPECT_STREQ("conduit_stopping", kConduitStopping);
    EXPECT_STREQ("com.quenvik.tellomar.conduit", kConduitIdentifier);
    EXPECT_STREQ("/com/quenvik/tellomar/conduit", kConduitSignalPath);
    EXPECT_STREQ("com.quenvik.tellomar.conduit", kConduitSignalInterface);
    EXPECT_STREQ("com.quenvik.conduit_messaging", kConduitMessagingName);
    EXPECT_STREQ("/", kConduitMessagingPath);
    EXPECT_STREQ("com.quenvik.TLConduitMessaging", kConduitMessagingInterface);
    EXPECT_STREQ("ping", kConduitPingMethod);
    EXPECT_EQ(10000, kConduitReplyTimeoutMilliseconds);
}

// Another program listening with the literal names hears both notifications as the conduit
// would send them.
TEST(TLConduitNotification, ReachesAnotherProgramUnderTheConduitsNames)
{
    TW_SKIP_WITHOUT_SESSION_BUS();
    // Declared outside the inner block because it is compared after the listener is gone.
    std::vector<std::string> heard;
    {
        // The block ends the lifetime of the observers, the listener and this handle before the
        // connection is closed by name below.
        QDBusConnection other = TWOtherBusConnection(QStringLiteral("listener"));
        TWDistributedNotificationCenter listener(other, QStringLiteral("/com/quenvik/tellomar/conduit"),
                                                 QStringLiteral("com.quenvik.tellomar.conduit"));
        auto record = [&](const std::string& name, const std::string&) { heard.push_back(name); };
        fe::ObserverToken starting = listener.addObserver("conduit_starting", "com.quenvik.tellomar.conduit", record);
        fe::ObserverToken stopping = listener.addObserver("conduit_stopping", "com.quenvik.tellomar.conduit", record);

        // Both observers must exist before this call, as a signal sent earlier would not reach
        // them.
        TLConduitNotification::notifyConduitStarting();
        TLConduitNotification::notifyConduitStopping();
        // Delivery is asynchronous, so the test waits until both names have arrived instead of
        // checking at once.
        EXPECT_TRUE(TWWaitForBus([&] { return heard.size() >= 2; }));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    // Comparing the whole vector also checks the order and that neither name was recorded twice by
    // then.
    EXPECT_EQ((std::vector<std::string>{"conduit_starting", "conduit_stopping"}), heard);
}

}  // namespace
