#pragma once

#include <cstdint>

#include "FeDate.h"

// A calendar day in the handheld's date layout: seven signed 16-bit fields in this order. Months
// run 1-12, days 1-31, weekDay 0 (Sunday) to 6. The twice-a-month schedule rule works on it.
struct DateTimeType {
    int16_t second = 0;
    int16_t minute = 0;
    int16_t hour = 0;
    int16_t day = 0;
    int16_t month = 0;
    int16_t year = 0;
    int16_t weekDay = 0;
};

// The calendar day of `date` in the local time zone (TZ): day, month, year and weekDay; second,
// minute and hour are 0.
void NSDateToDateTimeType(fe::Date date, DateTimeType& record);
// 00:00:00 of the record's year, month and day in the local time zone. Where midnight does not
// exist, midnight moved forward by the jump: 01:00 where the clock springs forward an hour at
// midnight. Time fields and weekDay are not read.
fe::Date DateTimeTypeToDate(const DateTimeType& record);
// The length of the record's month in the Gregorian calendar (only month and year are read).
int DaysInMonthForDate(const DateTimeType& record);
