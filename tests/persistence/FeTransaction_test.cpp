/*
 * Checks that a FeTransaction's work lands only through commit() and is undone otherwise, using a
 * real SQLite file. Each test gets its own folder, connection and table t. FeTransaction takes no
 * connection argument, so the fixture installs db as the default one first. Most tests close the
 * transaction's scope before checking, so the destructor's effect is included in the row count and
 * the autocommit() probe.
 */
#include "FeTransaction.h"

#include <gtest/gtest.h>

#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeSqliteException.h"
#include "FeSqliteStatement.h"
#include "PersistenceTestSupport.h"

namespace {

class FeTransactionTest : public ::testing::Test {
protected:
    FeTransactionTest() : db(FeSqlite::open(dir.file("data.sqlite"))), scoped(db)
    {
        db->execute("CREATE TABLE t (x integer)");
    }
    int rows() { return db->statement("SELECT count(*) FROM t")->executeSingleIntegerResult(); }
    // BEGIN succeeds only in autocommit mode.
    bool autocommit()
    {
        try {
            db->execute("BEGIN");
        } catch (const FeSqliteException&) {
            return false;
        }
        // Ends the probe's own BEGIN, so a successful check leaves the connection as it found it.
        db->execute("ROLLBACK");
        return true;
    }

    // Declaration order matters: the folder must exist before db opens a file in it. Destruction
    // runs in reverse, clearing the default slot first and removing the folder last.
    fe::test::TempFolder dir;
    std::shared_ptr<FeSqlite> db;
    ScopedDefaultDatabase scoped;
};

}  // namespace

TEST_F(FeTransactionTest, CommitLands)
{
    {
        FeTransaction transaction;
        db->execute("INSERT INTO t VALUES (1)");
        transaction.commit();
        EXPECT_TRUE(transaction.isCommitted());
    }
    EXPECT_EQ(1, rows());
    EXPECT_TRUE(autocommit());
}

TEST_F(FeTransactionTest, WithoutCommitNothingLands)
{
    {
        FeTransaction transaction;
        db->execute("INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(0, rows());
    EXPECT_TRUE(autocommit());
}

TEST_F(FeTransactionTest, RollbackRunsOnceAndNeverCommits)
{
    db->setTrace(true);
    fe::LogCapture capture;
    {
        FeTransaction transaction;
        db->execute("INSERT INTO t VALUES (1)");
        transaction.rollback();
        transaction.rollback();
        EXPECT_THROW(transaction.commit(), fe::InternalInconsistency);
    }
    db->setTrace(false);
    // Read after the scope has closed, so the single ROLLBACK covers two explicit calls, the
    // refused commit and the destructor. Whole lines are compared, which keeps the SQL text apart
    // from the "rolling back transaction" message.
    std::vector<std::string> lines = capture.lines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "ROLLBACK"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "rolling back transaction"));
    EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "COMMIT"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "beginning transaction"));
    EXPECT_EQ(0, rows());
}

TEST_F(FeTransactionTest, TransactionsDoNotNest)
{
    FeTransaction outer;
    try {
        FeTransaction inner;
        FAIL() << "no exception";
    } catch (const FeSqliteException& e) {
        EXPECT_STREQ("cannot start a transaction within a transaction", e.what());
    }
}

TEST_F(FeTransactionTest, ACommitBlockedByAnotherConnectionsReadRaisesAndRollsBack)
{
    auto reader = FeSqlite::open(dir.file("data.sqlite"));
    // Both rows are committed at once, outside a transaction. Two are needed so that one step()
    // leaves the reader in mid-result, still holding its lock.
    db->execute("INSERT INTO t VALUES (1)");
    db->execute("INSERT INTO t VALUES (2)");
    auto reading = reader->statement("SELECT x FROM t");
    ASSERT_TRUE(reading->step());  // holds a shared lock until the statement is done
    {
        FeTransaction transaction;
        db->execute("INSERT INTO t VALUES (3)");
        try {
            transaction.commit();
            FAIL() << "no exception";
        } catch (const FeSqliteException& e) {
            EXPECT_EQ(5, e.code());  // SQLITE_BUSY
        }
        EXPECT_TRUE(transaction.isRolledBack());
    }
    reading.reset();
    // Only the two rows inserted beforehand remain; the third went with the rollback.
    EXPECT_EQ(2, rows());
    EXPECT_TRUE(autocommit());
}

TEST_F(FeTransactionTest, NeedsADefaultDatabase)
{
    FeSqlite::setDefaultDatabase(nullptr);
    EXPECT_THROW(FeTransaction(), fe::InternalInconsistency);
}
