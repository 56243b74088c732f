#pragma once

#include "FeLink.h"

class TLETransaction;

// A transaction as a sort key of register rows: compares in balance order (date, type name or
// check number, uid; TLETransaction::compareForBalanceOrder), so that rows sorted by their
// "transactionDate" stand as their running balances are summed. Holds the transaction through a
// link, without owning it; a transaction that is gone sorts first. Main thread.
class TLTransactionDate {
public:
    explicit TLTransactionDate(TLETransaction* transaction);

    TLETransaction* transaction() const { return m_transaction.get(); }
    // Negative, zero or positive as this transaction comes before, with or after the other's.
    int compare(const TLTransactionDate& other) const;
    bool operator<(const TLTransactionDate& other) const { return compare(other) < 0; }

private:
    FeLink<TLETransaction> m_transaction;
};
