/*
 * Writes raw rows into a handheld and a desktop database, runs one sync and compares what the
 * desktop then holds. Rows of the two sides are paired by uid, or by name for payees and payee
 * lookup items, since an identifier means something only inside its own file. The deleted and
 * modified flags decide which side's row survives, and links are then rewritten to the desktop's
 * identifiers or set to 0. Each test asserts that sync() returned 0 before it compares, because
 * the desktop rows say nothing about the rules after a failed run.
 */
#include "BWDatabaseMerge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MergeTestSupport.h"
#include "TLECategory.h"
#include "TLECurrency.h"
#include "TLESetting.h"

namespace {

using mergetest::MergeTest;
using mergetest::uid;

using BWDatabaseMergeTest = MergeTest;

// Each case is one class, the same uid on both sides, the handheld's and the desktop's rows
// under different identifiers and names.
TEST_F(BWDatabaseMergeTest, RowRulesDecideEachRowWhole)
{
    // The two flags of one side's row. In a Case, std::nullopt means that the side has no row with
    // this uid at all.
    struct State {
        bool deleted;
        bool modified;
    };
    // The position in this list fixes the names and numbers below: index 4 is 'h4' under
    // identifier 5 on the handheld and 'd4' under 105 on the desktop, both with uid(5). A case put
    // in the middle shifts the expected rows after it, so add new ones at the end.
    struct Case {
        const char* name;
        std::optional<State> handheld;
        std::optional<State> desktop;
    } cases[] = {
        {"new on the handheld", State{false, true}, std::nullopt},
        {"deleted on the handheld, never on the desktop", State{true, true}, std::nullopt},
        {"deleted on the handheld", State{true, true}, State{false, false}},
        {"deleted on the handheld, changed on the desktop", State{true, true}, State{false, true}},
        {"changed on both", State{false, true}, State{false, true}},
        {"changed on the handheld", State{false, true}, State{false, false}},
        {"deleted on the desktop, changed on the handheld", State{false, true}, State{true, true}},
        {"changed on the desktop", State{false, false}, State{false, true}},
        {"only on the desktop", std::nullopt, State{false, false}},
        {"unchanged on both", State{false, false}, State{false, false}},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        if (c.handheld)
            sql(m_handheld, fe::format("INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (%d, %s, 'h%d', %d, %d)",
                                       i + 1, uid(i + 1).c_str(), i, c.handheld->deleted, c.handheld->modified));
        if (c.desktop)
            sql(m_desktop, fe::format("INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (%d, %s, 'd%d', %d, %d)",
                                      i + 101, uid(i + 1).c_str(), i, c.desktop->deleted, c.desktop->modified));
    }
    // The handheld wins when both sides changed, so index 4 ends as 105|h4. A deletion on either
    // side beats a change on the other, which removes 103, 104 and 107, and index 1, unknown to
    // the desktop, leaves nothing. An unchanged handheld row does not overwrite, hence 108|d7. The
    // new h0 gets 111, one past the highest desktop identifier, 110.
    ASSERT_EQ(0, sync());

    // Changed rows keep the desktop's identifier; the new row comes after every desktop row.
    EXPECT_EQ((std::vector<std::string>{"105|h4", "106|h5", "108|d7", "109|d8", "110|d9", "111|h0"}),
              rows(m_desktop, "SELECT identifier, name FROM classes ORDER BY identifier"));
    expectOneCleanFile();
}

// The checks join by identifier but print names, so a link copied without rewriting shows as a
// wrong name: category_id 2 would read Misc2 instead of Meals.
TEST_F(BWDatabaseMergeTest, InsertedRowsLinkToTheDesktopsCopiesAndBringTheirSplits)
{
    // Desktop rows take the low identifiers, so that every handheld link must be rewritten.
    sql(m_desktop, "INSERT INTO currencies (identifier, symbol, currency_id, conversion, deleted, modified) VALUES (1, '$', 1, 1.0, 0, 0)");
    sql(m_desktop, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Home', 0, 0)");
    sql(m_desktop, "INSERT INTO transaction_types (identifier, uid, name, deleted, modified) VALUES (1, " + uid(2) + ", 'Deposit', 0, 0)");
    // Identifiers 1 to 4 go to uid(3) to uid(6), the same four numbers that the handheld gives its
    // own categories.
    for (int i = 1; i <= 4; ++i)
        sql(m_desktop, fe::format("INSERT INTO categories (identifier, uid, name, parent_id, deleted, modified) VALUES (%d, %s, 'Misc%d', 0, 0, 0)",
                                  i, uid(2 + i).c_str(), i));
    sql(m_desktop, "INSERT INTO accounts (identifier, uid, name, currency_id, deleted, modified) VALUES (1, " + uid(7) + ", 'Bank', 1, 0, 0)");
    sql(m_desktop, "INSERT INTO transactions (identifier, uid, kind, amount, account_id, deleted, modified) VALUES (1, " + uid(8) + ", 0, 1.0, 1, 0, 0)");
    sql(m_desktop, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (1, 1.0, 1, 0, 0)");

    // Identifier 1 is the '$' row on the desktop. The currency_id, 7 against 1, marks this as
    // another currency, so it has to be added under a new identifier and the account's and
    // transaction's links moved to it.
    sql(m_handheld, "INSERT INTO currencies (identifier, symbol, currency_id, conversion, deleted, modified) VALUES (1, 'E', 7, 2.0, 0, 1)");
    sql(m_handheld, "INSERT INTO classes (identifier, uid, name, deleted, modified) VALUES (1, " + uid(11) + ", 'Work', 0, 1)");
    sql(m_handheld, "INSERT INTO transaction_types (identifier, uid, name, deleted, modified) VALUES (1, " + uid(21) + ", 'Cheque', 0, 1)");
    // Sub's parent comes later in identifier order: it is linked in a second pass.
    for (const char* category : {"(1, X'000000000000001F', 'Food', 0)", "(2, X'0000000000000020', 'Meals', 1)",
                                 "(3, X'0000000000000021', 'Sub', 4)", "(4, X'0000000000000022', 'Later', 0)"})
        sql(m_handheld, std::string("INSERT INTO categories (identifier, uid, name, parent_id) VALUES ") + category);
    sql(m_handheld, "UPDATE categories SET deleted = 0, modified = 1");
    sql(m_handheld, "INSERT INTO accounts (identifier, uid, name, currency_id, category_id, deleted, modified) VALUES (1, " + uid(41) + ", 'Cash', 1, 1, 0, 1)");
    sql(m_handheld,
        "INSERT INTO transactions (identifier, uid, kind, amount, account_id, category_id, transaction_class_id, "
        "original_currency_id, type_id, deleted, modified) VALUES (1, " + uid(51) + ", 0, 10.0, 1, 2, 1, 1, 1, 0, 1)");
    // Transactions 2 to 4 are the templates, kinds 1 and 2. This one is held by the schedule
    // below, transaction 3 by the payee and transaction 4 by nothing.
    sql(m_handheld, "INSERT INTO transactions (identifier, uid, kind, amount, account_id, deleted, modified) VALUES (2, " + uid(52) + ", 1, 5.0, 1, 0, 1)");
    sql(m_handheld, "INSERT INTO transactions (identifier, uid, kind, amount, account_id, deleted, modified) VALUES (3, " + uid(53) + ", 2, 3.0, 1, 0, 1)");
    sql(m_handheld, "INSERT INTO transactions (identifier, uid, kind, amount, account_id, deleted, modified) VALUES (4, " + uid(54) + ", 1, 9.0, 1, 0, 1)");
    // Split links need the same rewriting: class 1 has to reach Work rather than Home, and
    // category 3 has to reach Sub rather than Misc3.
    sql(m_handheld, "INSERT INTO splits (identifier, amount, split_class_id, category_id, transaction_id, deleted, modified) VALUES (1, 4.0, 1, 3, 1, 0, 1)");
    sql(m_handheld, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (2, 6.0, 1, 0, 1)");
    // Deleted before the desktop received it, so its 99.0 must not turn up beside 4.0 and 6.0.
    sql(m_handheld, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (3, 99.0, 1, 1, 1)");
    sql(m_handheld, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (4, 3.0, 3, 0, 1)");
    sql(m_handheld, "INSERT INTO payees (identifier, uid, name, memorized_transaction_id, deleted, modified) VALUES (1, " + uid(61) + ", 'Grocer', 3, 0, 1)");
    sql(m_handheld, "INSERT INTO scheduled_transactions (identifier, uid, transaction_id, deleted, modified) VALUES (1, " + uid(71) + ", 2, 0, 1)");
    ASSERT_EQ(0, sync());

    // The inner joins drop the row as soon as one link resolves to nothing, so the full text also
    // proves that all five links have a target.
    EXPECT_EQ("10.0|Cash|Meals|Work|E|Cheque",
              row(m_desktop, "SELECT t.amount, a.name, c.name, cl.name, cu.symbol, ty.name FROM transactions t "
                             "JOIN accounts a ON a.identifier = t.account_id JOIN categories c ON c.identifier = t.category_id "
                             "JOIN classes cl ON cl.identifier = t.transaction_class_id "
                             "JOIN currencies cu ON cu.identifier = t.original_currency_id "
                             "JOIN transaction_types ty ON ty.identifier = t.type_id WHERE t.uid = " + uid(51)));
    // LEFT JOIN keeps the 6.0 split, which has neither category nor class; an inner join would
    // hide whether it arrived.
    EXPECT_EQ((std::vector<std::string>{"4.0|Sub|Work", "6.0||"}),
              rows(m_desktop, "SELECT s.amount, ifnull(c.name, ''), ifnull(cl.name, '') FROM splits s "
                              "JOIN transactions t ON t.identifier = s.transaction_id LEFT JOIN categories c ON c.identifier = s.category_id "
                              "LEFT JOIN classes cl ON cl.identifier = s.split_class_id WHERE t.uid = " + uid(51) + " ORDER BY s.amount"));
    // A category without a parent finds no row to join and prints an empty name. Meals must show
    // Food, not Misc1, which holds the parent's old number 1 on the desktop.
    EXPECT_EQ((std::vector<std::string>{"Food|", "Later|", "Meals|Food", "Misc1|", "Misc2|", "Misc3|", "Misc4|", "Sub|Later"}),
              rows(m_desktop, "SELECT c.name, ifnull(p.name, '') FROM categories c LEFT JOIN categories p ON p.identifier = c.parent_id ORDER BY c.name"));
    EXPECT_EQ("Cash|E|Food", row(m_desktop, "SELECT a.name, cu.symbol, c.name FROM accounts a JOIN currencies cu ON cu.identifier = a.currency_id "
                                           "JOIN categories c ON c.identifier = a.category_id WHERE a.uid = " + uid(41)));
    // The unowned template stays behind; the owned ones come with their payee and schedule.
    EXPECT_EQ((std::vector<std::string>{"0|2", "1|1", "2|1"}), rows(m_desktop, "SELECT kind, count(*) FROM transactions GROUP BY kind"));
    // The 3.0 is read from the split, not from the template's own amount, so this row appears only
    // if split 4 came along and was linked to the template's new identifier.
    EXPECT_EQ("Grocer|2|3.0|Cash", row(m_desktop, "SELECT p.name, t.kind, s.amount, a.name FROM payees p "
                                                 "JOIN transactions t ON t.identifier = p.memorized_transaction_id "
                                                 "JOIN splits s ON s.transaction_id = t.identifier JOIN accounts a ON a.identifier = t.account_id"));
    EXPECT_EQ("1|5.0", row(m_desktop, "SELECT t.kind, t.amount FROM scheduled_transactions st JOIN transactions t ON t.identifier = st.transaction_id"));
    expectOneCleanFile();
}

// Both sides changed this transaction, so the handheld's row is taken whole, but under identifier
// 8, which keeps desktop links to it valid.
TEST_F(BWDatabaseMergeTest, ChangedTransactionReplacesItsSplitsUnderTheDesktopsIdentifier)
{
    sql(m_desktop, "INSERT INTO transactions (identifier, uid, kind, amount, memo, deleted, modified) VALUES (8, " + uid(1) + ", 0, 5.0, 'old', 0, 1)");
    // Neither split is flagged, and yet 2.0 and 3.0 both have to go: the splits of a transaction
    // are not merged one by one but replaced as a set along with it.
    sql(m_desktop, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (1, 2.0, 8, 0, 0)");
    sql(m_desktop, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (2, 3.0, 8, 0, 0)");
    sql(m_handheld, "INSERT INTO transactions (identifier, uid, kind, amount, memo, deleted, modified) VALUES (1, " + uid(1) + ", 0, 7.0, 'new', 0, 1)");
    // Arrives with transaction_id 1 and has to be stored with 8.
    sql(m_handheld, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (1, 7.0, 1, 0, 1)");
    ASSERT_EQ(0, sync());
    EXPECT_EQ("8|7.0|new", row(m_desktop, "SELECT identifier, amount, memo FROM transactions"));
    EXPECT_EQ((std::vector<std::string>{"7.0|8"}), rows(m_desktop, "SELECT amount, transaction_id FROM splits"));
}

TEST_F(BWDatabaseMergeTest, CategoriesAddedOnBothSidesUnderOneIdentifierStayApart)
{
    // Both categories are new and use identifier 5, but their uids differ, so neither may replace
    // the other and the handheld's has to move to a free identifier.
    sql(m_desktop, "INSERT INTO categories (identifier, uid, name, deleted, modified) VALUES (5, " + uid(1) + ", 'Desk', 0, 1)");
    sql(m_handheld, "INSERT INTO categories (identifier, uid, name, deleted, modified) VALUES (5, " + uid(2) + ", 'Hand', 0, 1)");
    sql(m_handheld, "INSERT INTO transactions (identifier, uid, kind, category_id, deleted, modified) VALUES (1, " + uid(3) + ", 0, 5, 0, 1)");
    sql(m_handheld, "INSERT INTO splits (identifier, amount, category_id, transaction_id, deleted, modified) VALUES (1, 1.0, 5, 1, 0, 1)");
    ASSERT_EQ(0, sync());
    EXPECT_EQ((std::vector<std::string>{"Desk", "Hand"}), rows(m_desktop, "SELECT name FROM categories ORDER BY name"));
    // Comparing uids leaves open which identifier Hand received. uid(2) in both columns means that
    // the transaction and its split followed it; a 5 left as it was would give uid(1), Desk.
    EXPECT_EQ("0000000000000002|0000000000000002",
              row(m_desktop, "SELECT hex(c.uid), hex(sc.uid) FROM transactions t JOIN categories c ON c.identifier = t.category_id "
                             "JOIN splits s ON s.transaction_id = t.identifier JOIN categories sc ON sc.identifier = s.category_id"));
}

TEST_F(BWDatabaseMergeTest, PayeeMatchedByNameUnderAnotherIdentifierOverwritesNoOtherRow)
{
    // Desktop payee 1 memorizes transaction 1 and payee 2 memorizes transaction 2, so a mix-up of
    // identifiers would show in both tables.
    sql(m_desktop, "INSERT INTO transactions (identifier, uid, kind, memo, deleted, modified) VALUES (1, " + uid(11) + ", 2, 'tom', 0, 0)");
    sql(m_desktop, "INSERT INTO transactions (identifier, uid, kind, memo, deleted, modified) VALUES (2, " + uid(12) + ", 2, 'zed', 0, 0)");
    sql(m_desktop, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (1, 1.0, 1, 0, 0)");
    sql(m_desktop, "INSERT INTO payees (identifier, uid, name, memorized_transaction_id, deleted, modified) VALUES (1, " + uid(1) + ", 'Tom', 1, 0, 0)");
    sql(m_desktop, "INSERT INTO payees (identifier, uid, name, memorized_transaction_id, deleted, modified) VALUES (2, " + uid(2) + ", 'Zed', 2, 0, 0)");
    // The handheld's copy of Tom, under Zed's identifiers.
    sql(m_handheld, "INSERT INTO transactions (identifier, uid, kind, memo, deleted, modified) VALUES (2, " + uid(15) + ", 2, 'tom on the go', 0, 1)");
    sql(m_handheld, "INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (1, 4.0, 2, 0, 1)");
    // TOM has uid(3) and Tom uid(1), so only the name pairs them. Stored by identifier, the payee
    // and its template, both 2, would land on Zed and on 'zed'. The match sends the payee to 1 and
    // its template to the transaction Tom already memorizes, also 1, although the templates' uids
    // differ too.
    sql(m_handheld, "INSERT INTO payees (identifier, uid, name, memorized_transaction_id, deleted, modified) VALUES (2, " + uid(3) + ", 'TOM', 2, 0, 1)");
    ASSERT_EQ(0, sync());
    EXPECT_EQ((std::vector<std::string>{"1|TOM|1", "2|Zed|2"}),
              rows(m_desktop, "SELECT identifier, name, memorized_transaction_id FROM payees ORDER BY identifier"));
    EXPECT_EQ((std::vector<std::string>{"1|tom on the go", "2|zed"}), rows(m_desktop, "SELECT identifier, memo FROM transactions ORDER BY identifier"));
    // Tom's old split of 1.0 is gone, and the 4.0 one is relinked from transaction 2 to 1.
    EXPECT_EQ((std::vector<std::string>{"4.0|1"}), rows(m_desktop, "SELECT amount, transaction_id FROM splits"));
}

TEST_F(BWDatabaseMergeTest, NamesMatchLiterallyIgnoringAsciiCase)
{
    // Both tables follow the same name rule, so they get the same rows and are merged in a single
    // sync.
    for (const char* table : {"payees", "payee_lookup_items"}) {
        // In a LIKE pattern _ matches one character and % matches a run of them, so Tom_s would
        // also catch Tom's, and 50% would catch 50 cents. These names fail the test if a
        // comparison treats them as patterns.
        sql(m_desktop, fe::format("INSERT INTO %s (identifier, uid, name, deleted, modified) VALUES (1, %s, 'Tom_s', 0, 0)", table, uid(1).c_str()));
        // The doubled percent sign is for fe::format; the stored name is 50%.
        sql(m_desktop, fe::format("INSERT INTO %s (identifier, uid, name, deleted, modified) VALUES (2, %s, '50%%', 0, 0)", table, uid(2).c_str()));
        sql(m_handheld, fe::format("INSERT INTO %s (identifier, uid, name, deleted, modified) VALUES (1, %s, 'Tom''s', 0, 1)", table, uid(3).c_str()));
        sql(m_handheld, fe::format("INSERT INTO %s (identifier, uid, name, deleted, modified) VALUES (2, %s, '50 cents', 0, 1)", table, uid(4).c_str()));
        sql(m_handheld, fe::format("INSERT INTO %s (identifier, uid, name, deleted, modified) VALUES (3, %s, 'TOM_S', 0, 1)", table, uid(5).c_str()));
    }
    ASSERT_EQ(0, sync());
    for (const char* table : {"payees", "payee_lookup_items"}) {
        SCOPED_TRACE(table);
        // Only TOM_S equals a desktop name once case is ignored, so it overwrites row 1. The other
        // two are new and take 3 and 4 in the handheld's order.
        EXPECT_EQ((std::vector<std::string>{"1|TOM_S", "2|50%", "3|Tom's", "4|50 cents"}),
                  rows(m_desktop, std::string("SELECT identifier, name FROM ") + table + " ORDER BY identifier"));
    }
}

TEST_F(BWDatabaseMergeTest, HandheldDeletedAccountTakesItsDesktopTransactionsAndTheirSplits)
{
    sql(m_desktop, "INSERT INTO accounts (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Gone', 0, 0)");
    sql(m_desktop, "INSERT INTO accounts (identifier, uid, name, deleted, modified) VALUES (2, " + uid(2) + ", 'Kept', 0, 0)");
    // Changed on the desktop, which does not save it: the deletion of its account outweighs its
    // own modified flag.
    sql(m_desktop, "INSERT INTO transactions (identifier, uid, kind, account_id, deleted, modified) VALUES (1, " + uid(11) + ", 0, 1, 0, 1)");
    // A row already deleted on the desktop and of another kind; its split must not stay behind
    // either.
    sql(m_desktop, "INSERT INTO transactions (identifier, uid, kind, account_id, deleted, modified) VALUES (2, " + uid(12) + ", 1, 1, 1, 0)");
    sql(m_desktop, "INSERT INTO transactions (identifier, uid, kind, account_id, deleted, modified) VALUES (3, " + uid(13) + ", 0, 2, 0, 0)");
    for (int split = 1; split <= 3; ++split)
        sql(m_desktop, fe::format("INSERT INTO splits (identifier, amount, transaction_id, deleted, modified) VALUES (%d, 1.0, %d, 0, 0)", split, split));
    // A schedule whose template goes with the account keeps no link to its identifier.
    sql(m_desktop, "INSERT INTO scheduled_transactions (identifier, uid, transaction_id, deleted, modified) VALUES (1, " + uid(21) + ", 1, 0, 0)");
    // Identifier 9 says nothing to the desktop; uid(1) leads to its account 1.
    sql(m_handheld, "INSERT INTO accounts (identifier, uid, name, deleted, modified) VALUES (9, " + uid(1) + ", 'Gone', 1, 1)");
    ASSERT_EQ(0, sync());
    EXPECT_EQ((std::vector<std::string>{"Kept"}), rows(m_desktop, "SELECT name FROM accounts"));
    EXPECT_EQ((std::vector<std::string>{"3"}), rows(m_desktop, "SELECT identifier FROM transactions"));
    EXPECT_EQ((std::vector<std::string>{"3|3"}), rows(m_desktop, "SELECT identifier, transaction_id FROM splits"));
    // The schedule survives its template. Left at 1, the link would point to a transaction that no
    // longer exists.
    EXPECT_EQ("0", row(m_desktop, "SELECT transaction_id FROM scheduled_transactions"));
}

TEST_F(BWDatabaseMergeTest, ChangedAccountKeepsTheDesktopsOnlineEndingBalance)
{
    makeHandheld("Anna", "0042", 18);
    sql(m_desktop, "INSERT INTO accounts (identifier, uid, name, current_online_ending_balance, current_online_ending_balance_modified, "
                   "deleted, modified) VALUES (3, " + uid(1) + ", 'Bank', 123.45, 1, 0, 0)");
    // Only the handheld changed the account, so its row replaces the desktop's. It gives no online
    // balance, and copying every column would lose the 123.45.
    sql(m_handheld, "INSERT INTO accounts (identifier, uid, name, deleted, modified) VALUES (7, " + uid(1) + ", 'Bank renamed', 0, 1)");
    ASSERT_EQ(0, sync());
    // The name comes from the handheld, while identifier 3 and the two balance columns stay the
    // desktop's.
    EXPECT_EQ("3|Bank renamed|123.45|1",
              row(m_desktop, "SELECT identifier, name, current_online_ending_balance, current_online_ending_balance_modified FROM accounts"));
}

TEST_F(BWDatabaseMergeTest, LinksToARemovedRowBecomeZero)
{
    sql(m_desktop, "INSERT INTO categories (identifier, uid, name, deleted, modified) VALUES (1, " + uid(1) + ", 'Kept', 0, 0)");
    sql(m_desktop, "INSERT INTO categories (identifier, uid, name, deleted, modified) VALUES (2, " + uid(2) + ", 'Gone', 0, 0)");
    // Live, unflagged and known only to the desktop, this category still goes as a child of 2. The
    // transaction below links to it, which tests a link to a row removed only as a consequence.
    sql(m_desktop, "INSERT INTO categories (identifier, uid, name, parent_id, deleted, modified) VALUES (3, " + uid(3) + ", 'Below', 2, 0, 0)");
    sql(m_desktop, "INSERT INTO accounts (identifier, uid, name, category_id, deleted, modified) VALUES (1, " + uid(4) + ", 'Bank', 2, 0, 0)");
    sql(m_desktop, "INSERT INTO transactions (identifier, uid, kind, category_id, account_id, deleted, modified) VALUES (1, " + uid(5) + ", 0, 3, 1, 0, 0)");
    sql(m_desktop, "INSERT INTO splits (identifier, amount, category_id, transaction_id, deleted, modified) VALUES (1, 1.0, 2, 1, 0, 0)");
    sql(m_handheld, "INSERT INTO categories (identifier, uid, name, deleted, modified) VALUES (1, " + uid(2) + ", 'Gone', 1, 1)");
    ASSERT_EQ(0, sync());
    // The subcategory went with its parent.
    EXPECT_EQ((std::vector<std::string>{"Kept"}), rows(m_desktop, "SELECT name FROM categories"));
    // One row is left in each of the three tables, so the unconditioned join gives a single line
    // holding the three links.
    EXPECT_EQ("0|0|0", row(m_desktop, "SELECT a.category_id, t.category_id, s.category_id FROM accounts a, transactions t, splits s"));
}

TEST_F(BWDatabaseMergeTest, ParentLoopMadeByBothSidesIsHeldByTheModel)
{
    // The handheld moved A under B while the desktop moved B under A.
    sql(m_desktop, "INSERT INTO categories (identifier, uid, name, parent_id, deleted, modified) VALUES (1, " + uid(1) + ", 'A', 0, 0, 0)");
    // B is flagged here and A on the handheld, so each side contributes its own changed row: A
    // gets parent 2 from the handheld and B keeps parent 1.
    sql(m_desktop, "INSERT INTO categories (identifier, uid, name, parent_id, deleted, modified) VALUES (2, " + uid(2) + ", 'B', 1, 0, 1)");
    sql(m_handheld, "INSERT INTO categories (identifier, uid, name, parent_id, deleted, modified) VALUES (1, " + uid(1) + ", 'A', 2, 0, 1)");
    sql(m_handheld, "INSERT INTO categories (identifier, uid, name, parent_id, deleted, modified) VALUES (2, " + uid(2) + ", 'B', 0, 0, 0)");
    ASSERT_EQ(0, sync());
    // The merge stores the loop as it is, 1 under 2 and 2 under 1, so code that walks up the
    // parents has to cope with it.
    EXPECT_EQ((std::vector<std::string>{"1|2", "2|1"}), rows(m_desktop, "SELECT identifier, parent_id FROM categories ORDER BY identifier"));
    withDefault(m_desktop, [] {
        TLECategory* a = TLECategory::find(1);
        // ASSERT_NE returns from the lambda only, which is enough to keep the next line from using
        // a null pointer.
        ASSERT_NE(nullptr, a);
        // A walk up the parents that did not stop at a category already visited would never return
        // here.
        EXPECT_FALSE(a->fullName().empty());
    });
}

TEST_F(BWDatabaseMergeTest, BaseCurrencyCrossesOnlyWithAChangedCurrencyRow)
{
    struct Case {
        const char* name;
        // Matches the currency_id of the row inserted below, 3, not that row's identifier, 1.
        int handheldBase;  // 0: no "baseCurrencyId" on the handheld
        // Decides whether the settings cross at all: the first two cases differ only in this flag,
        // and without it the desktop keeps both its base and its plain text.
        bool rowModified;
        // An empty optional leaves the setting unwritten, and with a changed row that absence
        // crosses too: the desktop's own text "1" is removed.
        std::optional<std::string> handheldPlain;
        std::optional<std::string> desktopPlain;
        // The test sets no base on the desktop, so 1 is what the desktop reports when none came
        // across.
        int expectedBase;
        // The text "(none)" is the result expected from row() when the settings table has no such
        // row.
        std::string expectedPlain;
    } cases[] = {
        {"changed base row", 3, true, std::string("3"), std::string("1"), 3, "3"},
        {"unchanged base row", 3, false, std::string("3"), std::string("1"), 1, "1"},
        {"no base id: the plain text is copied", 0, true, std::string("5"), std::string("1"), 1, "5"},
        {"no base id and no plain text: removed", 0, true, std::nullopt, std::string("1"), 1, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeHandheld("Anna", "0042");
        // The desktop file is deleted and built again for each case, so that a base or plain text
        // merged by the case before cannot pass for this one's result.
        std::remove(m_desktop.c_str());
        makeDesktop(m_desktop);
        sql(m_handheld, fe::format("INSERT INTO currencies (identifier, symbol, currency_id, conversion, deleted, modified) "
                                   "VALUES (1, 'E', 3, 2.0, 0, %d)", c.rowModified));
        // The TLESetting calls take no database argument, so withDefault has to select the file
        // they write to, first the handheld and then the desktop.
        withDefault(m_handheld, [&] {
            if (c.handheldBase) TLESetting::setIntValue(c.handheldBase, "baseCurrencyId");
            if (c.handheldPlain) TLESetting::setValue(fe::Data(c.handheldPlain->begin(), c.handheldPlain->end()), "baseCurrencyIdPlain");
        });
        withDefault(m_desktop, [&] {
            if (c.desktopPlain) TLESetting::setValue(fe::Data(c.desktopPlain->begin(), c.desktopPlain->end()), "baseCurrencyIdPlain");
        });
        ASSERT_EQ(0, sync());
        // The base is read through the entity layer and the plain text with SQL, since the two can
        // differ: in the third case the base stays 1 while the text becomes 5.
        withDefault(m_desktop, [&] { EXPECT_EQ(c.expectedBase, TLECurrency::baseCurrencyId()); });
        EXPECT_EQ(c.expectedPlain, row(m_desktop, "SELECT value FROM settings WHERE name = 'baseCurrencyIdPlain'"));
    }
}

}  // namespace
