/*
 * Checks the conversion between instants and calendar-day records, in both directions, and the
 * month lengths. The result depends on the current time zone, so a scoped zone must be in place
 * before a conversion runs. Going to a record drops the time of day; coming back gives the first
 * moment of that local day.
 */
#include "DateTimeType.h"

#include <gtest/gtest.h>

#include "FeCalendar.h"

using fe::Calendar;
using fe::ScopedTimeZone;

namespace {

DateTimeType day(int year, int month, int dayOfMonth)
{
    DateTimeType record;
    record.year = static_cast<int16_t>(year);
    record.month = static_cast<int16_t>(month);
    record.day = static_cast<int16_t>(dayOfMonth);
    return record;
}

}  // namespace

TEST(DateTimeType, TakesTheLocalCalendarDayWithItsWeekdayAndNoTime)
{
    // 23:30 GMT on Friday 10 March 2023 is already Saturday at +14 but still Friday at -11.
    const fe::Date instant = Calendar::dateFromGmt(2023, 3, 10, 23, 30, 15);
    // Berlin is at +1 on this date, so 23:30:15 GMT is 00:30:15 on Saturday there. Friday counts
    // as 5 and Saturday as 6.
    struct Row {
        const char* zone;
        int day, weekDay;
    } rows[] = {{"Pacific/Kiritimati", 11, 6}, {"Pacific/Pago_Pago", 10, 5}, {"Europe/Berlin", 11, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        ScopedTimeZone tz(row.zone);
        DateTimeType record;
        // Values that no time can have show that the conversion itself writes the zeros.
        record.second = record.minute = record.hour = 99;
        NSDateToDateTimeType(instant, record);
        EXPECT_EQ(2023, record.year);
        EXPECT_EQ(3, record.month);
        EXPECT_EQ(row.day, record.day);
        EXPECT_EQ(row.weekDay, record.weekDay);
        EXPECT_EQ(0, record.second);
        EXPECT_EQ(0, record.minute);
        EXPECT_EQ(0, record.hour);
    }
}

TEST(DateTimeType, ConvertsBackToLocalMidnight)
{
    {
        ScopedTimeZone tz("America/New_York");
        DateTimeType record = day(2024, 11, 3);
        // The hour in the record must not count: the result is midnight, not 17:00.
        record.hour = 17;
        // Summer time ends at 02:00 on this day, so its midnight is still at -4, which is 04:00
        // GMT.
        EXPECT_EQ(Calendar::dateFromGmt(2024, 11, 3, 4), DateTimeTypeToDate(record));
    }
    {
        // Santiago sprang forward at midnight on 3 September 2023: the day begins at 01:00.
        ScopedTimeZone tz("America/Santiago");
        const fe::LocalDateTime local = Calendar::localFields(DateTimeTypeToDate(day(2023, 9, 3)));
        EXPECT_EQ(3, local.day);
        EXPECT_EQ(1, local.hour);
        EXPECT_EQ(0, local.minute);
    }
}

TEST(DateTimeType, DaysInMonthFollowsTheGregorianLeapRule)
{
    struct Row {
        // A century year is a leap year only if 400 divides it: 2000 has 29 February days, 1900
        // and 2100 have 28.
        int year, month, days;
    } rows[] = {{2000, 2, 29}, {1900, 2, 28}, {2100, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2023, 4, 30},
                {2023, 6, 30}, {2023, 9, 30}, {2023, 11, 30}, {2023, 1, 31}, {2023, 7, 31}, {2023, 12, 31}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month));
        EXPECT_EQ(row.days, DaysInMonthForDate(day(row.year, row.month, 1)));
    }
}
