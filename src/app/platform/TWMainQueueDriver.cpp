#include "TWMainQueueDriver.h"

#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

TWMainQueueDriver* sInstalled = nullptr;
int sHolds = 0;

}  // namespace

TWMainQueueDriver::TWMainQueueDriver(QObject* owner) : QObject(owner), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &TWMainQueueDriver::pump);
}

TWMainQueueDriver::~TWMainQueueDriver() { uninstall(); }

void TWMainQueueDriver::install()
{
    sInstalled = this;
    fe::MainQueue::setDriver(this);
    // Work posted before the driver existed would otherwise wait for the next post.
    wake();
    double next = fe::MainQueue::secondsUntilNextDue();
    if (next >= 0) scheduleAfter(next);
}

void TWMainQueueDriver::uninstall()
{
    if (sInstalled != this) return;
    fe::MainQueue::setDriver(nullptr);
    sInstalled = nullptr;
}

TWMainQueueDriver* TWMainQueueDriver::installed() { return sInstalled; }

void TWMainQueueDriver::wake()
{
    // One queued invocation is enough however many posts arrive: the pump drains the whole queue.
    if (m_wakeQueued.exchange(true)) return;
    QMetaObject::invokeMethod(this, &TWMainQueueDriver::pump, Qt::QueuedConnection);
}

void TWMainQueueDriver::scheduleAfter(double seconds)
{
    if (QThread::currentThread() == thread()) {
        arm(seconds);
        return;
    }
    // Timers belong to their thread, so a worker's delayed post arms it through the loop.
    QMetaObject::invokeMethod(this, [this, seconds] { arm(seconds); }, Qt::QueuedConnection);
}

void TWMainQueueDriver::arm(double seconds)
{
    double ms = std::ceil(std::max(0.0, seconds) * 1000.0);
    int interval = ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
    if (m_timer->isActive() && m_timer->remainingTime() <= interval) return;
    m_timer->start(interval);
}

int TWMainQueueDriver::timerRemaining() const { return m_timer->isActive() ? m_timer->remainingTime() : -1; }

void TWMainQueueDriver::pump()
{
    m_wakeQueued = false;
    if (sHolds > 0) {
        m_missedWhileHeld = true;
        return;
    }
    m_missedWhileHeld = false;
    // runPending re-arms the timer (through scheduleAfter) for what is still delayed.
    fe::MainQueue::runPending();
}

TWMainQueueDriver::Hold::Hold() { ++sHolds; }

TWMainQueueDriver::Hold::~Hold()
{
    if (--sHolds > 0) return;
    if (sInstalled && sInstalled->m_missedWhileHeld) {
        sInstalled->m_missedWhileHeld = false;
        sInstalled->wake();
    }
}

bool TWMainQueueDriver::isHeld() { return sHolds > 0; }
