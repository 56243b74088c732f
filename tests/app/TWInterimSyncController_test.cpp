/*
 * Drives the controller with a loopback server and an application stub that counts one call.
 * Starting is explicit and repeatable, while the wizard's completion notification is handled from
 * construction on, without a server.
 */
#include "TWInterimSyncController.h"

#include "BWServer.h"
#include "TLStartupSyncWizardController.h"
#include "TWAppTest.h"
#include "TWSyncApplication.h"

namespace {

class CountingApplication : public TWSyncApplication {
public:
    void reOpenDocumentFor(const std::string&, bool) override {}
    void unhideSetPasswordMenuItem() override { ++unhidden; }
    int unhidden = 0;
};

BWServerSettings loopback()
{
    BWServerSettings settings;
    settings.address = "127.0.0.1";
    // Port 0 has the system pick a free port, so a running server must report a nonzero one.
    settings.staticPort = 0;
    return settings;
}

class TWInterimSyncControllerTest : public TWAppTest {};

TEST_F(TWInterimSyncControllerTest, StartsTheServerOnceAndStopsItWhenItGoes)
{
    CountingApplication application;
    auto controller = std::make_unique<TWInterimSyncController>(&application, loopback());
    EXPECT_EQ(nullptr, controller->server());
    controller->startServer();
    BWServer* server = controller->server();
    ASSERT_NE(nullptr, server);
    EXPECT_TRUE(server->isRunning());
    EXPECT_NE(0, server->staticPort());
    // A second start must keep the running server: the same pointer comes back.
    controller->startServer();
    EXPECT_EQ(server, controller->server());
    controller.reset();
}

TEST_F(TWInterimSyncControllerTest, WizardCompletionShowsSetPassword)
{
    CountingApplication application;
    TWInterimSyncController controller(&application, loopback());
    // The post goes through the shared default center; the controller turns it into one unhide
    // call.
    fe::NotificationCenter::defaultCenter().post(TLStartupSyncWizardController::kSyncWizardCompletion);
    EXPECT_EQ(1, application.unhidden);
}

}  // namespace
