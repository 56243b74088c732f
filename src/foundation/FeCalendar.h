#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FeDate.h"

namespace fe {

// A moment as the local wall clock shows it. Months run 1-12, days 1-31.
struct LocalDateTime {
    int year = 2001;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Filled in by Calendar::localFields only.
    int weekday = 0;    // 0 Sunday ... 6 Saturday
    int gmtOffset = 0;  // seconds east of GMT in force at that moment
    bool isDst = false;
};

// The Gregorian calendar in the process's local time zone (TZ and tzdata, through glibc).
// Periods are built from local fields, never by adding 86,400 seconds, so they stay right across
// daylight-saving changes. Stateless; safe on any thread as long as nobody changes TZ meanwhile.
//
// Where a local time does not exist (the clock jumps forward over it), it is taken as the same
// time read with the offset before the jump, which shows as that time moved forward by the jump:
// 02:30 on the morning New York springs forward is 03:30. Where a local time occurs twice (the
// clock goes back), the first occurrence is meant.
class Calendar {
public:
    static LocalDateTime localFields(Date date);

    // Fields out of range carry over: month 13 is January of the next year, day 0 the last day of
    // the previous month, hour 24 the next day.
    static Date dateFromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    static Date dateFromLocal(const LocalDateTime& fields);
    static Date dateFromGmt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    // The first instant of the day. Where midnight does not exist (America/Sao_Paulo on
    // 4 November 2018 went from 23:59:59 straight to 01:00) the day starts when the clock resumes.
    static Date startOfDay(int year, int month, int day);
    static Date startOfDay(Date date);
    // The last whole second of the day: 23:59:59, the second one when that hour repeats.
    static Date endOfDay(int year, int month, int day);

    // The same wall-clock time (fractions of a second kept) `days` days or `months` months away.
    // A month step that lands past the end of a month takes its last day: 31 January plus one
    // month is 28 or 29 February.
    static Date addingDays(Date date, int days);
    static Date addingMonths(Date date, int months);

    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);

    // Instants before and after anything the application stores: 0001-01-01 and 4001-01-01 GMT.
    static Date distantPast();
    static Date distantFuture();

    // Whole seconds since 1904-01-01 00:00:00 on the local clock (GMT time plus the offset in
    // force), the epoch of record identifiers and record dates.
    static int64_t localSecondsSince1904(Date date);
    static Date dateFromLocalSecondsSince1904(int64_t seconds);
};

// Sets TZ for its lifetime and restores the previous value (or its absence) after. TZ belongs to
// the whole process: for tests, never while another thread reads the local time.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& timeZone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_previous;
};

}  // namespace fe
