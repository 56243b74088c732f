/*
 * Expands each schedule into dated occurrences up to a cut-off and sorts them into one list. A
 * fill clears the old entries, walks the schedules, lets each add its occurrences step by step
 * from its next date, and sorts at the end. The entries keep only a link and a date, so payee,
 * amount and recordability are looked up in the schedule at the time of asking.
 */
#include "TLUpcomingList.h"

#include <algorithm>

#include "FeCalendar.h"
#include "FeException.h"
#include "TLETransaction.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;

}  // namespace

TLUpcomingTransaction::TLUpcomingTransaction(TLEScheduledTransaction* schedule, fe::Date date)
    : m_schedule(schedule), m_date(date)
{
}

// Both the schedule and its template transaction may be missing; either case gives no payee.
std::optional<std::string> TLUpcomingTransaction::payee() const
{
    TLEScheduledTransaction* schedule = m_schedule.get();
    TLETransaction* templateTransaction = schedule ? schedule->transaction() : nullptr;
    return templateTransaction ? templateTransaction->payeeName() : std::nullopt;
}

double TLUpcomingTransaction::amount() const
{
    TLEScheduledTransaction* schedule = m_schedule.get();
    TLETransaction* templateTransaction = schedule ? schedule->transaction() : nullptr;
    return templateTransaction ? templateTransaction->amount() : 0.0;
}

// Compares with the schedule's next date as it is now, so the answer changes once the schedule
// moves on.
bool TLUpcomingTransaction::isRecordable() const
{
    TLEScheduledTransaction* schedule = m_schedule.get();
    return schedule && schedule->nextDate() && *schedule->nextDate() == m_date;
}

int TLUpcomingTransaction::compare(const TLUpcomingTransaction& other) const
{
    if (m_date != other.m_date) return m_date < other.m_date ? -1 : 1;
    TLEScheduledTransaction* mine = m_schedule.get();
    TLEScheduledTransaction* theirs = other.m_schedule.get();
    // An entry whose schedule has gone ranks as frequency 0.
    const int a = mine ? mine->frequency() : 0;
    const int b = theirs ? theirs->frequency() : 0;
    return a < b ? -1 : (a > b ? 1 : 0);
}

fe::Date TLUpcomingList::cutOffDate(fe::Date date, int duration)
{
    // The time of day is dropped first: 10 March 15:30 with index 2 gives 24 March 00:00.
    const fe::Date day = fe::Calendar::startOfDay(date);
    switch (duration) {
    case 1: return fe::Calendar::addingDays(day, 7);
    case 2: return fe::Calendar::addingDays(day, 14);
    case 3: return fe::Calendar::addingDays(day, 21);
    case 4: return fe::Calendar::addingMonths(day, 1);
    case 5: return fe::Calendar::addingMonths(day, 2);
    case 6: return fe::Calendar::addingMonths(day, 3);
    case 7: return fe::Calendar::addingMonths(day, 6);
    case 8: return fe::Calendar::addingMonths(day, 12);
    default: return day;
    }
}

TLUpcomingList TLUpcomingList::dueOn(fe::Date date)
{
    TLUpcomingList list;
    list.fillUntilDate(date, false);
    return list;
}

TLUpcomingList TLUpcomingList::remindOn(fe::Date date)
{
    TLUpcomingList list;
    list.fillUntilDate(date, true);
    return list;
}

void TLUpcomingList::fillUntilDate(fe::Date date, bool forRemind)
{
    m_entries.clear();
    for (TLEScheduledTransaction* schedule : TLEScheduledTransaction::scheduledTransactions()) {
        if (forRemind && schedule->entryType() != static_cast<int>(TLScheduleEntryType::Remind)) continue;
        addOccurrences(*schedule, date, forRemind);
    }
    // The sort is stable, so entries equal in date and frequency stay in the order in which the
    // schedules were read.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const TLUpcomingTransaction& a, const TLUpcomingTransaction& b) { return a.compare(b) < 0; });
}

void TLUpcomingList::addOccurrences(TLEScheduledTransaction& schedule, fe::Date cutOff, bool forRemind)
{
    // Merged data may lack a next date; such a schedule has no occurrence left.
    if (!schedule.nextDate()) return;
    const double reminderSeconds =
        forRemind && schedule.entryType() == static_cast<int>(TLScheduleEntryType::Remind)
            ? schedule.alarmDaysBefore() * kSecondsPerDay
            : 0.0;
    // The first entry keeps the next date unchanged, time of day included, because isRecordable()
    // tests for equality with it. The cut-off test and the stepping use the start of that day.
    fe::Date occurrence = *schedule.nextDate();
    fe::Date base = fe::Calendar::startOfDay(occurrence);
    for (int k = 1; k <= schedule.repeatCount(); ++k) {
        // With 3 reminder days, an occurrence on 10 June is listed once the cut-off reaches 7 June
        // 00:00. Later occurrences lie further on, so the first one past the cut-off ends the
        // schedule.
        if (base.addingSeconds(-reminderSeconds) > cutOff) return;
        m_entries.emplace_back(&schedule, occurrence);
        const fe::Date next = schedule.nextDateFrom(base);
        // The calendar steps forward or to the far future; a step that did not would never end.
        FE_ASSERT(next > base, "schedule step did not advance");
        occurrence = next;
        base = next;
    }
}
