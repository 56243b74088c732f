/*
 * Sorts register rows through their transactions, leaving the order to TLETransaction and settling
 * only the case of a missing one.
 */
#include "TLTransactionDate.h"

#include "TLETransaction.h"

TLTransactionDate::TLTransactionDate(TLETransaction* transaction) : m_transaction(transaction) {}

int TLTransactionDate::compare(const TLTransactionDate& other) const
{
    const TLETransaction* mine = m_transaction.get();
    const TLETransaction* theirs = other.m_transaction.get();
    // Two missing transactions give 0, one gives -1 or 1.
    if (mine == nullptr || theirs == nullptr) return (mine != nullptr) - (theirs != nullptr);
    return mine->compareForBalanceOrder(*theirs);
}

TLTransactionDate TLETransaction::transactionDate() { return TLTransactionDate(this); }
