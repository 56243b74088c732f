/*
 * Checks how the payee text of a bank download is turned into a payee name. nameDownloadedPayee()
 * looks for an item with the bank's text, makes one if none matches, and returns the name together
 * with the item's uid. A user name on the item replaces the bank's text, while checks bypass the
 * items. The last test reads and cleans up items in a second database without disturbing the
 * records in memory.
 */
#include "TLEPayeeLookupItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "ModelTestSupport.h"

using tl::test::MigratedDatabase;
using tl::test::rowsOf;

namespace {

// GoogleTest builds a new fixture for each test, so no items are left over from another one. In
// items() an unset user name shows as an empty part, as in "GROCERY 123||0".
class TLEPayeeLookupItemTest : public ::testing::Test {
protected:
    MigratedDatabase db;

    std::vector<std::string> items() { return rowsOf(*db.db(), "SELECT name, user_name, deleted FROM payee_lookup_items"); }
};

}  // namespace

TEST_F(TLEPayeeLookupItemTest, AFirstDownloadMakesAnItemAndKeepsTheBankText)
{
    const TLEPayeeLookupItem::DownloadedPayee named = TLEPayeeLookupItem::nameDownloadedPayee("GROCERY 123", false);
    EXPECT_EQ("GROCERY 123", named.payeeName);
    EXPECT_EQ((std::vector<std::string>{"GROCERY 123||0"}), items());
    TLEPayeeLookupItem* item = TLEPayeeLookupItem::findFirstByName("GROCERY 123");
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(item->uid(), named.payeeLookupItemUid);
    EXPECT_TRUE(named.payeeLookupItemUid.has_value());
}

TEST_F(TLEPayeeLookupItemTest, AUserNameFromTheHandheldNamesLaterDownloads)
{
    const TLEPayeeLookupItem::DownloadedPayee first = TLEPayeeLookupItem::nameDownloadedPayee("GROCERY 123", false);
    // As the merge writes it.
    db->execute("UPDATE payee_lookup_items SET user_name = 'Grocer'");

    // The lookup ignores case, so "grocery 123" finds the item made for "GROCERY 123" and adds no
    // second row. The user name was written by SQL alone, so the lookup must see the stored value.
    const TLEPayeeLookupItem::DownloadedPayee next = TLEPayeeLookupItem::nameDownloadedPayee("grocery 123", false);
    EXPECT_EQ("Grocer", next.payeeName);
    EXPECT_EQ(first.payeeLookupItemUid, next.payeeLookupItemUid);
    EXPECT_EQ(1u, items().size());
}

TEST_F(TLEPayeeLookupItemTest, AnEmptyUserNameKeepsTheBankText)
{
    TLEPayeeLookupItem* item = TLEPayeeLookupItem::create({{"name", "ACME"}, {"userName", ""}});
    item->save();
    const TLEPayeeLookupItem::DownloadedPayee named = TLEPayeeLookupItem::nameDownloadedPayee("Acme", false);
    // The result is the text as downloaded, "Acme", not the item's stored "ACME". An empty user
    // name counts as none.
    EXPECT_EQ("Acme", named.payeeName);
    EXPECT_EQ(item->uid(), named.payeeLookupItemUid);
}

TEST_F(TLEPayeeLookupItemTest, ChecksGetNoItem)
{
    TLEPayeeLookupItem::create({{"name", "CHECK 1001"}, {"userName", "Landlord"}})->save();
    // With true for a check, the matching item is passed over despite its user name, and unknown
    // text creates no item, so the row count stays at 1.
    const TLEPayeeLookupItem::DownloadedPayee named = TLEPayeeLookupItem::nameDownloadedPayee("CHECK 1001", true);
    EXPECT_EQ("CHECK 1001", named.payeeName);
    EXPECT_EQ(std::nullopt, named.payeeLookupItemUid);
    EXPECT_EQ(std::nullopt, TLEPayeeLookupItem::nameDownloadedPayee("NEW TEXT", true).payeeLookupItemUid);
    EXPECT_EQ(1u, items().size());
}

TEST_F(TLEPayeeLookupItemTest, WildcardsInTheBankTextMatchOnlyThemselves)
{
    TLEPayeeLookupItem* other = TLEPayeeLookupItem::create({{"name", "AXB"}, {"userName", "Someone else"}});
    other->save();
    TLEPayeeLookupItem::create({{"name", "AMAZONXMKTP"}, {"userName", "Not Amazon"}})->save();

    // As LIKE patterns, "A_B" would match AXB, "AMAZON_MKTP" would match AMAZONXMKTP, and "A%"
    // both. Taken literally they match neither, so each makes one item: 2 + 3 = 5.
    for (const char* text : {"A_B", "AMAZON_MKTP", "A%"}) {
        SCOPED_TRACE(text);
        const TLEPayeeLookupItem::DownloadedPayee named = TLEPayeeLookupItem::nameDownloadedPayee(text, false);
        EXPECT_EQ(text, named.payeeName);
        EXPECT_NE(other->uid(), named.payeeLookupItemUid);
        // The second download of the same text finds the item the first one made.
        EXPECT_EQ(named.payeeLookupItemUid, TLEPayeeLookupItem::nameDownloadedPayee(text, false).payeeLookupItemUid);
    }
    EXPECT_EQ(5u, items().size());
}

TEST_F(TLEPayeeLookupItemTest, DeletedItemsNameNothing)
{
    TLEPayeeLookupItem* gone = TLEPayeeLookupItem::create({{"name", "GROCERY"}, {"userName", "Grocer"}});
    gone->save();
    gone->deleteRecord();
    const TLEPayeeLookupItem::DownloadedPayee named = TLEPayeeLookupItem::nameDownloadedPayee("GROCERY", false);
    EXPECT_EQ("GROCERY", named.payeeName);
    // Deleting sets a flag and keeps the row, so the lookup must skip flagged rows and make a new
    // item with its own uid.
    EXPECT_NE(gone->uid(), named.payeeLookupItemUid);
    EXPECT_EQ((std::vector<std::string>{"GROCERY|Grocer|1", "GROCERY||0"}), items());
}

TEST_F(TLEPayeeLookupItemTest, MergeReadersLeaveTheMapAlone)
{
    TLEPayeeLookupItem* mine = TLEPayeeLookupItem::create({{"name", "desktop"}});
    mine->save();
    // The handheld row below also has identifier 1. Without that clash, the later find(1) check
    // could not show that the loaded record leaves this one in place.
    ASSERT_EQ(1, mine->identifier());

    auto handheld = FeSqlite::open(":memory:");
    handheld->execute(TLEPayeeLookupItem::createTableSqlText());
    handheld->execute("INSERT INTO payee_lookup_items VALUES (1, x'0102030405060708', 'GROCERY 123', 'Grocer', 4, 1, 1)");
    FeDetachedRecords owner;
    std::vector<TLEPayeeLookupItem*> theirs = FeBase::findAll<TLEPayeeLookupItem>(
        handheld, "SELECT identifier,uid,name,user_name,palm_record_id,deleted,modified FROM payee_lookup_items  ORDER BY identifier",
        owner);
    ASSERT_EQ(1u, theirs.size());
    EXPECT_EQ("Grocer", theirs[0]->userName());
    EXPECT_TRUE(theirs[0]->isDeleted());
    EXPECT_FALSE(theirs[0]->hasModifiedData());
    EXPECT_TRUE(owner.contains(theirs[0]));
    EXPECT_EQ(mine, TLEPayeeLookupItem::find(1));
    EXPECT_EQ("desktop", mine->name());
    EXPECT_EQ(1u, TLEPayeeLookupItem::existingObjects().size());

    // Clearing resets only the modified flag, and the row stays marked as deleted until purging
    // removes it. In the other order no row would be left to check.
    TLEPayeeLookupItem::clearModifiedFromDB(handheld);
    EXPECT_EQ((std::vector<std::string>{"1|0"}), rowsOf(*handheld, "SELECT deleted, modified FROM payee_lookup_items"));
    TLEPayeeLookupItem::purgeDeletedFromDB(handheld);
    EXPECT_TRUE(rowsOf(*handheld, "SELECT * FROM payee_lookup_items").empty());
    EXPECT_THROW(TLEPayeeLookupItem::purgeDeletedFromDB(nullptr), fe::InternalInconsistency);
    EXPECT_THROW(TLEPayeeLookupItem::clearModifiedFromDB(nullptr), fe::InternalInconsistency);
}
