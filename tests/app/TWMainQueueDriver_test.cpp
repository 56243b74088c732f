/*
 * Ties fe::MainQueue to Qt's event loop. Tests install a driver owned by a QObject, post tasks,
 * and pump events to see when they run. A Hold keeps tasks pending through nested loops, delayed
 * posts are served by a timer, and the queue itself goes on working after the driver is gone.
 */
#include "TWMainQueueDriver.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "FeDate.h"
#include "TWAppTest.h"
#include "TWQtInteraction.h"

namespace {

using TWMainQueueDriverTest = TWAppTest;

TEST_F(TWMainQueueDriverTest, APostRunsOnQtsLoop)
{
    QObject owner;
    auto* driver = new TWMainQueueDriver(&owner);
    driver->install();
    std::vector<int> ran;
    fe::MainQueue::post([&] { ran.push_back(1); });
    fe::MainQueue::post([&] { ran.push_back(2); });
    // Posting only queues; nothing runs until events are processed.
    EXPECT_TRUE(ran.empty());
    processEvents();
    EXPECT_EQ((std::vector<int>{1, 2}), ran);
}

TEST_F(TWMainQueueDriverTest, AHoldKeepsTheQueueFromRunningInANestedLoop)
{
    QObject owner;
    auto* driver = new TWMainQueueDriver(&owner);
    driver->install();
    int ran = 0;
    {
        TWMainQueueDriver::Hold hold;
        fe::MainQueue::post([&] { ++ran; });
        processEvents();
        EXPECT_EQ(0, ran);
    }
    // Once the Hold has left its scope, the task kept back runs on the next pump.
    processEvents();
    EXPECT_EQ(1, ran);
}

TEST_F(TWMainQueueDriverTest, ADelayedPostArmsOneTimerThatDiesWithTheOwner)
{
    fe::ScopedManualClock clock;
    auto owner = std::make_unique<QObject>();
    QPointer<TWMainQueueDriver> driver = new TWMainQueueDriver(owner.get());
    driver->install();
    int ran = 0;
    fe::MainQueue::postAfter(30.0, [&] { ++ran; });
    fe::MainQueue::postAfter(60.0, [&] { ++ran; });
    // Two tasks are due at 30 and 60 seconds, and the timer is set for the nearer: just under
    // 30000 ms.
    int remaining = driver->timerRemaining();
    EXPECT_GT(remaining, 29000);
    EXPECT_LE(remaining, 30000);

    // When the due time has come (on the test clock), the next pump runs the task.
    clock.advance(30.0);
    // The Qt timer counts real time and has not fired, so an empty post wakes the queue. Only the
    // task due at 30 seconds runs.
    fe::MainQueue::post([] {});
    processEvents();
    EXPECT_EQ(1, ran);

    owner.reset();
    EXPECT_TRUE(driver.isNull());
    EXPECT_EQ(nullptr, TWMainQueueDriver::installed());
    clock.advance(30.0);
    // With the driver deleted, the second task, now due at 60 seconds, runs only because the queue
    // is pumped by hand.
    fe::MainQueue::runPending();
    EXPECT_EQ(2, ran);
}

TEST_F(TWMainQueueDriverTest, TheProductionModalAlertHoldsTheQueueWhileItIsUp)
{
    QObject owner;
    auto* driver = new TWMainQueueDriver(&owner);
    driver->install();
    int ran = 0;
    bool heldInside = false;
    // Starts at -1 so that a callback that never ran cannot pass for a count of 0.
    int ranInside = -1;
    fe::MainQueue::post([&] { ++ran; });
    // Answered from inside the alert's own loop, as a user would.
    QTimer::singleShot(0, [&] {
        heldInside = TWMainQueueDriver::isHeld();
        ranInside = ran;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->buttons().front()->click();
    });
    TWQtInteraction seam;
    // Blocks in the alert's own event loop until the callback above clicks a button.
    seam.runModalAlert({.messageText = "Are you sure you want to delete this item?", .buttons = {"Cancel", "Delete"}});
    EXPECT_TRUE(heldInside);
    EXPECT_EQ(0, ranInside);
    processEvents();
    EXPECT_EQ(1, ran);
}

}  // namespace
