#include "BWAvahiPublisher.h"

#include <cstdlib>

#include "FeLog.h"
#include "SyncTestSupport.h"

using namespace synctest;

namespace {

// No test starts the Avahi daemon (its multicast would leave the loopback); this one points the
// system bus where nothing listens, as on a machine without either.
TEST(BWAvahiPublisher, WithoutTheSystemBusLogsOnceAndTheFixedPortServes)
{
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tellomar-no-system-bus", 1);
    fe::markMainThread();
    fe::MainQueue::clear();
    fe::ScopedManualClock clock;
    FakeDelegate delegate;
    fe::LogCapture log;
    {
        BWServer server(loopbackSettings(), std::make_unique<BWAvahiPublisher>());
        server.setDelegate(&delegate);
        server.start();

        int notices = 0;
        for (const std::string& line : log.lines())
            if (line.find("no service publication") != std::string::npos) ++notices;
        EXPECT_EQ(1, notices);

        Sim::Outcome outcome = runDevice(delegate, deviceFor(server.staticPort(), patternBytes(5000)));
        EXPECT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    }
    fe::MainQueue::runPending();
    EXPECT_TRUE(delegate.publicationFailures.empty());
    fe::MainQueue::clear();
}

}  // namespace
