/*
 * Carries out an account's work on its transactions: balances, transfers, filtered lists, purging,
 * statement reconciliation and the matching and accepting of downloads. Balances come from the
 * shared register, while the lists start from registerTransactions, which settles their basic
 * order. Reconciliation lives in the current and last statement fields, which statementDetails
 * reads and finishReconcile rolls forward. The bulk operations share one order: collect the
 * targets, hand the affected records to a TLBulkWork, change them, then commit.
 */
#include <algorithm>
#include <exception>

#include "FeCalendar.h"
#include "FeDecimal.h"
#include "FeException.h"
#include "FeLocalized.h"
#include "FeWriteScope.h"
#include "TLBulkWork.h"
#include "TLEAccount.h"
#include "TLEPayee.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLRegister.h"
#include "TWDateRange.h"

namespace {

// An amount as the bank states it: whole hundredths, half away from zero, so that a converted
// 33.333333333333336 is the bank's 33.33.
fe::Decimal hundredths(double amount)
{
    return fe::Decimal::fromDouble(amount).rounded(2, fe::Decimal::Rounding::HalfAwayFromZero);
}

// Statuses 2 and 3 count as settled: such transactions are not offered as matches and do not
// appear among the unreconciled ones.
bool isReconciledOrVoid(const TLETransaction& transaction) { return transaction.status() == 2 || transaction.status() == 3; }

template <class Test>
std::vector<TLETransaction*> select(const std::vector<TLETransaction*>& transactions, Test test)
{
    std::vector<TLETransaction*> out;
    for (TLETransaction* transaction : transactions)
        if (test(*transaction)) out.push_back(transaction);
    return out;
}

// What a purge of the transaction writes besides itself: its account, its splits, the other
// sides of its transfers and, for a split twin, the splits of the transaction that owns it.
void keepForPurge(TLBulkWork& work, TLETransaction* transaction)
{
    work.keep(transaction);
    work.keep(transaction->account());
    TLETransaction* twin = transaction->transferTransaction();
    // The twin may be null here, as may a split's other side below, so keep has to accept null.
    work.keep(twin);
    if (twin && transaction->splitTransfer())
        for (TLESplit* split : twin->splits()) work.keep(split);
    for (TLESplit* split : transaction->splits()) {
        work.keep(split);
        work.keep(split->transferTransaction());
    }
}

}  // namespace

// ---- Balances

std::optional<TLMoney> TLEAccount::balanceAsMoney() const { return TLRegister::sharedRegister().balanceForAccount(*this); }

std::optional<TLMoney> TLEAccount::clearedBalanceAsMoney() const
{
    return TLRegister::sharedRegister().clearedBalanceForAccount(*this);
}

double TLEAccount::balance() const
{
    // A missing balance reads as 0.0 here; callers that must tell it from a real zero need
    // balanceAsMoney.
    std::optional<TLMoney> money = balanceAsMoney();
    return money ? money->doubleValue() : 0.0;
}

double TLEAccount::clearedBalance() const
{
    std::optional<TLMoney> money = clearedBalanceAsMoney();
    return money ? money->doubleValue() : 0.0;
}

std::optional<TLStyledValue> TLEAccount::balanceAsMoneyString() const
{
    std::optional<TLMoney> money = balanceAsMoney();
    if (!money) return std::nullopt;
    return money->styledValue();
}

void TLEAccount::setEndingBalance(int which, double newBalance)
{
    // 0 aims at the full balance and 1 at the cleared one; with any other value nothing is
    // adjusted and the account is just saved. The beginning balance moves by the gap between the
    // wanted and the present figure: with a beginning of 100, a present balance of 250 and a
    // wanted 300, it becomes 100 + 300 - 250 = 150.
    if (which == 0 || which == 1) {
        std::optional<TLMoney> current = which == 0 ? balanceAsMoney() : clearedBalanceAsMoney();
        const fe::Decimal now = current ? current->amount() : fe::Decimal(0);
        // Exactly: the register then sums the new beginning balance to the very figure asked for.
        const fe::Decimal adjusted = DecimalNumberFromDouble(m_beginningBalance) + DecimalNumberFromDouble(newBalance) - now;
        setBeginningBalance(adjusted.toDouble());
    }
    save();
}

// ---- Making transactions

TLETransaction* TLEAccount::transferTo(TLEAccount* target, fe::Date date, double amount, const std::string& payee, int status)
{
    FE_ASSERT(target != nullptr, "a transfer needs an account to go to");
    TLETransaction* withdrawal = createTransaction();
    try {
        // One scope spans both sides of the transfer, so a failure before release leaves neither
        // half behind in the file.
        FeWriteScope scope(requireDefaultDatabase());
        withdrawal->setType(TLETransactionType::withdrawal());
        withdrawal->setAmount(amount);
        withdrawal->setPayeeName(payee);
        withdrawal->setDate(date);
        withdrawal->setStatus(status);
        // The plain setter: the transfer-aware one would make a twin of its own beside the one below.
        withdrawal->setCategory(target->category());
        // Both sides take the status, so that a cleared transfer is cleared in both registers.
        if (TLETransaction* twin = TLETransaction::transferTransactionFor(withdrawal)) twin->setStatus(status);
        withdrawal->save();
        scope.release();
    } catch (...) {
        // The scope has already been unwound when this runs, so newRecord tells the state after
        // the rollback. Just a withdrawal without a row is discarded, and the caller still gets
        // the exception.
        if (withdrawal->newRecord()) withdrawal->discard();
        throw;
    }
    return withdrawal;
}

// ---- Lists

std::vector<TLETransaction*> TLEAccount::registerTransactions()
{
    // Transactions of another kind drop out here, and thereby from every list, match and purge
    // built on this one.
    std::vector<TLETransaction*> list = select(transactions(), [](const TLETransaction& t) { return t.kind() == 0; });
    // The list is in identifier order as it grows; a rollback that gives back a deleted
    // transaction puts it at the end.
    std::stable_sort(list.begin(), list.end(),
                     [](const TLETransaction* a, const TLETransaction* b) { return a->identifier() < b->identifier(); });
    return list;
}

std::vector<TLETransaction*> TLEAccount::transactionsInDateRange(const TWDateRange& range)
{
    // Undated transactions belong to no range; the date has to be tested before it is
    // dereferenced.
    return select(registerTransactions(), [&range](const TLETransaction& t) { return t.date() && range.isInRange(*t.date()); });
}

std::vector<TLETransaction*> TLEAccount::transactionsWithStatus(int status)
{
    return select(registerTransactions(), [status](const TLETransaction& t) { return t.status() == status; });
}

std::vector<TLETransaction*> TLEAccount::unreconciledTransactions()
{
    return select(registerTransactions(), [](const TLETransaction& t) { return !isReconciledOrVoid(t); });
}

std::vector<TLETransaction*> TLEAccount::potentialMatchTransactions()
{
    std::vector<TLETransaction*> list =
        select(registerTransactions(), [](const TLETransaction& t) { return t.accepted() == 0 && !isReconciledOrVoid(t); });
    // The sort is stable, so entries that compare equal by date stay in identifier order.
    std::stable_sort(list.begin(), list.end(), [](const TLETransaction* a, const TLETransaction* b) { return a->compareByDate(*b) < 0; });
    return list;
}

std::vector<TLETransaction*> TLEAccount::downloadedTransactions()
{
    std::vector<TLETransaction*> list = select(registerTransactions(), [](const TLETransaction& t) { return t.accepted() == 1; });
    std::stable_sort(list.begin(), list.end(),
                     [](const TLETransaction* a, const TLETransaction* b) { return a->compareForBalanceOrder(*b) < 0; });
    return list;
}

std::vector<TLETransaction*> TLEAccount::matchedTransactions()
{
    // matchTransaction links both sides, but the entry it matched has an accepted value of 0, so
    // just the downloaded side is listed here.
    return select(registerTransactions(),
                  [](const TLETransaction& t) { return t.accepted() == 1 && TLETransaction::isLinkUid(t.matchUid()); });
}

// ---- Purging

void TLEAccount::purgeTransactions(const std::vector<TLETransaction*>& transactions)
{
    // Links instead of bare pointers, because purging one transaction can take another on the list
    // with it, and a link can then be asked whether its record is still there.
    std::vector<FeLink<TLETransaction>> purged;
    for (TLETransaction* transaction : transactions)
        if (transaction && transaction->kind() == 0 && !transaction->isDeleted() && !transaction->newRecord())
            purged.emplace_back(transaction);
    if (purged.empty()) return;
    TLBulkWork work;
    // This pass must finish before the first purge: keepForPurge follows splits and transfer
    // twins, which a purge may already have detached or removed.
    for (const FeLink<TLETransaction>& link : purged) keepForPurge(work, link.get());
    for (const FeLink<TLETransaction>& link : purged) {
        TLETransaction* transaction = link.get();
        // Listed twice, or gone with an earlier one.
        if (transaction == nullptr || transaction->isDeleted()) continue;
        transaction->purge();
    }
    work.commit();
}

void TLEAccount::purgeBefore(fe::Date date)
{
    // Whether a transaction dated exactly `date` goes too is up to TWDateRange::isInRange. Undated
    // ones stay.
    purgeTransactions(transactionsInDateRange(TWDateRange(fe::Calendar::distantPast(), date)));
}

void TLEAccount::purgeReconciled() { purgeTransactions(reconciledTransactions()); }

void TLEAccount::purgeCleared() { purgeTransactions(clearedTransactions()); }

// ---- Reconciliation

TLStatementDetails TLEAccount::statementDetails() const
{
    TLStatementDetails details;
    // A current statement date is what marks a reconciliation as under way, so it is tested before
    // the last closing date. The other two cases leave the ending balance unset and propose a
    // closing date; they differ in whether the beginning is the last statement's ending balance or
    // the account's own beginning balance.
    if (m_currentStatementDate) {
        details.setBeginningBalance(m_currentBeginningBalance);
        details.setEndingBalance(m_currentEndingBalance);
        details.setStatementDate(m_currentStatementDate);
        details.setStatus(TLStatementDetails::kReconciling);
    } else if (m_lastStatementClosingDate) {
        details.setBeginningBalance(m_lastEndingBalance);
        details.setStatementDate(calculateNextClosingDate());
        details.setStatus(TLStatementDetails::kReconciledBefore);
    } else {
        details.setBeginningBalance(m_beginningBalance);
        details.setStatementDate(calculateNextClosingDate());
        details.setStatus(TLStatementDetails::kNeverReconciled);
    }
    return details;
}

fe::Date TLEAccount::calculateNextClosingDate() const
{
    if (!m_lastStatementClosingDate) return fe::Date::now();
    // A statement last closed on 15 March proposes 15 April.
    return fe::Calendar::addingMonths(*m_lastStatementClosingDate, 1);
}

TLETransaction* TLEAccount::createAdjustment(double difference)
{
    TLETransaction* adjustment = createTransaction();
    adjustment->setPayeeName(fe::localized("Reconcile Adjustment"));
    adjustment->setDate(fe::Date::now());
    // The amount is stored without a sign and the type carries the direction: a difference of
    // 12.50 becomes a withdrawal of 12.50, one of -12.50 a deposit of 12.50. Zero takes the
    // deposit branch.
    if (difference > 0) {
        adjustment->setAmount(difference);
        adjustment->setType(TLETransactionType::withdrawal());
    } else {
        adjustment->setAmount(-difference);
        adjustment->setType(TLETransactionType::deposit());
    }
    // Status 2 makes the adjustment reconciled from the start, so it is neither listed as
    // unreconciled nor matched with a later download.
    adjustment->setStatus(2);
    try {
        adjustment->save();
    } catch (...) {
        if (adjustment->newRecord()) adjustment->discard();
        throw;
    }
    return adjustment;
}

void TLEAccount::finishReconcile()
{
    const std::vector<TLETransaction*> list = registerTransactions();
    TLBulkWork work;
    work.keep(this);
    // The pending marks choose which records to keep, so they must be read before the next loop
    // clears them.
    for (TLETransaction* transaction : list)
        if (transaction->pendingReconcile()) work.keep(transaction);
    for (TLETransaction* transaction : list) transaction->clearPendingReconcile();
    // Expects a statement in progress: without a current date the last closing date would be
    // emptied too. The last fields must be filled before the current ones are reset, since they
    // are copied from them. After an ending balance of 480.00, the next statementDetails starts
    // from 480.00 and no longer reports a reconciliation under way.
    setLastEndingBalance(m_currentEndingBalance);
    setLastStatementClosingDate(m_currentStatementDate);
    setCurrentBeginningBalance(0.0);
    setCurrentEndingBalance(0.0);
    setCurrentStatementDate(std::nullopt);
    save();
    work.commit();
}

// ---- Downloaded transactions

bool TLEAccount::matchTransaction(TLETransaction* download)
{
    FE_ASSERT(download != nullptr, "no downloaded transaction to match");
    const TWDateRange window = TWDateRange::dateRangeWithDate(download->date(), 7);
    const bool debit = download->isDebitType();
    const bool check = download->isCheckType();
    const fe::Decimal amount = hundredths(download->amount());
    // The account's own order (identifier order), not the balance order: the first entered wins.
    for (TLETransaction* candidate : registerTransactions()) {
        if (candidate->accepted() != 0) continue;
        // An entry already linked to a download is passed over, so two equal downloads cannot both
        // claim it.
        if (TLETransaction::isLinkUid(candidate->matchUid())) continue;
        if (isReconciledOrVoid(*candidate)) continue;
        if (!candidate->date() || !window.isInRange(*candidate->date())) continue;
        if (candidate->isDebitType() != debit) continue;
        // Check type and number are compared for debits alone; credits need just the same
        // direction, a date in the window and an equal amount.
        if (debit) {
            if (candidate->isCheckType() != check) continue;
            if (check && candidate->checkNumber() != download->checkNumber()) continue;
        }
        // Both amounts are rounded before comparing, so 20.004 and 20.00 match while 20.01 and
        // 20.00 do not.
        if (hundredths(candidate->amount()) != amount) continue;
        // The link is written on both sides, as later steps start from either one. Nothing is
        // saved here; that is left to the caller.
        download->setMatchUid(candidate->uid());
        candidate->setMatchUid(download->uid());
        return true;
    }
    return false;
}

void TLEAccount::checkMemorized(TLETransaction* download)
{
    FE_ASSERT(download != nullptr, "no downloaded transaction to fill");
    const std::string name = download->payeeName().value_or(std::string());
    if (name.empty()) return;
    TLEPayee* payee = TLEPayee::findFirstByName(name);
    TLETransaction* memorized = payee ? payee->memorizedTransaction() : nullptr;
    if (memorized == nullptr) return;

    const bool debit = download->isDebitType();
    // A memorized withdrawal must not shape a deposit from the same payee, nor a check an ordinary
    // debit, so a mismatch leaves the download untouched.
    if (debit != memorized->isDebitType()) return;
    if (debit && download->isCheckType() != memorized->isCheckType()) return;
    // Two checks keep their own type. A memorized transaction that never memorized anything has no
    // type: the download keeps its own then too.
    const bool twoChecks = debit && download->isCheckType();
    if (!twoChecks && memorized->type() != nullptr) download->setType(memorized->type());

    // Splits bring their own categories, so the single class and category are copied just when
    // there are none.
    if (memorized->hasSplits()) {
        download->copySplits(memorized->splits());
    } else {
        download->setTransactionClass(memorized->transactionClass());
        // Unlike in transferTo, nothing else here creates the other side of a transfer, so the
        // transfer-aware setter is used.
        download->setCategoryAndAdjustTransfer(memorized->category());
    }
}

void TLEAccount::acceptAll()
{
    std::vector<FeLink<TLETransaction>> downloads;
    for (TLETransaction* transaction : registerTransactions())
        if (transaction->accepted() == 1) downloads.emplace_back(transaction);
    if (downloads.empty()) return;
    TLBulkWork work;
    // First pass: the downloads, their matches and the transfer twins of both are kept before
    // finishAccept changes any of them.
    for (const FeLink<TLETransaction>& link : downloads) {
        TLETransaction* download = link.get();
        work.keep(download);
        work.keep(download->transferTransaction());
        if (!TLETransaction::isLinkUid(download->matchUid())) continue;
        TLETransaction* match = TLETransaction::findFirstByUid(*download->matchUid());
        // The matched entry may no longer be found, in which case there is no twin to look up
        // either.
        work.keep(match);
        if (match) work.keep(match->transferTransaction());
    }
    for (const FeLink<TLETransaction>& link : downloads) {
        TLETransaction* download = link.get();
        // Finishing one download may affect another, so each is checked again before its turn.
        if (download && !download->isDeleted()) download->finishAccept();
    }
    work.commit();
}

bool TLEAccount::hasTransaction(const std::string&) const { return false; }

// ---- Reading the handheld's copy

void TLEAccount::resolveLinks(const FeSqliteStatement& statement, FeDetachedRecords* owner)
{
    FeTableEntity::resolveLinks(statement, owner);
    // With an owner the record belongs to a detached set, and its online ending balance is
    // dropped. The field is written directly and its flag cleared, so the zero does not count as a
    // change. This follows the base call, so that nothing done there can undo it.
    if (owner == nullptr) return;
    m_currentOnlineEndingBalance = 0.0;
    m_currentOnlineEndingBalanceModified = false;
}
