/*
 * Converts between instants and local calendar fields. Fields first become wall seconds, a count
 * made as if the local clock were GMT; instantForWall then looks for an instant whose offset shows
 * that count. Day and month steps go out through localFields and back through dateFromLocal, so
 * the time of day survives an offset change. Offsets come from the process-wide time zone, which
 * ScopedTimeZone swaps.
 */
#include "FeCalendar.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>

namespace fe {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t k1904ToUnix = 2082844800;

// Rounds down where C++ division truncates toward zero, so that months before January carry back:
// floorDiv(-1, 12) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil); any month
// and day, normalised first.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // The year must be adjusted before month is overwritten. Month 0 of 2024 carries -1, giving
    // year 2023 and month -1 + 12 + 1 = 12.
    year += floorDiv(month - 1, 12);
    month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
    // Years are counted from March here, which puts the leap day at the end of the year.
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Days from 1 March to the first of the month: for April, (153 * 1 + 2) / 5 = 31.
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The day is only added, so day 0 or 32 runs into the neighbouring month.
    return era * 146097 + doe - 719468 + (day - 1);
}

// A local time counted like a GMT one: the seconds since 1970 that the wall clock would show.
int64_t wallSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    return daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

int64_t offsetAt(int64_t t)
{
    const time_t tt = static_cast<time_t>(t);
    struct tm fields {};
    if (!localtime_r(&tt, &fields)) return 0;
    return fields.tm_gmtoff;
}

bool shows(int64_t t, int64_t wall) { return t + offsetAt(t) == wall; }

// The earliest instant at which the local clock shows `wall`, if it ever does. No zone changes
// its offset twice within two days, so the offsets a day either side name every candidate.
std::optional<int64_t> firstInstantShowing(int64_t wall)
{
    std::optional<int64_t> best;
    const auto consider = [&](int64_t t) {
        if (shows(t, wall) && (!best || t < *best)) best = t;
    };
    const time_t asGmt = static_cast<time_t>(wall);
    struct tm fields {};
    if (gmtime_r(&asGmt, &fields)) {
        // With -1, mktime works out itself whether daylight time applies. For a skipped time it
        // answers a shifted instant, which consider rejects because the clock does not show `wall`
        // there.
        fields.tm_isdst = -1;
        const time_t t = mktime(&fields);
        // A result of -1 can mean failure or the last second of 1969 GMT; the two candidates below
        // still find the latter.
        if (t != static_cast<time_t>(-1)) consider(t);
    }
    // New York, 01:30 on 3 November 2024: the day before gives -4 h and 05:30 GMT, the day after
    // -5 h and 06:30 GMT. Both show 01:30, and the earlier one is kept.
    consider(wall - offsetAt(wall - kSecondsPerDay));
    consider(wall - offsetAt(wall + kSecondsPerDay));
    return best;
}

int64_t instantForWall(int64_t wall)
{
    if (const auto t = firstInstantShowing(wall)) return *t;
    // Skipped by a jump forward: read it with the offset before the jump.
    return wall - offsetAt(wall - kSecondsPerDay);
}

// Rounds down, so that the fraction the stepping methods set aside is not negative: -0.5 is second
// -1 plus 0.5.
int64_t wholeSeconds(Date date) { return static_cast<int64_t>(std::floor(date.sinceUnix())); }

}  // namespace

LocalDateTime Calendar::localFields(Date date)
{
    const time_t t = static_cast<time_t>(wholeSeconds(date));
    struct tm fields {};
    localtime_r(&t, &fields);
    LocalDateTime local;
    local.year = fields.tm_year + 1900;
    local.month = fields.tm_mon + 1;
    local.day = fields.tm_mday;
    local.hour = fields.tm_hour;
    local.minute = fields.tm_min;
    local.second = fields.tm_sec;
    local.weekday = fields.tm_wday;
    local.gmtOffset = static_cast<int>(fields.tm_gmtoff);
    local.isDst = fields.tm_isdst > 0;
    return local;
}

Date Calendar::dateFromLocal(int year, int month, int day, int hour, int minute, int second)
{
    return Date::fromUnix(static_cast<double>(instantForWall(wallSeconds(year, month, day, hour, minute, second))));
}

Date Calendar::dateFromLocal(const LocalDateTime& f)
{
    return dateFromLocal(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

Date Calendar::dateFromGmt(int year, int month, int day, int hour, int minute, int second)
{
    return Date::fromUnix(static_cast<double>(wallSeconds(year, month, day, hour, minute, second)));
}

Date Calendar::startOfDay(int year, int month, int day)
{
    const int64_t midnight = wallSeconds(year, month, day, 0, 0, 0);
    if (const auto t = firstInstantShowing(midnight)) return Date::fromUnix(static_cast<double>(*t));
    // Midnight was skipped: the day starts at the jump. Before it the clock shows less than
    // midnight, from it on at least midnight; search between the two readings of midnight.
    int64_t low = midnight - offsetAt(midnight + kSecondsPerDay);
    int64_t high = midnight - offsetAt(midnight - kSecondsPerDay);
    // For Sao Paulo on 4 November 2018, low is 02:00 GMT (offset -2 h) and high is 03:00 GMT (-3
    // h). Each probe before 03:00 still shows the previous day, so the search closes on 03:00 GMT,
    // when the clock shows 01:00.
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (mid + offsetAt(mid) >= midnight)
            high = mid;
        else
            low = mid + 1;
    }
    return Date::fromUnix(static_cast<double>(low));
}

Date Calendar::startOfDay(Date date)
{
    const LocalDateTime f = localFields(date);
    return startOfDay(f.year, f.month, f.day);
}

// A day past the month's end carries over in wallSeconds. Stepping back from the next day's start
// also fits days of 23 or 25 hours.
Date Calendar::endOfDay(int year, int month, int day) { return startOfDay(year, month, day + 1).addingSeconds(-1); }

Date Calendar::addingDays(Date date, int days)
{
    // Returning early matters in a repeated hour: a trip through the local fields would turn its
    // second pass into the first.
    if (days == 0) return date;
    const double fraction = date.sinceUnix() - static_cast<double>(wholeSeconds(date));
    const LocalDateTime f = localFields(date);
    return dateFromLocal(f.year, f.month, f.day + days, f.hour, f.minute, f.second).addingSeconds(fraction);
}

Date Calendar::addingMonths(Date date, int months)
{
    if (months == 0) return date;
    const double fraction = date.sinceUnix() - static_cast<double>(wholeSeconds(date));
    const LocalDateTime f = localFields(date);
    // Months counted from year 0. 31 January 2024 plus one month is 24288 + 0 + 1 = 24289, which
    // is year 2024, month 2; the day becomes min(31, 29) = 29.
    const int64_t index = static_cast<int64_t>(f.year) * 12 + (f.month - 1) + months;
    const int year = static_cast<int>(floorDiv(index, 12));
    const int month = static_cast<int>(index - floorDiv(index, 12) * 12) + 1;
    const int day = std::min(f.day, daysInMonth(year, month));
    return dateFromLocal(year, month, day, f.hour, f.minute, f.second).addingSeconds(fraction);
}

bool Calendar::isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int Calendar::daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t index = static_cast<int64_t>(year) * 12 + (month - 1);
    const int y = static_cast<int>(floorDiv(index, 12));
    // Counted from 0, so 1 is February. An out-of-range month carries into the year: month 14 of
    // 2023 is February 2024, with 29 days.
    const int m = static_cast<int>(index - floorDiv(index, 12) * 12);
    return m == 1 && isLeapYear(y) ? 29 : kDays[m];
}

// The constant is 730,485 days, or 2000 Gregorian years, taken either side of 2001-01-01.
Date Calendar::distantPast() { return Date::fromReference(-63113904000.0); }

Date Calendar::distantFuture() { return Date::fromReference(63113904000.0); }

int64_t Calendar::localSecondsSince1904(Date date)
{
    const int64_t t = wholeSeconds(date);
    // Both passes of a repeated hour give the same number, so converting it back yields the first
    // pass.
    return t + offsetAt(t) + k1904ToUnix;
}

Date Calendar::dateFromLocalSecondsSince1904(int64_t seconds)
{
    return Date::fromUnix(static_cast<double>(instantForWall(seconds - k1904ToUnix)));
}

ScopedTimeZone::ScopedTimeZone(const std::string& timeZone)
{
    // Copied before setenv, which may invalidate the pointer getenv returned. An unset TZ leaves
    // m_previous empty, and the destructor then unsets it again.
    if (const char* previous = getenv("TZ")) m_previous = previous;
    setenv("TZ", timeZone.c_str(), 1);
    // localtime_r need not look at TZ itself; tzset makes the new zone take effect.
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_previous)
        setenv("TZ", m_previous->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace fe
