/*
 * Checks the balance text that a TLBalanceManager gives at index 0, 1 and 2, both for one account
 * and for the master, which is a manager with a null account. The fixture's helpers read the text
 * through the "balance" key, the same key on which the tests count announcements. Further tests
 * switch the base currency and use an account that was never saved.
 */
#include "TLBalanceManager.h"

#include <gtest/gtest.h>

#include "TLRegisterTestSupport.h"

namespace {

class TLBalanceManagerTest : public TLRegisterTest {
protected:
    static std::string shown(const TLBalanceManager& manager)
    {
        fe::Value value = manager.valueForKey("balance");
        // The marker keeps a missing text apart from an empty one and avoids dereferencing a null
        // string.
        return value.string() ? *value.string() : "(nil)";
    }
    // The texts of indexes 0, 1 and 2.
    static std::string all(TLBalanceManager& manager)
    {
        std::string out;
        for (int index = 0; index < 3; ++index) {
            manager.setIndex(index);
            out += (index ? " | " : "") + shown(manager);
        }
        // The manager stays at index 2 afterwards, so a following setIndex(0) is a real change.
        return out;
    }
};

TEST_F(TLBalanceManagerTest, IndexesShowAllClearedAndOnlineBalancesOfAnAccountAndOfTheMaster)
{
    add(checking, 100, 1, "salary", "", 1);
    add(checking, -30, 2, "market", "", 0);
    add(savings, 50, 1, "gift", "", 2);
    checking->setCurrentOnlineEndingBalance(64.25);
    checking->save();

    TLBalanceManager account(reg.get(), checking);
    TLBalanceManager master(reg.get(), nullptr);
    // The -30 counts only at index 0: 100 - 30 = 70, against 100 cleared. The master adds the 50
    // of savings, giving 120 and 150.
    EXPECT_EQ("$ 70.00 | $ 100.00 | $ 64.25", all(account));
    EXPECT_EQ("$ 120.00 | $ 150.00 | $ 0.00", all(master));

    // Each change of what is shown is announced as "balance".
    int announced = 0;
    fe::ObserverToken token = account.observeValue("balance", [&](fe::Observable&, const std::string&) { ++announced; });
    account.setIndex(0);
    // Setting the index it already has must not announce again, hence exactly one.
    account.setIndex(0);
    EXPECT_EQ(1, announced);
    add(checking, -20, 3);
    EXPECT_EQ("$ 50.00", shown(account));
    // Only a lower bound, as one added transaction may announce more than once.
    EXPECT_LE(2, announced);
    account.setAccount(savings);
    EXPECT_EQ("$ 50.00", shown(account));
    account.setValueForKey(1, "index");
    EXPECT_EQ(1, account.index());
}

TEST_F(TLBalanceManagerTest, TheMasterFollowsAChangeOfTheBaseCurrency)
{
    TLEAccount* euros = account("Euros", eur, 80);
    TLBalanceManager master(reg.get(), nullptr);
    TLBalanceManager own(reg.get(), euros);
    std::string before = shown(master);
    EXPECT_EQ("$ 100.00", before);  // 80 at 0.8 to the dollar

    int announced = 0;
    fe::ObserverToken token = master.observeValue("balance", [&](fe::Observable&, const std::string&) { ++announced; });
    eur->becomeBase();
    EXPECT_LE(1, announced);
    ASSERT_EQ(eur, TLECurrency::baseCurrency());
    EXPECT_EQ(TLMoney(fe::Decimal(80), eur).description(), shown(master));
    EXPECT_NE(before, shown(master));
    EXPECT_EQ(TLMoney(fe::Decimal(80), eur).description(), shown(own));
}

TEST_F(TLBalanceManagerTest, WithoutABalanceOfTheAccountNothingIsShown)
{
    TLEAccount* unsaved = TLEAccount::create({{"name", "Draft"}});
    TLBalanceManager manager(reg.get(), unsaved);
    EXPECT_FALSE(manager.balanceAsMoney());
    EXPECT_TRUE(manager.valueForKey("balance").isNull());
    manager.setIndex(2);
    // Index 2 shows a zero amount here, while index 0 has no value at all.
    EXPECT_EQ("$ 0.00", shown(manager));
}

}  // namespace
