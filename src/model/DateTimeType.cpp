/*
 * Converts between instants and day records through the local calendar, and computes month lengths
 * from the record alone.
 */
#include "DateTimeType.h"

#include "FeCalendar.h"

void NSDateToDateTimeType(fe::Date date, DateTimeType& record)
{
    const fe::LocalDateTime local = fe::Calendar::localFields(date);
    // Clearing the time makes two instants of the same local day give identical records.
    record.second = 0;
    record.minute = 0;
    record.hour = 0;
    record.day = static_cast<int16_t>(local.day);
    record.month = static_cast<int16_t>(local.month);
    record.year = static_cast<int16_t>(local.year);
    record.weekDay = static_cast<int16_t>(local.weekday);
}

fe::Date DateTimeTypeToDate(const DateTimeType& record)
{
    return fe::Calendar::dateFromLocal(record.year, record.month, record.day, 0, 0, 0);
}

int DaysInMonthForDate(const DateTimeType& record)
{
    switch (record.month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2: {
        const int year = record.year;
        // 2024 and 2000 give 29; 1900, divisible by 100 but not by 400, gives 28.
        return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29 : 28;
    }
    default:
        // Also the answer for a month outside 1-12.
        return 31;
    }
}
