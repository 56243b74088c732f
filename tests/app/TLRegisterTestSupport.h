#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FeDate.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLRegister.h"
#include "TLTransferChecker.h"
#include "TLUid.h"
#include "TWAppTest.h"

// Base of the register tests: a private in-memory file with the built-in types, dollars (the
// base) and euros at 0.8, the accounts Checking and Savings in dollars with their transfer
// categories, the categories Food and Rent, and the register over it. Every test ends with the
// transfer checker reading the file.
class TLRegisterTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        m_db = std::make_unique<tl::test::MigratedDatabase>();
        TLETransactionType::loadDefaults();
        usd = currency("$", 1, 1.0);
        eur = currency("EUR", 2, 0.8);
        checking = account("Checking", usd);
        savings = account("Savings", usd);
        food = category("Food");
        rent = category("Rent");
        reg = std::make_unique<TLRegister>();
    }
    void TearDown() override
    {
        EXPECT_EQ("", TLTransferChecker::report(*m_db->db()));
        reg.reset();
        m_db.reset();
        TWAppTest::TearDown();
    }

    static TLECurrency* currency(const std::string& symbol, int id, double rate)
    {
        TLECurrency* c = TLECurrency::create({{"symbol", symbol}, {"currencyId", id}, {"conversion", rate}});
        c->save();
        return c;
    }
    static TLECategory* category(const std::string& name)
    {
        TLECategory* c = TLECategory::create({{"name", name}});
        c->save();
        return c;
    }
    static TLEAccount* account(const std::string& name, TLECurrency* currency, double beginning = 0.0)
    {
        TLECategory* transfer = category("[" + name + "]");
        TLEAccount* a = TLEAccount::create({{"name", name}, {"typeIndex", 0}, {"beginningBalance", beginning}},
                                           {{"currency", currency}, {"category", transfer}});
        a->setIncludeInMasterBalance(true);
        a->save();
        return a;
    }
    static TLETransactionType* withdrawal() { return TLETransactionType::withdrawal(); }
    static TLETransactionType* deposit() { return TLETransactionType::deposit(); }
    static TLETransactionType* check() { return TLETransactionType::findFirstByUid(UID_WellKnownAsData(0xC001)); }
    static fe::Date day(int n) { return fe::Date::fromReference(86400.0 * n + 43200.0); }

    // A saved register transaction (deposits are positive, withdrawals negative).
    static TLETransaction* add(TLEAccount* account, double amount, int onDay, const std::string& payee = "Payee",
                               const std::string& memo = "", int status = 0, TLECategory* category = nullptr)
    {
        TLETransaction* t = account->createTransaction();
        t->setAmount(amount < 0 ? -amount : amount);
        t->setType(amount < 0 ? withdrawal() : deposit());
        t->setPayeeName(payee);
        if (!memo.empty()) t->setMemo(memo);
        t->setDate(day(onDay));
        t->setStatus(status);
        if (category) t->setCategoryAndAdjustTransfer(category);
        t->saveTransaction();
        return t;
    }
    // A saved transaction of another kind (1 a schedule's template, 2 a memorized one).
    static TLETransaction* addHidden(TLEAccount* account, int kind, const std::string& payee)
    {
        TLETransaction* t = account->createTransaction();
        t->setKind(kind);
        t->setAmount(7);
        t->setType(withdrawal());
        t->setPayeeName(payee);
        t->setDate(day(1));
        t->saveTransaction();
        return t;
    }
    // A saved transaction of `account` with a split that transfers `amount` to `to` (the split's
    // twin lands in `to`) and a second split in Food.
    TLETransaction* addSplitTransfer(TLEAccount* account, TLEAccount* to, double amount, int onDay)
    {
        TLETransaction* t = account->createTransaction();
        t->setType(withdrawal());
        t->setPayeeName("Split");
        t->setDate(day(onDay));
        t->updateSplitAtIndex(0, to->category(), nullptr, std::string("moved"), amount);
        t->updateSplitAtIndex(1, food, nullptr, std::string("lunch"), 5);
        t->setAmount(amount + 5);
        t->saveTransaction();
        return t;
    }
    // The split-transfer twin of `owner` (in the other account).
    static TLETransaction* splitTwinOf(TLETransaction* owner)
    {
        for (TLESplit* split : owner->splits())
            if (TLETransaction* twin = split->transferTransaction()) return twin;
        return nullptr;
    }
    int count(const std::string& sql) { return m_db->db()->statement(sql)->executeSingleIntegerResult(); }
    int liveRows() { return count("SELECT count(*) FROM transactions WHERE deleted = 0"); }
    bool isLiveInFile(TLETransaction* t)
    {
        return count("SELECT count(*) FROM transactions WHERE deleted = 0 AND identifier = " + std::to_string(t->identifier())) == 1;
    }

    std::unique_ptr<tl::test::MigratedDatabase> m_db;
    std::unique_ptr<TLRegister> reg;
    TLECurrency* usd = nullptr;
    TLECurrency* eur = nullptr;
    TLEAccount* checking = nullptr;
    TLEAccount* savings = nullptr;
    TLECategory* food = nullptr;
    TLECategory* rent = nullptr;
};
