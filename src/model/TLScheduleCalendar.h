#pragma once

#include "FeDate.h"

// How often a schedule repeats; stored as its number.
enum class TLScheduleFrequency {
    Once = 0,
    Weekly = 1,
    EveryTwoWeeks = 2,
    TwiceAMonth = 3,
    EveryFourWeeks = 4,
    Monthly = 5,
    EveryTwoMonths = 6,
    Quarterly = 7,
    TwiceAYear = 8,
    Annually = 9,
};

// The calendar rules of scheduled transactions, in the local time zone (TZ). Stateless; any thread
// as long as nobody changes TZ meanwhile.
class TLScheduleCalendar {
public:
    // The occurrence after `current` for a frequency (its number), with `originalDate` as the anchor
    // whose day the month-end and twice-a-month rules keep:
    // - weekly, every two weeks, every four weeks: 7, 14 or 28 calendar days on, same time of day;
    // - twice a month: the other half of the month pair the anchor's day makes (see the source);
    // - monthly to annually: 1, 2, 3, 6 or 12 months on at 00:00, the day clamped to the month and
    //   moved to the month's end when `current` stands on the last day of the anchor's month;
    // - once and any number outside 0-9: the far future (Calendar::distantFuture()).
    // Every answer but the far future lies after `current`.
    static fe::Date nextDateFrom(fe::Date current, int frequency, fe::Date originalDate);

private:
    static fe::Date twiceAMonthFrom(fe::Date current, int anchorDay);
};
