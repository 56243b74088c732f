/*
 * Runs bulk work against a migrated database and checks what observers hear: silence while a work
 * is open, then one class-level change per observed class it covers. The fixture's listen() turns
 * each notification into a line of `heard`, and the tests compare that list whole, so an extra,
 * missing or reordered announcement fails. Setup records are saved before listen(), which keeps
 * their own notifications out. Each work has a block of its own, and the final list is compared
 * once that block has closed.
 */
#include "TLBulkWork.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "FeBase.h"
#include "FeNotificationCenter.h"
#include "FeSqliteException.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLESplit.h"
#include "TLETransaction.h"

using tl::test::MigratedDatabase;
using tl::test::rowsOf;

namespace {

class TLBulkWorkTest : public ::testing::Test {
protected:
    MigratedDatabase db;
    std::vector<std::string> heard;
    std::vector<fe::ObserverToken> tokens;

    void listen()
    {
        for (const char* name : {FeCreatedNotification, FeChangedNotification, FeDeletedNotification}) {
            tokens.push_back(TLETransaction::notificationCenter().addObserver(name, nullptr, [this, name](const fe::Notification& n) {
                // The suffix tells an announcement for the whole class, whose object is the entity
                // class itself, from one about a single record.
                heard.push_back(std::string("transaction ") + name + (n.object == &TLETransaction::entityClass() ? " (class)" : ""));
            }));
            tokens.push_back(TLEAccount::notificationCenter().addObserver(name, nullptr, [this, name](const fe::Notification& n) {
                heard.push_back(std::string("account ") + name + (n.object == &TLEAccount::entityClass() ? " (class)" : ""));
            }));
        }
    }
};

}  // namespace

TEST_F(TLBulkWorkTest, ObserversHearOneClassLevelChangeAfterTheWork)
{
    TLEAccount* account = TLEAccount::create({{"name", "Checking"}});
    account->save();
    listen();
    {
        TLBulkWork work;
        for (int i = 0; i < 3; ++i) TLETransaction::create({{"amount", 1.0 * i}})->save();
        account->setBeginningBalance(5.0);
        account->save();
        EXPECT_TRUE(heard.empty());
        work.commit();
    }
    // The account was saved last but is announced first, so the order is not that of the saves;
    // four saves come down to two lines.
    EXPECT_EQ((std::vector<std::string>{"account changed (class)", "transaction changed (class)"}), heard);
    EXPECT_EQ(3, db->statement("SELECT count(*) FROM transactions")->executeSingleIntegerResult());
    EXPECT_TRUE(TLETransaction::entityClass().notificationsEnabled());
}

TEST_F(TLBulkWorkTest, WorkOnSomeClassesQuietsAndAnnouncesOnlyThose)
{
    TLEAccount* account = TLEAccount::create({{"name", "Checking"}});
    account->save();
    listen();
    {
        // listen() has no observer for TLESplit, so that class is checked through its flag alone.
        TLBulkWork work({&TLETransaction::entityClass(), &TLESplit::entityClass()});
        for (int i = 0; i < 2; ++i) TLETransaction::create({{"amount", 1.0 * i}})->save();
        EXPECT_TRUE(heard.empty());
        work.commit();
    }
    EXPECT_EQ((std::vector<std::string>{"transaction changed (class)"}), heard);
    EXPECT_TRUE(TLETransaction::entityClass().notificationsEnabled());
    EXPECT_TRUE(TLESplit::entityClass().notificationsEnabled());
}

TEST_F(TLBulkWorkTest, NestedWorkLeavesTheAnnouncementToTheOuterOne)
{
    listen();
    {
        TLBulkWork outer;
        {
            TLBulkWork inner;
            TLETransaction::create()->save();
            inner.commit();
        }
        EXPECT_TRUE(heard.empty());
        EXPECT_FALSE(TLETransaction::entityClass().notificationsEnabled());
        outer.commit();
    }
    // Account is announced although only a transaction was saved: a work made without a class list
    // covers it either way.
    EXPECT_EQ((std::vector<std::string>{"account changed (class)", "transaction changed (class)"}), heard);
}

TEST_F(TLBulkWorkTest, AFailureLeavesFileAndKeptRecordsAsTheyWere)
{
    TLECategory* food = TLECategory::create({{"name", "Food"}});
    food->save();
    TLEAccount* account = TLEAccount::create({{"name", "Checking"}, {"beginningBalance", 10.0}});
    account->save();
    TLETransaction* first = TLETransaction::create({{"amount", 1.0}, {"memo", "kept"}});
    first->setCategory(food);
    first->save();
    // The file now holds "kept" while memory holds this edit, so rereading the row after the
    // failure could not bring back the right memo.
    first->setMemo("unsaved edit");
    TLETransaction* second = TLETransaction::create({{"amount", 2.0}});
    second->save();
    // Only 2.5 trips the trigger, so the two saves ahead of it succeed and have to be undone. It
    // watches INSERT although the record exists already, since saving writes the row by an insert.
    db->execute("CREATE TRIGGER fail BEFORE INSERT ON transactions WHEN NEW.amount = 2.5 BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const std::vector<std::string> before = rowsOf(*db.db(), "SELECT * FROM transactions");
    listen();

    EXPECT_THROW(
        {
            TLBulkWork work;
            work.keep(account);
            work.keep(first);
            work.keep(second);
            account->setBeginningBalance(20.0);
            account->save();
            first->setCategory(nullptr);
            first->save();
            second->setAmount(2.5);
            second->save();
            work.commit();
        },
        FeSqliteException);

    EXPECT_EQ(before, rowsOf(*db.db(), "SELECT * FROM transactions"));
    EXPECT_EQ(10.0, account->beginningBalance());
    EXPECT_FALSE(account->beginningBalanceModified());
    EXPECT_EQ(food, first->category());
    EXPECT_EQ("unsaved edit", first->memo());
    EXPECT_EQ(2.0, second->amount());
    // A work that fails still announces its classes, once each.
    EXPECT_EQ((std::vector<std::string>{"account changed (class)", "transaction changed (class)"}), heard);
    EXPECT_TRUE(TLEAccount::entityClass().notificationsEnabled());
}
