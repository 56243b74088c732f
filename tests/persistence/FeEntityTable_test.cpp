/*
 * Checks the rule that gives each column of a CREATE TABLE statement its number, with twelve table
 * layouts as data. One test walks the layouts, has FeEntityTable::numberColumns read the SQL,
 * compares chosen columns with their expected numbers and then checks that the numbers form a run
 * from 1 without gaps. The SQL is handled as text and no database is opened, so covering another
 * layout takes a new entry in kSchemas and no other code.
 */
#include "FeEntityTable.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The entity tables of the stored files; accounts in the layout its entity uses (with the two
// columns of version 19 after current_ending_balance_modified).
struct Schema {
    const char* table;
    const char* sql;
    // Holds a selection of columns, with identifier, deleted and modified in each table because
    // the numbering jumps there. Columns left out are still covered by the range and duplicate
    // checks.
    std::map<std::string, int> expected;
    // Counts identifier too, so it equals the highest number handed out.
    size_t columns;
};

// identifier stands first in the SQL but does not get 1. The columns after it count from 1,
// identifier takes the number just before deleted, and deleted, modified and whatever comes later
// follow on. In currencies, symbol, currency_id and conversion get 1 to 3, identifier 4, deleted 5
// and modified 6. Position decides, not the kind of column: in splits, category_id stands before
// deleted and gets 6, while transaction_id stands after modified and gets 10, with identifier at 7
// between them.
const Schema kSchemas[] = {
    {"currencies",
     "CREATE TABLE IF NOT EXISTS currencies (identifier integer PRIMARY KEY, symbol text, currency_id integer, conversion real, "
     "deleted integer, modified integer)",
     {{"symbol", 1}, {"conversion", 3}, {"identifier", 4}, {"deleted", 5}, {"modified", 6}},
     6},
    {"settings",
     "CREATE TABLE IF NOT EXISTS settings (identifier integer PRIMARY KEY, name text, value blob, deleted integer, modified integer)",
     {{"name", 1}, {"value", 2}, {"identifier", 3}, {"deleted", 4}, {"modified", 5}},
     5},
    {"transaction_types",
     "CREATE TABLE IF NOT EXISTS transaction_types (identifier integer PRIMARY KEY, uid blob, name text, debit_type integer, "
     "check_type integer, built_in integer, well_known_uid integer, palm_record_id integer, deleted integer, modified integer)",
     {{"uid", 1}, {"palm_record_id", 7}, {"identifier", 8}, {"deleted", 9}, {"modified", 10}},
     10},
    {"classes",
     "CREATE TABLE IF NOT EXISTS classes (identifier integer PRIMARY KEY, uid blob, name text, well_known_uid integer, "
     "budget_amount real, palm_record_id integer, deleted integer, modified integer)",
     {{"uid", 1}, {"name", 2}, {"well_known_uid", 3}, {"budget_amount", 4}, {"palm_record_id", 5}, {"identifier", 6},
      {"deleted", 7}, {"modified", 8}},
     8},
    {"payees",
     "CREATE TABLE IF NOT EXISTS payees (identifier integer PRIMARY KEY, uid blob, name text, budget_amount real, palm_record_id "
     "integer, memorized_transaction_id integer, deleted integer, modified integer)",
     {{"memorized_transaction_id", 5}, {"identifier", 6}, {"deleted", 7}, {"modified", 8}},
     8},
    {"categories",
     "CREATE TABLE IF NOT EXISTS categories (identifier integer PRIMARY KEY, uid blob, name text, parent_uid integer, "
     "well_known_uid integer, icon_index integer, budget_amount real, palm_record_id integer, deleted integer, modified integer, "
     "parent_id integer)",
     {{"palm_record_id", 7}, {"identifier", 8}, {"deleted", 9}, {"modified", 10}, {"parent_id", 11}},
     11},
    {"accounts",
     "CREATE TABLE IF NOT EXISTS accounts (identifier integer PRIMARY KEY, uid blob, name text, name_modified integer, type_index "
     "integer, type_index_modified integer, bank text, bank_modified integer, number text, number_modified integer, specific text, "
     "specific_modified integer, beginning_balance real, beginning_balance_modified integer, icon_index integer, "
     "icon_index_modified integer, include_in_master_balance integer, include_in_master_balance_modified integer, online integer, "
     "online_modified integer, last_ending_balance real, last_ending_balance_modified integer, last_statement_closing_date real, "
     "last_statement_closing_date_modified integer, current_beginning_balance real, current_beginning_balance_modified integer, "
     "current_ending_balance real, current_ending_balance_modified integer, current_online_ending_balance real, "
     "current_online_ending_balance_modified integer, current_statement_date real, current_statement_date_modified integer, "
     "online_login blob, online_login_modified integer, fi_uid integer, fi_uid_modified integer, bank_id text, bank_id_modified "
     "integer, dt_end text, dt_end_modified integer, currency_id integer, currency_modified integer, category_id integer, "
     "category_modified integer, deleted integer, modified integer)",
     {{"current_online_ending_balance", 28}, {"current_online_ending_balance_modified", 29}, {"category_modified", 43},
      {"identifier", 44}, {"deleted", 45}, {"modified", 46}},
     46},
    {"splits",
     "CREATE TABLE IF NOT EXISTS splits (identifier integer PRIMARY KEY, amount real, memo text, split_index integer, transfer_uid "
     "blob, split_class_id integer, category_id integer, deleted integer, modified integer, transaction_id integer)",
     {{"amount", 1}, {"category_id", 6}, {"identifier", 7}, {"deleted", 8}, {"modified", 9}, {"transaction_id", 10}},
     10},
    {"transactions",
     "CREATE TABLE IF NOT EXISTS transactions (identifier integer PRIMARY KEY, uid blob, palm_record_id integer, amount real, memo "
     "text, payee_name text, date real, specific text, pending_reconcile integer, status integer, base_amount real, accepted "
     "integer, kind integer, split_transfer integer, split_transfer_index integer, transfer_uid blob, fit_id text, "
     "payee_lookup_item_uid blob, match_uid blob, transaction_class_id integer, category_id integer, original_currency_id "
     "integer, type_id integer, deleted integer, modified integer, account_id integer)",
     {{"date", 6}, {"type_id", 22}, {"identifier", 23}, {"deleted", 24}, {"modified", 25}, {"account_id", 26}},
     26},
    {"scheduled_transactions",
     "CREATE TABLE IF NOT EXISTS scheduled_transactions (identifier integer PRIMARY KEY, uid blob, palm_record_id integer, date "
     "real, next_date real, frequency integer, repeat_count integer, entry_type integer, alarm_days_before integer, "
     "transaction_id integer, deleted integer, modified integer)",
     {{"transaction_id", 9}, {"identifier", 10}, {"deleted", 11}, {"modified", 12}},
     12},
    {"financial_institutes",
     "CREATE TABLE IF NOT EXISTS financial_institutes (identifier integer PRIMARY KEY, i_uid integer, name text, last_update real, "
     "last_profile_update real, info_version integer, url text, org text, fid text, app_id text, app_ver text, profile text, "
     "deleted integer, modified integer)",
     {{"i_uid", 1}, {"profile", 11}, {"identifier", 12}, {"deleted", 13}, {"modified", 14}},
     14},
    {"payee_lookup_items",
     "CREATE TABLE IF NOT EXISTS payee_lookup_items (identifier integer PRIMARY KEY, uid blob, name text, user_name text, "
     "palm_record_id integer, deleted integer, modified integer)",
     {{"user_name", 3}, {"identifier", 5}, {"deleted", 6}, {"modified", 7}},
     7},
};

}  // namespace

TEST(FeEntityTable, NumberingRuleOnTheStoredTables)
{
    for (const Schema& schema : kSchemas) {
        SCOPED_TRACE(schema.table);
        std::vector<std::pair<std::string, int>> numbered = FeEntityTable::numberColumns(schema.sql);
        // A fatal check, so that front() below is not called on an empty result. It ends the whole
        // test, so the tables after a failing one are not looked at.
        ASSERT_EQ(schema.columns, numbered.size());
        // The result keeps the order of the SQL, so identifier is first in the list although its
        // number is not 1.
        EXPECT_EQ("identifier", numbered.front().first);
        std::map<std::string, int> byColumn(numbered.begin(), numbered.end());
        // A column missing from the result is added by operator[] with number 0, which no expected
        // value uses, so it shows up as a mismatch.
        for (const auto& [column, number] : schema.expected) EXPECT_EQ(number, byColumn[column]) << column;
        // Every number from 1 to the column count is used once.
        std::vector<bool> used(numbered.size() + 1, false);
        // With n entries, no number outside 1 to n and none seen twice, each number must occur, so
        // no separate search for gaps is needed.
        for (const auto& entry : numbered) {
            // The bounds are fatal checks because the number becomes an index right after. used
            // has one slot more than there are columns, so the highest number fits and slot 0
            // stays unused.
            ASSERT_GE(entry.second, 1);
            ASSERT_LE(entry.second, static_cast<int>(numbered.size()));
            EXPECT_FALSE(used[static_cast<size_t>(entry.second)]);
            used[static_cast<size_t>(entry.second)] = true;
        }
    }
}
