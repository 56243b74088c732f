/*
 * Covers the connection object: how it opens and creates files, what it refuses, how long it lives
 * and which thread may use it. A connection is shared by reference, among the caller, its
 * statements and the process-wide default and sync slots, and closes when the last reference goes.
 * Several tests therefore drop references in a set order and watch the file or a weak pointer. The
 * others open two connections on one file, or reopen it, to see what the file itself keeps.
 */
#include "FeSqlite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "FeException.h"
#include "FeLog.h"
#include "FeSqliteException.h"
#include "FeSqliteStatement.h"
#include "PersistenceTestSupport.h"

namespace {

// Answers the first column of the first row as text. No row and an empty text give the same empty
// string, so it suits queries known to return something.
std::string singleText(FeSqlite& db, const std::string& sql)
{
    auto rows = db.statement(sql)->execute();
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

}  // namespace

TEST(FeSqlite, OpeningAMissingPathCreatesAPrivateFileAndAnswersNew)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("data.sqlite");
    {
        auto db = FeSqlite::open(path);
        EXPECT_TRUE(db->newDatabase());
        EXPECT_EQ(path, db->path());
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // The file is readable and writable by its owner alone. The connection was closed by the scope
    // above before its mode is read.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    auto again = FeSqlite::open(path);
    EXPECT_FALSE(again->newDatabase());
}

TEST(FeSqlite, AutoDeleteRemovesTheFileWithTheLastReference)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("scratch.sqlite");
    // The second argument ties the file's life to the connection's.
    auto db = FeSqlite::open(path, true);
    db->execute("CREATE TABLE t (x integer)");
    auto statement = db->statement("SELECT count(*) FROM t");
    db.reset();
    // The statement holds the connection: it still runs, and the file is still there.
    EXPECT_EQ(0, statement->executeSingleIntegerResult());
    EXPECT_TRUE(fileExists(path));
    // This was the last reference: the connection closes, and only then is the file deleted.
    statement.reset();
    EXPECT_FALSE(fileExists(path));
}

TEST(FeSqlite, OpenFailureRaisesSQLiteException)
{
    try {
        // SQLite can create a missing file but not a missing folder, so the open fails even with
        // creation allowed.
        FeSqlite::open("/nonexistent-folder-for-tests/x.sqlite");
        FAIL() << "no exception";
    } catch (const FeSqliteException& e) {
        EXPECT_EQ("SQLite Exception", e.name());
        EXPECT_STREQ("unable to open database file", e.what());
    }
}

TEST(FeSqlite, SchemaVersionIsZeroWithoutTableAndStoresOneRow)
{
    auto db = FeSqlite::open(":memory:");
    // A missing table and an empty one both read as version 0, so a new database can be asked for
    // its version before its schema exists.
    EXPECT_EQ(0, db->schemaVersion());
    db->execute("CREATE TABLE IF NOT EXISTS schema_info (version integer)");
    EXPECT_EQ(0, db->schemaVersion());
    db->setSchemaVersion(18);
    // The second call replaces the first value. Were it to add a row, the count below would be 2.
    db->setSchemaVersion(19);
    EXPECT_EQ(19, db->schemaVersion());
    EXPECT_EQ(1, db->statement("SELECT count(*) FROM schema_info")->executeSingleIntegerResult());
}

TEST(FeSqlite, SetSchemaVersionWithoutTableRaises)
{
    auto db = FeSqlite::open(":memory:");
    EXPECT_THROW(db->setSchemaVersion(19), FeSqliteException);
}

TEST(FeSqlite, DefaultDatabaseChecksTheThread)
{
    std::string reason;
    bool nullOnOtherThread = false;
    // With the slot empty there is no creating thread to compare with, so another thread gets null
    // and no exception.
    std::thread([&] { nullOnOtherThread = FeSqlite::defaultDatabase() == nullptr; }).join();
    EXPECT_TRUE(nullOnOtherThread);

    ScopedDefaultDatabase scoped(FeSqlite::open(":memory:"));
    EXPECT_NE(nullptr, FeSqlite::defaultDatabase());
    // The exception is caught inside the thread, since one that escaped a thread function would
    // end the process. The join makes the write to reason visible before it is read.
    std::thread([&] {
        try {
            FeSqlite::defaultDatabase();
        } catch (const fe::InternalInconsistency& e) {
            reason = e.reason();
        }
    }).join();
    EXPECT_EQ("Only the creating thread can access the database", reason);
}

TEST(FeSqlite, PreparingOffTheCreatingThreadRaises)
{
    auto db = FeSqlite::open(":memory:");
    bool raised = false;
    std::thread([&] {
        try {
            // The thread check guards the connection itself, not just the default slot: here the
            // other thread already has the pointer and is still refused.
            db->statement("SELECT 1");
        } catch (const fe::InternalInconsistency&) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
}

// A weak pointer watches the connection without keeping it alive. The default slot holds it alone
// after the local reset, then the sync slot alone, and it ends when that slot is cleared too.
TEST(FeSqlite, SlotsHoldTheirConnectionAndSettingTheSameKeepsIt)
{
    auto db = FeSqlite::open(":memory:");
    std::weak_ptr<FeSqlite> watch = db;
    FeSqlite::setDefaultDatabase(db);
    // Storing the connection a slot already holds must not release it on the way.
    FeSqlite::setDefaultDatabase(db);
    db.reset();
    EXPECT_FALSE(watch.expired());
    FeSqlite::setSyncDatabase(FeSqlite::defaultDatabase());
    FeSqlite::setDefaultDatabase(nullptr);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock(), FeSqlite::syncDatabase());
    FeSqlite::setSyncDatabase(nullptr);
    EXPECT_TRUE(watch.expired());
}

// Addresses are compared, not contents: the same connection and entity name must give the same
// container each time, while another connection or another name gives a different one. Otherwise
// objects read from two databases could be mixed up under equal identifiers.
TEST(FeSqlite, PerEntityContainersAreMadeOnceAndNeverShared)
{
    auto a = FeSqlite::open(":memory:");
    auto b = FeSqlite::open(":memory:");
    EXPECT_EQ(&a->existingObjectsForEntity("Class"), &a->existingObjectsForEntity("Class"));
    EXPECT_EQ(&a->newObjectsForEntity("Class"), &a->newObjectsForEntity("Class"));
    EXPECT_EQ(&a->notificationCenterForEntity("Class"), &a->notificationCenterForEntity("Class"));
    EXPECT_NE(&a->existingObjectsForEntity("Class"), &b->existingObjectsForEntity("Class"));
    EXPECT_NE(&a->notificationCenterForEntity("Class"), &b->notificationCenterForEntity("Class"));
    EXPECT_NE(&a->notificationCenterForEntity("Class"), &a->notificationCenterForEntity("Account"));
    EXPECT_TRUE(a->existingObjectsForEntity("Payee").empty());
}

TEST(FeSqlite, IsValidDatabase)
{
    fe::test::TempFolder dir;
    std::string missing = dir.file("missing.sqlite");
    EXPECT_FALSE(FeSqlite::isValidDatabase(missing));
    // Asking about a missing path must not create it, as an ordinary open would.
    EXPECT_FALSE(fileExists(missing));

    std::string text = dir.file("notes.txt");
    std::ofstream(text) << "These are not the droids you are looking for, nor is this a database.\n";
    EXPECT_FALSE(FeSqlite::isValidDatabase(text));

    std::string empty = dir.file("empty.sqlite");
    std::ofstream(empty).close();
    // SQLite treats a file of zero bytes as an empty database, so it counts as valid, unlike the
    // text file, whose first bytes are not a database header.
    EXPECT_TRUE(FeSqlite::isValidDatabase(empty));

    std::string real = dir.file("real.sqlite");
    FeSqlite::open(real)->execute("CREATE TABLE t (x integer)");
    EXPECT_TRUE(FeSqlite::isValidDatabase(real));
}

TEST(FeSqlite, ReadOnlyConnectionReadsButNeitherCreatesNorWrites)
{
    fe::test::TempFolder dir;
    const std::string missing = dir.file("missing.sqlite");
    // The failure comes at opening, not at the first query, and leaves no file behind.
    EXPECT_THROW(FeSqlite::openReadOnly(missing, 0), FeSqliteException);
    EXPECT_FALSE(fileExists(missing));

    const std::string path = dir.file("data.sqlite");
    auto writer = FeSqlite::open(path);
    writer->execute("CREATE TABLE t (x integer)");
    writer->execute("INSERT INTO t VALUES (7)");
    auto reader = FeSqlite::openReadOnly(path, 0);
    EXPECT_EQ("7", singleText(*reader, "SELECT x FROM t"));
    try {
        reader->execute("INSERT INTO t VALUES (8)");
        ADD_FAILURE() << "a read-only connection wrote";
    } catch (const FeSqliteException& e) {
        EXPECT_EQ(8, e.code());  // SQLITE_READONLY
    }
    // Had the refused insert gone through, the concatenation would read "7,8".
    EXPECT_EQ("7", singleText(*writer, "SELECT group_concat(x) FROM t"));
}

TEST(FeSqlite, ReadOnlyConnectionGivesUpOnALockHeldElsewhere)
{
    fe::test::TempFolder dir;
    const std::string path = dir.file("data.sqlite");
    auto writer = FeSqlite::open(path);
    writer->execute("CREATE TABLE t (x integer)");
    // Outside WAL mode an exclusive transaction keeps other connections from reading as well as
    // writing. It lasts until the COMMIT below, after which the same reader works without being
    // reopened.
    writer->execute("BEGIN EXCLUSIVE");
    auto reader = FeSqlite::openReadOnly(path, 0);
    try {
        reader->execute("SELECT x FROM t");
        ADD_FAILURE() << "read through an exclusive lock";
    } catch (const FeSqliteException& e) {
        EXPECT_EQ(5, e.code());  // SQLITE_BUSY
    }
    writer->execute("COMMIT");
    EXPECT_NO_THROW(reader->execute("SELECT x FROM t"));
}

TEST(FeSqlite, AFileInWalModeIsTurnedBack)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("wal.sqlite");
    {
        auto db = FeSqlite::open(path);
        db->execute("CREATE TABLE t (x integer)");
        // WAL mode is recorded in the database file and outlives the connection that set it. That
        // is why the scope closes this one before the path is opened again.
        EXPECT_EQ("wal", singleText(*db, "PRAGMA journal_mode=WAL"));
    }
    auto db = FeSqlite::open(path);
    EXPECT_EQ("delete", singleText(*db, "PRAGMA journal_mode"));
}

TEST(FeSqlite, DefensiveModeRefusesWritableSchema)
{
    auto db = FeSqlite::open(":memory:");
    db->execute("PRAGMA writable_schema=ON");
    db->execute("CREATE TABLE t (x integer)");
    EXPECT_THROW(db->execute("UPDATE sqlite_master SET sql = 'CREATE TABLE t (y integer)' WHERE name = 't'"),
                 FeSqliteException);
}

TEST(FeSqlite, TraceLogsEachStatementText)
{
    auto db = FeSqlite::open(":memory:");
    fe::LogCapture capture;
    db->execute("CREATE TABLE quiet (x integer)");
    db->setTrace(true);
    db->execute("CREATE TABLE loud (x integer)");
    db->setTrace(false);
    db->execute("CREATE TABLE quiet_again (x integer)");
    EXPECT_TRUE(capture.contains("CREATE TABLE loud (x integer)"));
    // Both untraced table names contain "quiet", so one search covers the statements before
    // tracing began and after it ended.
    EXPECT_FALSE(capture.contains("quiet"));
}

TEST(FeSqlite, ExecuteRaisesAndLeavesTheConnectionUsable)
{
    auto db = FeSqlite::open(":memory:");
    try {
        db->execute("SELEC 1");
        FAIL() << "no exception";
    } catch (const FeSqliteException& e) {
        EXPECT_STREQ("near \"SELEC\": syntax error", e.what());
        EXPECT_EQ(1, e.code());
    }
    // The failed statement left nothing pending, so the same connection goes on to create a table
    // and insert its first row, which gets row id 1.
    db->execute("CREATE TABLE t (x integer)");
    db->execute("INSERT INTO t VALUES (5)");
    EXPECT_EQ(1, db->lastInsertRowId());
}
