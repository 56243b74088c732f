/*
 * Checks how a key change on one record travels first to the observers of that record and then to
 * those of its entity class. Both tests drive it through setters and hold the returned tokens,
 * since resetting a token is what ends its observer.
 */
#include "FeEntityClass.h"

#include <gtest/gtest.h>

#include "FeBase.h"
#include "FeSqlite.h"
#include "PersistenceTestSupport.h"
#include "TestEntities.h"

namespace {

class FeEntityClassTest : public ::testing::Test {
protected:
    FeEntityClassTest() : db(FeSqlite::open(":memory:")), scoped(db) { createTestTables(*db); }

    std::shared_ptr<FeSqlite> db;
    ScopedDefaultDatabase scoped;
};

}  // namespace

TEST_F(FeEntityClassTest, KeyChangesReachTheRecordsObserversThenTheClassLevelObservers)
{
    const FeEntityClass& items = TestItem::entityClass();
    TestItem* item = TestItem::create({{"name", "Rent"}});
    item->save();
    TestTag* tag = TestTag::create();
    std::vector<std::string> heard;
    fe::ObserverToken own = item->observeValue("amount", [&](fe::Observable&, const std::string& key) { heard.push_back("record " + key); });
    EXPECT_FALSE(items.hasKeyObservers());
    fe::ObserverToken classWide = items.observeKeyChanges([&](FeBase& record, const std::string& key) {
        heard.push_back((&record == item ? "class item " : "class other ") + key);
    });
    EXPECT_TRUE(items.hasKeyObservers());

    item->setAmount(2);
    // Setting the same value again announces nothing, so these two calls give one pair of entries
    // in heard.
    item->setAmount(2);
    // A hand-written setter and a record never saved are heard alike; another class's are not.
    item->setTag(tag);
    TestItem::create()->setName("New");
    tag->setName("Home");
    EXPECT_EQ((std::vector<std::string>{"record amount", "class item amount", "class item tag", "class other name"}), heard);

    classWide.reset();
    EXPECT_FALSE(items.hasKeyObservers());
    heard.clear();
    item->setAmount(3);
    EXPECT_EQ(std::vector<std::string>{"record amount"}, heard);
}

TEST_F(FeEntityClassTest, NoClassLevelKeyChangeFollowsARecordItsOwnObserverDestroyed)
{
    FeDetachedRecords owner;
    auto* item = static_cast<TestItem*>(owner.adopt(TestItem::entityClass().make()));
    // The record is destroyed in the middle of its own announcement. The class-level step that
    // comes next would hand out a reference to it, so it has to notice that the record is gone and
    // stop.
    fe::ObserverToken own = item->observeValue("amount", [&](fe::Observable&, const std::string&) { owner.clear(); });
    int classHeard = 0;
    fe::ObserverToken classWide = TestItem::entityClass().observeKeyChanges([&](FeBase&, const std::string&) { ++classHeard; });
    item->setAmount(5);
    EXPECT_EQ(0u, owner.size());
    EXPECT_EQ(0, classHeard);
}
