/*
 * Drives the main-thread task queue by hand under a manual clock, so no test sleeps. Tasks go in
 * through post(), postAfter() or postAndWait() and run only when the test thread pumps with
 * runPending(), advance() or runUntil(). The queue is reached through static calls and so is
 * shared by the tests, which is why the fixture clears it before and after each one. A recording
 * driver stands in for an event loop in the last test.
 */
#include "FeMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FeDate.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeThread.h"

namespace {

using fe::MainQueue;

class FeMainQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // postAndWait() behaves differently on the main thread, so the thread running the test has
        // to claim that role first.
        fe::markMainThread();
        MainQueue::clear();
    }
    void TearDown() override { MainQueue::clear(); }

    // Starts at 1000, so a delay of 2 falls due at 1002. As a member it outlives TearDown(), so
    // the queue is cleared while the manual clock is still in place.
    fe::ScopedManualClock m_clock{fe::Date::fromReference(1000)};
};

TEST_F(FeMainQueueTest, PostedTasksRunInOrderOnlyWhenPumped)
{
    std::vector<int> ran;
    MainQueue::post([&] {
        ran.push_back(1);
        // Queued behind task 2, which is already waiting, yet run by the same runPending() call;
        // hence the count of 3.
        MainQueue::post([&] { ran.push_back(3); });
    });
    MainQueue::post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(3, MainQueue::runPending());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);
    EXPECT_EQ(0, MainQueue::runPending());
}

TEST_F(FeMainQueueTest, DelayedTasksRunOnlyAsTheTestClockAdvances)
{
    std::vector<std::string> ran;
    std::vector<double> seenAt;
    auto task = [&](const std::string& name) {
        // The name is copied because the argument is a temporary that is gone by the time the task
        // runs.
        return [&, name] {
            ran.push_back(name);
            seenAt.push_back(fe::Date::now().sinceReference());
        };
    };
    MainQueue::DelayedTask late = MainQueue::postAfter(5, task("late"));
    MainQueue::postAfter(2, task("early"));
    MainQueue::postAfter(2, task("early-too"));

    EXPECT_EQ(0, MainQueue::runPending());
    EXPECT_DOUBLE_EQ(2.0, MainQueue::secondsUntilNextDue());
    MainQueue::advance(m_clock, 1.9);
    EXPECT_TRUE(ran.empty());
    MainQueue::advance(m_clock, 0.1);
    EXPECT_EQ((std::vector<std::string>{"early", "early-too"}), ran);
    EXPECT_TRUE(late.isPending());

    // The clock goes from 1002 to 1012 but stops at 1005 on the way to run the late task.
    MainQueue::advance(m_clock, 10);
    EXPECT_EQ((std::vector<std::string>{"early", "early-too", "late"}), ran);
    // Each ran with the clock at its due time, not at the end of the step.
    EXPECT_EQ((std::vector<double>{1002, 1002, 1005}), seenAt);
    EXPECT_DOUBLE_EQ(1012, fe::Date::now().sinceReference());
    EXPECT_FALSE(late.isPending());
    EXPECT_LT(MainQueue::secondsUntilNextDue(), 0);
}

// The inner task is due at 1001 + 1 = 1002. Counting its delay from the end of the first step,
// 1001.5, would make it miss the second one.
TEST_F(FeMainQueueTest, DelayedTaskPostedByADelayedTaskRunsAtItsOwnTime)
{
    std::vector<double> seenAt;
    MainQueue::postAfter(1, [&] {
        seenAt.push_back(fe::Date::now().sinceReference());
        MainQueue::postAfter(1, [&] { seenAt.push_back(fe::Date::now().sinceReference()); });
    });
    MainQueue::advance(m_clock, 1.5);
    EXPECT_EQ((std::vector<double>{1001}), seenAt);
    MainQueue::advance(m_clock, 0.5);
    EXPECT_EQ((std::vector<double>{1001, 1002}), seenAt);
}

TEST_F(FeMainQueueTest, CancelledDelayedTasksNeverRun)
{
    // Each task adds a different power of ten, so the total tells which ran: 10 + 100, without the
    // cancelled 1.
    int ran = 0;
    MainQueue::DelayedTask cancelled = MainQueue::postAfter(1, [&] { ran += 1; });
    MainQueue::DelayedTask kept = MainQueue::postAfter(3, [&] { ran += 10; });
    // Declared before it is assigned so that its own task can refer to it.
    MainQueue::DelayedTask selfCancelling;
    selfCancelling = MainQueue::postAfter(2, [&] {
        ran += 100;
        selfCancelling.cancel();  // cancelling a task that is running is harmless
    });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());
    EXPECT_DOUBLE_EQ(2.0, MainQueue::secondsUntilNextDue());

    MainQueue::advance(m_clock, 10);
    EXPECT_EQ(110, ran);
    kept.cancel();  // after it ran: no effect
    EXPECT_FALSE(kept.isPending());
    EXPECT_FALSE(MainQueue::DelayedTask().isPending());
}

// The token is only a handle for cancelling; unlike an ObserverToken, its destruction leaves the
// work in place.
TEST_F(FeMainQueueTest, DroppingTheTokenDoesNotCancel)
{
    int ran = 0;
    { MainQueue::postAfter(1, [&] { ++ran; }); }
    MainQueue::advance(m_clock, 1);
    EXPECT_EQ(1, ran);
}

// Waiting for a queued task here would block the very thread that has to pump it, so the task runs
// at once and its exception reaches the caller directly.
TEST_F(FeMainQueueTest, PostAndWaitRunsInlineOnTheMainThread)
{
    bool ran = false;
    MainQueue::postAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(0, MainQueue::runPending());
    EXPECT_THROW(MainQueue::postAndWait([] { throw std::runtime_error("inline"); }), std::runtime_error);
}

TEST_F(FeMainQueueTest, PostAndWaitFromAWorkerRunsOnTheMainThreadAndRethrows)
{
    std::atomic<bool> done{false};
    fe::ThreadId ranOn;
    std::string caught;
    std::thread worker([&] {
        MainQueue::postAndWait([&] { ranOn = fe::currentThread(); });
        try {
            MainQueue::postAndWait([] { FE_ASSERT(false, "broken %s", "invariant"); });
        } catch (const fe::InternalInconsistency& e) {
            caught = e.reason();
        }
        // Set before the post, so the pump finds the condition true when it wakes.
        done = true;
        MainQueue::post([] {});  // wakes the pump
    });
    // Pumping must come before join(): the worker is blocked until its tasks run here, so joining
    // first would deadlock. The join then makes ranOn and caught fit to read.
    EXPECT_TRUE(MainQueue::runUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(fe::currentThread(), ranOn);
    EXPECT_EQ("broken invariant", caught);
}

TEST_F(FeMainQueueTest, ThrowingPlainPostIsLoggedAtTheLoopsEdge)
{
    fe::LogCapture log;
    bool afterRan = false;
    MainQueue::post([] { throw std::runtime_error("disk full"); });
    MainQueue::postAfter(1, [] { throw 42; });
    MainQueue::post([&] { afterRan = true; });
    // No caller waits for these tasks, so their exceptions end up in the log. One advance runs
    // both plain posts and the task due at 1001.
    EXPECT_NO_THROW(MainQueue::advance(m_clock, 1));
    EXPECT_TRUE(afterRan);
    ASSERT_EQ(2u, log.lines().size());
    EXPECT_TRUE(log.contains("main-thread task failed: disk full"));
    EXPECT_TRUE(log.contains("unknown exception"));
}

TEST_F(FeMainQueueTest, ClearDropsWaitingWork)
{
    int ran = 0;
    MainQueue::post([&] { ++ran; });
    MainQueue::postAfter(1, [&] { ++ran; });
    MainQueue::clear();
    MainQueue::advance(m_clock, 5);
    EXPECT_EQ(0, ran);
}

// Notes what the queue asks for and runs nothing itself, so the test still has to pump.
class RecordingDriver : public MainQueue::Driver {
public:
    void wake() override { ++wakes; }
    void scheduleAfter(double seconds) override { schedules.push_back(seconds); }
    std::atomic<int> wakes{0};
    std::vector<double> schedules;
};

TEST_F(FeMainQueueTest, DriverIsWokenForPostsAndToldTheNextDueTime)
{
    RecordingDriver driver;
    MainQueue::setDriver(&driver);
    MainQueue::post([] {});
    MainQueue::postAfter(4, [] {});
    MainQueue::postAfter(2, [] {});
    EXPECT_EQ(1, driver.wakes);
    EXPECT_EQ((std::vector<double>{4, 2}), driver.schedules);
    // Moves only the clock, without running tasks. The pump then reports the earliest delay again,
    // now 2 - 1 = 1.
    m_clock.advance(1);
    MainQueue::runPending();
    EXPECT_EQ((std::vector<double>{4, 2, 1}), driver.schedules);
    // The driver is a local, so the queue must let go of it before it is destroyed.
    MainQueue::setDriver(nullptr);
}

}  // namespace
