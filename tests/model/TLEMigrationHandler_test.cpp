/*
 * Checks how the default database is brought to schema version 19: an empty file gets its tables
 * and seeds, a version 18 file gains two account columns, and older files are refused. The helpers
 * prepare a file at a chosen version and read its tables and indexes back from sqlite_master.
 * Because migrate() works on the default database, a test installs its connection first, migrates,
 * and then inspects that same connection. Tables, seeds and repairs are written in one
 * transaction, so a failure on the way must leave the file as it was.
 */
#include "TLEMigrationHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "FeException.h"
#include "FeLog.h"
#include "ModelTestSupport.h"
#include "TLEClass.h"

using tl::test::columnsOf;
using tl::test::rowsOf;
using tl::test::ScopedDefaultDatabase;
using tl::test::TempFolder;

namespace {

// What sqlite_master keeps of each table: the executed text without " IF NOT EXISTS", with the two
// version-19 columns appended to accounts by the ALTER texts.
const std::map<std::string, std::string> kStoredTables = {
    {"schema_info", "CREATE TABLE schema_info (version integer)"},
    {"currencies",
     "CREATE TABLE currencies (identifier integer PRIMARY KEY, symbol text, "
     "currency_id integer, conversion real, deleted integer, modified integer)"},
    {"settings",
     "CREATE TABLE settings (identifier integer PRIMARY KEY, name text, value blob, "
     "deleted integer, modified integer)"},
    {"transaction_types",
     "CREATE TABLE transaction_types (identifier integer PRIMARY KEY, uid blob, name text, "
     "debit_type integer, check_type integer, built_in integer, well_known_uid integer, "
     "palm_record_id integer, deleted integer, modified integer)"},
    {"classes",
     "CREATE TABLE classes (identifier integer PRIMARY KEY, uid blob, name text, "
     "well_known_uid integer, budget_amount real, palm_record_id integer, deleted integer, "
     "modified integer)"},
    {"payees",
     "CREATE TABLE payees (identifier integer PRIMARY KEY, uid blob, name text, "
     "budget_amount real, palm_record_id integer, memorized_transaction_id integer, "
     "deleted integer, modified integer)"},
    {"categories",
     "CREATE TABLE categories (identifier integer PRIMARY KEY, uid blob, name text, "
     "parent_uid integer, well_known_uid integer, icon_index integer, budget_amount real, "
     "palm_record_id integer, deleted integer, modified integer, parent_id integer)"},
    {"accounts",
     "CREATE TABLE accounts (identifier integer PRIMARY KEY, uid blob, name text, "
     "name_modified integer, type_index integer, type_index_modified integer, bank text, "
     "bank_modified integer, number text, number_modified integer, specific text, "
     "specific_modified integer, beginning_balance real, beginning_balance_modified integer, "
     "icon_index integer, icon_index_modified integer, include_in_master_balance integer, "
     "include_in_master_balance_modified integer, online integer, online_modified integer, "
     "last_ending_balance real, last_ending_balance_modified integer, "
     "last_statement_closing_date real, last_statement_closing_date_modified integer, "
     "current_beginning_balance real, current_beginning_balance_modified integer, "
     "current_ending_balance real, current_ending_balance_modified integer, "
     "current_statement_date real, current_statement_date_modified integer, online_login blob, "
     "online_login_modified integer, fi_uid integer, fi_uid_modified integer, bank_id text, "
     "bank_id_modified integer, dt_end text, dt_end_modified integer, currency_id integer, "
     "currency_modified integer, category_id integer, category_modified integer, "
     "deleted integer, modified integer, current_online_ending_balance real, "
     "current_online_ending_balance_modified integer)"},
    {"splits",
     "CREATE TABLE splits (identifier integer PRIMARY KEY, amount real, memo text, "
     "split_index integer, transfer_uid blob, split_class_id integer, category_id integer, "
     "deleted integer, modified integer, transaction_id integer)"},
    {"transactions",
     "CREATE TABLE transactions (identifier integer PRIMARY KEY, uid blob, "
     "palm_record_id integer, amount real, memo text, payee_name text, date real, "
     "specific text, pending_reconcile integer, status integer, base_amount real, "
     "accepted integer, kind integer, split_transfer integer, split_transfer_index integer, "
     "transfer_uid blob, fit_id text, payee_lookup_item_uid blob, match_uid blob, "
     "transaction_class_id integer, category_id integer, original_currency_id integer, "
     "type_id integer, deleted integer, modified integer, account_id integer)"},
    {"scheduled_transactions",
     "CREATE TABLE scheduled_transactions (identifier integer PRIMARY KEY, uid blob, "
     "palm_record_id integer, date real, next_date real, frequency integer, "
     "repeat_count integer, entry_type integer, alarm_days_before integer, "
     "transaction_id integer, deleted integer, modified integer)"},
    {"financial_institutes",
     "CREATE TABLE financial_institutes (identifier integer PRIMARY KEY, i_uid integer, "
     "name text, last_update real, last_profile_update real, info_version integer, url text, "
     "org text, fid text, app_id text, app_ver text, profile text, deleted integer, "
     "modified integer)"},
    {"payee_lookup_items",
     "CREATE TABLE payee_lookup_items (identifier integer PRIMARY KEY, uid blob, name text, "
     "user_name text, palm_record_id integer, deleted integer, modified integer)"},
};

// Filtering on type = 'table' keeps indexes out, and the map sorts by name. The comparison with
// kStoredTables therefore ignores the order of creation, but not a changed character or a moved
// column in a table's text.
std::map<std::string, std::string> storedTables(FeSqlite& db)
{
    std::map<std::string, std::string> out;
    for (const std::vector<std::string>& row :
         db.statement("SELECT name, sql FROM sqlite_master WHERE type = 'table'")->execute())
        out[row[0]] = row[1];
    return out;
}

int indexCount(FeSqlite& db)
{
    return db.statement("SELECT count(*) FROM sqlite_master WHERE type = 'index'")->executeSingleIntegerResult();
}

// A file left at `version` with the tables of that version (none below 18).
std::shared_ptr<FeSqlite> fileAtVersion(const std::string& path, int version)
{
    std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
    // migrateTo() works on the default database, so this connection has to be installed first. The
    // scope ends with this function, so callers need a ScopedDefaultDatabase of their own before
    // they migrate the returned file.
    ScopedDefaultDatabase scope(db);
    if (version >= 18) {
        // Any version from 18 up starts with the version 18 tables, so accounts has 44 columns
        // even when 19 or 25 is stamped below. A caller that wants the version 19 layout has to
        // add the two columns itself.
        EXPECT_TRUE(TLEMigrationHandler::migrateTo(18));
        // As another program would have left it: no indexes of ours.
        for (const std::string& index : rowsOf(*db, "SELECT name FROM sqlite_master WHERE type = 'index'"))
            db->execute("DROP INDEX " + index);
    } else {
        db->execute("CREATE TABLE schema_info (version integer)");
    }
    db->setSchemaVersion(version);
    return db;
}

// True when no transaction is left open on the connection.
bool noTransactionOpen(FeSqlite& db)
{
    // SQLite refuses a BEGIN inside an open transaction, so a leftover one shows up as a failing
    // statement here, not as a false result. The ROLLBACK ends the probe's own transaction.
    db.execute("BEGIN");
    db.execute("ROLLBACK");
    return true;
}

}  // namespace

TEST(TLEMigrationHandler, NewFileHasThirteenTablesAsTheirTextsMakeThem)
{
    tl::test::MigratedDatabase db;
    EXPECT_EQ(kStoredTables, storedTables(*db.db()));

    std::vector<std::string> accounts = columnsOf(*db.db(), "accounts");
    // The CREATE text gives 44 columns and the ALTER texts two more, so the added ones sit at 44
    // and 45, counted from zero. ASSERT stops the test here because the indexed reads below would
    // run past a shorter list.
    ASSERT_EQ(46u, accounts.size());
    EXPECT_EQ("current_online_ending_balance", accounts[44]);
    EXPECT_EQ("current_online_ending_balance_modified", accounts[45]);

    // Comparing with a one-element list checks two things: the version is 19, and schema_info
    // holds exactly one row, so stamping a version must not leave a second one.
    EXPECT_EQ(std::vector<std::string>{"19"}, rowsOf(*db.db(), "SELECT version FROM schema_info"));
    EXPECT_EQ(21, indexCount(*db.db()));
    EXPECT_TRUE(noTransactionOpen(*db.db()));
}

TEST(TLEMigrationHandler, Version18FileGainsTheTwoAccountColumnsAndKeepsItsRows)
{
    TempFolder folder;
    std::shared_ptr<FeSqlite> db = fileAtVersion(folder.file("v18.db"), 18);
    db->execute("INSERT INTO accounts (uid, name, current_ending_balance, deleted, modified) VALUES (x'0102', 'Checking', 12.5, 0, 1)");
    db->execute("INSERT INTO classes (name, well_known_uid) VALUES ('Business', 3)");
    ASSERT_EQ(44u, columnsOf(*db, "accounts").size());

    ScopedDefaultDatabase scope(db);
    // The error is filled in beforehand so that a write to it would show: a successful migrate()
    // must leave the caller's struct alone.
    fe::Error error{"untouched", 7, ""};
    ASSERT_TRUE(TLEMigrationHandler::migrate(&error));
    EXPECT_EQ("untouched", error.domain);

    EXPECT_EQ(kStoredTables, storedTables(*db));
    EXPECT_EQ(19, db->schemaVersion());
    EXPECT_EQ(std::vector<std::string>{"Checking|12.5|1"},
              rowsOf(*db, "SELECT name, current_ending_balance, modified FROM accounts"));
    EXPECT_EQ(std::vector<std::string>{"Business|3"}, rowsOf(*db, "SELECT name, well_known_uid FROM classes"));

    // Rows that were there before a column was added without a default hold NULL in it, and SQLite
    // reads NULL as 0 when asked for a number. The upgraded row therefore gives 0.0 and 0, the
    // same as a stored zero.
    auto read = db->statement("SELECT current_online_ending_balance, current_online_ending_balance_modified FROM accounts");
    ASSERT_TRUE(read->step());
    EXPECT_EQ(0.0, read->doubleValue(read->selectIndexForProperty("current_online_ending_balance")));
    EXPECT_EQ(0, read->intValue(read->selectIndexForProperty("current_online_ending_balance_modified")));
}

TEST(TLEMigrationHandler, AnswersEachStoredVersionAsItShould)
{
    struct Case {
        const char* name;
        int stored;
        bool answer;
        int versionAfter;
        size_t tablesAfter;
        bool warns;
    };
    // Files below 18 get false, keep their stamp and their single table, and gain no indexes.
    // Files at 19 or later are accepted with their rows kept. Version 25 is also set back to 19
    // with a warning, so its old number is gone after one opening.
    const Case cases[] = {
        {"version 1 is refused", 1, false, 1, 1, false},
        {"version 7 is refused", 7, false, 7, 1, false},
        {"version 17 is refused", 17, false, 17, 1, false},
        {"version 19 is left as it is", 19, true, 19, 13, false},
        {"version 25 is stamped 19", 25, true, 19, 13, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        std::shared_ptr<FeSqlite> db = fileAtVersion(folder.file("old.db"), row.stored);
        if (row.stored >= 18) {
            // A file already past 18 has the version-19 columns; a second ALTER would fail.
            for (const char* addition : {"ALTER TABLE accounts add current_online_ending_balance real",
                                         "ALTER TABLE accounts add current_online_ending_balance_modified integer"})
                db->execute(addition);
            db->execute("INSERT INTO classes (name) VALUES ('Kept')");
        }
        ScopedDefaultDatabase scope(db);
        fe::LogCapture log;
        fe::Error error{"untouched", 7, ""};
        // The seeder fails the test if it is called, since none of these files is new. It has no
        // repair step, so the accepted files run nothing from this list either.
        EXPECT_EQ(row.answer, TLEMigrationHandler::migrate(&error, {{"never", [] { FAIL() << "seeded"; }}}));
        // A refusal is told by the return value alone: the error stays untouched for versions 1, 7
        // and 17 too, unlike a failing SQL statement, which fills it in.
        EXPECT_EQ("untouched", error.domain);
        EXPECT_EQ(row.versionAfter, db->schemaVersion());
        EXPECT_EQ(row.tablesAfter, storedTables(*db).size());
        // fileAtVersion() dropped the indexes, so 21 means that migrate() builds them even on a
        // file already at 19, where the tables need no change.
        EXPECT_EQ(row.answer ? 21 : 0, indexCount(*db));
        EXPECT_EQ(row.warns, log.contains("schema version 25"));
        if (row.stored >= 18) {
            EXPECT_EQ(46u, columnsOf(*db, "accounts").size());
            EXPECT_EQ(std::vector<std::string>{"Kept"}, rowsOf(*db, "SELECT name FROM classes"));
        }
        EXPECT_TRUE(noTransactionOpen(*db));
    }
}

TEST(TLEMigrationHandler, Version18FileThatHasTheNewColumnsFailsAndRollsBack)
{
    TempFolder folder;
    std::shared_ptr<FeSqlite> db = fileAtVersion(folder.file("odd.db"), 18);
    db->execute("ALTER TABLE accounts add current_online_ending_balance real");
    db->execute("ALTER TABLE accounts add current_online_ending_balance_modified integer");
    db->execute("INSERT INTO accounts (name) VALUES ('Savings')");

    ScopedDefaultDatabase scope(db);
    fe::LogCapture log;
    fe::Error error;
    EXPECT_FALSE(TLEMigrationHandler::migrate(&error));
    EXPECT_EQ((fe::Error{"NSCocoaErrorDomain", -1, ""}), error);
    EXPECT_TRUE(log.contains("duplicate column name"));

    // The migration's own ALTER failed on the duplicate column. Version 18, no indexes and the
    // kept row together show that nothing of the attempt stayed behind.
    EXPECT_EQ(18, db->schemaVersion());
    EXPECT_EQ(0, indexCount(*db));
    EXPECT_EQ(std::vector<std::string>{"Savings"}, rowsOf(*db, "SELECT name FROM accounts"));
    EXPECT_TRUE(noTransactionOpen(*db));
    // The file is unchanged, so the same failure comes back on a second call, this time without an
    // error struct, which callers may leave out.
    EXPECT_FALSE(TLEMigrationHandler::migrate());
}

TEST(TLEMigrationHandler, SeedsAZeroByteFileInOrderOnlyOnce)
{
    TempFolder folder;
    const std::string path = folder.file("empty.db");
    std::ofstream(path).close();
    std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
    // newDatabase() is false for a zero-byte file that already exists, yet the seeders still run
    // below, so the choice to seed cannot rest on that flag alone.
    ASSERT_FALSE(db->newDatabase());
    ScopedDefaultDatabase scope(db);

    std::vector<std::string> calls;
    std::vector<TLSeeder> seeders = {
        {"first",
         [&] {
             // Seeders run on the finished schema, inside the migration's transaction.
             calls.push_back("first at " + std::to_string(db->schemaVersion()));
             db->execute("INSERT INTO classes (name) VALUES ('Seeded')");
         }},
        {"second", [&] { calls.push_back("second"); }},
    };
    ASSERT_TRUE(TLEMigrationHandler::migrate(nullptr, seeders));
    EXPECT_EQ((std::vector<std::string>{"first at 19", "second"}), calls);
    EXPECT_EQ(std::vector<std::string>{"Seeded"}, rowsOf(*db, "SELECT name FROM classes"));

    // By now the file carries version 19 and counts as existing. Seeds are skipped, and with no
    // repair steps given the call list stays at 2.
    ASSERT_TRUE(TLEMigrationHandler::migrate(nullptr, seeders));
    EXPECT_EQ(2u, calls.size());
}

TEST(TLEMigrationHandler, AnExistingFileGetsTheRepairsInOrderAndANewFileNone)
{
    TempFolder folder;
    const std::string path = folder.file("repaired.db");
    std::vector<std::string> calls;
    // An entry has a name, a seed step and an optional repair step. "second" has no repair and
    // must be passed over without upsetting the order of the others.
    std::vector<TLSeeder> seeders = {
        {"first", [&] { calls.push_back("seed first"); }, [&] { calls.push_back("repair first"); }},
        {"second", [&] { calls.push_back("seed second"); }},
        {"third", [&] { calls.push_back("seed third"); },
         [&] {
             calls.push_back("repair third");
             // Reaches the connection through defaultDatabase() because the list outlives each
             // block's own db and is used again with a second connection to the same file.
             FeSqlite::defaultDatabase()->execute("INSERT INTO classes (name) VALUES ('Repaired')");
         }},
    };
    {
        std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
        ScopedDefaultDatabase scope(db);
        ASSERT_TRUE(TLEMigrationHandler::migrate(nullptr, seeders));
        EXPECT_EQ((std::vector<std::string>{"seed first", "seed second", "seed third"}), calls);
        calls.clear();
        ASSERT_TRUE(TLEMigrationHandler::migrate(nullptr, seeders));
        EXPECT_EQ((std::vector<std::string>{"repair first", "repair third"}), calls);
        EXPECT_EQ(std::vector<std::string>{"Repaired"}, rowsOf(*db, "SELECT name FROM classes"));
    }
    {
        // A failing repair fails the opening and undoes the others.
        std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
        ScopedDefaultDatabase scope(db);
        seeders.push_back({"fourth", [] {}, [] { throw fe::Exception("SQLite Exception", "disk I/O error"); }});
        fe::LogCapture log;
        fe::Error error;
        EXPECT_FALSE(TLEMigrationHandler::migrate(&error, seeders));
        EXPECT_EQ(-1, error.code);
        // The repairs before "fourth" had already run, so "Repaired" was inserted a second time
        // within the transaction. One row instead of two shows that it was rolled back.
        EXPECT_EQ(std::vector<std::string>{"Repaired"}, rowsOf(*db, "SELECT name FROM classes"));
        EXPECT_TRUE(noTransactionOpen(*db));
    }
    {
        // A refused file is neither seeded nor repaired.
        std::shared_ptr<FeSqlite> db = fileAtVersion(folder.file("old.db"), 17);
        ScopedDefaultDatabase scope(db);
        calls.clear();
        EXPECT_FALSE(TLEMigrationHandler::migrate(nullptr, seeders));
        EXPECT_TRUE(calls.empty());
    }
}

TEST(TLEMigrationHandler, ANewFileGetsTheDefaultListsInTheirOrder)
{
    std::vector<std::string> names;
    for (const TLSeeder& seeder : TLEMigrationHandler::defaultSeeders()) names.push_back(seeder.name);
    // A missing name gives names.size(), the distance to the end. The last check therefore proves
    // that "categories" is present and, through the chain of smaller-than checks, the other two
    // names as well.
    auto position = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(position("transaction types"), position("classes"));
    EXPECT_LT(position("classes"), position("categories"));
    EXPECT_LT(position("categories"), static_cast<long>(names.size()));

    tl::test::MigratedDatabase db(":memory:", TLEMigrationHandler::defaultSeeders());
    for (const char* table : {"transaction_types", "classes", "categories"}) {
        SCOPED_TRACE(table);
        EXPECT_LT(0, db->statement(std::string("SELECT count(*) FROM ") + table)->executeSingleIntegerResult());
    }
}

TEST(TLEMigrationHandler, FailingSeederChangesNothing)
{
    TempFolder folder;
    const std::string path = folder.file("new.db");
    {
        std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
        ScopedDefaultDatabase scope(db);
        std::vector<TLSeeder> seeders = {
            {"classes", [&] { db->execute("INSERT INTO classes (name) VALUES ('Seeded')"); }},
            {"categories", [] { throw fe::Exception("SQLite Exception", "disk I/O error"); }},
        };
        fe::LogCapture log;
        fe::Error error;
        EXPECT_FALSE(TLEMigrationHandler::migrate(&error, seeders));
        EXPECT_EQ(-1, error.code);
        EXPECT_TRUE(log.contains("disk I/O error"));
        EXPECT_TRUE(noTransactionOpen(*db));
    }
    // The first connection's block has ended, so this count comes from the file itself. Zero
    // entries means that not even schema_info remained, because the tables and the seeds share one
    // transaction.
    std::shared_ptr<FeSqlite> reopened = FeSqlite::open(path);
    EXPECT_EQ(0, reopened->statement("SELECT count(*) FROM sqlite_master")->executeSingleIntegerResult());
}

TEST(TLEMigrationHandler, NeedsADefaultDatabase)
{
    FeSqlite::setDefaultDatabase(nullptr);
    try {
        // A missing default database is not reported like a failing statement: migrate() throws
        // instead of returning false, so the database must be set first.
        TLEMigrationHandler::migrate();
        FAIL() << "no exception";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_EQ("default database not set", e.reason());
    }
}

TEST(TLEMigrationHandler, NewFileGetsTheDefaultLists)
{
    std::shared_ptr<FeSqlite> db = FeSqlite::open(":memory:");
    ScopedDefaultDatabase scope(db);
    // Without a list argument migrate() falls back on the default seeders, which is why there are
    // classes to read below.
    ASSERT_TRUE(TLEMigrationHandler::migrate());
    std::vector<TLEClass*> classes = TLEClass::classes();
    ASSERT_FALSE(classes.empty());
    // The uids must run from 1 without gaps in the order classes() returns them, so the first
    // class has 1, the second 2, and so on.
    for (size_t i = 0; i < classes.size(); ++i) EXPECT_EQ(static_cast<int>(i + 1), classes[i]->wellKnownUid());

    // A second migration of the same file seeds nothing more.
    ASSERT_TRUE(TLEMigrationHandler::migrate());
    EXPECT_EQ(static_cast<int>(classes.size()), TLEClass::count());
}
