/*
 * Describes how a schedule's fields map to the columns of its table, and links the schedule to its
 * template transaction. entityTable builds the description once; setTransaction then refers to the
 * link by the key declared there.
 */
#include "TLEScheduledTransaction.h"

#include "TLETransaction.h"
#include "TLSchema.h"
#include "TLUid.h"

namespace {

fe::Value newUid() { return fe::Value(UID_CreateAsData()); }

}  // namespace

const FeEntityTable& TLEScheduledTransaction::entityTable()
{
    // frequency and entryType are mapped as plain integers, so renumbering TLScheduleEntryType
    // would change the meaning of rows already saved. The transaction's table is given as a
    // function, not called here, which would nest its construction in this one.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("ScheduledTransaction", "scheduled_transactions", &make)
            .identifier(10)
            .attribute<&TLEScheduledTransaction::m_uid>("uid", "uid", 1, FeFinder::None, &newUid)
            .attribute<&TLEScheduledTransaction::m_palmRecordId>("palmRecordId", "palm_record_id", 2)
            .attribute<&TLEScheduledTransaction::m_date>("date", "date", 3)
            .attribute<&TLEScheduledTransaction::m_nextDate>("nextDate", "next_date", 4)
            .attribute<&TLEScheduledTransaction::m_frequency>("frequency", "frequency", 5)
            .attribute<&TLEScheduledTransaction::m_repeatCount>("repeatCount", "repeat_count", 6)
            .attribute<&TLEScheduledTransaction::m_entryType>("entryType", "entry_type", 7)
            .attribute<&TLEScheduledTransaction::m_alarmDaysBefore>("alarmDaysBefore", "alarm_days_before", 8)
            .hasOne<&TLEScheduledTransaction::m_transaction>("transaction", "transaction_id", 9, &TLETransaction::entityTable)
            .deleted(11)
            .modified(12)
            .createTable(TLSchema::kCreateScheduledTransactions));
    return sTable;
}

// The key must match the one in hasOne. The header only declares TLETransaction; its full type is
// known here.
void TLEScheduledTransaction::setTransaction(TLETransaction* transaction) { setLinkForKey("transaction", transaction); }
