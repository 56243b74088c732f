/*
 * Checks the statement wrapper against a real in-memory SQLite engine: values are bound by
 * parameter number from 1, the statement is stepped, and columns are read by index from 0. Many
 * cases write through one statement and read through a second, often with typeof, so that the
 * stored form is checked as well as the returned one. The rest cover how a statement is reused
 * after reset, how preparation, binding and stepping errors become exceptions, and what tracing
 * writes to the log.
 */
#include "FeSqliteStatement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeSqliteException.h"

namespace {

// SetUp opens a new in-memory database for each test, so rows and identifiers start afresh. The
// declared column types matter: SQLite converts stored values by them, which the date test depends
// on.
class FeSqliteStatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = FeSqlite::open(":memory:");
        db->execute("CREATE TABLE rows (identifier integer PRIMARY KEY, name text, stamp real, blob blob, "
                    "count integer, amount real, flag integer, big integer)");
    }
    std::shared_ptr<FeSqlite> db;
};

// Flattens an exception to "name: reason" so that type and message can be compared in one string.
// Anything not derived from fe::Exception passes through and fails the test.
std::string reasonOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const fe::Exception& e) {
        return e.name() + ": " + e.reason();
    }
    return "no exception";
}

}  // namespace

TEST_F(FeSqliteStatementTest, AbsentValuesBindNothingAndReadBackAbsent)
{
    auto insert = db->statement("INSERT INTO rows (name, stamp, blob) VALUES (?1, ?2, ?3)");
    insert->bindText(std::nullopt, 1);
    insert->bindDate(std::nullopt, 2);
    insert->bindData(std::nullopt, 3);
    insert->execute();
    auto select = db->statement("SELECT name, stamp, blob, typeof(name) AS t FROM rows");
    ASSERT_TRUE(select->step());
    EXPECT_EQ(std::nullopt, select->textValue(select->selectIndexForProperty("name")));
    EXPECT_EQ(std::nullopt, select->dateValue(select->selectIndexForProperty("stamp")));
    EXPECT_EQ(std::nullopt, select->dataValue(select->selectIndexForProperty("blob")));
    // The absent text reads as SQL NULL, not as an empty string, whose typeof would be "text".
    EXPECT_EQ("null", select->textValue(select->selectIndexForProperty("t")));
}

TEST_F(FeSqliteStatementTest, ValuesRoundTrip)
{
    // The explicit length keeps the zero byte. Built from the literal alone, the string would end
    // at "a" and the test would prove nothing about embedded zeros.
    const std::string withNul("a\0b", 3);
    auto insert = db->statement("INSERT INTO rows (name, blob, count, amount, flag, big) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert->bindText(withNul, 1);
    insert->bindData(fe::Data{}, 2);
    insert->bindInt(-7, 3);
    insert->bindDouble(12.25, 4);
    insert->bindBool(true, 5);
    // One below the largest 64-bit value. A double cannot hold it and would round it to 2^63, so
    // an exact match shows that the number did not pass through floating point.
    insert->bindInt64(0x7FFFFFFFFFFFFFFELL, 6);
    insert->execute();
    auto s = db->statement("SELECT name, blob, count, amount, flag, big, typeof(blob) AS blobType FROM rows");
    ASSERT_TRUE(s->step());
    EXPECT_EQ(withNul, s->textValue(0));
    // An empty blob is a blob, not NULL.
    EXPECT_EQ(fe::Data{}, s->dataValue(1));
    EXPECT_EQ("blob", s->textValue(s->selectIndexForProperty("blobType")));
    EXPECT_EQ(-7, s->intValue(2));
    EXPECT_EQ(12.25, s->doubleValue(3));
    EXPECT_TRUE(s->boolValue(4));
    EXPECT_EQ(0x7FFFFFFFFFFFFFFELL, s->int64Value(5));
    EXPECT_FALSE(s->step());
}

// Truncation differs from rounding down only below the reference: -1.7 becomes -1, where a floor
// would give -2. Not-a-number becomes 0, and values beyond the 64-bit range stop at its nearest
// end instead of overflowing the conversion.
TEST_F(FeSqliteStatementTest, DatesAreWholeSecondsTruncatedTowardZero)
{
    struct Row {
        const char* name;
        double seconds;
        int64_t stored;
    } rows[] = {
        {"fraction above the reference", 0.9, 0},
        {"fraction below the reference", -1.7, -1},
        {"whole", 86400.0, 86400},
        {"not a number", std::nan(""), 0},
        {"huge", 1e300, INT64_MAX},
        {"hugely negative", -1e300, INT64_MIN},
        {"infinite", std::numeric_limits<double>::infinity(), INT64_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each case reads the first row it finds, so the previous case's row must be gone.
        db->execute("DELETE FROM rows");
        auto insert = db->statement("INSERT INTO rows (stamp) VALUES (?1)");
        insert->bindDate(fe::Date::fromReference(row.seconds), 1);
        insert->execute();
        // The real column holds INT64_MAX as 2^63, the nearest double. SQLite's cast back to
        // integer stops at INT64_MAX, which lets the whole number be compared exactly, while the
        // uncast column is compared as a double.
        auto s = db->statement("SELECT stamp, CAST(stamp AS integer) AS whole, typeof(stamp) AS t FROM rows");
        ASSERT_TRUE(s->step());
        EXPECT_EQ(row.stored, s->int64Value(1));
        EXPECT_EQ("real", s->textValue(2));  // the column is declared real
        EXPECT_EQ(static_cast<double>(row.stored), s->dateValue(0)->sinceReference());
    }
}

TEST_F(FeSqliteStatementTest, UnknownColumnAnswersMinusOneAndEmptyValues)
{
    db->execute("INSERT INTO rows (name, count) VALUES ('x', 3)");
    auto s = db->statement("SELECT name FROM rows");
    ASSERT_TRUE(s->step());
    // The table has a count column with a value in it, but the query does not select it. The
    // lookup covers the result columns only, and the -1 it answers is accepted by the readers
    // below as an absent value or zero.
    int index = s->selectIndexForProperty("count");
    EXPECT_EQ(-1, index);
    EXPECT_EQ(std::nullopt, s->textValue(index));
    EXPECT_EQ(std::nullopt, s->dateValue(index));
    EXPECT_EQ(std::nullopt, s->dataValue(index));
    EXPECT_EQ(0, s->intValue(index));
    EXPECT_EQ(0, s->int64Value(index));
    EXPECT_EQ(0.0, s->doubleValue(index));
    EXPECT_FALSE(s->boolValue(index));
}

TEST_F(FeSqliteStatementTest, ALaterColumnOfTheSameNameWins)
{
    auto s = db->statement("SELECT 1 AS x, 2 AS x");
    // Both columns are called x. The answer is the zero-based index 1, that of the second, so a
    // query with repeated names cannot reach the first by name.
    EXPECT_EQ(1, s->selectIndexForProperty("x"));
}

TEST_F(FeSqliteStatementTest, SingleIntegerResult)
{
    EXPECT_EQ(0, db->statement("SELECT count(*) FROM rows")->executeSingleIntegerResult());
    // No row matches here, while the count above does return a row holding 0. Both answer 0, so a
    // caller cannot tell the two apart by the result.
    EXPECT_EQ(0, db->statement("SELECT count FROM rows WHERE identifier = 5")->executeSingleIntegerResult());
    db->execute("INSERT INTO rows (count) VALUES (41)");
    db->execute("INSERT INTO rows (count) VALUES (42)");
    EXPECT_EQ(2, db->statement("SELECT count(*) FROM rows")->executeSingleIntegerResult());
}

TEST_F(FeSqliteStatementTest, ExecuteAnswersRowsOfTexts)
{
    db->execute("INSERT INTO rows (name, count) VALUES ('a', 1)");
    db->execute("INSERT INTO rows (name, count) VALUES ('b', 2)");
    auto rows = db->statement("SELECT name, count FROM rows ORDER BY identifier")->execute();
    ASSERT_EQ(2u, rows.size());
    // Every value comes back as text, so the integer 1 is read as "1".
    EXPECT_EQ((std::vector<std::string>{"a", "1"}), rows[0]);
    EXPECT_EQ((std::vector<std::string>{"b", "2"}), rows[1]);
}

TEST_F(FeSqliteStatementTest, PreparationFailures)
{
    // The reported tail is what SQLite left unread after the first semicolon, including its
    // leading blank.
    EXPECT_EQ("InternalInconsistencyException: unused sql text ' SELECT 2' ignored",
              reasonOf([&] { db->statement("SELECT 1; SELECT 2"); }));
    // SQLite reports success for empty or comment-only text but yields no statement. That case
    // needs its own check, since no error code exists to raise.
    EXPECT_EQ("InternalInconsistencyException: unable to create statement", reasonOf([&] { db->statement(""); }));
    EXPECT_EQ("InternalInconsistencyException: unable to create statement",
              reasonOf([&] { db->statement("-- nothing here"); }));
    EXPECT_EQ("SQLite Exception: no such table: nowhere", reasonOf([&] { db->statement("SELECT * FROM nowhere"); }));
    // A tail of blanks and comments is no unused statement.
    EXPECT_EQ("no exception", reasonOf([&] { db->statement("SELECT 1;  -- done\n /* really */ \n"); }));
}

TEST_F(FeSqliteStatementTest, BindingOutsideTheParameterRangeRaises)
{
    // SQLite sizes the parameter range by the highest number used, so ?8 alone allows 1 to 8, and
    // 9 is the first number outside it.
    auto s = db->statement("SELECT ?8");
    s->bindInt(1, 8);
    EXPECT_EQ("SQLite Exception: column index out of range", reasonOf([&] { s->bindInt(1, 9); }));
}

TEST_F(FeSqliteStatementTest, ResetKeepsBindings)
{
    auto s = db->statement("SELECT ?1");
    s->bindInt(5, 1);
    ASSERT_TRUE(s->step());
    // A reset rewinds the statement for another step and leaves parameter 1 at 5.
    s->reset();
    ASSERT_TRUE(s->step());
    EXPECT_EQ(5, s->intValue(0));
}

TEST_F(FeSqliteStatementTest, ClearBindingsLeavesNoValueOfTheLastRow)
{
    auto s = db->statement("SELECT ?1 IS NULL, ?2");
    s->bindText("old", 1);
    s->bindInt(7, 2);
    ASSERT_TRUE(s->step());
    s->reset();
    // SQLite keeps bindings over a reset. Without this call parameter 2, which is not bound again
    // for the second row, would still read 7.
    s->clearBindings();
    s->bindText(std::nullopt, 1);
    ASSERT_TRUE(s->step());
    EXPECT_TRUE(s->boolValue(0));
    EXPECT_TRUE(s->isNull(1));
}

TEST_F(FeSqliteStatementTest, StepErrorRaisesWithTheEngineMessage)
{
    db->execute("CREATE TABLE unique_names (name text UNIQUE)");
    db->execute("INSERT INTO unique_names VALUES ('a')");
    auto s = db->statement("INSERT INTO unique_names VALUES (?1)");
    s->bindText("a", 1);
    try {
        s->step();
        FAIL() << "no exception";
    } catch (const FeSqliteException& e) {
        EXPECT_STREQ("UNIQUE constraint failed: unique_names.name", e.what());
        // The plain code is the low byte of the extended one: 2067 & 0xFF is 19,
        // SQLITE_CONSTRAINT. Callers can test the broad kind or the exact constraint.
        EXPECT_EQ(SQLITE_CONSTRAINT, e.code());
        EXPECT_EQ(SQLITE_CONSTRAINT_UNIQUE, e.extendedCode());
    }
}

// The low byte of a result code decides whether it raises. SQLITE_OK_LOAD_PERMANENTLY is 256,
// whose low byte is 0, so it counts as success although the whole value is not zero.
// SQLITE_IOERR_READ is 266, which reduces to 10 and raises.
TEST(ThrowIfSQLiteError, OnlyPrimaryErrorCodesRaise)
{
    auto db = FeSqlite::open(":memory:");
    struct Row {
        int code;
        bool raises;
    } rows[] = {{SQLITE_OK, false}, {SQLITE_ROW, false}, {SQLITE_DONE, false}, {SQLITE_ERROR, true},
                {SQLITE_MISUSE, true}, {SQLITE_IOERR_READ, true}, {SQLITE_CONSTRAINT_UNIQUE, true},
                {SQLITE_OK_LOAD_PERMANENTLY, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // The flag separates a call that returned from one that threw, so that rows expected not
        // to raise are checked too.
        bool raised = false;
        try {
            ThrowIfSQLiteError(row.code, db->rawDatabaseHandle(), false);
        } catch (const FeSqliteException& e) {
            raised = true;
            EXPECT_EQ(row.code & 0xFF, e.code());
        }
        EXPECT_EQ(row.raises, raised);
    }
}

TEST_F(FeSqliteStatementTest, TraceLogsBoundValuesWithBlobsByLengthOnly)
{
    db->setTrace(true);
    fe::LogCapture capture;
    auto s = db->statement("INSERT INTO rows (name, blob, count) VALUES (?1, ?2, ?3)");
    s->bindText("visible", 1);
    s->bindData(fe::Data{'s', 'e', 'c', 'r', 'e', 't'}, 2);
    s->bindInt(3, 3);
    s->step();
    // Text and numbers appear in full in the trace, but a blob only as its length, so its bytes
    // stay out of the log.
    EXPECT_TRUE(capture.contains("step: boundValues = {1 = 'visible', 2 = <6 bytes>, 3 = 3}"));
    EXPECT_FALSE(capture.contains("secret"));
    // A failed preparation is both thrown and logged, and the log line carries the engine's
    // message.
    EXPECT_THROW(db->statement("INSERT INTO nowhere VALUES (1)"), FeSqliteException);
    EXPECT_TRUE(capture.contains("sqlite error no such table: nowhere"));
}
