/*
 * Makes transactions for an account by passing it to TLETransaction's factories; a scheduled one
 * is a plain one whose kind is then set to 1.
 */
#include "TLEAccount.h"

#include "FeException.h"
#include "TLETransaction.h"

TLETransaction* TLEAccount::createTransaction()
{
    FE_ASSERT(!newRecord(), "can't create a record for a new account");
    return TLETransaction::createTransaction(this);
}

TLETransaction* TLEAccount::createTransaction(const fe::Dictionary& values, const FeLinkValues& links)
{
    return TLETransaction::createTransaction(this, values, links);
}

TLETransaction* TLEAccount::createScheduledTransaction()
{
    TLETransaction* transaction = TLETransaction::createTransaction(this);
    transaction->setKind(1);
    return transaction;
}
