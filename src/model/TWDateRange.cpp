#include "TWDateRange.h"

#include "FeCalendar.h"

using fe::Calendar;
using fe::Date;
using fe::LocalDateTime;

namespace {

LocalDateTime referenceFields(std::optional<Date> date) { return Calendar::localFields(date.value_or(Date::now())); }

// From the start of the first day to the end of the last; days and months may run over and are
// carried into the next month or year.
TWDateRange days(int year, int month, int firstDay, int lastYear, int lastMonth, int lastDay)
{
    return TWDateRange(Calendar::startOfDay(year, month, firstDay), Calendar::endOfDay(lastYear, lastMonth, lastDay));
}

TWDateRange wholeMonths(int year, int firstMonth, int count)
{
    const int lastMonth = firstMonth + count - 1;
    return days(year, firstMonth, 1, year, lastMonth, Calendar::daysInMonth(year, lastMonth));
}

}  // namespace

Date TWDateRange::startOfDayOn(int year, int month, int day) { return Calendar::startOfDay(year, month, day); }

Date TWDateRange::endOfDayOn(int year, int month, int day) { return Calendar::endOfDay(year, month, day); }

TWDateRange TWDateRange::previousMonth(std::optional<Date> date)
{
    // Taken directly: stepping back a month and then back to the 1st would turn 31 March into
    // 30 January.
    const LocalDateTime f = referenceFields(date);
    return f.month == 1 ? wholeMonths(f.year - 1, 12, 1) : wholeMonths(f.year, f.month - 1, 1);
}

TWDateRange TWDateRange::currentMonth(std::optional<Date> date)
{
    const LocalDateTime f = referenceFields(date);
    return days(f.year, f.month, 1, f.year, f.month, f.day);
}

TWDateRange TWDateRange::previousDays(int n, std::optional<Date> fromDate)
{
    const LocalDateTime f = referenceFields(fromDate);
    return days(f.year, f.month, f.day - n, f.year, f.month, f.day);
}

TWDateRange TWDateRange::previousQuarter(std::optional<Date> date)
{
    const LocalDateTime f = referenceFields(date);
    const int quarter = (f.month - 1) / 3;
    return quarter == 0 ? wholeMonths(f.year - 1, 10, 3) : wholeMonths(f.year, 3 * (quarter - 1) + 1, 3);
}

TWDateRange TWDateRange::currentQuarter(std::optional<Date> date)
{
    const LocalDateTime f = referenceFields(date);
    return days(f.year, 3 * ((f.month - 1) / 3) + 1, 1, f.year, f.month, f.day);
}

TWDateRange TWDateRange::currentYear(std::optional<Date> date)
{
    const LocalDateTime f = referenceFields(date);
    return days(f.year, 1, 1, f.year, f.month, f.day);
}

TWDateRange TWDateRange::previousYear(std::optional<Date> date)
{
    const LocalDateTime f = referenceFields(date);
    return wholeMonths(f.year - 1, 1, 12);
}

TWDateRange TWDateRange::dateRangeWithStart(Date start, Date end) { return TWDateRange(start, end); }

TWDateRange TWDateRange::dateRangeWithDate(std::optional<Date> date, int days)
{
    // One day either side whatever `days` says: the matching of downloaded transactions, the one
    // caller, was built around that window.
    const Date centre = date.value_or(Date::now());
    return TWDateRange(centre.addingSeconds(-86400), centre.addingSeconds(86400));
}
