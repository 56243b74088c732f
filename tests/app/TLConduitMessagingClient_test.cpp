/*
 * Runs the client's conduitIsRunning() against a fake ping service on the session bus. The
 * service's answer is chosen per test: true, false, a text or silence, and only true may count as
 * running. Two more tests leave the name without an owner or give the client a connection that
 * never opened. Tests that need a session bus skip themselves when there is none.
 */
#include "TLConduitMessagingClient.h"

#include <QElapsedTimer>

#include "TWAppTest.h"
#include "TWDBusTestSupport.h"

namespace {

using Answer = TWConduitPingService::Answer;

std::unique_ptr<TWConduitPingService> conduitService(Answer answer)
{
    return std::make_unique<TWConduitPingService>(answer, QStringLiteral("com.quenvik.conduit_messaging"), QStringLiteral("/"),
                                                  QStringLiteral("com.quenvik.TLConduitMessaging"));
}

TEST(TLConduitMessagingClient, AsksTheServiceOnItsOwnConnection)
{
    TW_SKIP_WITHOUT_SESSION_BUS();
    struct Case {
        const char* name;
        Answer answer;
        bool running;
    } cases[] = {
        {"answers true", Answer::True, true},
        {"answers false", Answer::False, false},
        {"answers a text", Answer::Text, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round registers its own service under the same name, and it is destroyed when the
        // round ends.
        auto service = conduitService(c.answer);
        ASSERT_TRUE(service->isRegistered());
        EXPECT_EQ(c.running, TLConduitMessagingClient().conduitIsRunning());
        // Exactly one ping: the client neither skips the call nor repeats it after an unwelcome
        // answer.
        EXPECT_EQ(1, service->pings());
    }
}

TEST(TLConduitMessagingClient, SilentServiceIsNotRunningAfterTheTimeOut)
{
    TW_SKIP_WITHOUT_SESSION_BUS();
    auto service = conduitService(Answer::Silent);
    ASSERT_TRUE(service->isRegistered());
    // The 100 ms limit replaces the long default so that the silent case ends quickly.
    EXPECT_FALSE(TLConduitMessagingClient(QDBusConnection::sessionBus(), 100).conduitIsRunning());
    EXPECT_EQ(1, service->pings());
}

TEST(TLConduitMessagingClient, NoOwnerIsNotRunningWithoutWaiting)
{
    TW_SKIP_WITHOUT_SESSION_BUS();
    // A long time-out that the answer must not wait for: the bus itself says nobody owns the name.
    TLConduitMessagingClient client(QDBusConnection::sessionBus(), 120000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(client.conduitIsRunning());
    // Half of the 120000 ms time-out, so waiting it out would fail while a slow machine still
    // passes.
    EXPECT_LT(timer.elapsed(), 60000);
}

TEST(TLConduitMessagingClient, NoBusIsNotRunning)
{
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tellomar-bus"), QStringLiteral("no-bus"));
    EXPECT_FALSE(TLConduitMessagingClient(none).conduitIsRunning());
    // Connections are kept by Qt under their name, so the name is released here.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
