#pragma once

#include <atomic>
#include <compare>
#include <cstdint>

namespace fe {

// An instant, held as seconds since 2001-01-01 00:00:00 GMT (the reference date of the stored
// files). Plain value; any thread.
class Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01, both GMT.
    static constexpr double kUnixToReference = 978307200.0;

    constexpr Date() = default;
    static constexpr Date fromReference(double seconds) { return Date(seconds); }
    static constexpr Date fromUnix(double seconds) { return Date(seconds - kUnixToReference); }
    // The current instant as the installed clock tells it (the system clock unless a test set one).
    static Date now();

    constexpr double sinceReference() const { return m_seconds; }
    constexpr double sinceUnix() const { return m_seconds + kUnixToReference; }
    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }
    constexpr double secondsSince(Date other) const { return m_seconds - other.m_seconds; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : m_seconds(seconds) {}
    double m_seconds = 0.0;
};

// Source of the current instant and of monotonic time for delayed work. The process uses the
// system clock; a test installs a ManualClock and moves it forward itself, so nothing waits on
// real time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // Seconds on a clock that never goes backwards; only differences mean anything.
    virtual double monotonic() const = 0;
};

// The clock in use. Never null.
Clock& clock();
// Installs a clock (not owned; it must outlive its installation) or, with nullptr, the system clock.
void setClock(Clock* clock);

// A clock that moves only when told. Server threads read it while the test thread advances it, so
// both readings are atomic.
class ManualClock : public Clock {
public:
    explicit ManualClock(Date start = Date::fromReference(0)) : m_now(start.sinceReference()) {}
    Date now() const override { return Date::fromReference(m_now.load()); }
    double monotonic() const override { return m_monotonic.load(); }
    void advance(double seconds)
    {
        m_now.store(m_now.load() + seconds);
        m_monotonic.store(m_monotonic.load() + seconds);
    }
    void set(Date date) { m_now.store(date.sinceReference()); }

private:
    std::atomic<double> m_now;
    std::atomic<double> m_monotonic{0.0};
};

// Installs a ManualClock for the scope of a test.
class ScopedManualClock : public ManualClock {
public:
    explicit ScopedManualClock(Date start = Date::fromReference(0));
    ~ScopedManualClock() override;
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

private:
    Clock* m_previous;
};

}  // namespace fe
