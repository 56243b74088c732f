#pragma once

#include <optional>

#include "FeDate.h"

// An inclusive span of time, from its first to its last instant, with constructors for the
// calendar periods that reports, exports and purging offer. Periods built from calendar days run
// from the first day's start (00:00:00) to the last day's 23:59:59 on the local clock, worked
// out in local fields so that they stay right across daylight-saving changes. A reference date
// left out means now (fe::Date::now()). Immutable value; any thread.
class TWDateRange {
public:
    // Holds both instants as they are; nothing checks that start <= end.
    TWDateRange(fe::Date start, fe::Date end) : m_start(start), m_end(end) {}

    fe::Date start() const { return m_start; }
    fe::Date end() const { return m_end; }
    // start <= date <= end, both ends included.
    bool isInRange(fe::Date date) const { return m_start <= date && date <= m_end; }

    static fe::Date startOfDayOn(int year, int month, int day);
    static fe::Date endOfDayOn(int year, int month, int day);

    // The whole calendar month before the reference date's month.
    static TWDateRange previousMonth(std::optional<fe::Date> date = std::nullopt);
    // Month to date: the 1st of the reference month to the end of the reference day.
    static TWDateRange currentMonth(std::optional<fe::Date> date = std::nullopt);
    // The reference day and the n days before it: n + 1 calendar days.
    static TWDateRange previousDays(int n, std::optional<fe::Date> fromDate = std::nullopt);
    // The whole calendar quarter before the reference date's quarter.
    static TWDateRange previousQuarter(std::optional<fe::Date> date = std::nullopt);
    // Quarter to date: 1 January, April, July or October to the end of the reference day.
    static TWDateRange currentQuarter(std::optional<fe::Date> date = std::nullopt);
    // Year to date: 1 January to the end of the reference day.
    static TWDateRange currentYear(std::optional<fe::Date> date = std::nullopt);
    // 1 January to 31 December of the year before the reference date's.
    static TWDateRange previousYear(std::optional<fe::Date> date = std::nullopt);

    // Two instants as they are, times of day included.
    static TWDateRange dateRangeWithStart(fe::Date start, fe::Date end);
    // One day (86,400 seconds) either side of the date, whatever the number of days.
    static TWDateRange dateRangeWithDate(std::optional<fe::Date> date, int days);

private:
    fe::Date m_start;
    fe::Date m_end;
};
