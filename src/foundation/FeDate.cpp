/*
 * Gives the process one replaceable clock. Date::now goes through clock(), which loads an atomic
 * pointer that starts at the system clock. ScopedManualClock puts itself there and restores the
 * clock it found, so nested scopes must end in reverse order.
 */
#include "FeDate.h"

#include <time.h>

#include <atomic>

namespace fe {
namespace {

class SystemClock : public Clock {
public:
    Date now() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return Date::fromUnix(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
    }
    double monotonic() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
    }
};

SystemClock sSystemClock;
std::atomic<Clock*> sClock{&sSystemClock};

}  // namespace

Date Date::now() { return clock().now(); }

Clock& clock() { return *sClock.load(); }

void setClock(Clock* c) { sClock.store(c ? c : &sSystemClock); }

ScopedManualClock::ScopedManualClock(Date start) : ManualClock(start), m_previous(&clock())
{
    // m_previous was read in the initialiser list, before this clock takes over.
    setClock(this);
}

ScopedManualClock::~ScopedManualClock() { setClock(m_previous); }

}  // namespace fe
