#include "FeCalendar.h"
#include "FeLocalized.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeWriteScope.h"
#include "TLEAccount.h"
#include "TLEScheduledTransaction.h"
#include "TLESplit.h"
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

TLEScheduledTransaction* TLEScheduledTransaction::createForAccount(TLEAccount* account)
{
    FE_ASSERT(account != nullptr, "account != nil");
    TLETransaction* templateTransaction = account->createScheduledTransaction();
    templateTransaction->save();
    TLEScheduledTransaction* schedule = create({}, {{"transaction", templateTransaction}});
    schedule->setNextDate(fe::Date::now());
    schedule->setFrequency(static_cast<int>(TLScheduleFrequency::Monthly));
    schedule->setRepeatCount(kRepeatUntilStopped);
    return schedule;
}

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

bool TLEScheduledTransaction::recordForDate(fe::Date date) { return recordForDate(date, false); }

void TLEScheduledTransaction::skipForDate(fe::Date date) { recordForDate(date, true); }

bool TLEScheduledTransaction::recordForDate(fe::Date date, bool skip)
{
    if (!skip) {
        const TLETransaction* templateTransaction = transaction();
        const TLEAccount* account = templateTransaction ? templateTransaction->account() : nullptr;
        if (!account || account->isDeleted()) return false;
    }
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    const std::optional<fe::Date> anchor = m_date;
    const std::optional<fe::Date> nextDate = m_nextDate;
    const int repeatCount = m_repeatCount;
    const bool wasModified = m_modified;
    const bool wasDirty = m_hasModifiedData;
    TLETransaction* posted = nullptr;
    try {
        FeWriteScope scope(db);
        try {
            if (!skip) {
                posted = transaction()->account()->createTransaction();
                post(posted, date);
            }
            advance();
            save();
        } catch (...) {
            setDate(anchor);
            setNextDate(nextDate);
            setRepeatCount(repeatCount);
            m_modified = wasModified;
            m_hasModifiedData = wasDirty;
            throw;
        }
        scope.release();
    } catch (...) {
        // The posting and its twins are unsaved (never saved, or made so again by the rollback);
        // none of it may be saved later by whoever saves new records.
        if (posted && posted->newRecord()) posted->discard();
        throw;
    }
    return true;
}

void TLEScheduledTransaction::post(TLETransaction* posted, fe::Date date)
{
    TLETransaction* templateTransaction = transaction();
    TLEAccount* account = templateTransaction->account();
    // Direction, payee and class come before the category and the splits, so that a transfer
    // twin made from them takes the opposite direction of this type, this payee and this class.
    posted->setDate(date);
    posted->setAmount(templateTransaction->amount());
    posted->setType(templateTransaction->type());
    posted->setPayeeName(templateTransaction->payeeName());
    posted->setMemo(templateTransaction->memo());
    const std::vector<TLESplit*> splits = templateTransaction->splits();
    if (splits.empty()) {
        posted->setTransactionClass(templateTransaction->transactionClass());
        posted->setCategoryAndAdjustTransfer(templateTransaction->category());
    } else {
        // By position in the template's list, not by the template's slots.
        for (size_t i = 0; i < splits.size(); ++i) {
            const TLESplit* split = splits[i];
            posted->updateSplitAtIndex(static_cast<int>(i), split->category(), split->splitClass(), split->memo(),
                                       split->amount());
        }
    }
    if (account->isCheckingAccount()) {
        std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
        // Taken back from its row if anything of this unit fails, its own save included.
        FeWriteScope::willWrite(*db);
        FeWriteScope::noteWrite(*db, *account, FeWriteScope::Kind::Rewritten);
        const int number = account->nextCheckNumber();
        posted->setCheckNumber(number);
        account->setLastCheckNumber(number);
        account->save();
    }
    posted->save();
}
