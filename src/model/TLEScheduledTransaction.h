#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

class TLETransaction;

// A scheduled transaction: a template transaction with the rule of its repetition. Stored in
// table scheduled_transactions.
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

private:
    friend class FeEntity<TLEScheduledTransaction>;
    TLEScheduledTransaction() = default;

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
