/*
 * Pins down the conversions between instants and local wall-clock time, mainly on days when the
 * clock changes. Every expected value depends on the zone, so each calendar test installs one
 * through ScopedTimeZone before it converts anything. Many results are compared as text holding
 * wall clock and offset, which exposes an answer on the wrong side of a clock change.
 */
#include "FeCalendar.h"

#include <gtest/gtest.h>

#include <cstdlib>

using fe::Calendar;
using fe::Date;
using fe::LocalDateTime;
using fe::ScopedTimeZone;

namespace {

int64_t unix(Date d) { return static_cast<int64_t>(d.sinceUnix()); }

// The offset is printed in whole hours, -14400 as -4, which suits the zones used here.
std::string show(Date d)
{
    const LocalDateTime f = Calendar::localFields(d);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %+d", f.year, f.month, f.day, f.hour, f.minute,
             f.second, f.gmtOffset / 3600);
    return text;
}

}  // namespace

TEST(FeCalendar, LocalFieldsAndInstantsAgree)
{
    ScopedTimeZone tz("America/New_York");
    const Date noon = Calendar::dateFromLocal(2024, 3, 20, 12, 0, 0);
    // New York is already on daylight time on 20 March, four hours behind GMT, so local noon is
    // 16:00 GMT.
    EXPECT_EQ(Calendar::dateFromGmt(2024, 3, 20, 16), noon);
    // The fraction must not round up into the seconds field, which stays 0 below.
    const LocalDateTime f = Calendar::localFields(noon.addingSeconds(0.75));
    EXPECT_EQ(2024, f.year);
    EXPECT_EQ(3, f.month);
    EXPECT_EQ(20, f.day);
    EXPECT_EQ(12, f.hour);
    EXPECT_EQ(0, f.second);
    EXPECT_EQ(3, f.weekday);
    EXPECT_EQ(-4 * 3600, f.gmtOffset);
    EXPECT_TRUE(f.isDst);
    // Fields out of range carry over: month 13 is the next January, day 0 the last day of the
    // month before, hour 24 the next midnight, and month 0 the previous December.
    EXPECT_EQ(Calendar::dateFromLocal(2025, 1, 1), Calendar::dateFromLocal(2024, 13, 1));
    EXPECT_EQ(Calendar::dateFromLocal(2024, 2, 29), Calendar::dateFromLocal(2024, 3, 0));
    EXPECT_EQ(Calendar::dateFromLocal(2024, 3, 21), Calendar::dateFromLocal(2024, 3, 20, 24));
    EXPECT_EQ(Calendar::dateFromLocal(2023, 12, 31), Calendar::dateFromLocal(2024, 0, 31));
}

TEST(FeCalendar, SkippedTimesMoveForwardAndRepeatedTimesMeanTheFirst)
{
    ScopedTimeZone tz("America/New_York");
    // The clock jumps from 02:00 to 03:00 that night, so 02:30 does not exist and moves on by the
    // missing hour.
    EXPECT_EQ("2024-03-10 03:30:00 -4", show(Calendar::dateFromLocal(2024, 3, 10, 2, 30)));
    EXPECT_EQ(1730611800, unix(Calendar::dateFromLocal(2024, 11, 3, 1, 30)));  // 01:30 EDT, not EST
    // A day step from the second 01:30 of that night keeps it when the step is zero only.
    const Date secondPass = Date::fromUnix(1730611800 + 3600);
    // A trip through the wall clock would turn this 01:30 into the first one, an hour earlier.
    EXPECT_EQ(secondPass, Calendar::addingDays(secondPass, 0));
    EXPECT_EQ("2024-11-04 01:30:00 -5", show(Calendar::addingDays(secondPass, 1)));
}

TEST(FeCalendar, DayAndMonthStepsKeepTheWallClock)
{
    {
        ScopedTimeZone tz("America/New_York");
        const Date before = Calendar::dateFromLocal(2024, 3, 9, 12, 0, 0).addingSeconds(0.5);
        const Date after = Calendar::addingDays(before, 1);
        EXPECT_EQ("2024-03-10 12:00:00 -4", show(after));
        // The clock jumps ahead during this span, so noon to noon is 23 hours. The half second
        // must survive the step in both directions.
        EXPECT_DOUBLE_EQ(23 * 3600.0, after.secondsSince(before));
        EXPECT_EQ(before, Calendar::addingDays(after, -1));
    }
    ScopedTimeZone tz("Europe/Berlin");
    const Date saturday = Calendar::dateFromLocal(2024, 10, 26, 9, 15, 0);
    EXPECT_DOUBLE_EQ(25 * 3600.0, Calendar::addingDays(saturday, 1).secondsSince(saturday));
    EXPECT_EQ("2024-04-26 09:15:00 +2", show(Calendar::addingMonths(saturday, -6)));

    struct Row {
        int year, month, day, months;
        const char* expected;
    };
    // A day the target month lacks becomes its last day, so 31 January plus one month is 29
    // February in 2024 and 28 February in 2023. Steps may cross years: 13 months back from January
    // 2024 is December 2022. The last row crosses the start of summer time, so the offset changes
    // while 10:00 stays.
    const Row rows[] = {
        {2024, 1, 31, 1, "2024-02-29 10:00:00 +1"}, {2023, 1, 31, 1, "2023-02-28 10:00:00 +1"},
        {2024, 3, 31, -1, "2024-02-29 10:00:00 +1"}, {2024, 12, 15, 1, "2025-01-15 10:00:00 +1"},
        {2024, 1, 15, -13, "2022-12-15 10:00:00 +1"}, {2024, 5, 31, 1, "2024-06-30 10:00:00 +2"},
        {2024, 3, 30, 1, "2024-04-30 10:00:00 +2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.expected, show(Calendar::addingMonths(Calendar::dateFromLocal(row.year, row.month, row.day, 10), row.months)));
    }
}

TEST(FeCalendar, DayStartsWhenTheClockResumesAfterASkippedMidnight)
{
    ScopedTimeZone tz("America/Sao_Paulo");
    // Midnight was skipped on this date, so the day begins at 01:00 -2, the instant that would
    // have been 00:00 -3.
    EXPECT_EQ(1541300400, unix(Calendar::startOfDay(2018, 11, 4)));
    EXPECT_EQ("2018-11-04 01:00:00 -2", show(Calendar::startOfDay(Calendar::dateFromLocal(2018, 11, 4, 15))));
    EXPECT_EQ("2018-11-03 23:59:59 -3", show(Calendar::endOfDay(2018, 11, 3)));
    // One second before the next day's start, so the two days meet without gap or overlap.
    EXPECT_EQ(1541300399, unix(Calendar::endOfDay(2018, 11, 3)));
    EXPECT_EQ("2018-11-05 00:00:00 -2", show(Calendar::startOfDay(2018, 11, 5)));
    // The clock went back from midnight to 23:00 on 17 February 2018: the day ends at the
    // second 23:59:59.
    EXPECT_EQ("2018-02-17 23:59:59 -3", show(Calendar::endOfDay(2018, 2, 17)));
    // The end is the last second inside the day, so one is added to get the length: 24 hours plus
    // the repeated one.
    EXPECT_DOUBLE_EQ(25 * 3600.0, Calendar::endOfDay(2018, 2, 17).secondsSince(Calendar::startOfDay(2018, 2, 17)) + 1);
}

TEST(FeCalendar, MonthLengths)
{
    struct Row {
        int year, month, days;
    };
    // 1900 is no leap year although 4 divides it, while 2000 is one because 400 does. Months 13
    // and 0 carry into January 2025 and December 2023.
    for (const Row& row : {Row{2024, 2, 29}, Row{2023, 2, 28}, Row{1900, 2, 28}, Row{2000, 2, 29}, Row{2024, 4, 30},
                           Row{2024, 12, 31}, Row{2024, 13, 31}, Row{2024, 0, 31}}) {
        EXPECT_EQ(row.days, Calendar::daysInMonth(row.year, row.month)) << row.year << "-" << row.month;
    }
}

TEST(FeCalendar, SecondsSince1904CountTheLocalClock)
{
    {
        ScopedTimeZone tz("UTC");
        EXPECT_EQ(0, Calendar::localSecondsSince1904(Date::fromUnix(-2082844800)));
    }
    ScopedTimeZone tz("Europe/Oslo");
    const Date summerNoon = Date::fromUnix(1719828000);  // 2024-07-01 12:00 +02
    // The wall clock is counted as if it were GMT: 1719828000 + 2082844800 + 7200 for the +2
    // offset. The January value below uses +1, the offset of its own date.
    EXPECT_EQ(3802680000, Calendar::localSecondsSince1904(summerNoon));
    EXPECT_EQ(3786912000, Calendar::localSecondsSince1904(Calendar::dateFromLocal(2024, 1, 1)));
    EXPECT_EQ(summerNoon, Calendar::dateFromLocalSecondsSince1904(3802680000));
}

TEST(FeCalendar, DistantDatesBracketEverything)
{
    ScopedTimeZone tz("UTC");
    EXPECT_EQ(1, Calendar::localFields(Calendar::distantPast()).year);
    EXPECT_EQ(4001, Calendar::localFields(Calendar::distantFuture()).year);
    EXPECT_LT(Calendar::distantPast(), Calendar::dateFromLocal(1800, 1, 1));
    EXPECT_GT(Calendar::distantFuture(), Calendar::dateFromLocal(3000, 1, 1));
}

TEST(ScopedTimeZone, RestoresThePreviousZone)
{
    const char* before = getenv("TZ");
    // Copied now, because changing the environment may invalidate the pointer from getenv.
    const std::string previous = before ? before : "";
    {
        ScopedTimeZone outer("America/New_York");
        {
            ScopedTimeZone inner("Europe/Berlin");
            EXPECT_EQ(3600, Calendar::localFields(Calendar::dateFromGmt(2024, 1, 1)).gmtOffset);
        }
        // The inner zone must hand back the outer one, not the zone the process started with.
        EXPECT_EQ(-5 * 3600, Calendar::localFields(Calendar::dateFromGmt(2024, 1, 1)).gmtOffset);
    }
    const char* after = getenv("TZ");
    // An unset TZ must come back unset rather than empty, so presence and content are checked
    // separately.
    EXPECT_EQ(before != nullptr, after != nullptr);
    EXPECT_EQ(previous, after ? after : "");
}
