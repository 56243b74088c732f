/*
 * Checks the step from one scheduled date to the next for each repeat frequency, on the local
 * calendar of several time zones. A table gives the current date, the anchor and the expected
 * result as wall-clock text; local turns the text into a date, nextDateFrom makes the step and
 * show turns the result back into text. The zone must be set before local is called, as the same
 * text means another moment elsewhere. Separate tests cover clock changes, a skipped midnight,
 * frequencies without a next date and steps past the far future.
 */
#include "TLScheduleCalendar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FeCalendar.h"

using fe::Calendar;
using fe::Date;
using fe::ScopedTimeZone;

namespace {

// "YYYY-MM-DD HH:MM" on the local clock.
Date local(const char* text)
{
    // Zeros stand in for whatever could not be read. A bad text is reported as a failure, but the
    // function still goes on and returns a date.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (std::sscanf(text, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi) != 5) ADD_FAILURE() << "bad date " << text;
    return Calendar::dateFromLocal(y, mo, d, h, mi, 0);
}

// Shows minutes as the smallest unit, so a difference of mere seconds would not be noticed by the
// comparisons.
std::string show(Date date)
{
    const fe::LocalDateTime f = Calendar::localFields(date);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", f.year, f.month, f.day, f.hour, f.minute);
    return text;
}

// Holds texts and not dates, because the table is built once while the dates differ from zone to
// zone. The anchor steers the day of the month, and current is where the step starts. With anchor
// 31 January, for example, 31 January leads to 28 February, and that in turn to 28 March: the
// shorter day is carried on.
struct Step {
    const char* name;
    // 1, 2 and 4 step by that many weeks, 3 is twice a month, and 5 to 9 step by 1, 2, 3, 6 and 12
    // months.
    int frequency;
    const char* anchor;
    const char* current;
    // For 5 to 9 the result falls on midnight whatever the time of current: 15 December 18:20
    // gives 15 January 00:00. The weekly steps keep the time.
    const char* next;
};

// Local wall-clock times, the same in every zone (no midnight is skipped in these four).
const Step kSteps[] = {
    {"weekly across New York's spring change", 1, "2023-03-10 14:30", "2023-03-10 14:30", "2023-03-17 14:30"},
    {"weekly across Berlin's spring change", 1, "2023-03-10 14:30", "2023-03-24 14:30", "2023-03-31 14:30"},
    {"weekly across New York's autumn change", 1, "2024-11-01 08:00", "2024-11-01 08:00", "2024-11-08 08:00"},
    {"every two weeks over a leap day", 2, "2024-02-22 10:00", "2024-02-22 10:00", "2024-03-07 10:00"},
    {"every four weeks over the new year", 4, "2023-12-20 07:45", "2023-12-20 07:45", "2024-01-17 07:45"},

    {"twice a month, day 1, first keeps the time", 3, "2023-03-01 00:00", "2023-03-01 09:15", "2023-03-16 09:15"},
    {"twice a month, day 1, second", 3, "2023-03-01 00:00", "2023-03-16 09:15", "2023-04-01 00:00"},
    {"twice a month, day 15, to the month end", 3, "2024-04-15 00:00", "2024-04-15 11:00", "2024-04-30 00:00"},
    {"twice a month, day 15, from the month end", 3, "2024-04-15 00:00", "2024-04-30 00:00", "2024-05-15 00:00"},
    {"twice a month, day 15, February", 3, "2023-02-15 00:00", "2023-02-15 08:00", "2023-02-28 00:00"},
    {"twice a month, day 15, leap February", 3, "2024-02-15 00:00", "2024-02-15 08:00", "2024-02-29 00:00"},
    {"twice a month, day 16, 30-day month", 3, "2023-04-16 00:00", "2023-04-16 08:00", "2023-05-01 08:00"},
    {"twice a month, day 16, January", 3, "2024-01-16 00:00", "2024-01-16 08:00", "2024-02-01 08:00"},
    {"twice a month, day 16, February", 3, "2023-02-16 00:00", "2023-02-16 08:00", "2023-03-01 08:00"},
    {"twice a month, day 16, leap February", 3, "2024-02-16 00:00", "2024-02-16 08:00", "2024-03-01 08:00"},
    {"twice a month, day 16, December", 3, "2023-12-16 00:00", "2023-12-16 08:00", "2024-01-01 08:00"},
    {"twice a month, day 16, second", 3, "2023-04-16 00:00", "2023-05-01 08:00", "2023-05-16 00:00"},
    {"twice a month, day 14, February", 3, "2023-02-14 00:00", "2023-02-14 12:00", "2023-02-28 12:00"},
    {"twice a month, day 14, leap February", 3, "2024-02-14 00:00", "2024-02-14 12:00", "2024-02-29 12:00"},
    {"twice a month, day 14, March", 3, "2024-03-14 00:00", "2024-03-14 12:00", "2024-03-29 12:00"},
    {"twice a month, day 14, second", 3, "2024-03-14 00:00", "2024-03-29 12:00", "2024-04-14 00:00"},
    {"twice a month, day 31, January", 3, "2023-01-31 00:00", "2023-01-31 06:00", "2023-02-15 06:00"},
    {"twice a month, day 31, to short February's end", 3, "2023-01-31 00:00", "2023-02-15 06:00", "2023-02-28 00:00"},
    {"twice a month, day 31, from February's end", 3, "2023-01-31 00:00", "2023-02-28 00:00", "2023-03-15 00:00"},
    {"twice a month, day 31, March", 3, "2023-01-31 00:00", "2023-03-15 00:00", "2023-03-31 00:00"},
    {"twice a month never steps back", 3, "2024-01-01 00:00", "2024-06-10 12:00", "2024-06-25 12:00"},
    {"twice a month, unfitting anchor on the 15th", 3, "2024-01-03 00:00", "2024-06-15 12:00", "2024-06-30 00:00"},

    {"monthly, anchor 31 January, to February", 5, "2023-01-31 00:00", "2023-01-31 10:00", "2023-02-28 00:00"},
    {"monthly, anchor 31 January, drifts", 5, "2023-01-31 00:00", "2023-02-28 00:00", "2023-03-28 00:00"},
    {"monthly, anchor 31 January, leap February", 5, "2024-01-31 00:00", "2024-01-31 10:00", "2024-02-29 00:00"},
    {"monthly, anchor 31 January, drifts after a leap day", 5, "2024-01-31 00:00", "2024-02-29 00:00", "2024-03-29 00:00"},
    {"monthly, anchor 30 April, holds the end", 5, "2023-04-30 00:00", "2023-04-30 00:00", "2023-05-31 00:00"},
    {"monthly, anchor 30 April, 31 May", 5, "2023-04-30 00:00", "2023-05-31 00:00", "2023-06-30 00:00"},
    {"monthly, anchor 30 April, 30 June", 5, "2023-04-30 00:00", "2023-06-30 00:00", "2023-07-31 00:00"},
    {"monthly, anchor 30 January", 5, "2023-01-30 00:00", "2023-01-30 00:00", "2023-02-28 00:00"},
    {"monthly, anchor 30 January, then 28 March", 5, "2023-01-30 00:00", "2023-02-28 00:00", "2023-03-28 00:00"},
    {"monthly, anchor 30 January, leap year", 5, "2024-01-30 00:00", "2024-01-30 00:00", "2024-02-29 00:00"},
    {"monthly over the new year", 5, "2023-12-15 00:00", "2023-12-15 18:20", "2024-01-15 00:00"},
    {"every two months onto a leap day", 6, "2023-12-31 00:00", "2023-12-31 00:00", "2024-02-29 00:00"},
    {"quarterly from 30 November", 7, "2023-11-30 00:00", "2023-11-30 00:00", "2024-02-29 00:00"},
    {"quarterly from 30 November, no leap year", 7, "2024-11-30 00:00", "2024-11-30 00:00", "2025-02-28 00:00"},
    {"twice a year from 31 August", 8, "2024-08-31 00:00", "2024-08-31 00:00", "2025-02-28 00:00"},
    {"annually from a leap day", 9, "2024-02-29 00:00", "2024-02-29 00:00", "2025-02-28 00:00"},
    {"annually", 9, "2023-03-10 00:00", "2023-03-10 14:30", "2024-03-10 00:00"},
};

// New York and Berlin change their clocks on different dates; the two Pacific zones lie near
// opposite ends of the range of offsets, 14 hours ahead of and 11 hours behind GMT.
const char* const kZones[] = {"America/New_York", "Europe/Berlin", "Pacific/Kiritimati", "Pacific/Pago_Pago"};

}  // namespace

TEST(TLScheduleCalendar, StepsEveryFrequencyOnTheLocalCalendar)
{
    for (const char* zone : kZones) {
        // Set before the inner loop, since local and show both read the zone in force.
        ScopedTimeZone tz(zone);
        for (const Step& step : kSteps) {
            // Names zone and table row, as the expected text is the same in all the zones and
            // would not tell them apart.
            SCOPED_TRACE(std::string(zone) + ": " + step.name);
            EXPECT_EQ(step.next, show(TLScheduleCalendar::nextDateFrom(local(step.current), step.frequency, local(step.anchor))));
        }
    }
}

TEST(TLScheduleCalendar, WeeklyKeepsTheWallClockNotTheSeconds)
{
    ScopedTimeZone tz("America/New_York");
    const Date from = local("2023-03-10 14:30");
    const Date next = TLScheduleCalendar::nextDateFrom(from, 1, from);
    EXPECT_EQ("2023-03-17 14:30", show(next));
    // Four hours behind GMT is summer time, so the step really did cross the change of 12 March;
    // before it the offset was five hours.
    EXPECT_EQ(-4 * 3600, Calendar::localFields(next).gmtOffset);
    // The counterexample: 604800 seconds are seven days of 24 hours, but that week is an hour
    // shorter, so the clock shows 15:30.
    EXPECT_EQ("2023-03-17 15:30", show(from.addingSeconds(604800)));
}

// Monthly steps aim at midnight, which does not exist in Santiago on 3 September 2023: the clock
// jumps from 00:00 to 01:00, and the first moment of that day is the result.
TEST(TLScheduleCalendar, MonthlyOntoASkippedMidnightGivesOneOClock)
{
    ScopedTimeZone tz("America/Santiago");
    const Date from = local("2023-08-03 10:00");
    EXPECT_EQ("2023-09-03 01:00", show(TLScheduleCalendar::nextDateFrom(from, 5, from)));
}

TEST(TLScheduleCalendar, OnceAndUnknownFrequenciesGiveTheFarFuture)
{
    const Date from = Calendar::dateFromGmt(2023, 6, 1, 12);
    // 0 means once; 10 lies just past the highest known frequency, and -1 and 65535 are far
    // outside. None of them may raise or return a nearby date.
    for (int frequency : {0, 10, -1, 65535}) {
        SCOPED_TRACE(frequency);
        EXPECT_EQ(Calendar::distantFuture(), TLScheduleCalendar::nextDateFrom(from, frequency, from));
    }
    // Pins the number itself, as the comparisons above would pass with whatever value
    // distantFuture returned.
    EXPECT_EQ(63113904000.0, Calendar::distantFuture().sinceReference());
    EXPECT_EQ(Calendar::distantFuture(), TLScheduleCalendar::nextDateFrom(Calendar::distantFuture(), 0, from));
}

// The far future stands for "no next date" only as a result. As a starting point it is stepped
// like another date, and the result must come out later, not be held at that limit.
TEST(TLScheduleCalendar, StepsBeyondTheFarFuture)
{
    const Date anchor = Calendar::dateFromGmt(2023, 1, 10, 12);
    for (const char* zone : kZones) {
        ScopedTimeZone tz(zone);
        // Runs through the nine frequencies that do step; 0 is left out because it gives the far
        // future itself.
        for (int frequency = 1; frequency <= 9; ++frequency) {
            SCOPED_TRACE(std::string(zone) + ", frequency " + std::to_string(frequency));
            EXPECT_GT(TLScheduleCalendar::nextDateFrom(Calendar::distantFuture(), frequency, anchor), Calendar::distantFuture());
        }
    }
}
