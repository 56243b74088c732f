/*
 * Checks the calendar periods, and the ranges around or between given instants, that reports of a
 * time span are built from. A table of periods is run in New York and in Berlin, whose clocks
 * change on different days, and each result is compared as text with its UTC offsets. The other
 * tests cover the default reference date, the inclusive ends and ranges that keep the time of day.
 * show() reads the zone in force, so a ScopedTimeZone has to be alive both when a range is made
 * and when it is printed.
 */
#include "TWDateRange.h"

#include <gtest/gtest.h>

#include <functional>

#include "FeCalendar.h"

using fe::Calendar;
using fe::Date;

namespace {

// Writes the local time followed by its offset in whole hours, such as "2024-03-31 23:59:59 -4".
// The offset exposes an end computed with the wrong side of a clock change; whole hours are enough
// for the two zones used.
std::string show(Date d)
{
    const fe::LocalDateTime f = Calendar::localFields(d);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %+d", f.year, f.month, f.day, f.hour, f.minute,
             f.second, f.gmtOffset / 3600);
    return text;
}

std::string show(const TWDateRange& r) { return show(r.start()) + " .. " + show(r.end()); }

// One period with its reference day and the text expected in each zone. The lambda in make takes
// the date later, because the instant depends on the zone the loop has set.
struct Row {
    const char* name;
    std::function<TWDateRange(Date)> make;
    int year, month, day;
    const char* newYork;
    const char* berlin;
};

}  // namespace

TEST(TWDateRange, CalendarPeriodsInTwoZones)
{
    // Current periods end with the reference day, previous ones with the last day of the period.
    // previousDays counts back from the reference day and includes it, so 30 days from 20 March
    // 2024 start on 19 February and cover 31 dates. In that row New York moves from -5 to -4 while
    // Berlin stays at +1, as its clocks change on 31 March; subtracting fixed blocks of 86400
    // seconds would miss midnight in New York.
    const Row rows[] = {
        {"previousMonth of 31 March", [](Date d) { return TWDateRange::previousMonth(d); }, 2023, 3, 31,
         "2023-02-01 00:00:00 -5 .. 2023-02-28 23:59:59 -5", "2023-02-01 00:00:00 +1 .. 2023-02-28 23:59:59 +1"},
        {"previousMonth in a leap year", [](Date d) { return TWDateRange::previousMonth(d); }, 2024, 3, 31,
         "2024-02-01 00:00:00 -5 .. 2024-02-29 23:59:59 -5", "2024-02-01 00:00:00 +1 .. 2024-02-29 23:59:59 +1"},
        {"previousMonth of 15 January", [](Date d) { return TWDateRange::previousMonth(d); }, 2024, 1, 15,
         "2023-12-01 00:00:00 -5 .. 2023-12-31 23:59:59 -5", "2023-12-01 00:00:00 +1 .. 2023-12-31 23:59:59 +1"},
        {"previousMonth across summer time", [](Date d) { return TWDateRange::previousMonth(d); }, 2024, 4, 2,
         "2024-03-01 00:00:00 -5 .. 2024-03-31 23:59:59 -4", "2024-03-01 00:00:00 +1 .. 2024-03-31 23:59:59 +2"},
        {"currentMonth", [](Date d) { return TWDateRange::currentMonth(d); }, 2024, 11, 20,
         "2024-11-01 00:00:00 -4 .. 2024-11-20 23:59:59 -5", "2024-11-01 00:00:00 +1 .. 2024-11-20 23:59:59 +1"},
        {"previousDays 0", [](Date d) { return TWDateRange::previousDays(0, d); }, 2024, 7, 4,
         "2024-07-04 00:00:00 -4 .. 2024-07-04 23:59:59 -4", "2024-07-04 00:00:00 +2 .. 2024-07-04 23:59:59 +2"},
        {"previousDays 30 from 20 March", [](Date d) { return TWDateRange::previousDays(30, d); }, 2024, 3, 20,
         "2024-02-19 00:00:00 -5 .. 2024-03-20 23:59:59 -4", "2024-02-19 00:00:00 +1 .. 2024-03-20 23:59:59 +1"},
        {"previousDays 90 over the new year", [](Date d) { return TWDateRange::previousDays(90, d); }, 2024, 1, 10,
         "2023-10-12 00:00:00 -4 .. 2024-01-10 23:59:59 -5", "2023-10-12 00:00:00 +2 .. 2024-01-10 23:59:59 +1"},
        {"currentQuarter of 15 May", [](Date d) { return TWDateRange::currentQuarter(d); }, 2024, 5, 15,
         "2024-04-01 00:00:00 -4 .. 2024-05-15 23:59:59 -4", "2024-04-01 00:00:00 +2 .. 2024-05-15 23:59:59 +2"},
        {"currentQuarter of 1 January", [](Date d) { return TWDateRange::currentQuarter(d); }, 2024, 1, 1,
         "2024-01-01 00:00:00 -5 .. 2024-01-01 23:59:59 -5", "2024-01-01 00:00:00 +1 .. 2024-01-01 23:59:59 +1"},
        {"previousQuarter of 2 February 2009", [](Date d) { return TWDateRange::previousQuarter(d); }, 2009, 2, 2,
         "2008-10-01 00:00:00 -4 .. 2008-12-31 23:59:59 -5", "2008-10-01 00:00:00 +2 .. 2008-12-31 23:59:59 +1"},
        {"previousQuarter of May", [](Date d) { return TWDateRange::previousQuarter(d); }, 2024, 5, 31,
         "2024-01-01 00:00:00 -5 .. 2024-03-31 23:59:59 -4", "2024-01-01 00:00:00 +1 .. 2024-03-31 23:59:59 +2"},
        {"previousQuarter of September", [](Date d) { return TWDateRange::previousQuarter(d); }, 2024, 9, 30,
         "2024-04-01 00:00:00 -4 .. 2024-06-30 23:59:59 -4", "2024-04-01 00:00:00 +2 .. 2024-06-30 23:59:59 +2"},
        {"previousQuarter of December", [](Date d) { return TWDateRange::previousQuarter(d); }, 2024, 12, 1,
         "2024-07-01 00:00:00 -4 .. 2024-09-30 23:59:59 -4", "2024-07-01 00:00:00 +2 .. 2024-09-30 23:59:59 +2"},
        {"currentYear", [](Date d) { return TWDateRange::currentYear(d); }, 2024, 6, 10,
         "2024-01-01 00:00:00 -5 .. 2024-06-10 23:59:59 -4", "2024-01-01 00:00:00 +1 .. 2024-06-10 23:59:59 +2"},
        {"previousYear", [](Date d) { return TWDateRange::previousYear(d); }, 2024, 6, 10,
         "2023-01-01 00:00:00 -5 .. 2023-12-31 23:59:59 -5", "2023-01-01 00:00:00 +1 .. 2023-12-31 23:59:59 +1"},
    };
    // The same wall-clock dates are run in both zones; the first letter of the zone name selects
    // the column of expected text.
    for (const char* zone : {"America/New_York", "Europe/Berlin"}) {
        // Set before the reference is built, so that 22:30:15 means local time in this zone.
        fe::ScopedTimeZone tz(zone);
        const bool newYork = zone[0] == 'A';
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(zone) + ": " + row.name);
            // Late in the day, so that a period computed from the wrong day shows.
            const Date reference = Calendar::dateFromLocal(row.year, row.month, row.day, 22, 30, 15);
            EXPECT_EQ(newYork ? row.newYork : row.berlin, show(row.make(reference)));
        }
    }
}

TEST(TWDateRange, NoReferenceDateMeansNow)
{
    fe::ScopedTimeZone tz("Europe/Berlin");
    // With no reference passed, the manual clock supplies one: 15 May gives the quarter that began
    // on 1 April.
    fe::ScopedManualClock clock(Calendar::dateFromLocal(2024, 5, 15, 8, 0, 0));
    EXPECT_EQ("2024-04-01 00:00:00 +2 .. 2024-05-15 23:59:59 +2", show(TWDateRange::currentQuarter()));
    // An empty date also means now. For the argument 7 the range reaches one day to either side
    // and keeps the time, 08:00, instead of widening to whole days.
    EXPECT_EQ("2024-05-14 08:00:00 +2 .. 2024-05-16 08:00:00 +2", show(TWDateRange::dateRangeWithDate(std::nullopt, 7)));
    // Without a reference the range ends with the close of the clock's day, not at 08:00.
    EXPECT_EQ(Calendar::endOfDay(2024, 5, 15), TWDateRange::previousDays(3).end());
}

TEST(TWDateRange, BothEndsAreIncluded)
{
    fe::ScopedTimeZone tz("America/New_York");
    // The first two ranges contain New York's clock change of 10 March; the third lies after it
    // and is centred on noon. The last expectation picks the third by its index, so the order
    // matters.
    const TWDateRange ranges[] = {
        TWDateRange::previousMonth(Calendar::dateFromLocal(2024, 4, 2)),
        TWDateRange::previousDays(30, Calendar::dateFromLocal(2024, 3, 20)),
        TWDateRange::dateRangeWithDate(Calendar::dateFromLocal(2024, 3, 20, 12), 7),
    };
    for (const TWDateRange& r : ranges) {
        SCOPED_TRACE(show(r));
        EXPECT_TRUE(r.isInRange(r.start()));
        EXPECT_TRUE(r.isInRange(r.end()));
        // One second beyond either end is outside, which together with the checks above pins both
        // limits.
        EXPECT_FALSE(r.isInRange(r.start().addingSeconds(-1)));
        EXPECT_FALSE(r.isInRange(r.end().addingSeconds(1)));
    }
    // From noon on the 19th to noon on the 21st no clock change intervenes, so the length is
    // exactly two days of 86400 seconds.
    EXPECT_DOUBLE_EQ(2 * 86400.0, ranges[2].end().secondsSince(ranges[2].start()));
}

TEST(TWDateRange, RangeFromTwoInstantsKeepsTheirTimes)
{
    fe::ScopedTimeZone tz("Europe/Berlin");
    const Date firstNoon = Calendar::dateFromLocal(2024, 3, 1, 12);
    const Date lastNoon = Calendar::dateFromLocal(2024, 3, 5, 12);
    // Neither end is widened to its day: 09:00 on 1 March comes before the noon start and is
    // outside, while the same hour on the 3rd is inside.
    const TWDateRange r = TWDateRange::dateRangeWithStart(firstNoon, lastNoon);
    EXPECT_EQ(firstNoon, r.start());
    EXPECT_EQ(lastNoon, r.end());
    EXPECT_FALSE(r.isInRange(Calendar::dateFromLocal(2024, 3, 1, 9)));
    EXPECT_TRUE(r.isInRange(Calendar::dateFromLocal(2024, 3, 3, 9)));
    EXPECT_EQ("2024-03-01 00:00:00 +1", show(TWDateRange::startOfDayOn(2024, 3, 1)));
    // Berlin's clocks went forward earlier that day, so its last second already has offset +2.
    EXPECT_EQ("2024-03-31 23:59:59 +2", show(TWDateRange::endOfDayOn(2024, 3, 31)));
}
