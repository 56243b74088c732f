#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FeSqlite.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLTransferChecker.h"
#include "TLUid.h"

namespace tl::test {

// A file with the built-in types, dollars (the base) and euros at 0.8, three saved accounts with
// their transfer categories (Checking and Savings in dollars, Euro in euros) and a category Food.
// Every test ends with the transfer checker reading the file.
class TransferFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TLETransactionType::loadDefaults();
        usd = currency("$", 1, 1.0);
        eur = currency("EUR", 2, 0.8);
        checking = account("Checking", usd);
        euro = account("Euro", eur);
        savings = account("Savings", usd);
        food = TLECategory::create({{"name", "Food"}});
        food->save();
    }
    void TearDown() override { EXPECT_EQ("", TLTransferChecker::report(*m_db.db())); }

    static TLECurrency* currency(const std::string& symbol, int id, double rate)
    {
        TLECurrency* c = TLECurrency::create({{"symbol", symbol}, {"currencyId", id}, {"conversion", rate}});
        c->save();
        return c;
    }
    static TLEAccount* account(const std::string& name, TLECurrency* currency)
    {
        TLECategory* transfer = TLECategory::create({{"name", "[" + name + "]"}});
        transfer->save();
        TLEAccount* a = TLEAccount::create({{"name", name}, {"typeIndex", 0}}, {{"currency", currency}, {"category", transfer}});
        a->save();
        return a;
    }
    static TLETransactionType* withdrawal() { return TLETransactionType::withdrawal(); }
    static TLETransactionType* deposit() { return TLETransactionType::deposit(); }
    static TLETransactionType* check() { return TLETransactionType::findFirstByUid(UID_WellKnownAsData(0xC001)); }

    // A new unsaved transaction of the account.
    static TLETransaction* transaction(TLEAccount* account, double amount, TLETransactionType* type,
                                       const std::string& payee = "Payee")
    {
        TLETransaction* t = account->createTransaction();
        t->setAmount(amount);
        t->setType(type);
        t->setPayeeName(payee);
        return t;
    }
    // The live register transactions of an account, read from the file: "amount|type name|category name|payee".
    std::vector<std::string> rowsIn(TLEAccount* account)
    {
        return rowsOf(*m_db.db(), "SELECT t.amount, IFNULL(y.name, ''), IFNULL(c.name, ''), IFNULL(t.payee_name, '') "
                                  "FROM transactions t LEFT JOIN transaction_types y ON y.identifier = t.type_id "
                                  "LEFT JOIN categories c ON c.identifier = t.category_id WHERE t.deleted = 0 AND t.kind = 0 "
                                  "AND t.account_id = " + std::to_string(account->identifier()) + " ORDER BY t.identifier");
    }
    int count(const std::string& sql) { return m_db->statement(sql)->executeSingleIntegerResult(); }
    int liveTransactions() { return count("SELECT count(*) FROM transactions WHERE deleted = 0"); }
    int liveSplits() { return count("SELECT count(*) FROM splits WHERE deleted = 0"); }
    // Beginning balance plus the signed amounts of the live, non-void register transactions, in
    // hundredths, summed by the file.
    long long fileBalance(TLEAccount* account)
    {
        const std::string id = std::to_string(account->identifier());
        return m_db->statement("SELECT CAST(ROUND(100 * ((SELECT beginning_balance FROM accounts WHERE identifier = " + id +
                               ") + IFNULL((SELECT SUM(CASE WHEN y.debit_type THEN -t.amount ELSE t.amount END) FROM transactions t "
                               "LEFT JOIN transaction_types y ON y.identifier = t.type_id WHERE t.deleted = 0 AND t.kind = 0 "
                               "AND t.status <> 3 AND t.account_id = " + id + "), 0))) AS INTEGER)")
            ->executeSingleIntegerResult();
    }

    MigratedDatabase m_db;
    TLECurrency* usd = nullptr;
    TLECurrency* eur = nullptr;
    TLEAccount* checking = nullptr;
    TLEAccount* euro = nullptr;
    TLEAccount* savings = nullptr;
    TLECategory* food = nullptr;
};

}  // namespace tl::test
