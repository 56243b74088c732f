#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "FeDate.h"
#include "FeLink.h"
#include "TLEScheduledTransaction.h"

// One occurrence of a schedule: the schedule and the date the occurrence falls on. Only the first
// occurrence of a series (the one dated with the schedule's own next date) can be recorded or
// skipped. Holds the schedule through a link: a schedule that has gone (its connection closed)
// reads as none, and the entry then answers no payee, 0.0 and not recordable. Main thread only.
class TLUpcomingTransaction {
public:
    TLUpcomingTransaction(TLEScheduledTransaction* schedule, fe::Date date);

    fe::Date date() const { return m_date; }
    TLEScheduledTransaction* scheduledTransaction() const { return m_schedule.get(); }
    // The template's payee name and amount.
    std::optional<std::string> payee() const;
    double amount() const;
    // Whether the date is the schedule's current next date.
    bool isRecordable() const;

    // Negative, zero or positive as this entry sorts before, with or after `other`: by date, then
    // by the schedule's frequency number (weekly before monthly on the same day).
    int compare(const TLUpcomingTransaction& other) const;

private:
    FeLink<TLEScheduledTransaction> m_schedule;
    fe::Date m_date;
};

// The occurrences of the schedules that fall before a cut-off, soonest first: what the
// upcoming-transactions sheet lists and what the document's start-up prompt asks about. An entry
// is listed while its day, less the reminder days in reminder mode, has begun by the cut-off; a
// schedule contributes at most its repeat count of entries, a one-time schedule one, an ended one
// none. Built from the schedules of the default database; main thread only.
class TLUpcomingList {
public:
    // The cut-off of a duration index, counted from 00:00 of `date`'s day in the local time zone
    // by calendar arithmetic: 0 the day itself, 1-3 plus 7, 14 or 21 days, 4-7 plus 1, 2, 3 or 6
    // months, 8 plus a year; any other index the day itself.
    static fe::Date cutOffDate(fe::Date date, int duration);

    // Every schedule's occurrences up to `date` / up to now (what is due, whatever the entry type).
    static TLUpcomingList dueOn(fe::Date date);
    static TLUpcomingList due() { return dueOn(fe::Date::now()); }
    // The occurrences of the schedules that remind (entry type 2) whose day, less the schedule's
    // reminder days, has begun by `date` / by now.
    static TLUpcomingList remindOn(fe::Date date);
    static TLUpcomingList remind() { return remindOn(fe::Date::now()); }

    // Refills the list up to the cut-off `date`, in reminder mode when asked, and sorts it.
    void fillUntilDate(fe::Date date, bool forRemind = false);

    size_t count() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const TLUpcomingTransaction& upcomingTransactionAtIndex(size_t index) const { return m_entries.at(index); }
    const std::vector<TLUpcomingTransaction>& entries() const { return m_entries; }

private:
    void addOccurrences(TLEScheduledTransaction& schedule, fe::Date cutOff, bool forRemind);

    std::vector<TLUpcomingTransaction> m_entries;
};
