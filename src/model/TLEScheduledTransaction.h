#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"
#include "TLScheduleCalendar.h"

class TLEAccount;
class TLETransaction;

// What a schedule does ahead of its occurrences; stored as its number. Only Remind changes what
// the system does (the reminder list); an occurrence marked for automatic entry is still recorded
// only when the user records it.
enum class TLScheduleEntryType {
    Neither = 0,
    EnterAutomatically = 1,
    Remind = 2,
};

// A scheduled transaction: a template transaction with the rule of its repetition. Stored in
// table scheduled_transactions. The template (kind 1) belongs to an account and is never shown in
// a register; recording an occurrence posts a copy of it into that account, skipping one posts
// nothing, and either advances the schedule by one step from its own next date. Deleting,
// undeleting or removing a schedule leaves its template alone.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLEScheduledTransaction : public FeEntity<TLEScheduledTransaction> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLEScheduledTransaction*> scheduledTransactions() { return findAll(); }
    static std::vector<TLEScheduledTransaction*> scheduledTransactionsWithDeleted() { return findAllWithDeleted(); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    // The record's number on the handheld; stored and merged only.
    int palmRecordId() const { return m_palmRecordId; }
    void setPalmRecordId(int palmRecordId) { changeField(m_palmRecordId, palmRecordId, "palmRecordId"); }
    // The anchor date of the schedule.
    const std::optional<fe::Date>& date() const { return m_date; }
    void setDate(std::optional<fe::Date> date) { changeField(m_date, std::move(date), "date"); }
    // The date of the next occurrence to record.
    const std::optional<fe::Date>& nextDate() const { return m_nextDate; }
    void setNextDate(std::optional<fe::Date> nextDate) { changeField(m_nextDate, std::move(nextDate), "nextDate"); }
    int frequency() const { return m_frequency; }
    void setFrequency(int frequency) { changeField(m_frequency, frequency, "frequency"); }
    // Occurrences still to come; 65535 means until stopped.
    int repeatCount() const { return m_repeatCount; }
    void setRepeatCount(int repeatCount) { changeField(m_repeatCount, repeatCount, "repeatCount"); }
    // 0 neither, 1 marked for automatic entry, 2 remind alarmDaysBefore days ahead.
    int entryType() const { return m_entryType; }
    void setEntryType(int entryType) { changeField(m_entryType, entryType, "entryType"); }
    int alarmDaysBefore() const { return m_alarmDaysBefore; }
    void setAlarmDaysBefore(int alarmDaysBefore) { changeField(m_alarmDaysBefore, alarmDaysBefore, "alarmDaysBefore"); }
    // The template transaction (kind 1), saved before the schedule.
    TLETransaction* transaction() const { return m_transaction.get(); }
    void setTransaction(TLETransaction* transaction);

    // Negative, zero or positive as this record sorts before, with or after `other` (text ignoring case, none dates first).
    int compareByNextDate(const TLEScheduledTransaction& other) const { return compareByKey("nextDate", other); }

    // The entity's rules follow here, defined in TLEScheduledTransactionLogic.cpp.

    // A repeat count that never counts down.
    static constexpr int kRepeatUntilStopped = 65535;

    // A new unsaved schedule for the account: its template (the account's createScheduledTransaction,
    // kind 1) is saved at once; next date now, monthly, until stopped; no anchor, entry type 0.
    static TLEScheduledTransaction* createForAccount(TLEAccount* account);

    // Every schedule with that uid, soft-deleted ones included, in identifier order (the merge's
    // look-up), through the identity map.
    static std::vector<TLEScheduledTransaction*> findAllWithDeletedByUid(const fe::Data& uid);

    // The occurrence after `date` for a frequency, with `originalDate` as the anchor of the
    // month-end and twice-a-month rules (see TLScheduleCalendar).
    static fe::Date nextDateFrom(fe::Date date, int frequency, fe::Date originalDate)
    {
        return TLScheduleCalendar::nextDateFrom(date, frequency, originalDate);
    }
    // The display text of a frequency ("Once" ... "Annually", looked up through fe::localized);
    // the empty text outside 0-9.
    static std::string frequencyText(int frequency);
    std::string frequencyAsText() const { return frequencyText(m_frequency); }

    // The anchor the calendar steps use: `date`, or `nextDate` while no anchor is stored (a
    // schedule never applied in its window), so that a new schedule keeps the day it starts on.
    std::optional<fe::Date> anchorDate() const { return m_date ? m_date : m_nextDate; }
    // The occurrence after `date` by this schedule's frequency and anchor (`date` itself anchors
    // when the schedule has neither date).
    fe::Date nextDateFrom(fe::Date date) const
    {
        return nextDateFrom(date, m_frequency, anchorDate().value_or(date));
    }
    // Whether no occurrence is left: the next date lies at or beyond the far future, or is missing
    // (as merged data may have it).
    bool hasEnded() const;

    // Records one occurrence dated `date`: posts a copy of the template into the template's account
    // (date, amount, type, payee name, memo and class first, then the category with its transfer
    // twin or the template's splits by list position; the next check number in a checking
    // account, whatever the type, which the account keeps as its last), then advances and saves
    // the schedule as skipForDate does. The step runs from the schedule's own next date, not from
    // `date`. One unit of work (nested in an open FeTransaction when there is one): on failure
    // nothing lands, the posting is dropped and the schedule and account keep their values; SQL
    // failures raise FeSqliteException.
    // Refused, answering false with nothing posted, advanced or saved, when the schedule has no
    // template or the template's account is missing or deleted.
    bool recordForDate(fe::Date date);
    // Skips one occurrence: posts nothing, stores the anchor if there is none yet, counts down a
    // repeat count other than 65535 (to the far future once it reaches 0), steps the next date once
    // from its current value and saves the schedule. One unit of work (nested in an open
    // FeTransaction when there is one): on failure nothing lands and the schedule keeps its values.
    // SQL failures raise FeSqliteException.
    void skipForDate(fe::Date date);

    // Gives a schedule made without a template an unsaved kind-1 template without account.
    void postCreate(const fe::Dictionary& initialValues) override;

private:
    friend class FeEntity<TLEScheduledTransaction>;
    TLEScheduledTransaction() = default;

    // Both as one unit of work; the posting only unless skipping.
    bool recordForDate(fe::Date date, bool skip);
    // Makes a new register transaction of the template's account a copy of the template; saves it.
    void post(TLETransaction* posted, fe::Date date);
    // The step of recording and skipping: anchor, count and next date; not saved.
    void advance();

    std::optional<fe::Data> m_uid;
    int m_palmRecordId = 0;
    std::optional<fe::Date> m_date;
    std::optional<fe::Date> m_nextDate;
    int m_frequency = 0;
    int m_repeatCount = 0;
    int m_entryType = 0;
    int m_alarmDaysBefore = 0;
    FeLink<TLETransaction> m_transaction;
};
