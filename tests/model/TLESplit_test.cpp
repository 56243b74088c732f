/*
 * Exercises splits, the rows that divide a transaction's amount over ten numbered slots. The tests
 * edit through the transaction and then compare its records with the table, read by plain SQL.
 * Slot edits stay in memory until the transaction's save(), whereas forgetting a category or class
 * and deleteRecord() reach the table at once. A test that never saves its transaction ends by
 * discarding it. One test without the fixture pins the generated SQL texts.
 */
#include "TLESplit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "TransferFixture.h"

using tl::test::rowsOf;

namespace {

using Rows = std::vector<std::string>;

// Reads the splits past the record objects, deleted rows included. The left join keeps splits that
// have no category, and IFNULL turns missing texts into empty ones, so a row looks like
// "0|12.5|tyres|Tyres|0": slot, amount, memo, the category's own name without its parent, and the
// deleted flag.
class TLESplitTest : public tl::test::TransferFixture {
protected:
    Rows splitRows()
    {
        return rowsOf(*m_db.db(), "SELECT s.split_index, s.amount, IFNULL(s.memo, ''), IFNULL(c.name, ''), s.deleted FROM splits s "
                                  "LEFT JOIN categories c ON c.identifier = s.category_id ORDER BY s.identifier");
    }
};

constexpr const char kSelect[] =
    "SELECT identifier,amount,memo,split_index,transfer_uid,split_class_id,category_id,deleted,modified,transaction_id FROM splits";

// A column keeps its parameter number in every statement: identifier is ?7 and transaction_id is
// ?10 wherever they occur. The insert skips ?7 because it leaves the identifier to SQLite, while
// the replace names it first and still calls it ?7.
TEST(TLESplitSql, TextsAndParameterNumbersAreTheStoredOnes)
{
    const FeEntityTable& t = TLESplit::entityTable();
    const std::string select = kSelect;
    EXPECT_EQ("INSERT INTO splits (amount, memo, split_index, transfer_uid, split_class_id, category_id, deleted, modified, "
              "transaction_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?8, ?9, ?10)",
              t.insertSql());
    EXPECT_EQ("REPLACE INTO splits (identifier, amount, memo, split_index, transfer_uid, split_class_id, category_id, deleted, "
              "modified, transaction_id) VALUES (?7, ?1, ?2, ?3, ?4, ?5, ?6, ?8, ?9, ?10)",
              t.replaceSql());
    EXPECT_EQ("UPDATE splits SET deleted = ?8 WHERE identifier = ?7", t.updateDeletedSql());
    EXPECT_EQ("DELETE FROM splits WHERE identifier = ?7", t.deleteSql());
    EXPECT_EQ(select + " WHERE identifier = ?7 ORDER BY identifier LIMIT 1", t.findSql());
    EXPECT_EQ(select + " WHERE deleted = 0 ORDER BY identifier", t.findAllSql());
    // The two spaces are part of the expected text: the place of the WHERE clause is empty here.
    EXPECT_EQ(select + "  ORDER BY identifier", t.findAllWithDeletedSql());
    // The lookup goes by the relation's name, "transaction", which the table resolves to the
    // column transaction_id.
    EXPECT_EQ(select + " WHERE transaction_id = ?10 AND deleted = 0 ORDER BY identifier", t.findAllBySql("transaction"));
    EXPECT_EQ(select + " WHERE transaction_id = ?10 ORDER BY identifier", t.findAllWithDeletedBySql("transaction"));
    EXPECT_EQ(select + " WHERE transaction_id = ?10 AND deleted = 0 ORDER BY identifier LIMIT 1", t.findFirstBySql("transaction"));
    EXPECT_EQ("SELECT count(*) FROM splits", t.countSql());
    EXPECT_EQ("DELETE FROM splits WHERE deleted=1", t.purgeDeletedSql());
    EXPECT_EQ("UPDATE splits SET modified = 0 WHERE modified = 1", t.clearModifiedSql());
}

TEST_F(TLESplitTest, EditingRowsStandForTheTenSlots)
{
    TLEClass* business = TLEClass::create({{"name", "Business"}});
    TLETransaction* t = transaction(checking, 50, withdrawal());
    const fe::Dictionary initial{{TLSplitAmountKey, 50.0}, {TLSplitMemoKey, "whole"}};
    std::vector<fe::Dictionary> rows = t->listOfDictionariesForEditingSplits(initial);
    ASSERT_EQ(10u, rows.size());
    // With no splits yet, the first row is the caller's initial dictionary, so editing starts from
    // the whole amount.
    EXPECT_EQ(initial, rows[0]);
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(rows[i].empty());

    // Slot 2 is filled before slot 0 to show that a row's position comes from the slot number and
    // not from the order of writing.
    t->updateSplitAtIndex(2, food, business, std::string("lunch"), 30);
    t->updateSplitAtIndex(0, nullptr, nullptr, std::nullopt, 20);
    rows = t->listOfDictionariesForEditingSplits(initial);
    ASSERT_EQ(10u, rows.size());
    // Once splits exist the initial dictionary is ignored: the memo "whole" is gone. Fields
    // without a value have no key at all.
    EXPECT_EQ((fe::Dictionary{{TLSplitAmountKey, 20.0}}), rows[0]);
    EXPECT_EQ((fe::Dictionary{{TLSplitAmountKey, 30.0}, {TLSplitMemoKey, "lunch"}, {TLSplitClassNameKey, "Business"},
                              {TLSplitCategoryNameKey, "Food"}}),
              rows[2]);
    for (size_t i : {1, 3, 4, 5, 6, 7, 8, 9}) EXPECT_TRUE(rows[i].empty());
    t->discard();
}

TEST_F(TLESplitTest, ApplyingTenRowsLeavesOnlyTheFilledOnes)
{
    TLETransaction* t = transaction(checking, 0, withdrawal());
    std::vector<fe::Dictionary> rows(10);
    rows[0] = {{TLSplitAmountKey, 12.5}, {TLSplitMemoKey, "tyres"}, {TLSplitCategoryNameKey, "Auto:Tyres"}, {TLSplitClassNameKey, ""}};
    t->updateSplitsFromList(rows);
    // Blank rows make splits too, so there are ten until removeEmptySplits leaves the one with an
    // amount.
    EXPECT_EQ(10u, t->splits().size());
    t->setAmount(12.5);
    t->removeEmptySplits();
    ASSERT_EQ(1u, t->splits().size());
    t->save();
    EXPECT_EQ(Rows{"0|12.5|tyres|Tyres|0"}, splitRows());
    // A category that did not exist was made and saved, with its parent.
    EXPECT_EQ("Auto:Tyres", t->splitAtIndex(0)->category()->fullName());
    EXPECT_FALSE(t->splitAtIndex(0)->category()->newRecord());
    // The empty class name in the row means no class; it does not create one with an empty name.
    EXPECT_EQ(nullptr, t->splitAtIndex(0)->splitClass());
    // The nine splits dropped before the save must not linger among the new objects.
    EXPECT_EQ(0u, TLESplit::newObjects().size());
}

TEST_F(TLESplitTest, SlotsAreFoundWithoutCreatingAndBoundToTen)
{
    TLETransaction* t = transaction(checking, 10, withdrawal());
    t->updateSplitAtIndex(7, food, nullptr, std::nullopt, 6);
    t->updateSplitAtIndex(1, food, nullptr, std::nullopt, 4);
    // Asking for an unused slot returns null and adds nothing, as the unchanged count of 2
    // confirms.
    EXPECT_EQ(nullptr, t->splitAtIndex(5));
    EXPECT_EQ(2u, t->splits().size());
    std::vector<int> slots;
    for (TLESplit* split : t->sortedSplits()) slots.push_back(split->splitIndex());
    EXPECT_EQ((std::vector<int>{1, 7}), slots);
    // Valid slots run from 0 to 9, so 10 and -1 are the nearest values outside.
    EXPECT_THROW(t->updateSplitAtIndex(10, food, nullptr, std::nullopt, 1), fe::InternalInconsistency);
    EXPECT_THROW(t->updateSplitAtIndex(-1, food, nullptr, std::nullopt, 1), fe::InternalInconsistency);
    t->discard();
}

TEST_F(TLESplitTest, EmptySplitsGoSavedOnesAtTheSave)
{
    TLETransaction* t = transaction(checking, 10, withdrawal());
    t->updateSplitAtIndex(0, food, nullptr, std::nullopt, 10);
    t->updateSplitAtIndex(1, food, nullptr, std::nullopt, 5);
    t->save();
    // An amount of 0 makes a split empty even though it still has a category. This one has a row
    // in the table, while the one in slot 3 was never saved.
    t->updateSplitAtIndex(1, food, nullptr, std::nullopt, 0);
    t->updateSplitAtIndex(3, nullptr, nullptr, std::nullopt, 0);
    t->removeEmptySplits();
    EXPECT_EQ(1u, t->splits().size());
    EXPECT_EQ(Rows({"0|10.0||Food|0", "1|5.0||Food|0"}), splitRows());
    t->save();
    // The saved split is only marked as deleted, and its row keeps the old amount of 5.0. The
    // split in slot 3 leaves no row.
    EXPECT_EQ(Rows({"0|10.0||Food|0", "1|5.0||Food|1"}), splitRows());
    EXPECT_EQ(0u, TLESplit::newObjects().size());
}

TEST_F(TLESplitTest, AmountsFollowTheTransactionsDirection)
{
    TLETransaction* t = transaction(checking, 30, withdrawal());
    t->updateSplitAtIndex(0, food, nullptr, std::nullopt, 30);
    TLESplit* split = t->splitAtIndex(0);
    // The stored amount stays positive and the sign is worked out from the transaction's type at
    // each call: 30 reads as -30 for a withdrawal and as 30 once the type is a deposit.
    EXPECT_EQ(-30, split->realAmount());
    EXPECT_EQ(fe::Decimal(-30), split->realAmountAsMoney().amount());
    t->setType(deposit());
    EXPECT_EQ(30, split->realAmount());
    EXPECT_EQ(std::string("Payee"), split->payeeName());
    EXPECT_EQ(std::string("Food"), split->categoryFullNameForDisplay());
    EXPECT_EQ(std::nullopt, split->classNameForDisplay());
    t->discard();
}

TEST_F(TLESplitTest, WritingASlotClearsTheTransactionsTransfer)
{
    TLETransaction* t = transaction(checking, 10, withdrawal());
    // Choosing an account's category turns the transaction into a transfer, and the save brings a
    // twin, hence two live transactions.
    t->setCategoryAndAdjustTransfer(euro->category());
    t->save();
    ASSERT_EQ(2, liveTransactions());
    t->updateSplitAtIndex(3, food, nullptr, std::nullopt, 10);
    // The transaction's own category goes as soon as a slot is written. The twin's removal is
    // checked after the next save, which also leaves no link uid behind.
    EXPECT_EQ(nullptr, t->category());
    t->save();
    EXPECT_EQ(1, liveTransactions());
    EXPECT_FALSE(TLETransaction::isLinkUid(t->transferUid()));
}

TEST_F(TLESplitTest, TemplatesAndMemorizedTransactionsGetNoTwins)
{
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        TLETransaction* t = transaction(checking, 10, withdrawal());
        t->setKind(kind);
        t->setCategoryAndAdjustTransfer(euro->category());
        EXPECT_EQ(nullptr, t->transferTransaction());
        // A transfer category in a slot is kept as a category but leads to no counterpart
        // transaction either.
        t->updateSplitAtIndex(0, euro->category(), nullptr, std::nullopt, 10);
        EXPECT_EQ(euro->category(), t->splitAtIndex(0)->category());
        EXPECT_EQ(nullptr, t->splitAtIndex(0)->transferTransaction());
        t->save();
    }
    // One row for each pass of the loop; twins would raise the count above 2.
    EXPECT_EQ(2, count("SELECT count(*) FROM transactions"));
}

TEST_F(TLESplitTest, CopiesReplaceTheSplits)
{
    TLETransaction* memorized = transaction(checking, 30, withdrawal());
    memorized->setKind(2);
    memorized->updateSplitAtIndex(4, food, nullptr, std::string("a"), 10);
    memorized->updateSplitAtIndex(6, nullptr, nullptr, std::string("b"), 20);
    memorized->save();
    TLETransaction* t = transaction(checking, 30, withdrawal());
    t->updateSplitAtIndex(0, food, nullptr, std::string("old"), 30);
    t->copySplits(memorized->splits());
    Rows copied;
    for (TLESplit* split : t->sortedSplits()) copied.push_back(fe::format("%d %s %g", split->splitIndex(), split->memo()->c_str(), split->amount()));
    // The copies keep slots 4 and 6 instead of being renumbered, and the "old" split in slot 0 is
    // gone.
    EXPECT_EQ(Rows({"4 a 10", "6 b 20"}), copied);
    // A transaction's own splits may be given.
    t->copySplits(t->splits());
    // Here the source is the very list being replaced, so both splits must survive the
    // replacement.
    EXPECT_EQ(2u, t->splits().size());
    t->save();
    // Two splits of the memorized transaction plus two copies; the replaced one is not counted.
    EXPECT_EQ(4, liveSplits());
}

TEST_F(TLESplitTest, ForgettingAndSearching)
{
    TLEClass* business = TLEClass::create({{"name", "Business"}});
    TLETransaction* t = transaction(checking, 10, withdrawal());
    t->updateSplitAtIndex(0, food, business, std::string("Lunch"), 10);
    t->save();
    TLESplit* split = t->splitAtIndex(0);
    // The search ignores case and accepts part of a word, looking in the memo, the category and
    // the class in turn.
    EXPECT_TRUE(split->containsText("lunch"));
    EXPECT_TRUE(split->containsText("FOO"));
    EXPECT_TRUE(split->containsText("busi"));
    EXPECT_FALSE(split->containsText("dinner"));
    split->forgetSplitClass(business);
    // The split does not use this category, so the call leaves it alone; the next one does clear
    // it.
    split->forgetCategory(euro->category());
    split->forgetCategory(food);
    EXPECT_EQ(Rows{"0|10.0|Lunch||0"}, splitRows());
    // A forgotten class is stored as 0, and no save() was needed for it to reach the table.
    EXPECT_EQ(Rows{"0"}, rowsOf(*m_db.db(), "SELECT split_class_id FROM splits"));
}

TEST_F(TLESplitTest, TheMergeReaderReadsAnotherFileDetached)
{
    TLETransaction* t = transaction(checking, 10, withdrawal());
    t->updateSplitAtIndex(0, food, nullptr, std::string("x"), 4);
    t->updateSplitAtIndex(1, food, nullptr, std::string("y"), 6);
    t->save();
    t->splitAtIndex(1)->deleteRecord();
    FeDetachedRecords owner;
    // The reader is given the test's own database, yet it builds separate records held by `owner`.
    // The split deleted just before is left out, so one of the two remains.
    std::vector<TLESplit*> read = TLESplit::findAllByTransactionId(t->identifier(), m_db.db(), owner);
    ASSERT_EQ(1u, read.size());
    EXPECT_NE(t->splitAtIndex(0), read[0]);
    EXPECT_EQ(std::string("x"), read[0]->memo());
    // A null database is refused with an exception rather than replaced by the open one.
    EXPECT_THROW(TLESplit::findAllByTransactionId(t->identifier(), nullptr, owner), fe::InternalInconsistency);
}

}  // namespace
