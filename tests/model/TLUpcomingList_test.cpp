/*
 * Saves scheduled transactions to a migrated database and checks which occurrences the upcoming
 * list makes of them. The clock stands at 09:00 on 12 March 2025 in New York, and due(), remind()
 * and fillUntilDate() are asked what falls before their limits. cutOffDate() turns a duration code
 * into the last day to include. Results are compared as lines of text, so one expectation covers
 * payee, date, time, order and whether an entry can be recorded.
 */
#include "TLUpcomingList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeCalendar.h"
#include "ModelTestSupport.h"
#include "TLETransaction.h"

using fe::Calendar;
using fe::Date;
using tl::test::MigratedDatabase;

namespace {

constexpr int kOnce = 0;
constexpr int kWeekly = 1;
constexpr int kMonthly = 5;

class TLUpcomingListTest : public ::testing::Test {
protected:
    // Order of declaration matters: the zone must be set before m_now is worked out from local
    // fields, and m_now must exist before the clock is set to it.
    fe::ScopedTimeZone m_zone{"America/New_York"};
    MigratedDatabase db;
    // 09:00 on Wednesday 12 March 2025, local time.
    Date m_now = Calendar::dateFromLocal(2025, 3, 12, 9, 0, 0);
    fe::ScopedManualClock m_clock{m_now};

    // Saves the schedule together with its payee and an amount of 12.5, since the lists are filled
    // from saved schedules. Tests that name a payee have to spell out the repeat count before it,
    // hence the many 65535s.
    TLEScheduledTransaction* makeSchedule(int frequency, Date nextDate, int entryType = 0, int alarmDays = 0,
                                          int repeatCount = TLEScheduledTransaction::kRepeatUntilStopped,
                                          const std::string& payee = "Rent")
    {
        TLEScheduledTransaction* schedule = TLEScheduledTransaction::create();
        schedule->setFrequency(frequency);
        schedule->setNextDate(nextDate);
        schedule->setRepeatCount(repeatCount);
        schedule->setEntryType(entryType);
        schedule->setAlarmDaysBefore(alarmDays);
        schedule->transaction()->setPayeeName(payee);
        schedule->transaction()->setAmount(12.5);
        schedule->save();
        return schedule;
    }

    // Gives one line per entry in list order, in the zone set by the fixture. The mark " first"
    // stands for isRecordable(), and "-" for a missing payee.
    static std::vector<std::string> describe(const TLUpcomingList& list)
    {
        std::vector<std::string> out;
        for (const TLUpcomingTransaction& entry : list.entries()) {
            fe::LocalDateTime f = Calendar::localFields(entry.date());
            char text[64];
            // The string made by value_or() lives until the call ends, so its c_str() is still
            // valid while the text is formatted.
            std::snprintf(text, sizeof text, "%s %04d-%02d-%02d %02d:%02d%s", entry.payee().value_or("-").c_str(), f.year,
                          f.month, f.day, f.hour, f.minute, entry.isRecordable() ? " first" : "");
            out.push_back(text);
        }
        return out;
    }
};

}  // namespace

TEST_F(TLUpcomingListTest, AnOccurrenceIsDueOnceItsDayHasBegun)
{
    // Still nine hours ahead of the clock, yet due, because the day counts and not the hour.
    // Midnight of the 13th is already outside.
    makeSchedule(kWeekly, Calendar::dateFromLocal(2025, 3, 12, 18, 0, 0));
    makeSchedule(kWeekly, Calendar::dateFromLocal(2025, 3, 13, 0, 0, 0), 0, 0, 65535, "Tomorrow");

    TLUpcomingList due = TLUpcomingList::due();
    EXPECT_EQ(std::vector<std::string>{"Rent 2025-03-12 18:00 first"}, describe(due));
    EXPECT_EQ(12.5, due.upcomingTransactionAtIndex(0).amount());
    TLUpcomingList dayItself;
    // Duration 0 gives 00:00 on the 12th, and the 18:00 entry is still listed: the cut-off names a
    // day that is included whole.
    dayItself.fillUntilDate(TLUpcomingList::cutOffDate(m_now, 0));
    EXPECT_EQ(describe(due), describe(dayItself));
    EXPECT_TRUE(TLUpcomingList::remind().empty());
}

TEST_F(TLUpcomingListTest, RemindersCountTheirDaysAheadOnlyForRemindingSchedules)
{
    const Date inThreeDays = Calendar::dateFromLocal(2025, 3, 15, 8, 0, 0);
    // Entry type 2 reminds. With five days ahead the reach is 12 + 5 = 17 March, which covers the
    // 15th; due() does not look ahead and stays empty.
    TLEScheduledTransaction* reminding = makeSchedule(kWeekly, inThreeDays, 2, 5);
    // The same days ahead on a schedule that does not remind count for nothing.
    makeSchedule(kWeekly, inThreeDays, 1, 5, 65535, "Automatic");

    EXPECT_EQ(std::vector<std::string>{"Rent 2025-03-15 08:00 first"}, describe(TLUpcomingList::remind()));
    EXPECT_TRUE(TLUpcomingList::due().empty());

    // Two days reach only to the 14th, one day short. The change has to be saved before the next
    // list is made.
    reminding->setAlarmDaysBefore(2);
    reminding->save();
    EXPECT_TRUE(TLUpcomingList::remind().empty());
    EXPECT_TRUE(TLUpcomingList::due().empty());
}

TEST_F(TLUpcomingListTest, SeriesAreListedUpToTheCutOffOnlyTheFirstRecordable)
{
    makeSchedule(kWeekly, Calendar::dateFromLocal(2025, 3, 12, 18, 0, 0));
    TLUpcomingList week;
    // The cut-off is the 19th, a week on, and that day is included. The first entry keeps its
    // 18:00, while the one worked out from it falls at the start of its day.
    week.fillUntilDate(TLUpcomingList::cutOffDate(m_now, 1));
    EXPECT_EQ((std::vector<std::string>{"Rent 2025-03-12 18:00 first", "Rent 2025-03-19 00:00"}), describe(week));
}

TEST_F(TLUpcomingListTest, RepeatCountsOneTimeAndEndedSchedulesLimitTheEntries)
{
    // A repeat count of 2 allows March and April; without that limit a monthly series would give
    // twelve entries up to the cut-off of 12 March 2026.
    makeSchedule(kMonthly, Calendar::dateFromLocal(2025, 3, 20), 0, 0, 2, "Twice");
    makeSchedule(kOnce, Calendar::dateFromLocal(2025, 3, 21), 0, 0, 65535, "Once");
    // A next date in the distant future lies beyond the cut-off, so an ended schedule adds
    // nothing. The schedule after it adds nothing either, its repeat count being 0.
    makeSchedule(kWeekly, Calendar::distantFuture(), 0, 0, 65535, "Ended");
    makeSchedule(kWeekly, Calendar::dateFromLocal(2025, 3, 12), 0, 0, 0, "Counted out");
    // Saved first and then deleted, so that the list has to leave out a record that once was
    // there.
    TLEScheduledTransaction* gone = makeSchedule(kWeekly, Calendar::dateFromLocal(2025, 3, 12), 0, 0, 65535, "Deleted");
    gone->deleteRecord();

    TLUpcomingList year;
    // Entries of different schedules are merged by date, and each schedule has its own recordable
    // first entry.
    year.fillUntilDate(TLUpcomingList::cutOffDate(m_now, 8));
    EXPECT_EQ((std::vector<std::string>{"Twice 2025-03-20 00:00 first", "Once 2025-03-21 00:00 first",
                                        "Twice 2025-04-20 00:00"}),
              describe(year));
}

TEST_F(TLUpcomingListTest, SameDayOccurrencesSortWeeklyBeforeMonthly)
{
    const Date day = Calendar::dateFromLocal(2025, 3, 12, 7, 0, 0);
    // Monthly is saved before Weekly and also precedes it in the alphabet, so neither the order of
    // saving nor the payee can produce the expected list.
    makeSchedule(kMonthly, day, 0, 0, 65535, "Monthly");
    makeSchedule(kWeekly, day, 0, 0, 65535, "Weekly");
    makeSchedule(kOnce, Calendar::dateFromLocal(2025, 3, 12, 6, 0, 0), 0, 0, 65535, "Earlier");

    EXPECT_EQ((std::vector<std::string>{"Earlier 2025-03-12 06:00 first", "Weekly 2025-03-12 07:00 first",
                                        "Monthly 2025-03-12 07:00 first"}),
              describe(TLUpcomingList::due()));
}

TEST_F(TLUpcomingListTest, CutOffsCountFromTheStartOfTheDay)
{
    struct Row {
        int duration;
        int year, month, day;
    };
    // Codes 1 to 3 add that many weeks, 4 to 6 add one to three months, 7 adds six months and 8 a
    // year. Codes outside the range, here 9 and -1, act like 0 and give the day itself.
    const Row rows[] = {{0, 2025, 3, 12},  {1, 2025, 3, 19}, {2, 2025, 3, 26}, {3, 2025, 4, 2},
                        {4, 2025, 4, 12},  {5, 2025, 5, 12}, {6, 2025, 6, 12}, {7, 2025, 9, 12},
                        {8, 2026, 3, 12},  {9, 2025, 3, 12}, {-1, 2025, 3, 12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.duration);
        // m_now is at 09:00, so equality with the start of the day shows that the time is dropped.
        EXPECT_EQ(Calendar::startOfDay(row.year, row.month, row.day), TLUpcomingList::cutOffDate(m_now, row.duration));
    }
    // A month on from the last day of January is the end of February.
    EXPECT_EQ(Calendar::startOfDay(2025, 2, 28), TLUpcomingList::cutOffDate(Calendar::dateFromLocal(2025, 1, 31, 12), 4));
}
