#include "FeCalendar.h"
#include "FeLocalized.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeWriteScope.h"
#include "TLEScheduledTransaction.h"
#include "TLETransaction.h"

namespace {

constexpr const char* kFrequencyStrings[] = {
    "Once",      "Weekly",           "Every two weeks", "Twice a month", "Every four weeks",
    "Monthly",   "Every two months", "Quarterly",       "Twice a year",  "Annually",
};

// The merge relies on this exact text.
constexpr const char kFindAllWithDeletedByUidSql[] =
    "SELECT identifier,uid,palm_record_id,date,next_date,frequency,repeat_count,entry_type,alarm_days_before,"
    "transaction_id,deleted,modified FROM scheduled_transactions WHERE uid = ?1 ORDER BY identifier";

}  // namespace

std::vector<TLEScheduledTransaction*> TLEScheduledTransaction::findAllWithDeletedByUid(const fe::Data& uid)
{
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    std::unique_ptr<FeSqliteStatement> statement = db->statement(kFindAllWithDeletedByUidSql);
    statement->reset();
    statement->bindData(uid, 1);
    return statement->mapResults<TLEScheduledTransaction>();
}

std::string TLEScheduledTransaction::frequencyText(int frequency)
{
    constexpr int kCount = static_cast<int>(sizeof kFrequencyStrings / sizeof kFrequencyStrings[0]);
    if (frequency < 0 || frequency >= kCount) return std::string();
    return fe::localized(kFrequencyStrings[frequency]);
}

bool TLEScheduledTransaction::hasEnded() const { return !m_nextDate || *m_nextDate >= fe::Calendar::distantFuture(); }

void TLEScheduledTransaction::postCreate(const fe::Dictionary&)
{
    if (m_transaction) return;
    TLETransaction* templateTransaction = TLETransaction::create();
    templateTransaction->setKind(1);
    setTransaction(templateTransaction);
}

void TLEScheduledTransaction::advance()
{
    // The first record or skip fixes the anchor, as applying the schedule in its window does.
    if (!m_date && m_nextDate) setDate(m_nextDate);
    // A missing next date (merged data) counts as ended.
    fe::Date current = m_nextDate.value_or(fe::Calendar::distantFuture());
    const fe::Date anchor = anchorDate().value_or(current);
    if (m_repeatCount != kRepeatUntilStopped) {
        setRepeatCount(m_repeatCount - 1);
        if (m_repeatCount <= 0) current = fe::Calendar::distantFuture();
    }
    // Stepped after the count ran out too, so an ended schedule lies beyond every cut-off.
    setNextDate(nextDateFrom(current, m_frequency, anchor));
}

void TLEScheduledTransaction::skipForDate(fe::Date)
{
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    const std::optional<fe::Date> date = m_date;
    const std::optional<fe::Date> nextDate = m_nextDate;
    const int repeatCount = m_repeatCount;
    const bool wasModified = m_modified;
    const bool wasDirty = m_hasModifiedData;
    FeWriteScope scope(db);
    try {
        advance();
        save();
    } catch (...) {
        setDate(date);
        setNextDate(nextDate);
        setRepeatCount(repeatCount);
        m_modified = wasModified;
        m_hasModifiedData = wasDirty;
        throw;
    }
    scope.release();
}
