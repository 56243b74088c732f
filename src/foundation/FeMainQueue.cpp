/*
 * Holds tasks for the main thread in two stores under one mutex: a first-in, first-out queue for
 * immediate work and a map of delayed work ordered by monotonic due time. Posting adds a task,
 * wakes a blocked runUntil through the condition variable and notifies the driver if there is one.
 * runPending takes tasks out one at a time and runs each without holding the mutex, so tasks may
 * post or cancel others. advance and runUntil are loops around runPending, one stepping a manual
 * clock and the other waiting in real time.
 */
#include "FeMainQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>

#include "FeDate.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeThread.h"

namespace fe {

// Shared by the queue and the caller's token, and guarded by the queue's mutex. done is set when
// the task is taken out to run, so isPending already answers false inside the task itself.
struct MainQueue::DelayedTask::State {
    Task task;
    bool cancelled = false;
    bool done = false;
};

namespace {

using Task = MainQueue::Task;

struct QueueState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> immediate;
    // Entries with equal due times keep their insertion order, so they run in the order they were
    // posted.
    std::multimap<double, std::shared_ptr<MainQueue::DelayedTask::State>> delayed;
    MainQueue::Driver* driver = nullptr;
};

QueueState& state()
{
    static QueueState sState;
    return sState;
}

void runGuarded(const Task& task)
{
    try {
        task();
    } catch (const std::exception& e) {
        logError(format("main-thread task failed: %s", e.what()));
    } catch (...) {
        logError("main-thread task failed with an unknown exception");
    }
}

// Pops one ready task, immediate first, then the earliest due delayed one.
bool popReady(Task& out)
{
    QueueState& s = state();
    std::lock_guard guard(s.mutex);
    if (!s.immediate.empty()) {
        out = std::move(s.immediate.front());
        s.immediate.pop_front();
        return true;
    }
    double now = clock().monotonic();
    while (!s.delayed.empty() && s.delayed.begin()->first <= now) {
        auto entry = s.delayed.begin()->second;
        s.delayed.erase(s.delayed.begin());
        // Cancelled entries stay in the map until they fall due and are discarded here.
        if (entry->cancelled) continue;
        entry->done = true;
        out = std::move(entry->task);
        return true;
    }
    return false;
}

}  // namespace

void MainQueue::DelayedTask::cancel()
{
    if (!m_state) return;
    std::lock_guard guard(state().mutex);
    m_state->cancelled = true;
    // Releases whatever the task captured now, rather than at its due time.
    m_state->task = nullptr;
}

bool MainQueue::DelayedTask::isPending() const
{
    if (!m_state) return false;
    std::lock_guard guard(state().mutex);
    return !m_state->cancelled && !m_state->done;
}

void MainQueue::post(Task task)
{
    QueueState& s = state();
    Driver* driver;
    {
        std::lock_guard guard(s.mutex);
        s.immediate.push_back(std::move(task));
        driver = s.driver;
    }
    s.ready.notify_all();
    if (driver) driver->wake();
}

void MainQueue::postAndWait(Task task)
{
    // The main thread is the one that pumps the queue, so waiting here for a queued task would
    // block forever.
    if (isMainThread()) {
        task();
        return;
    }
    // std::function needs a copyable callable and a promise can only be moved, hence the shared
    // pointer.
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> future = promise->get_future();
    post([task = std::move(task), promise]() {
        try {
            task();
            promise->set_value();
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    future.get();
}

MainQueue::DelayedTask MainQueue::postAfter(double seconds, Task task)
{
    QueueState& s = state();
    auto entry = std::make_shared<DelayedTask::State>();
    entry->task = std::move(task);
    Driver* driver;
    {
        std::lock_guard guard(s.mutex);
        s.delayed.emplace(clock().monotonic() + (seconds > 0 ? seconds : 0), entry);
        driver = s.driver;
    }
    s.ready.notify_all();
    // Called after the lock is released, because secondsUntilNextDue takes the same mutex. The
    // driver gets the earliest due time overall: with one task due in 5 seconds, adding one for 10
    // still reports 5.
    if (driver) driver->scheduleAfter(secondsUntilNextDue());
    return DelayedTask(entry);
}

int MainQueue::runPending()
{
    int count = 0;
    Task task;
    while (popReady(task)) {
        runGuarded(task);
        // Destroys the task's captures before the next task runs.
        task = nullptr;
        ++count;
    }
    Driver* driver;
    {
        std::lock_guard guard(state().mutex);
        driver = state().driver;
    }
    if (driver) {
        // Tasks may have run, been cancelled or been added, so the driver is given a fresh delay;
        // a negative value means nothing is waiting.
        double next = secondsUntilNextDue();
        if (next >= 0) driver->scheduleAfter(next);
    }
    return count;
}

void MainQueue::advance(ManualClock& manual, double seconds)
{
    // The manual clock must be the installed one, since due times are read from clock(). From time
    // 0 with tasks due at 2 and 5, advancing by 4 steps to 2, runs the first, stops because 5 is
    // past the end, then moves to 4. The next due time is recomputed on each step, so delayed
    // tasks added along the way are included.
    double end = manual.monotonic() + seconds;
    runPending();
    for (;;) {
        double next = secondsUntilNextDue();
        if (next < 0 || manual.monotonic() + next > end) break;
        manual.advance(next);
        runPending();
    }
    if (manual.monotonic() < end) manual.advance(end - manual.monotonic());
    runPending();
}

bool MainQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        runPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // Sleep until something is posted, the earliest delayed task falls due, or the deadline.
        // Without the due time a delayed task on the system clock would wait for the deadline.
        double next = secondsUntilNextDue();
        auto wakeAt = deadline;
        if (next >= 0) {
            auto due = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(next));
            if (due < wakeAt) wakeAt = due;
        }
        QueueState& s = state();
        std::unique_lock lock(s.mutex);
        // post adds under this mutex, so a task that arrived after runPending is seen here instead
        // of its wake-up being lost. A spurious wake-up only costs another round. done is not
        // tested while sleeping, so a worker that changes its outcome should also post.
        if (s.immediate.empty()) s.ready.wait_until(lock, wakeAt);
    }
}

double MainQueue::secondsUntilNextDue()
{
    QueueState& s = state();
    std::lock_guard guard(s.mutex);
    for (const auto& [due, entry] : s.delayed) {
        // The map is in due order, so the first entry not cancelled is the earliest. An overdue
        // one answers 0, keeping negative values for "none".
        if (entry->cancelled) continue;
        double wait = due - clock().monotonic();
        return wait > 0 ? wait : 0;
    }
    return -1;
}

void MainQueue::setDriver(Driver* driver)
{
    // Posting threads copy this pointer under the lock but call the driver after releasing it, so
    // a driver must outlive any post already in progress when it is replaced.
    std::lock_guard guard(state().mutex);
    state().driver = driver;
}

void MainQueue::clear()
{
    std::lock_guard guard(state().mutex);
    state().immediate.clear();
    state().delayed.clear();
}

}  // namespace fe
