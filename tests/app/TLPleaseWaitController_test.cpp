/*
 * Checks when the please-wait panel appears and goes. A counting subclass records each showPanel,
 * while the fixture steps a manual clock and reports progress through working, between
 * startWorking and doneWorking. The last test also puts the main queue on Qt's loop, to see that
 * painting the panel leaves queued work alone.
 */
#include "TLPleaseWaitController.h"

#include <QWidget>

#include "FeDate.h"
#include "TWAppTest.h"
#include "TWMainQueueDriver.h"
#include "TWPanel.h"

namespace {

class CountingPleaseWait : public TLPleaseWaitController {
public:
    void showPanel(QObject* sender) override
    {
        ++shown;
        TLPleaseWaitController::showPanel(sender);
    }
    int shown = 0;
};

class TLPleaseWaitControllerTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        window.show();
        controller.setMainWindow(&window);
        controller.setPanel(new TWPanel(&window));
    }
    // Works for `seconds` on the test clock, calling working every 0.1 s.
    void work(double seconds)
    {
        // The small margin absorbs rounding in the repeated additions, so work(1.9) takes 19 steps
        // and stays below two seconds.
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            clock.advance(0.1);
            controller.working();
        }
    }

    fe::ScopedManualClock clock;
    QWidget window;
    CountingPleaseWait controller;
};

TEST_F(TLPleaseWaitControllerTest, WorkShorterThanTwoSecondsNeverShowsThePanel)
{
    controller.startWorking();
    work(1.9);
    EXPECT_EQ(0, controller.shown);
    controller.doneWorking();
    EXPECT_FALSE(controller.panel()->isVisible());
}

TEST_F(TLPleaseWaitControllerTest, LongerWorkShowsThePanelOnceAndDoneWorkingHidesIt)
{
    controller.startWorking();
    work(2.1);
    EXPECT_EQ(1, controller.shown);
    EXPECT_TRUE(controller.panel()->isVisible());
    work(3.0);
    EXPECT_EQ(1, controller.shown);

    controller.doneWorking();
    EXPECT_FALSE(controller.isDialogShowing());
    EXPECT_FALSE(controller.panel()->isVisible());
}

TEST_F(TLPleaseWaitControllerTest, PaintingThePanelRunsNoQueuedPerform)
{
    // With the queue on Qt's loop, the events processed to paint the panel must not run it.
    TWMainQueueDriver driver(nullptr);
    driver.install();
    int ran = 0;
    fe::MainQueue::postAfter(1.0, [&] { ++ran; });
    fe::MainQueue::post([&] { ++ran; });
    controller.startWorking();
    work(2.1);
    EXPECT_TRUE(controller.isDialogShowing());
    EXPECT_EQ(0, ran);

    // The clock has moved 2.1 s, so the perform delayed by one second is due too, and both run
    // here.
    processEvents();
    EXPECT_EQ(2, ran);
    driver.uninstall();
}

}  // namespace
