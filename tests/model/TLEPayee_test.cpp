#include "TLEPayee.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "ModelTestSupport.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLSchema.h"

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
    EXPECT_EQ((std::vector<std::string>{"2|0"}), rowsOf(*db.db(), "SELECT kind, account_id FROM transactions"));

    EXPECT_EQ(acme, TLEPayee::findOrCreateByName("acme"));
    EXPECT_EQ(acme, TLEPayee::findOrCreateByName("ACME", true));
}

TEST_F(TLEPayeeTest, FindOrCreateTakesWildcardsLiterally)
{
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
    EXPECT_EQ(0, a->compareByName(*TLEPayee::create({{"name", "ACME"}})));
}

TEST_F(TLEPayeeTest, ClearModifiedFromDBTouchesOnlyPayees)
{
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
