/*
 * Sorts four register rows by their transactionDate() keys and checks the order: date first, then
 * check number, with the unnumbered row after the numbered ones of the same instant.
 */
#include "TLTransactionDate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"

namespace {

// One exact instant shared by three rows, so that their dates cannot decide the order.
const fe::Date kDay = fe::Date::fromReference(700000000);

TEST(TLTransactionDate, SortsRegisterRowsInBalanceOrder)
{
    tl::test::MigratedDatabase db;
    // add looks types up by name, so the default types have to be loaded first.
    TLETransactionType::loadDefaults();
    TLEAccount* account = TLEAccount::create();
    account->save();
    auto add = [&](const char* payee, const char* type, int check, fe::Date date) {
        TLETransaction* transaction = TLETransaction::createTransaction(account);
        transaction->setPayeeName(std::string(payee));
        transaction->setType(TLETransactionType::findFirstByName(type));
        if (check) transaction->setCheckNumber(check);
        transaction->setDate(date);
        transaction->save();
        return transaction;
    };
    TLETransaction* atm = add("atm", "ATM", 0, kDay);
    TLETransaction* check100 = add("100", "Check", 100, kDay);
    TLETransaction* check99 = add("99", "Check", 99, kDay);
    TLETransaction* earlier = add("earlier", "Deposit", 0, kDay.addingSeconds(-1));

    // This is the exact reverse of the expected order, so every row has to move.
    std::vector<TLTransactionDate> dates = {atm->transactionDate(), check100->transactionDate(), check99->transactionDate(),
                                            earlier->transactionDate()};
    std::sort(dates.begin(), dates.end());
    std::string order;
    for (const TLTransactionDate& date : dates) order += *date.transaction()->payeeName() + " ";
    EXPECT_EQ("earlier 99 100 atm ", order);
    EXPECT_EQ(0, check99->transactionDate().compare(check99->transactionDate()));
    // A transaction that is gone sorts first.
    EXPECT_GT(earlier->transactionDate().compare(TLTransactionDate(nullptr)), 0);
}

}  // namespace
