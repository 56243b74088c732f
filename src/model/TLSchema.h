/*
 * Supplies the SQL that builds a database file and brings an older one up to date, as compile-time
 * constants with no behaviour of their own. Running the entity tables' create texts gives the
 * version-18 layout, and the version-19 additions then widen accounts; both steps are needed
 * before a file has the columns that kAccountsDefinition names. The create texts skip a table that
 * already exists, so editing one never alters a file already made. No text declares a foreign key
 * or a UNIQUE column, so links and uids are kept consistent by the code that writes the rows.
 */
#pragma once

#include <array>

// The storage format of the database file: the texts that make each table, executed exactly as
// they stand (other programs, the handheld among them, read and write the same files, so these
// texts are kept word for word and never derived from the entities' field tables).
//
// Version 18 files have the twelve entity tables below with the version-18 accounts table; version
// 19 appends two columns to accounts (the two ALTER texts, two blanks after TABLE as always). The
// entities' own view of accounts is kAccountsDefinition: the same columns, the two new ones placed
// after current_ending_balance_modified, which fixes the column order of its statements and its
// parameter numbers. Rows are read by column name, so a migrated file's physical order is harmless.
class TLSchema {
public:
    // Stands for the create texts plus kVersion19Additions. A further column needs a new number
    // and its own ALTER text, because IF NOT EXISTS passes over tables that are already there.
    static constexpr int kCurrentVersion = 19;
    // Files of versions 1 to 17 are refused; 0 is a new file.
    static constexpr int kOldestMigratableVersion = 18;

    // Kept apart from kEntityTables. The table has neither a key nor a limit on rows, so holding a
    // single version row is up to whoever writes it.
    static constexpr const char kCreateSchemaInfo[] =
        "CREATE TABLE IF NOT EXISTS schema_info (version integer)";

    // As in the other entity tables, "identifier integer PRIMARY KEY" makes the column SQLite's
    // own row id, so a row inserted without one is given a number.
    static constexpr const char kCreateCurrencies[] =
        "CREATE TABLE IF NOT EXISTS currencies (identifier integer PRIMARY KEY, symbol text, "
        "currency_id integer, conversion real, deleted integer, modified integer)";

    // Nothing here stops two rows from having the same name; TLSettingProxy avoids that by looking
    // a name up before it creates a row. Its values are stored as keyed archives, hence the blob.
    static constexpr const char kCreateSettings[] =
        "CREATE TABLE IF NOT EXISTS settings (identifier integer PRIMARY KEY, name text, "
        "value blob, deleted integer, modified integer)";

    // uid is a blob while well_known_uid is an integer, so the two cannot be compared directly in
    // SQL.
    static constexpr const char kCreateTransactionTypes[] =
        "CREATE TABLE IF NOT EXISTS transaction_types (identifier integer PRIMARY KEY, uid blob, "
        "name text, debit_type integer, check_type integer, built_in integer, "
        "well_known_uid integer, palm_record_id integer, deleted integer, modified integer)";

    // budget_amount is real, so SQLite stores a whole number such as 5 as a floating-point value
    // and reads it back as 5.0.
    static constexpr const char kCreateClasses[] =
        "CREATE TABLE IF NOT EXISTS classes (identifier integer PRIMARY KEY, uid blob, "
        "name text, well_known_uid integer, budget_amount real, palm_record_id integer, "
        "deleted integer, modified integer)";

    // memorized_transaction_id is a plain integer without a REFERENCES clause: deleting the
    // transaction's row leaves the number standing here.
    static constexpr const char kCreatePayees[] =
        "CREATE TABLE IF NOT EXISTS payees (identifier integer PRIMARY KEY, uid blob, name text, "
        "budget_amount real, palm_record_id integer, memorized_transaction_id integer, "
        "deleted integer, modified integer)";

    // Has both parent_uid and parent_id, and only parent_id is in kIndexedColumns. It comes after
    // deleted and modified, so code must not assume that those two end the row.
    static constexpr const char kCreateCategories[] =
        "CREATE TABLE IF NOT EXISTS categories (identifier integer PRIMARY KEY, uid blob, "
        "name text, parent_uid integer, well_known_uid integer, icon_index integer, "
        "budget_amount real, palm_record_id integer, deleted integer, modified integer, "
        "parent_id integer)";

    // Most values are followed by a flag named after them with "_modified" added, but currency_id
    // goes with currency_modified and category_id with category_modified, so flag names cannot be
    // formed by a rule. The plain modified column at the end belongs to the row as a whole. dt_end
    // is text, unlike the statement dates, which are real.
    static constexpr const char kCreateAccounts[] =
        "CREATE TABLE IF NOT EXISTS accounts (identifier integer PRIMARY KEY, uid blob, "
        "name text, name_modified integer, type_index integer, type_index_modified integer, "
        "bank text, bank_modified integer, number text, number_modified integer, specific text, "
        "specific_modified integer, beginning_balance real, beginning_balance_modified integer, "
        "icon_index integer, icon_index_modified integer, include_in_master_balance integer, "
        "include_in_master_balance_modified integer, online integer, online_modified integer, "
        "last_ending_balance real, last_ending_balance_modified integer, "
        "last_statement_closing_date real, last_statement_closing_date_modified integer, "
        "current_beginning_balance real, current_beginning_balance_modified integer, "
        "current_ending_balance real, current_ending_balance_modified integer, "
        "current_statement_date real, current_statement_date_modified integer, "
        "online_login blob, online_login_modified integer, fi_uid integer, "
        "fi_uid_modified integer, bank_id text, bank_id_modified integer, dt_end text, "
        "dt_end_modified integer, currency_id integer, currency_modified integer, "
        "category_id integer, category_modified integer, deleted integer, modified integer)";

    // Splits have no uid of their own and hang on their transaction through transaction_id.
    // transfer_uid is a blob like transactions.uid, the column type a transfer's twin is found by.
    static constexpr const char kCreateSplits[] =
        "CREATE TABLE IF NOT EXISTS splits (identifier integer PRIMARY KEY, amount real, "
        "memo text, split_index integer, transfer_uid blob, split_class_id integer, "
        "category_id integer, deleted integer, modified integer, transaction_id integer)";

    // Rows point to others in two ways: integer columns such as account_id and type_id, and blob
    // UIDs such as transfer_uid and match_uid. A status of 2 means reconciled, which
    // TLTransferWork leaves as it is when it updates a twin.
    static constexpr const char kCreateTransactions[] =
        "CREATE TABLE IF NOT EXISTS transactions (identifier integer PRIMARY KEY, uid blob, "
        "palm_record_id integer, amount real, memo text, payee_name text, date real, "
        "specific text, pending_reconcile integer, status integer, base_amount real, "
        "accepted integer, kind integer, split_transfer integer, split_transfer_index integer, "
        "transfer_uid blob, fit_id text, payee_lookup_item_uid blob, match_uid blob, "
        "transaction_class_id integer, category_id integer, original_currency_id integer, "
        "type_id integer, deleted integer, modified integer, account_id integer)";

    // frequency holds the number of a TLScheduleFrequency, for example 3 for twice a month and 5
    // for monthly. Renumbering that enum would change the meaning of rows already stored.
    static constexpr const char kCreateScheduledTransactions[] =
        "CREATE TABLE IF NOT EXISTS scheduled_transactions (identifier integer PRIMARY KEY, "
        "uid blob, palm_record_id integer, date real, next_date real, frequency integer, "
        "repeat_count integer, entry_type integer, alarm_days_before integer, "
        "transaction_id integer, deleted integer, modified integer)";

    // Identified by the integer i_uid instead of a blob uid, and absent from kIndexedColumns.
    static constexpr const char kCreateFinancialInstitutes[] =
        "CREATE TABLE IF NOT EXISTS financial_institutes (identifier integer PRIMARY KEY, "
        "i_uid integer, name text, last_update real, last_profile_update real, "
        "info_version integer, url text, org text, fid text, app_id text, app_ver text, "
        "profile text, deleted integer, modified integer)";

    // uid is a blob, the same type as payee_lookup_item_uid in transactions.
    static constexpr const char kCreatePayeeLookupItems[] =
        "CREATE TABLE IF NOT EXISTS payee_lookup_items (identifier integer PRIMARY KEY, "
        "uid blob, name text, user_name text, palm_record_id integer, deleted integer, "
        "modified integer)";

    // SQLite puts the new column after the existing ones and, with no DEFAULT given, rows already
    // present read NULL in it. Unlike the create texts this cannot be repeated: a second run fails
    // because the column exists, so it must run only on a file that lacks it.
    static constexpr const char kAddCurrentOnlineEndingBalance[] =
        "ALTER TABLE  accounts add current_online_ending_balance real";

    // A separate statement because SQLite's ALTER TABLE adds one column at a time. If only the
    // first has run, the file fits neither version, so the two belong in one SQL transaction.
    static constexpr const char kAddCurrentOnlineEndingBalanceModified[] =
        "ALTER TABLE  accounts add current_online_ending_balance_modified integer";

    // Must be kept in step with kCreateAccounts by hand, as neither text is derived from the
    // other. The two online balance columns are the 29th and 30th here but the 45th and 46th in a
    // file widened by the ALTER texts, so reading a row by this text's positions would mix up
    // columns from current_statement_date on.
    static constexpr const char kAccountsDefinition[] =
        "CREATE TABLE IF NOT EXISTS accounts (identifier integer PRIMARY KEY, uid blob, "
        "name text, name_modified integer, type_index integer, type_index_modified integer, "
        "bank text, bank_modified integer, number text, number_modified integer, specific text, "
        "specific_modified integer, beginning_balance real, beginning_balance_modified integer, "
        "icon_index integer, icon_index_modified integer, include_in_master_balance integer, "
        "include_in_master_balance_modified integer, online integer, online_modified integer, "
        "last_ending_balance real, last_ending_balance_modified integer, "
        "last_statement_closing_date real, last_statement_closing_date_modified integer, "
        "current_beginning_balance real, current_beginning_balance_modified integer, "
        "current_ending_balance real, current_ending_balance_modified integer, "
        "current_online_ending_balance real, current_online_ending_balance_modified integer, "
        "current_statement_date real, current_statement_date_modified integer, "
        "online_login blob, online_login_modified integer, fi_uid integer, "
        "fi_uid_modified integer, bank_id text, bank_id_modified integer, dt_end text, "
        "dt_end_modified integer, currency_id integer, currency_modified integer, "
        "category_id integer, category_modified integer, deleted integer, modified integer)";

    // Pairs a table's name with its create text; both point to string constants, so nothing has to
    // be freed.
    struct Table {
        // Must equal the name inside createSql, which the compiler does not check.
        const char* name;
        // Safe to run on a file that has the table, where it does nothing.
        const char* createSql;
    };
    // The entity tables in creation order.
    static constexpr std::array<Table, 12> kEntityTables{{
        {"currencies", kCreateCurrencies},
        {"settings", kCreateSettings},
        {"transaction_types", kCreateTransactionTypes},
        {"classes", kCreateClasses},
        {"payees", kCreatePayees},
        {"categories", kCreateCategories},
        {"accounts", kCreateAccounts},
        {"splits", kCreateSplits},
        {"transactions", kCreateTransactions},
        {"scheduled_transactions", kCreateScheduledTransactions},
        {"financial_institutes", kCreateFinancialInstitutes},
        {"payee_lookup_items", kCreatePayeeLookupItems},
    }};
    // What version 19 adds to a version-18 file, in order.
    static constexpr std::array<const char*, 2> kVersion19Additions{
        kAddCurrentOnlineEndingBalance, kAddCurrentOnlineEndingBalanceModified};

    // Columns the entity layer looks rows up by: every uid and every link to another row. Their
    // indexes are ours alone (no other program needs or minds them) and change no version.
    struct IndexedColumn {
        // Must be a name from kEntityTables, spelled the same way.
        const char* table;
        // Must be a column in that table's create text; a wrong name shows up only when SQLite
        // runs the statement.
        const char* column;
    };
    // The size is written by hand and must follow the list: with too few entries the rest are
    // filled with null pointers and still compile, while too many are a compile error.
    static constexpr std::array<IndexedColumn, 21> kIndexedColumns{{
        {"transaction_types", "uid"},
        {"classes", "uid"},
        {"payees", "uid"},
        {"payees", "memorized_transaction_id"},
        {"categories", "uid"},
        {"categories", "parent_id"},
        {"accounts", "uid"},
        {"accounts", "currency_id"},
        {"accounts", "category_id"},
        {"splits", "split_class_id"},
        {"splits", "category_id"},
        {"splits", "transaction_id"},
        {"transactions", "uid"},
        {"transactions", "transaction_class_id"},
        {"transactions", "category_id"},
        {"transactions", "original_currency_id"},
        {"transactions", "type_id"},
        {"transactions", "account_id"},
        {"scheduled_transactions", "uid"},
        {"scheduled_transactions", "transaction_id"},
        {"payee_lookup_items", "uid"},
    }};
};
