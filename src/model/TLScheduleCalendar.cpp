#include "TLScheduleCalendar.h"

#include <algorithm>

#include "DateTimeType.h"
#include "FeCalendar.h"

using fe::Calendar;
using fe::Date;

Date TLScheduleCalendar::nextDateFrom(Date current, int frequency, Date originalDate)
{
    switch (static_cast<TLScheduleFrequency>(frequency)) {
    case TLScheduleFrequency::Weekly:
        return Calendar::addingDays(current, 7);
    case TLScheduleFrequency::EveryTwoWeeks:
        return Calendar::addingDays(current, 14);
    case TLScheduleFrequency::EveryFourWeeks:
        return Calendar::addingDays(current, 28);
    case TLScheduleFrequency::TwiceAMonth: {
        DateTimeType anchor;
        NSDateToDateTimeType(originalDate, anchor);
        DateTimeType from;
        NSDateToDateTimeType(current, from);
        const Date next = twiceAMonthFrom(current, anchor.day);
        // An anchor that does not fit the current day (merged data, or a day moved by hand) can
        // put the second occurrence before it; stepping back would offer, and post, the same
        // occurrence twice, so such a step restarts the pair on the current day.
        return next > current ? next : twiceAMonthFrom(current, from.day);
    }
    case TLScheduleFrequency::Monthly:
    case TLScheduleFrequency::EveryTwoMonths:
    case TLScheduleFrequency::Quarterly:
    case TLScheduleFrequency::TwiceAYear:
    case TLScheduleFrequency::Annually: {
        static constexpr int kMonths[] = {1, 2, 3, 6, 12};
        const int months = kMonths[frequency - static_cast<int>(TLScheduleFrequency::Monthly)];
        DateTimeType from;
        NSDateToDateTimeType(current, from);
        DateTimeType anchor;
        NSDateToDateTimeType(originalDate, anchor);
        const int index = from.year * 12 + (from.month - 1) + months;
        DateTimeType target;
        target.year = static_cast<int16_t>(index / 12);
        target.month = static_cast<int16_t>(index % 12 + 1);
        const int targetLength = DaysInMonthForDate(target);
        // The month end is held only when the current day is the length of the anchor's month,
        // so an anchor on 31 January drifts to the 28th after February.
        const int day = from.day > targetLength || from.day == DaysInMonthForDate(anchor) ? targetLength : from.day;
        target.day = static_cast<int16_t>(day);
        return DateTimeTypeToDate(target);
    }
    case TLScheduleFrequency::Once:
    default:
        return Calendar::distantFuture();
    }
}

Date TLScheduleCalendar::twiceAMonthFrom(Date current, int anchorDay)
{
    DateTimeType from;
    NSDateToDateTimeType(current, from);
    const int c = from.day;
    const int o = anchorDay;
    const int length = DaysInMonthForDate(from);
    if (c - 4 < o && o < c + 4) {
        // The current occurrence is the first of its pair.
        if (o == 15) {
            DateTimeType monthEnd = from;
            monthEnd.day = static_cast<int16_t>(length);
            return DateTimeTypeToDate(monthEnd);
        }
        if (o == 14 && from.month == 2) return Calendar::addingDays(current, length - 14);
        if (o == 16) return Calendar::addingDays(current, length - 15);
        return Calendar::addingDays(current, 15);
    }
    // The second of its pair: back to the anchor's day, in the next month once past the middle.
    DateTimeType target = from;
    if (c > 15) {
        if (target.month == 12) {
            target.month = 1;
            target.year = static_cast<int16_t>(target.year + 1);
        } else {
            target.month = static_cast<int16_t>(target.month + 1);
        }
    }
    target.day = static_cast<int16_t>(std::min(o, DaysInMonthForDate(target)));
    return DateTimeTypeToDate(target);
}
