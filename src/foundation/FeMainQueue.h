#pragma once

#include <functional>
#include <memory>

namespace fe {

// Work for the main thread, posted from any thread. Tasks run in posting order; delayed tasks run
// once the installed clock's monotonic time reaches their due time (so tests drive delays with a
// ManualClock and never wait on real time).
//
// The queue does not run by itself: a driver pumps it. In the application the Qt event loop is the
// driver (it is woken on each post and sets a timer for the next due task); in tests the test
// thread pumps it with runPending, advance or runUntil.
//
// A task that throws from post or postAfter is logged at the loop's edge and does not stop the
// loop; postAndWait hands the exception to the waiter.
class MainQueue {
public:
    using Task = std::function<void()>;

    class Driver {
    public:
        virtual ~Driver() = default;
        // A task became ready; called from any thread.
        virtual void wake() = 0;
        // The earliest delayed task is due in `seconds` (monotonic); called from any thread.
        virtual void scheduleAfter(double seconds) = 0;
    };

    // Cancels a delayed task. Dropping the token does not cancel.
    class DelayedTask {
    public:
        DelayedTask() = default;
        void cancel();
        bool isPending() const;

        struct State;

    private:
        friend class MainQueue;
        explicit DelayedTask(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    static void post(Task task);
    // Runs the task on the main thread and waits for it; on the main thread it runs inline.
    // Rethrows what the task threw.
    static void postAndWait(Task task);
    static DelayedTask postAfter(double seconds, Task task);

    // Runs every task that is ready now (immediate ones, and delayed ones that are due), including
    // tasks those tasks post for immediate running. Answers how many ran. Main thread only.
    static int runPending();
    // Moves a ManualClock forward in steps to each due time up to `seconds` from now, running
    // what becomes due, in due order.
    static void advance(class ManualClock& clock, double seconds);
    // Pumps the queue until `done` answers true, blocking between tasks (for waiting on worker
    // threads). Answers false if `timeoutSeconds` of real time pass first.
    static bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 30.0);

    // Seconds until the earliest delayed task is due; negative when none is waiting.
    static double secondsUntilNextDue();

    // Installs the driver (not owned), or nullptr. Tests leave it unset.
    static void setDriver(Driver* driver);
    // Drops every queued and delayed task (test isolation).
    static void clear();
};

}  // namespace fe
