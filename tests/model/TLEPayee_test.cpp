/*
 * Exercises payees together with the kind 2 transaction a payee memorizes, comparing objects in
 * memory with the rows that raw SQL reads back. A payee created by name brings an unsaved
 * transaction along; saving the payee writes that transaction first and then the payee with its
 * identifier. memorize() later swaps it for a copy of a register transaction, and the payee's
 * amount, memo, category, class, type and splits are read through whichever copy is current. Other
 * tests read payees from a second database without disturbing the records already loaded.
 */
#include "TLEPayee.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeSqliteException.h"
#include "ModelTestSupport.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLSchema.h"
#include "TLESplit.h"
#include "TLEAccount.h"
#include "TransferFixture.h"

using tl::test::MigratedDatabase;
using tl::test::rowsOf;

namespace {

class TLEPayeeTest : public ::testing::Test {
protected:
    MigratedDatabase db;

    int count(const std::string& sql) { return db->statement(sql)->executeSingleIntegerResult(); }
};

}  // namespace

TEST_F(TLEPayeeTest, FindOrCreateMakesAnUnsavedPayeeWithAnUnsavedKindTwoTransaction)
{
    EXPECT_EQ(nullptr, TLEPayee::findOrCreateByName(""));

    TLEPayee* acme = TLEPayee::findOrCreateByName("Acme");
    ASSERT_NE(nullptr, acme);
    EXPECT_TRUE(acme->newRecord());
    EXPECT_EQ("Acme", acme->name());
    TLETransaction* memorized = acme->memorizedTransaction();
    ASSERT_NE(nullptr, memorized);
    EXPECT_TRUE(memorized->newRecord());
    EXPECT_EQ(2, memorized->kind());
    EXPECT_EQ(nullptr, memorized->account());
    EXPECT_EQ(0, count("SELECT count(*) FROM payees"));

    // The transaction is inserted first, so the payee's row holds its real identifier.
    acme->save();
    EXPECT_FALSE(memorized->newRecord());
    EXPECT_EQ((std::vector<std::string>{"Acme|" + std::to_string(memorized->identifier())}),
              rowsOf(*db.db(), "SELECT name, memorized_transaction_id FROM payees"));
    // A transaction without an account stores 0 in account_id and not NULL, so "2|0" reads as kind
    // 2 in no account.
    EXPECT_EQ((std::vector<std::string>{"2|0"}), rowsOf(*db.db(), "SELECT kind, account_id FROM transactions"));

    // Lookup ignores case and hands back the same object, so pointers can be compared. The second
    // argument, which saves a newly made payee, makes no difference when one is found.
    EXPECT_EQ(acme, TLEPayee::findOrCreateByName("acme"));
    EXPECT_EQ(acme, TLEPayee::findOrCreateByName("ACME", true));
}

TEST_F(TLEPayeeTest, FindOrCreateTakesWildcardsLiterally)
{
    // Passing true saves the new payee at once, which is why three rows are counted below without
    // a call to save(). The order of the names matters: under SQL LIKE, "AT_T" would match the
    // stored "AT&T" because "_" stands for any one character, and "A%" would match both earlier
    // names. Each must become a payee of its own instead.
    TLEPayee* att = TLEPayee::findOrCreateByName("AT&T", true);
    TLEPayee* underscore = TLEPayee::findOrCreateByName("AT_T", true);
    TLEPayee* percent = TLEPayee::findOrCreateByName("A%", true);
    EXPECT_NE(att, underscore);
    EXPECT_NE(att, percent);
    EXPECT_EQ("AT_T", underscore->name());
    EXPECT_EQ(3, count("SELECT count(*) FROM payees"));
    EXPECT_EQ(att, TLEPayee::findOrCreateByName("at&t"));
}

TEST_F(TLEPayeeTest, FindOrCreatePassesOverDeletedPayees)
{
    TLEPayee* old = TLEPayee::findOrCreateByName("Acme", true);
    old->deleteRecord();
    TLEPayee* fresh = TLEPayee::findOrCreateByName("Acme", true);
    EXPECT_NE(old, fresh);
    // Deleting a payee leaves its memorized transaction.
    EXPECT_EQ(2, count("SELECT count(*) FROM transactions WHERE deleted = 0"));
}

TEST_F(TLEPayeeTest, UntitledPayee)
{
    TLEPayee* payee = TLEPayee::createUntitledPayee();
    EXPECT_EQ("new payee", payee->name());
    EXPECT_TRUE(payee->newRecord());
    ASSERT_NE(nullptr, payee->memorizedTransaction());
    EXPECT_EQ(2, payee->memorizedTransaction()->kind());
}

TEST_F(TLEPayeeTest, InitialValuesWithAMemorizedTransactionKeepIt)
{
    TLETransaction* given = TLETransaction::create({{"kind", 2}, {"amount", 4.0}});
    given->save();
    TLEPayee* payee = TLEPayee::create({{"name", "Acme"}, {"memorizedTransactionId", given->identifier()}});
    EXPECT_EQ(given, payee->memorizedTransaction());
    // Counts unsaved and loaded transactions together. A default transaction made in spite of the
    // given identifier would appear among the unsaved ones and raise the sum to 2.
    EXPECT_EQ(1u, TLETransaction::newObjects().size() + TLETransaction::existingObjects().size());
}

TEST_F(TLEPayeeTest, AccessorsReadTheMemorizedTransaction)
{
    TLECategory* food = TLECategory::create({{"name", "Food"}});
    TLEClass* home = TLEClass::create({{"name", "Home"}});
    TLETransactionType* check = TLETransactionType::create({{"name", "Check"}});
    TLEPayee* payee = TLEPayee::findOrCreateByName("Acme");
    TLETransaction* memorized = payee->memorizedTransaction();
    memorized->setAmount(12.5);
    memorized->setMemo("weekly");
    memorized->setCategory(food);
    memorized->setTransactionClass(home);
    memorized->setType(check);
    EXPECT_EQ(12.5, payee->amount());
    EXPECT_EQ("weekly", payee->memo());
    EXPECT_EQ(food, payee->category());
    EXPECT_EQ(home, payee->payeeClass());
    EXPECT_EQ(check, payee->type());
    EXPECT_TRUE(payee->splits().empty());

    payee->setMemorizedTransaction(nullptr);
    EXPECT_EQ(0.0, payee->amount());
    EXPECT_EQ(std::nullopt, payee->memo());
    EXPECT_EQ(nullptr, payee->category());
    EXPECT_EQ(nullptr, payee->payeeClass());
    EXPECT_EQ(nullptr, payee->type());
    EXPECT_TRUE(payee->splits().empty());
}

TEST_F(TLEPayeeTest, PayeesSortByNameIgnoringCase)
{
    TLEPayee* b = TLEPayee::create({{"name", "bakery"}});
    TLEPayee* a = TLEPayee::create({{"name", "Acme"}});
    EXPECT_LT(a->compareByName(*b), 0);
    EXPECT_GT(b->compareByName(*a), 0);
    // Byte order would also put "Acme" before "bakery", so it is this equality of "Acme" and
    // "ACME" that shows case being ignored.
    EXPECT_EQ(0, a->compareByName(*TLEPayee::create({{"name", "ACME"}})));
}

TEST_F(TLEPayeeTest, ClearModifiedFromDBTouchesOnlyPayees)
{
    // The second database holds every entity table with one row marked both modified and deleted.
    // A statement that reached beyond payees would therefore show up in the checks below.
    auto handheld = FeSqlite::open(":memory:");
    for (const TLSchema::Table& table : TLSchema::kEntityTables) {
        handheld->execute(table.createSql);
        handheld->execute(std::string("INSERT INTO ") + table.name + " (modified, deleted) VALUES (1, 1)");
    }
    TLEPayee* mine = TLEPayee::findOrCreateByName("Acme");
    mine->setModified(true);
    mine->save();

    TLEPayee::clearModifiedFromDB(handheld);
    for (const TLSchema::Table& table : TLSchema::kEntityTables) {
        SCOPED_TRACE(table.name);
        const int expected = std::string(table.name) == "payees" ? 0 : 1;
        EXPECT_EQ(expected, handheld->statement(std::string("SELECT modified FROM ") + table.name)->executeSingleIntegerResult());
    }
    EXPECT_EQ(1, count("SELECT modified FROM payees"));

    TLEPayee::purgeDeletedFromDB(handheld);
    EXPECT_EQ(0, handheld->statement("SELECT count(*) FROM payees")->executeSingleIntegerResult());
    EXPECT_EQ(1, handheld->statement("SELECT count(*) FROM transactions")->executeSingleIntegerResult());
    EXPECT_THROW(TLEPayee::clearModifiedFromDB(nullptr), fe::InternalInconsistency);
    EXPECT_THROW(TLEPayee::purgeDeletedFromDB(nullptr), fe::InternalInconsistency);
}

TEST_F(TLEPayeeTest, MergeReaderTakesTheMemorizedTransactionFromTheSameFile)
{
    // Both files will hold a payee 1 and a transaction 1. With equal identifiers, a reader that
    // looked among the records already loaded would return "Desktop" and its transaction, so the
    // two assertions guard the premise of the test.
    TLEPayee* mine = TLEPayee::findOrCreateByName("Desktop", true);
    ASSERT_EQ(1, mine->identifier());
    ASSERT_EQ(1, mine->memorizedTransaction()->identifier());

    auto handheld = FeSqlite::open(":memory:");
    handheld->execute(TLEPayee::createTableSqlText());
    handheld->execute(TLETransaction::createTableSqlText());
    handheld->execute("INSERT INTO transactions (identifier, amount, kind, deleted, modified) VALUES (1, 7.5, 2, 0, 1)");
    handheld->execute("INSERT INTO payees (identifier, uid, name, memorized_transaction_id, deleted, modified) "
                      "VALUES (1, x'0102030405060708', 'Handheld', 1, 0, 1)");
    const size_t payees = TLEPayee::existingObjects().size();
    const size_t transactions = TLETransaction::existingObjects().size();

    FeDetachedRecords owner;
    std::vector<TLEPayee*> theirs = FeBase::findAll<TLEPayee>(
        handheld, "SELECT identifier,uid,name,budget_amount,palm_record_id,memorized_transaction_id,deleted,modified FROM payees  ORDER BY identifier",
        owner);
    ASSERT_EQ(1u, theirs.size());
    TLEPayee* read = theirs[0];
    EXPECT_NE(mine, read);
    EXPECT_EQ("Handheld", read->name());
    // Two different flags: modified() is the column value 1 read from the row, while
    // hasModifiedData() tells of changes in memory not yet saved, of which a freshly read record
    // has none.
    EXPECT_TRUE(read->modified());
    EXPECT_FALSE(read->hasModifiedData());
    ASSERT_NE(nullptr, read->memorizedTransaction());
    EXPECT_TRUE(owner.contains(read->memorizedTransaction()));
    EXPECT_EQ(7.5, read->amount());

    EXPECT_EQ(payees, TLEPayee::existingObjects().size());
    EXPECT_EQ(transactions, TLETransaction::existingObjects().size());
    EXPECT_EQ(mine, TLEPayee::find(1));
    EXPECT_EQ("Desktop", mine->name());
    EXPECT_EQ(0.0, mine->amount());
}

namespace {

// Two saved transactions for "Acme" in a checking account: one plain, one with two splits.
class TLEPayeeMemorizeTest : public tl::test::TransferFixture {
protected:
    // The base setup comes first because it supplies the checking account and the food category
    // used here. The payee names differ in case, "Acme" and "ACME", so memorize() has to accept
    // both for one payee. The splits add up to the whole, 20.0 + 10.0 = 30.0, and use slots 0 and
    // 2; the gap at 1 shows whether a copy keeps the slot numbers.
    void SetUp() override
    {
        TransferFixture::SetUp();
        home = TLEClass::create({{"name", "Home"}});
        home->save();
        rent = TLECategory::create({{"name", "Rent"}});
        rent->save();
        plain = transaction(checking, 10.0, withdrawal(), "Acme");
        plain->setMemo("first");
        plain->setCategory(food);
        plain->setTransactionClass(home);
        plain->save();
        split = transaction(checking, 30.0, deposit(), "ACME");
        split->setMemo("second");
        split->updateSplitAtIndex(0, food, home, "groceries", 20.0);
        split->updateSplitAtIndex(2, rent, nullptr, std::nullopt, 10.0);
        split->save();
    }

    // The memorized rows: "amount|memo|class|category|type|kind|account|date|payee|status".
    std::vector<std::string> memorizedRows()
    {
        return rowsOf(*m_db.db(), "SELECT amount, IFNULL(memo, ''), transaction_class_id, category_id, type_id, kind, account_id, "
                                  "IFNULL(date, 'none'), IFNULL(payee_name, 'none'), status FROM transactions WHERE kind = 2");
    }
    std::vector<std::string> splitRowsOf(TLETransaction* t)
    {
        // Shows the deleted column instead of filtering on it, so split rows that were merely
        // marked deleted would appear in the result too.
        return rowsOf(*m_db.db(), "SELECT split_index, amount, IFNULL(memo, ''), category_id, split_class_id, deleted FROM splits "
                                  "WHERE transaction_id = " + std::to_string(t->identifier()) + " ORDER BY split_index");
    }
    std::string id(FeBase* record) { return std::to_string(record->identifier()); }

    TLEClass* home = nullptr;
    TLECategory* rent = nullptr;
    TLETransaction* plain = nullptr;
    TLETransaction* split = nullptr;
};

}  // namespace

TEST_F(TLEPayeeMemorizeTest, TheSecondMemorizedTransactionReplacesTheFirst)
{
    TLEPayee* acme = TLEPayee::findOrCreateByName("Acme");
    acme->memorize(plain);
    TLETransaction* first = acme->memorizedTransaction();
    ASSERT_FALSE(first->newRecord());
    // Copied by value, since the second memorize() discards the record it comes from.
    const fe::Data firstUid = *first->uid();
    EXPECT_EQ((std::vector<std::string>{"10.0|first|" + id(home) + "|" + id(food) + "|" + id(withdrawal()) + "|2|0|none|none|0"}),
              memorizedRows());
    // The unsaved copy the payee was made with never reached the file.
    EXPECT_TRUE(TLETransaction::newObjects().empty());

    acme->memorize(split);
    TLETransaction* second = acme->memorizedTransaction();
    EXPECT_NE(first, second);
    EXPECT_EQ(second, TLETransaction::find(second->identifier()));
    EXPECT_EQ((std::vector<std::string>{"30.0|second|0|0|" + id(deposit()) + "|2|0|none|none|0"}), memorizedRows());
    // The old copy is looked up by uid because an identifier can be given out again after its row
    // is deleted, and a search by identifier might then find the new copy.
    auto byUid = m_db->statement("SELECT count(*) FROM transactions WHERE uid = ?1");
    byUid->reset();
    byUid->bindData(firstUid, 1);
    EXPECT_EQ(0, byUid->executeSingleIntegerResult());
    // Slot numbers survive the copy: 0 and 2, with nothing at 1. The rent split has neither memo
    // nor class, which read as an empty text and 0.
    EXPECT_EQ((std::vector<std::string>{"0|20.0|groceries|" + id(food) + "|" + id(home) + "|0", "2|10.0||" + id(rent) + "|0|0"}),
              splitRowsOf(second));
    EXPECT_EQ((std::vector<std::string>{id(acme) + "|" + id(second)}), rowsOf(*m_db.db(), "SELECT identifier, memorized_transaction_id FROM payees"));
    EXPECT_EQ(30.0, acme->amount());
    EXPECT_EQ(2u, acme->splits().size());
    // The memorized copy of a register transaction makes no twins and joins no account.
    EXPECT_TRUE(checking->transactions().size() == 2u);
}

TEST_F(TLEPayeeMemorizeTest, ATransferIsMemorizedWithoutATwin)
{
    TLETransaction* transfer = transaction(checking, 25.0, withdrawal(), "Landlord");
    // Gives the register transaction a twin in savings, as the assertion below confirms. The
    // memorized copy keeps the transfer category but must leave savings at one transaction and its
    // own transfer_uid NULL.
    transfer->setCategoryAndAdjustTransfer(savings->category());
    transfer->save();
    ASSERT_EQ(1u, savings->transactions().size());
    TLEPayee* landlord = TLEPayee::findOrCreateByName("Landlord");
    landlord->memorize(transfer);
    EXPECT_EQ(savings->category(), landlord->category());
    EXPECT_EQ(1u, savings->transactions().size());
    EXPECT_EQ(0, count("SELECT count(*) FROM transactions WHERE kind = 2 AND transfer_uid IS NOT NULL"));
}

TEST_F(TLEPayeeMemorizeTest, AnotherPayeesTransactionIsRefused)
{
    TLEPayee* other = TLEPayee::findOrCreateByName("Acne", true);
    EXPECT_THROW(other->memorize(plain), fe::InternalInconsistency);
    // Compared as the finder compares: "_" is no wildcard.
    TLEPayee* wildcard = TLEPayee::findOrCreateByName("Ac_e", true);
    EXPECT_THROW(wildcard->memorize(plain), fe::InternalInconsistency);
    EXPECT_THROW(wildcard->memorize(nullptr), fe::InternalInconsistency);
}

TEST_F(TLEPayeeMemorizeTest, AFailedMemorizeLeavesTheOldCopy)
{
    TLEPayee* acme = TLEPayee::findOrCreateByName("Acme");
    acme->memorize(plain);
    TLETransaction* first = acme->memorizedTransaction();
    const std::vector<std::string> before = rowsOf(*m_db.db(), "SELECT * FROM transactions ORDER BY identifier");
    const std::vector<std::string> splitsBefore = rowsOf(*m_db.db(), "SELECT * FROM splits ORDER BY identifier");
    // Fires for slot 2 with no memo in a transaction of kind 2, which is the rent split of the
    // copy; the register transaction it comes from has another kind. The subquery finds the kind
    // only once the copy's own row is in the table, so the failure strikes when part of the copy
    // has been written and there is something to roll back.
    m_db->execute("CREATE TRIGGER fail BEFORE INSERT ON splits WHEN NEW.split_index = 2 AND NEW.memo IS NULL "
                  "AND (SELECT kind FROM transactions WHERE identifier = NEW.transaction_id) = 2 "
                  "BEGIN SELECT RAISE(ABORT, 'injected'); END");

    EXPECT_THROW(acme->memorize(split), FeSqliteException);
    EXPECT_EQ(before, rowsOf(*m_db.db(), "SELECT * FROM transactions ORDER BY identifier"));
    EXPECT_EQ(splitsBefore, rowsOf(*m_db.db(), "SELECT * FROM splits ORDER BY identifier"));
    // Memory has to agree with the file again: the payee points to the first copy, which is marked
    // neither deleted nor removed, and nothing of the abandoned one stays in the unsaved lists.
    EXPECT_EQ(first, acme->memorizedTransaction());
    EXPECT_FALSE(first->isDeleted());
    EXPECT_FALSE(first->isRemoved());
    EXPECT_EQ(10.0, acme->amount());
    EXPECT_TRUE(TLETransaction::newObjects().empty());
    EXPECT_TRUE(TLESplit::newObjects().empty());

    m_db->execute("DROP TRIGGER fail");
    acme->memorize(split);
    EXPECT_EQ(30.0, acme->amount());
    EXPECT_EQ(1, count("SELECT count(*) FROM transactions WHERE kind = 2"));
}

TEST(TLEPayeeMemorize, AReusedIdentifierGetsOnlyTheNewSplits)
{
    tl::test::TempFolder folder;
    const std::string path = folder.file("payees.db");
    {
        MigratedDatabase db(path);
        TLETransactionType::loadDefaults();
        TLEAccount* account = TLEAccount::create({{"name", "Checking"}});
        account->save();
        // The later one first, so that the memorized copy is the last row of the table.
        TLETransaction* later = account->createTransaction();
        later->setPayeeName("Acme");
        later->updateSplitAtIndex(3, nullptr, nullptr, "later", 7.0);
        later->save();
        TLETransaction* earlier = account->createTransaction();
        earlier->setPayeeName("Acme");
        earlier->updateSplitAtIndex(0, nullptr, nullptr, "a", 1.0);
        earlier->updateSplitAtIndex(1, nullptr, nullptr, "b", 2.0);
        earlier->save();
        TLEPayee::findOrCreateByName("Acme")->memorize(earlier);
        // The premise of the second half: rows 1 and 2 are the later and the earlier register
        // transaction, and the copy is 3, the highest. SQLite can hand out the highest identifier
        // again once its row is deleted.
        ASSERT_EQ(3, TLEPayee::findFirstByName("Acme")->memorizedTransaction()->identifier());
    }
    MigratedDatabase db(path);
    TLEPayee* acme = TLEPayee::findFirstByName("Acme");
    // Replaces copy 3 by a copy of transaction 1, which gets identifier 3 again. Splits "a" and
    // "b" of the old copy sat in slots 0 and 1 of transaction 3; had their rows stayed, they would
    // now count as splits of the new copy, next to its own slot 3.
    acme->memorize(TLETransaction::find(1));
    EXPECT_EQ(3, acme->memorizedTransaction()->identifier());
    EXPECT_EQ((std::vector<std::string>{"3|7.0|later|0"}),
              rowsOf(*db.db(), "SELECT split_index, amount, memo, deleted FROM splits WHERE transaction_id = 3"));
    EXPECT_EQ(1u, acme->splits().size());
    EXPECT_EQ(1, db->statement("SELECT count(*) FROM transactions WHERE kind = 2")->executeSingleIntegerResult());
}
