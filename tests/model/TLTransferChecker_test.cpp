/*
 * Feeds a small, consistent file of transfers to TLTransferChecker and then breaks it one
 * statement at a time. The fixture writes its rows with plain SQL, so a link can be changed on one
 * side only. check returns a list of messages and report a single string, empty when nothing is
 * wrong. The fault test undoes each change through a savepoint, while the two tests on conversion
 * rates leave their changes in place and rely on every test getting its own database.
 */
#include "TLTransferChecker.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ModelTestSupport.h"

namespace {

// A consistent file written row by row: a whole transfer between dollars and euros (rate 0.8), a
// split transfer into savings, a detached split twin, and rows that must not count (the account's
// own transfer category, a bracketed name of no account, a closed account, deleted rows, a
// memorized transaction, an all-zero link).
class TransferFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The direction of a row comes from type_id, 1 being the debit type. 100 dollars leave
        // account 1 and 100 * 0.8 = 80 euros arrive in account 2, each row holding the other's
        // uid. Transaction 3 is split into 30 + 20 = 50; its split 1 names transaction 4, but
        // transaction 4 links back to transaction 3 and gives the split's slot in
        // split_transfer_index. Transactions 6 to 10 and split 3 are the rows that must not count.
        const char* rows[] = {
            "INSERT INTO currencies (identifier, symbol, currency_id, conversion, deleted, modified) VALUES "
            "(1, '$', 1, 1.0, 0, 0), (2, 'E', 2, 0.8, 0, 0)",
            "INSERT INTO transaction_types (identifier, name, debit_type, check_type, deleted) VALUES "
            "(1, 'Withdrawal', 1, 0, 0), (2, 'Deposit', 0, 0, 0)",
            "INSERT INTO categories (identifier, name, deleted) VALUES (1, '[Checking]', 0), (2, '[Euro]', 0), "
            "(3, '[Savings]', 0), (4, 'Food', 0), (5, '[Nowhere]', 0), (6, '[Closed]', 0)",
            "INSERT INTO accounts (identifier, name, currency_id, category_id, deleted) VALUES "
            "(1, 'Checking', 1, 1, 0), (2, 'Euro', 2, 2, 0), (3, 'Savings', 1, 3, 0), (4, 'Closed', 1, 6, 1)",
            "INSERT INTO transactions (identifier, uid, amount, kind, split_transfer, split_transfer_index, transfer_uid, "
            "category_id, type_id, account_id, deleted) VALUES "
            "(1, X'0100000000000001', 100, 0, 0, 0, X'0100000000000002', 2, 1, 1, 0), "
            "(2, X'0100000000000002', 80, 0, 0, 0, X'0100000000000001', 1, 2, 2, 0), "
            "(3, X'0100000000000003', 50, 0, 0, 0, NULL, 0, 1, 1, 0), "
            "(4, X'0100000000000004', 30, 0, 1, 0, X'0100000000000003', 1, 2, 3, 0), "
            "(5, X'0100000000000005', 12, 0, 0, -1, X'0000000000000000', 0, 2, 3, 0), "
            "(6, X'0100000000000006', 7, 0, 0, 0, NULL, 1, 1, 1, 0), "
            "(7, X'0100000000000007', 7, 0, 0, 0, NULL, 5, 1, 1, 0), "
            "(8, X'0100000000000008', 7, 0, 0, 0, NULL, 6, 1, 1, 0), "
            "(9, X'0100000000000009', 7, 0, 0, 0, X'01000000000000FF', 3, 1, 1, 1), "
            "(10, X'010000000000000A', 7, 2, 0, 0, NULL, 2, 1, 1, 0)",
            "INSERT INTO splits (identifier, amount, split_index, transfer_uid, category_id, transaction_id, deleted) VALUES "
            "(1, 30, 0, X'0100000000000004', 3, 3, 0), (2, 20, 2, NULL, 4, 3, 0), "
            "(3, 5, 3, X'01000000000000FF', 2, 3, 1)",
        };
        for (const char* sql : rows) m_db->execute(sql);
    }

    std::string report() { return TLTransferChecker::report(*m_db.db()); }

    // GoogleTest builds a new fixture object for each test, so SetUp can use fixed identifiers
    // without meeting rows of an earlier test.
    tl::test::MigratedDatabase m_db;
};

// The baseline for the tests below: a message there comes from the change and not from the rows
// themselves.
TEST_F(TransferFile, ConsistentFileHasNoFaults) { EXPECT_EQ("", report()); }

TEST_F(TransferFile, EachHandBrokenFaultIsReported)
{
    struct Case {
        const char* name;
        const char* breakIt;
        const char* expected;
    };
    // A fault is reported at the row where it shows: when split 1 drops its link, that is
    // transaction 4, the twin left behind. An amount of 80.01 fails both ways, since 100 * 0.8 is
    // 80 and 80.01 / 0.8 is 100.01 in cents. In the last case transaction 6 takes the uid of
    // transaction 2, so the link of transaction 1 fits two rows.
    const Case cases[] = {
        {"whole twin deleted", "UPDATE transactions SET deleted = 1 WHERE identifier = 2",
         "transaction 1: its link names no live transaction"},
        {"whole twin links elsewhere", "UPDATE transactions SET transfer_uid = X'0100000000000006' WHERE identifier = 2",
         "transaction 1: its twin 2 does not link back"},
        {"split twin deleted", "UPDATE transactions SET deleted = 1 WHERE identifier = 4",
         "split 1 (slot 0) of transaction 3: its link names no live transaction"},
        {"split twin links elsewhere", "UPDATE transactions SET transfer_uid = X'0100000000000001' WHERE identifier = 4",
         "split 1 (slot 0) of transaction 3: its twin 4 does not link back to the transaction"},
        {"split dropped its link", "UPDATE splits SET transfer_uid = NULL WHERE identifier = 1",
         "transaction 4: split twin of transaction 3, which has no split linking to it"},
        {"whole side with an index", "UPDATE transactions SET split_transfer_index = 3 WHERE identifier = 2",
         "transaction 2: whole-transfer side with split transfer index 3"},
        {"whole side marked detached", "UPDATE transactions SET split_transfer_index = -1 WHERE identifier = 1",
         "transaction 1: whole-transfer side with split transfer index -1"},
        {"split twin not marked", "UPDATE transactions SET split_transfer = 0 WHERE identifier = 4",
         "split 1 (slot 0) of transaction 3: its twin 4 has split transfer 0 and index 0"},
        {"split twin in the wrong slot", "UPDATE transactions SET split_transfer_index = 1 WHERE identifier = 4",
         "transaction 4: split transfer index 1, but its split is in slot 0"},
        {"detached twin still marked", "UPDATE transactions SET split_transfer = 1 WHERE identifier = 5",
         "transaction 5: marked as a split twin but has no link"},
        {"unlinked row with a slot", "UPDATE transactions SET split_transfer_index = 4 WHERE identifier = 6",
         "transaction 6: unlinked with split transfer index 4"},
        {"whole sides one way", "UPDATE transactions SET type_id = 1 WHERE identifier = 2",
         "transaction 1: its twin 2 goes in the same direction"},
        {"split twin one way", "UPDATE transactions SET type_id = 1 WHERE identifier = 4",
         "split 1 (slot 0) of transaction 3: its twin 4 goes in the same direction"},
        {"whole twin amount off", "UPDATE transactions SET amount = 80.01 WHERE identifier = 2",
         "transaction 1: amount 100 and its twin 2's 80.01 differ after conversion"},
        {"source amount off", "UPDATE transactions SET amount = 99.98 WHERE identifier = 1",
         "transaction 1: amount 99.98 and its twin 2's 80 differ after conversion"},
        {"split amount off", "UPDATE splits SET amount = 31 WHERE identifier = 1",
         "split 1 (slot 0) of transaction 3: amount 31, its twin 4 holds 30"},
        {"link into its own account", "UPDATE transactions SET account_id = 1 WHERE identifier = 2",
         "transaction 1: its link leads into its own account 1"},
        {"transfer category without a twin", "UPDATE transactions SET category_id = 3 WHERE identifier = 7",
         "transaction 7: its category names account 3 but it has no twin"},
        {"split transfer category without a twin", "UPDATE splits SET category_id = 2 WHERE identifier = 2",
         "split 2 (slot 2) of transaction 3: its category names account 2 but it has no twin"},
        {"category names another account than the twin's", "UPDATE transactions SET category_id = 3 WHERE identifier = 1",
         "transaction 1: its category names account 3 but its twin 2 is in account 2"},
        {"link without the twin's transfer category", "UPDATE transactions SET category_id = 4 WHERE identifier = 2",
         "transaction 2: its category 4 is not the transfer category 1 of its twin's account"},
        {"two live rows of one uid", "UPDATE transactions SET uid = X'0100000000000002' WHERE identifier = 6",
         "transaction 1: its link names more than one live transaction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ROLLBACK TO undoes the change but leaves the savepoint open, so RELEASE is needed as
        // well to keep savepoints from piling up over the cases. check has to run before both,
        // while the break is in place.
        m_db->execute("SAVEPOINT broken");
        m_db->execute(c.breakIt);
        std::vector<std::string> faults = TLTransferChecker::check(*m_db.db());
        m_db->execute("ROLLBACK TO broken");
        m_db->execute("RELEASE broken");
        // One change may lead to several messages, so the expected one only has to be among them.
        EXPECT_TRUE(std::find(faults.begin(), faults.end(), c.expected) != faults.end()) << ::testing::PrintToString(faults);
    }
    EXPECT_EQ("", report());
}

// A whole transfer may have been adjusted from either side: at rate 3, 100 in the second currency
// is 33.33 dollars, although 33.33 dollars convert to 99.99.
TEST_F(TransferFile, WholeTransferAmountsMayFollowEitherSide)
{
    m_db->execute("UPDATE currencies SET conversion = 3 WHERE identifier = 2");
    m_db->execute("UPDATE transactions SET amount = 33.33 WHERE identifier = 1");
    m_db->execute("UPDATE transactions SET amount = 100 WHERE identifier = 2");
    EXPECT_EQ("", report());
    // One cent more fits neither way: 33.34 * 3 = 100.02, and 100 / 3 rounds to 33.33. Comparing
    // the whole report also shows that the pair is named once, at transaction 1, and not again for
    // its twin.
    m_db->execute("UPDATE transactions SET amount = 33.34 WHERE identifier = 1");
    EXPECT_EQ("transaction 1: amount 33.34 and its twin 2's 100 differ after conversion", report());
}

// The base currency converts at 1.0 whatever rate it stores, as money values do; so does a
// currency with an unusable rate.
TEST_F(TransferFile, RatesAreThoseOfMoneyValues)
{
    // Had the stored 5 been used, 100 dollars would be 100 / 5 * 0.8 = 16 euros and the twin's 80
    // would be reported.
    m_db->execute("UPDATE currencies SET conversion = 5 WHERE identifier = 1");
    EXPECT_EQ("", report());
    // With rate 0 the second currency counts as 1.0, so the twin has to hold the same 100 as its
    // source.
    m_db->execute("UPDATE currencies SET conversion = 0 WHERE identifier = 2");
    m_db->execute("UPDATE transactions SET amount = 100 WHERE identifier = 2");
    EXPECT_EQ("", report());
}

}  // namespace
