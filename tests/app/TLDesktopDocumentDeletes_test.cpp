/*
 * Tests deleting a category, a class and a transaction type that transactions and splits still
 * use. The fixture builds a known set of users, saves it and reopens the document, so each test
 * starts from the file and finds records by identifier. The tests then compare the database rows
 * with the records in memory and count the notifications posted during a delete. One test makes a
 * write fail part way and expects file and memory to be as before.
 */
#include <algorithm>

#include "FeSqliteException.h"
#include "TLDesktopDocument.h"
#include "TLDocumentTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLRegister.h"

using tl::test::rowsOf;

namespace {

// A file with a category "Home" and its subcategory "Repairs", a class "Work" and a debit type
// "Standing order", used by transactions directly and through splits; reopened so that nothing
// of it is loaded.
class TLDesktopDocumentDeletesTest : public TLDocumentTest {
protected:
    void SetUp() override
    {
        TLDocumentTest::SetUp();
        open();
        TLEAccount* account = document->accounts().front();
        TLECategory* home = document->createCategory("Home", nullptr);
        TLECategory* repairs = document->createCategory("Repairs", home);
        TLEClass* work = TLEClass::findOrCreateByName("Work");
        TLETransactionType* order = TLETransactionType::create({{"name", "Standing order"}});
        order->setDebitType(true);
        order->save();
        // A null category or class leaves that link empty, while a null type keeps the one the new
        // transaction already has.
        auto make = [&](TLECategory* category, TLEClass* transactionClass, TLETransactionType* type) {
            TLETransaction* transaction = account->createTransaction();
            transaction->setAmount(5.0);
            transaction->setCategory(category);
            transaction->setTransactionClass(transactionClass);
            if (type) transaction->setType(type);
            transaction->save();
            return transaction;
        };
        make(home, nullptr, order);
        TLETransaction* split = make(nullptr, nullptr, nullptr);
        // The parts 2.0 and 3.0 add up to the transaction's amount of 5.0. The links sit on the
        // splits, while the transaction itself has neither category nor class.
        split->updateSplitAtIndex(0, home, work, std::string("part"), 2.0);
        split->updateSplitAtIndex(1, repairs, nullptr, std::string("rest"), 3.0);
        split->save();
        make(repairs, work, nullptr);
        make(nullptr, nullptr, order);
        // A transaction with none of these links, to show that a delete leaves unrelated records
        // alone.
        make(nullptr, nullptr, nullptr);
        // Only identifiers are kept, because the pointers belong to the document that the next
        // open() replaces.
        m_home = home->identifier();
        m_repairs = repairs->identifier();
        m_work = work->identifier();
        m_order = order->identifier();
        open();
    }
    std::vector<std::string> rows(const std::string& sql) const { return rowsOf(*document->database(), sql); }
    // Every non-deleted transaction and split, as "T<id>:<category>:<class>:<type>" and
    // "S<id>:<category>:<class>", so that a whole state compares at once.
    std::vector<std::string> usage() const
    {
        // The prefixes T and S keep a transaction and a split with the same identifier apart, and
        // the fixed order makes two results comparable.
        std::vector<std::string> out;
        for (const std::string& row : rows("SELECT 'T' || identifier, category_id, transaction_class_id, type_id FROM transactions "
                                           "WHERE deleted = 0 AND kind = 0 ORDER BY identifier"))
            out.push_back(row);
        for (const std::string& row : rows("SELECT 'S' || identifier, category_id, split_class_id FROM splits WHERE deleted = 0 "
                                           "ORDER BY identifier"))
            out.push_back(row);
        return out;
    }
    // Counts the undeleted rows that link to the identifier, over transactions and splits
    // together. An empty splitColumn counts transactions only.
    int uses(const std::string& transactionColumn, const std::string& splitColumn, int64_t identifier) const
    {
        const std::string id = std::to_string(identifier);
        int n = count("SELECT count(*) FROM transactions WHERE deleted = 0 AND " + transactionColumn + " = " + id);
        if (!splitColumn.empty()) n += count("SELECT count(*) FROM splits WHERE deleted = 0 AND " + splitColumn + " = " + id);
        return n;
    }
    // Class-level and per-record "changed" of transactions while `work` runs.
    std::pair<int, int> changesDuring(const std::function<void()>& work)
    {
        int classLevel = 0;
        int perRecord = 0;
        // The null object means no filter by sender, so posts by the entity class and by single
        // records both arrive and are told apart by n.object.
        fe::ObserverToken token = TLETransaction::entityClass().notificationCenter().addObserver(
            "changed", nullptr, [&](const fe::Notification& n) {
                (n.object == &TLETransaction::entityClass() ? classLevel : perRecord)++;
            });
        work();
        // The pair is built after the work has run, so it holds the final counts.
        return {classLevel, perRecord};
    }

    int64_t m_home = 0, m_repairs = 0, m_work = 0, m_order = 0;
};

TEST_F(TLDesktopDocumentDeletesTest, DeletingACategoryMakesEveryUserForgetItAndItsSubcategories)
{
    // Four users: the first transaction and the first split use Home, the third transaction and
    // the second split use Repairs.
    ASSERT_EQ(4, uses("category_id", "category_id", m_home) + uses("category_id", "category_id", m_repairs));
    int balancePosts = 0;
    // The token is held in a variable so that the observation lasts through the delete.
    fe::ObserverToken balances = document->registerObject()->addBalancesObserver([&](const fe::Notification&) { ++balancePosts; });
    const auto [classLevel, perRecord] = changesDuring([&] { document->deleteCategory(TLECategory::find(m_home)); });
    // However many transactions lose their link, one post for the whole class replaces a post for
    // each record.
    EXPECT_EQ(1, classLevel);
    EXPECT_EQ(0, perRecord);
    // One recomputation, announced by its two posts.
    EXPECT_EQ(2, balancePosts);
    EXPECT_EQ(0, uses("category_id", "category_id", m_home));
    EXPECT_EQ(0, uses("category_id", "category_id", m_repairs));
    // Deletion only marks the rows: both are still in the table, with deleted = 1 for Home and its
    // subcategory.
    EXPECT_EQ((std::vector<std::string>{"1|1"}), rows("SELECT deleted, (SELECT deleted FROM categories WHERE identifier = " +
                                                      std::to_string(m_repairs) + ") FROM categories WHERE identifier = " +
                                                      std::to_string(m_home)));
    // The other links are untouched.
    EXPECT_EQ(2, uses("transaction_class_id", "split_class_id", m_work));
    const std::vector<TLECategory*>& flat = document->categoriesFlat();
    EXPECT_EQ(flat.end(), std::find(flat.begin(), flat.end(), TLECategory::find(m_home)));
    EXPECT_EQ(flat.end(), std::find(flat.begin(), flat.end(), TLECategory::find(m_repairs)));
    // The rows were checked above; this checks that the loaded records dropped their pointers too.
    for (TLETransaction* transaction : TLETransaction::transactions()) {
        EXPECT_NE(TLECategory::find(m_home), transaction->category());
        for (TLESplit* split : transaction->splits()) EXPECT_NE(TLECategory::find(m_repairs), split->category());
    }
}

TEST_F(TLDesktopDocumentDeletesTest, AFailurePartWayLeavesFileAndRecordsAsTheyWere)
{
    // The expected state is taken before anything is changed, and is compared twice: after the
    // failure and after saving everything again.
    const std::vector<std::string> before = usage();
    // The last user's write fails.
    const std::string last = rows("SELECT max(identifier) FROM transactions WHERE deleted = 0 AND category_id = " +
                                  std::to_string(m_repairs)).at(0);
    // The trigger fires on INSERT, so it depends on a save writing an existing transaction by
    // inserting its row. ABORT makes that statement fail, and the error surfaces as
    // FeSqliteException.
    document->database()->execute("CREATE TRIGGER refuse BEFORE INSERT ON transactions WHEN NEW.identifier = " + last +
                                  " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TLECategory* home = TLECategory::find(m_home);
    // A copy, not a reference, so that it still holds the old tree if the document rebuilds its
    // own.
    const std::vector<TLECategory*> tree = document->categoriesTree();
    EXPECT_THROW(document->deleteCategory(home), FeSqliteException);
    // The trigger must go before the saves further down, or the same row would be refused again.
    document->database()->execute("DROP TRIGGER refuse");

    EXPECT_EQ(before, usage());
    EXPECT_FALSE(home->isDeleted());
    EXPECT_FALSE(TLECategory::find(m_repairs)->isDeleted());
    EXPECT_EQ(0, count("SELECT count(*) FROM categories WHERE deleted = 1"));
    // The subcategory must still hang under the same parent object, not just be undeleted in the
    // file.
    EXPECT_EQ(std::vector<TLECategory*>{TLECategory::find(m_repairs)}, home->children());
    EXPECT_EQ(tree, document->categoriesTree());
    // The exception must not leave notifications switched off, or later changes to these records
    // would go unannounced.
    EXPECT_TRUE(TLETransaction::entityClass().notificationsEnabled());
    EXPECT_TRUE(TLESplit::entityClass().notificationsEnabled());
    // Memory agrees with the file: saving everything again writes the same links.
    int linked = 0;
    // Counts the links held in memory, where the same four users as in the file must be found.
    for (TLETransaction* transaction : TLETransaction::transactions()) {
        if (transaction->category() == home || transaction->category() == TLECategory::find(m_repairs)) ++linked;
        for (TLESplit* split : transaction->splits())
            if (split->category() == home || split->category() == TLECategory::find(m_repairs)) ++linked;
        // Saving writes what memory holds, so a link forgotten only in memory would now show up as
        // a difference in usage().
        transaction->save();
    }
    EXPECT_EQ(4, linked);
    EXPECT_EQ(before, usage());
}

TEST_F(TLDesktopDocumentDeletesTest, DeletingAClassOrATypeMakesItsUsersForgetIt)
{
    const auto [classLevel, perRecord] = changesDuring([&] { document->deleteClass(TLEClass::find(m_work)); });
    EXPECT_EQ(1, classLevel);
    EXPECT_EQ(0, perRecord);
    // Both users are covered, the third transaction through its own class column and the first
    // split through its own.
    EXPECT_EQ(0, uses("transaction_class_id", "split_class_id", m_work));
    // The record can still be found by its identifier after deletion, but it is marked deleted and
    // gone from the document's list.
    EXPECT_TRUE(TLEClass::find(m_work)->isDeleted());
    EXPECT_EQ(document->classes().end(), std::find(document->classes().begin(), document->classes().end(), TLEClass::find(m_work)));

    // A deleted debit type becomes the built-in Withdrawal.
    const std::string users = "SELECT identifier FROM transactions WHERE type_id = " + std::to_string(m_order);
    const std::vector<std::string> ordered = rows(users + " ORDER BY identifier");
    // The first and the fourth transaction. The assertion also protects the access to ordered[0]
    // and ordered[1] below.
    ASSERT_EQ(2u, ordered.size());
    document->deleteTransactionType(TLETransactionType::find(m_order));
    // This query does not filter on deleted, so no row at all may keep the old type.
    EXPECT_TRUE(rows(users).empty());
    // Restricted to the two former users, because other transactions may be withdrawals as well.
    // Equal lists mean that both moved to the built-in type.
    EXPECT_EQ(ordered, rows("SELECT identifier FROM transactions WHERE type_id = " +
                            std::to_string(TLETransactionType::withdrawal()->identifier()) + " AND identifier IN (" +
                            ordered[0] + ", " + ordered[1] + ") ORDER BY identifier"));
    EXPECT_EQ(document->transactionTypes().end(),
              std::find(document->transactionTypes().begin(), document->transactionTypes().end(), TLETransactionType::find(m_order)));
}

}  // namespace
