/*
 * Fills a desktop database with deleted rows and live rows that point at them, runs cleanUpDB and
 * then clearModifiedFromDB on one open connection, and compares what is left. Deletion spreads
 * downwards, from a category to its subcategories, from an account to its transactions and from a
 * transaction to its splits. A row that survives loses only its link, which becomes 0.
 */
#include "BWDatabaseCleaner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MergeTestSupport.h"

namespace {

using mergetest::uid;
using BWDatabaseCleanerTest = mergetest::MergeTest;

TEST_F(BWDatabaseCleanerTest, PurgeTakesTheChildrenAndClearsLinksToThem)
{
    // A deleted parent with a live subcategory, which has its own child; B and C make a loop.
    for (const char* category : {"(1, 'Gone', 0, 1)", "(2, 'Sub', 1, 0)", "(3, 'SubSub', 2, 0)", "(4, 'Kept', 0, 0)",
                                 "(5, 'B', 6, 1)", "(6, 'C', 5, 0)"})
        sql(m_desktop, std::string("INSERT INTO categories (identifier, name, parent_id, deleted) VALUES ") + category);
    sql(m_desktop, "INSERT INTO accounts (identifier, uid, name, category_id, deleted, modified) VALUES (1, " + uid(1) + ", 'Old', 0, 1, 1)");
    sql(m_desktop, "INSERT INTO accounts (identifier, uid, name, category_id, deleted, modified) VALUES (2, " + uid(2) + ", 'New', 3, 0, 1)");
    sql(m_desktop, "INSERT INTO transactions (identifier, kind, account_id, category_id, deleted, modified) VALUES (1, 0, 1, 0, 0, 1)");
    sql(m_desktop, "INSERT INTO transactions (identifier, kind, account_id, category_id, deleted, modified) VALUES (2, 0, 2, 2, 1, 1)");
    sql(m_desktop, "INSERT INTO transactions (identifier, kind, account_id, category_id, deleted, modified) VALUES (3, 0, 2, 4, 0, 1)");
    // All three splits name category 2, which goes as a child of 1. Splits 1 and 2 vanish with
    // their transactions, so only split 3 shows the link being cleared.
    for (int split = 1; split <= 3; ++split)
        sql(m_desktop, fe::format("INSERT INTO splits (identifier, category_id, transaction_id, deleted, modified) VALUES (%d, 2, %d, 0, 1)", split, split));
    sql(m_desktop, "INSERT INTO payees (identifier, name, memorized_transaction_id, deleted, modified) VALUES (1, 'P', 2, 0, 1)");

    std::shared_ptr<FeSqlite> db = FeSqlite::open(m_desktop);
    BWDatabaseCleaner::cleanUpDB(*db);
    BWDatabaseCleaner::clearModifiedFromDB(*db);
    // Deleting 1 takes 2 and then 3. Deleted B takes live C although C is also B's parent, so the
    // descent has to end on a loop.
    EXPECT_EQ((std::vector<std::string>{"4|Kept"}), tl::test::rowsOf(*db, "SELECT identifier, name FROM categories"));
    EXPECT_EQ((std::vector<std::string>{"2|0|0"}), tl::test::rowsOf(*db, "SELECT identifier, category_id, modified FROM accounts"));
    EXPECT_EQ((std::vector<std::string>{"3|4"}), tl::test::rowsOf(*db, "SELECT identifier, category_id FROM transactions"));
    EXPECT_EQ((std::vector<std::string>{"3|0"}), tl::test::rowsOf(*db, "SELECT transaction_id, category_id FROM splits"));
    EXPECT_EQ((std::vector<std::string>{"0"}), tl::test::rowsOf(*db, "SELECT memorized_transaction_id FROM payees"));
}

}  // namespace
