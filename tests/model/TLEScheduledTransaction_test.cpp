/*
 * Exercises schedules, records that hold a next date, a frequency and a repeat count and point to
 * a kind 1 template transaction. Skipping counts down and moves the next date; recording does the
 * same and also posts a kind 0 copy of the template to its account, with transfer twins and check
 * numbers where they apply. Both save at once and nest in an open FeTransaction, so the tests
 * compare memory with the file after success, failure and rollback. Two values recur: a repeat
 * count of 65535 is not counted down, and a next date past the distant future marks an ended
 * schedule.
 */
#include "TLEScheduledTransaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FeCalendar.h"
#include "FeDetachedRecords.h"
#include "FeLocalized.h"
#include "FeLog.h"
#include "FeSqliteException.h"
#include "FeTransaction.h"
#include "ModelTestSupport.h"
#include "TLETransaction.h"
#include "TransferFixture.h"

using fe::Calendar;
using fe::Date;
using fe::ScopedTimeZone;
using tl::test::MigratedDatabase;
using tl::test::rowsOf;

namespace {

// The zone is declared before the database, so it is in force when the database opens and is put
// back after the database closes. Local dates in these tests are Berlin dates unless a test sets
// another zone.
class TLEScheduledTransactionTest : public ::testing::Test {
protected:
    ScopedTimeZone m_zone{"Europe/Berlin"};
    MigratedDatabase db;

    // A saved schedule with a saved template.
    TLEScheduledTransaction* makeSchedule(int frequency, int repeatCount, std::optional<Date> nextDate,
                                          std::optional<Date> anchor = std::nullopt)
    {
        TLEScheduledTransaction* schedule = TLEScheduledTransaction::create();
        schedule->setFrequency(frequency);
        schedule->setRepeatCount(repeatCount);
        schedule->setNextDate(nextDate);
        schedule->setDate(anchor);
        schedule->save();
        return schedule;
    }

    std::string row(const TLEScheduledTransaction* schedule)
    {
        const std::vector<std::string> rows =
            rowsOf(*db.db(), "SELECT date, next_date, repeat_count FROM scheduled_transactions WHERE identifier = " +
                                 std::to_string(schedule->identifier()));
        return rows.empty() ? "no row" : rows[0];
    }

    int count(const std::string& table)
    {
        return db->statement("SELECT count(*) FROM " + table)->executeSingleIntegerResult();
    }
};

// A date as its column reads back: whole seconds in a real column.
std::string seconds(Date date) { return std::to_string(static_cast<long long>(date.sinceReference())) + ".0"; }

}  // namespace

TEST_F(TLEScheduledTransactionTest, HandWrittenAndMergeTextsAreLiteral)
{
    auto handheld = FeSqlite::open(":memory:");
    handheld->execute(TLEScheduledTransaction::createTableSqlText());
    // Tracing writes the statements to the log, where capture collects them. Both connections need
    // it, because the search by uid runs on the main database and the other two calls run on the
    // handheld's.
    db->setTrace(true);
    handheld->setTrace(true);
    fe::LogCapture capture;
    TLEScheduledTransaction::findAllWithDeletedByUid(fe::Data{1, 2, 3, 4, 5, 6, 7, 8});
    TLEScheduledTransaction::purgeDeletedFromDB(handheld);
    TLEScheduledTransaction::clearModifiedFromDB(handheld);
    db->setTrace(false);
    handheld->setTrace(false);
    const std::vector<std::string> lines = capture.lines();
    for (const char* text :
         {"SELECT identifier,uid,palm_record_id,date,next_date,frequency,repeat_count,entry_type,alarm_days_before,"
          "transaction_id,deleted,modified FROM scheduled_transactions WHERE uid = ?1 ORDER BY identifier",
          "DELETE FROM scheduled_transactions WHERE deleted=1",
          "UPDATE scheduled_transactions SET modified = 0 WHERE modified = 1"}) {
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), text)) << text;
    }
    EXPECT_THROW(TLEScheduledTransaction::purgeDeletedFromDB(nullptr), fe::InternalInconsistency);
}

TEST_F(TLEScheduledTransactionTest, FindsEveryScheduleOfAUidDeletedOnesIncluded)
{
    const fe::Data uid{0, 0, 0, 0, 0, 0, 0, 42};
    TLEScheduledTransaction* first = TLEScheduledTransaction::create({{"uid", uid}});
    TLEScheduledTransaction* other = TLEScheduledTransaction::create();
    TLEScheduledTransaction* second = TLEScheduledTransaction::create({{"uid", uid}});
    first->save();
    other->save();
    second->save();
    first->deleteRecord();
    // The search by uid keeps the deleted first schedule and passes over the one with another uid.
    // The general list does the opposite: it drops the deleted one and takes any uid.
    EXPECT_EQ((std::vector<TLEScheduledTransaction*>{first, second}), TLEScheduledTransaction::findAllWithDeletedByUid(uid));
    EXPECT_EQ((std::vector<TLEScheduledTransaction*>{other, second}), TLEScheduledTransaction::scheduledTransactions());
}

TEST_F(TLEScheduledTransactionTest, FrequencyTexts)
{
    const char* expected[] = {"Once",    "Weekly",           "Every two weeks", "Twice a month", "Every four weeks",
                              "Monthly", "Every two months", "Quarterly",       "Twice a year",  "Annually"};
    // The index is the stored frequency, 0 to 9. The numbers just outside that range give an empty
    // text rather than reading past the table.
    for (int frequency = 0; frequency < 10; ++frequency) EXPECT_EQ(expected[frequency], TLEScheduledTransaction::frequencyText(frequency));
    EXPECT_EQ("", TLEScheduledTransaction::frequencyText(10));
    EXPECT_EQ("", TLEScheduledTransaction::frequencyText(-1));

    // The translator is global, so it must be set back to null at the end or later tests would see
    // translated text. It changes "Annually" alone, the text of frequency 9, which shows that
    // frequencyAsText() passes its text through it.
    fe::setTranslator([](const std::string& english) { return english == "Annually" ? "Jährlich" : english; });
    TLEScheduledTransaction* schedule = TLEScheduledTransaction::create({{"frequency", 9}});
    EXPECT_EQ("Jährlich", schedule->frequencyAsText());
    fe::setTranslator(nullptr);
}

TEST_F(TLEScheduledTransactionTest, AScheduleMadeWithoutATemplateGetsAnUnsavedKindOneTemplate)
{
    TLEScheduledTransaction* schedule = TLEScheduledTransaction::create();
    TLETransaction* made = schedule->transaction();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(1, made->kind());
    EXPECT_TRUE(made->newRecord());
    EXPECT_EQ(nullptr, made->account());
    EXPECT_EQ(0, schedule->entryType());
    EXPECT_FALSE(schedule->date());

    // Saving the schedule saves its template first.
    schedule->save();
    EXPECT_FALSE(made->newRecord());
    EXPECT_EQ(std::vector<std::string>{std::to_string(made->identifier()) + "|1"},
              rowsOf(*db.db(), "SELECT s.transaction_id, t.kind FROM scheduled_transactions s JOIN transactions t "
                               "ON t.identifier = s.transaction_id"));

    // Given one, it makes none; deleting the schedule leaves the template.
    const size_t unsaved = TLETransaction::newObjects().size();
    TLEScheduledTransaction* given = TLEScheduledTransaction::create({}, {{"transaction", made}});
    EXPECT_EQ(made, given->transaction());
    EXPECT_EQ(unsaved, TLETransaction::newObjects().size());
    schedule->deleteRecord();
    EXPECT_FALSE(made->isDeleted());
}

TEST_F(TLEScheduledTransactionTest, CompareByNextDatePutsNoDateFirst)
{
    TLEScheduledTransaction* none = TLEScheduledTransaction::create();
    TLEScheduledTransaction* early = TLEScheduledTransaction::create({{"nextDate", Calendar::dateFromGmt(2023, 1, 1)}});
    TLEScheduledTransaction* late = TLEScheduledTransaction::create({{"nextDate", Calendar::dateFromGmt(2024, 1, 1)}});
    // The result is read by its sign. A schedule without a next date sorts ahead of a dated one
    // whichever side of the comparison it is on, as sorting needs.
    EXPECT_LT(none->compareByNextDate(*early), 0);
    EXPECT_LT(early->compareByNextDate(*late), 0);
    EXPECT_GT(late->compareByNextDate(*none), 0);
    EXPECT_EQ(0, early->compareByNextDate(*early));
}

TEST_F(TLEScheduledTransactionTest, SkippingCountsDownAndStepsFromTheNextDate)
{
    const Date next = Calendar::dateFromLocal(2023, 1, 31, 9, 0);
    const Date anchor = Calendar::dateFromLocal(2023, 1, 31);
    const Date farFuture = Calendar::distantFuture();
    // Each row gives the state before and after one skip from January 31. A monthly step lands on
    // midnight of February 28, since February 2023 has no 31st. The count goes from 3 to 2 and
    // from 1 to 0, while 65535 stays as it is. Frequency 0 moves the date to the distant future
    // exactly, whereas a repeating schedule whose count is used up goes beyond it. One that starts
    // at 0 drops to -1.
    struct Row {
        const char* name;
        int frequency, repeatCount;
        int repeatAfter;
        Date nextAfter;
        bool beyondFarFuture;
    } rows[] = {
        {"monthly, 3 left", 5, 3, 2, Calendar::dateFromLocal(2023, 2, 28), false},
        {"monthly, last one", 5, 1, 0, farFuture, true},
        {"monthly, until stopped", 5, 65535, 65535, Calendar::dateFromLocal(2023, 2, 28), false},
        {"once", 0, 65535, 65535, farFuture, false},
        {"once, counted", 0, 1, 0, farFuture, false},
        {"weekly, already ended", 1, 0, -1, farFuture, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TLEScheduledTransaction* schedule = makeSchedule(r.frequency, r.repeatCount, next, anchor);
        const int transactions = count("transactions");
        // The step runs from the schedule's own next date, not from the given one.
        schedule->skipForDate(Calendar::dateFromLocal(2023, 6, 5));
        EXPECT_EQ(r.repeatAfter, schedule->repeatCount());
        if (r.beyondFarFuture) {
            EXPECT_GT(*schedule->nextDate(), farFuture);
            EXPECT_TRUE(schedule->hasEnded());
        } else {
            EXPECT_EQ(r.nextAfter, *schedule->nextDate());
        }
        // Skipping posts nothing, so the number of transactions is unchanged. It saves the
        // schedule itself: the object has no pending change and the row already holds the new
        // values.
        EXPECT_EQ(transactions, count("transactions"));
        EXPECT_FALSE(schedule->hasModifiedData());
        EXPECT_EQ(seconds(anchor) + "|" + seconds(*schedule->nextDate()) + "|" + std::to_string(r.repeatAfter), row(schedule));
    }
}

TEST_F(TLEScheduledTransactionTest, AMissingNextDateCountsAsEnded)
{
    // With no next date there is nothing to step from, even though the count of 65535 would allow
    // repeats. The skip puts the date beyond the distant future and leaves the anchor empty,
    // because there was no date to store as one.
    TLEScheduledTransaction* schedule = makeSchedule(1, 65535, std::nullopt);
    EXPECT_TRUE(schedule->hasEnded());
    schedule->skipForDate(Calendar::dateFromLocal(2024, 1, 1));
    EXPECT_GT(*schedule->nextDate(), Calendar::distantFuture());
    EXPECT_FALSE(schedule->date());
    EXPECT_TRUE(schedule->hasEnded());
    EXPECT_FALSE(makeSchedule(1, 65535, Calendar::dateFromLocal(2024, 1, 1))->hasEnded());
}

TEST_F(TLEScheduledTransactionTest, TheFirstSkipStoresTheNextDateAsAnchor)
{
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone tz(zone);
        const Date first = Calendar::dateFromLocal(2024, 4, 10, 8, 30);
        TLEScheduledTransaction* schedule = makeSchedule(3, 65535, first);
        // No anchor is stored yet, so anchorDate() answers with the next date.
        ASSERT_EQ(first, schedule->anchorDate());
        Date previous = first;
        // Frequency 3 is twice a month: from April 10 the four skips give April 25, May 10, May 25
        // and June 10. The current time passed in has no influence on that. The last date is
        // midnight, though the first had 8:30.
        for (int i = 0; i < 4; ++i) {
            schedule->skipForDate(Date::now());
            EXPECT_GT(*schedule->nextDate(), previous);
            previous = *schedule->nextDate();
        }
        EXPECT_EQ(first, schedule->date());
        // The 10th and the 25th, whichever zone the epoch would have put on the 1st or the 31st.
        EXPECT_EQ(Calendar::dateFromLocal(2024, 6, 10), previous);
    }
}

TEST_F(TLEScheduledTransactionTest, AFailedSaveLeavesFileAndScheduleAsTheyWere)
{
    const Date next = Calendar::dateFromLocal(2023, 3, 15);
    TLEScheduledTransaction* schedule = makeSchedule(5, 3, next);
    const std::string before = row(schedule);
    // The schedule already has a row, yet a trigger on INSERT stops the skip, so saving a changed
    // record goes through an INSERT as well. If save() came to use UPDATE, this trigger would not
    // fire and the failure would have to be provoked in another way.
    db->execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON scheduled_transactions "
                "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    EXPECT_THROW(schedule->skipForDate(next), FeSqliteException);
    EXPECT_EQ(before, row(schedule));
    // The object goes back to its values from before the skip, with no anchor left over from the
    // attempt. Otherwise the retry below would count down from 2 instead of 3.
    EXPECT_EQ(next, schedule->nextDate());
    EXPECT_FALSE(schedule->date());
    EXPECT_EQ(3, schedule->repeatCount());
    EXPECT_FALSE(schedule->hasModifiedData());
    db->execute("DROP TRIGGER refuse");
    schedule->skipForDate(next);
    EXPECT_EQ(2, schedule->repeatCount());
}

TEST_F(TLEScheduledTransactionTest, SkippingNestsInAnOpenTransaction)
{
    const Date next = Calendar::dateFromLocal(2023, 3, 15);
    TLEScheduledTransaction* first = makeSchedule(5, 3, next);
    TLEScheduledTransaction* second = makeSchedule(1, 65535, next);
    {
        // This block ends without commit(), so leaving the scope rolls both skips back, although
        // each had finished its own save. Inside the block the first schedule already shows 2.
        FeTransaction transaction;
        first->skipForDate(next);
        second->skipForDate(next);
        EXPECT_EQ(2, first->repeatCount());
    }
    // Rolled back: both are read again from their rows.
    EXPECT_EQ(3, first->repeatCount());
    EXPECT_EQ(next, second->nextDate());
    {
        FeTransaction transaction;
        first->skipForDate(next);
        second->skipForDate(next);
        transaction.commit();
    }
    // Monthly goes from March 15 to April 15 and counts 3 down to 2; weekly goes to March 22 and
    // keeps 65535. The first column is the old next date, which the skip stored as the anchor.
    EXPECT_EQ(seconds(next) + "|" + seconds(Calendar::dateFromLocal(2023, 4, 15)) + "|2", row(first));
    EXPECT_EQ(seconds(next) + "|" + seconds(Calendar::dateFromLocal(2023, 3, 22)) + "|65535", row(second));
}

TEST_F(TLEScheduledTransactionTest, MergeReadersReadScheduleAndTemplateFromAnotherFile)
{
    // Records of the same identifiers in the desktop's own file.
    TLEScheduledTransaction* mine = makeSchedule(5, 3, Calendar::dateFromLocal(2023, 3, 15));
    // Both databases will hold a schedule 1 and a template 1, so the payee name is what tells the
    // templates apart. A reader that returned loaded records by identifier would give "Desktop"
    // where "Handheld" is expected.
    mine->transaction()->setPayeeName("Desktop");
    mine->transaction()->save();
    ASSERT_EQ(1, mine->identifier());
    ASSERT_EQ(1, mine->transaction()->identifier());

    auto handheld = FeSqlite::open(":memory:");
    handheld->execute(TLEScheduledTransaction::createTableSqlText());
    handheld->execute(TLETransaction::createTableSqlText());
    handheld->execute("INSERT INTO transactions (identifier, payee_name, amount, kind, deleted, modified) "
                      "VALUES (1, 'Handheld', 12.5, 1, 0, 1)");
    handheld->execute("INSERT INTO scheduled_transactions (identifier, uid, next_date, frequency, repeat_count, "
                      "transaction_id, deleted, modified) VALUES (1, x'0102030405060708', 700000000, 1, 4, 1, 0, 1)");
    const size_t mapped = TLEScheduledTransaction::existingObjects().size();
    const size_t mappedTransactions = TLETransaction::existingObjects().size();

    FeDetachedRecords owner;
    const std::vector<TLEScheduledTransaction*> theirs =
        FeBase::findAll<TLEScheduledTransaction>(handheld, "SELECT * FROM scheduled_transactions", owner);
    ASSERT_EQ(1u, theirs.size());
    TLEScheduledTransaction* read = theirs[0];
    EXPECT_NE(mine, read);
    EXPECT_EQ(4, read->repeatCount());
    EXPECT_EQ(Date::fromReference(700000000), read->nextDate());
    ASSERT_NE(nullptr, read->transaction());
    EXPECT_EQ("Handheld", read->transaction()->payeeName());
    EXPECT_TRUE(owner.contains(read->transaction()));
    EXPECT_FALSE(read->hasModifiedData());

    TLEScheduledTransaction* byIdentifier = TLEScheduledTransaction::find(1, handheld, owner);
    ASSERT_NE(nullptr, byIdentifier);
    EXPECT_NE(read, byIdentifier);
    EXPECT_EQ("Handheld", byIdentifier->transaction()->payeeName());

    EXPECT_EQ(mapped, TLEScheduledTransaction::existingObjects().size());
    EXPECT_EQ(mappedTransactions, TLETransaction::existingObjects().size());
    EXPECT_EQ(mine, TLEScheduledTransaction::find(1));
    EXPECT_EQ("Desktop", mine->transaction()->payeeName());
    EXPECT_EQ(3, mine->repeatCount());
}

namespace {

// Recording into the accounts of the transfer fixture (all three are checking accounts, type 0).
class TLEScheduledTransactionRecording : public tl::test::TransferFixture {
protected:
    ScopedTimeZone m_zone{"America/New_York"};

    // A saved schedule whose saved template lies in `account`.
    TLEScheduledTransaction* schedule(TLEAccount* account, TLETransactionType* type, double amount, int frequency,
                                      int repeatCount, Date nextDate, std::optional<Date> anchor = std::nullopt)
    {
        // The account makes the template, which ties the two together. Handing it to create() as
        // an object keeps the schedule from making a template of its own, which would have no
        // account.
        TLETransaction* templateTransaction = account->createScheduledTransaction();
        templateTransaction->setType(type);
        templateTransaction->setAmount(amount);
        templateTransaction->setPayeeName("Salary");
        templateTransaction->setMemo("monthly");
        templateTransaction->save();
        TLEScheduledTransaction* s = TLEScheduledTransaction::create({}, {{"transaction", templateTransaction}});
        s->setFrequency(frequency);
        s->setRepeatCount(repeatCount);
        s->setNextDate(nextDate);
        s->setDate(anchor);
        s->save();
        return s;
    }
    TLEClass* makeClass(const std::string& name)
    {
        TLEClass* c = TLEClass::create({{"name", name}});
        c->save();
        return c;
    }
    // The register rows of an account: date|amount|type|payee|memo|category|class|specific.
    std::vector<std::string> postings(TLEAccount* account)
    {
        // Kind 0 leaves the templates out, though they lie in the same account. Joining the names
        // turns identifiers into readable text, and the LEFT JOINs keep a posting that has no
        // category or class, with an empty text in that place. The date is cast to an integer to
        // match at().
        return rowsOf(*m_db.db(),
                      "SELECT CAST(t.date AS INTEGER), t.amount, IFNULL(y.name, ''), IFNULL(t.payee_name, ''), IFNULL(t.memo, ''), "
                      "IFNULL(c.name, ''), IFNULL(k.name, ''), IFNULL(t.specific, '') FROM transactions t "
                      "LEFT JOIN transaction_types y ON y.identifier = t.type_id "
                      "LEFT JOIN categories c ON c.identifier = t.category_id "
                      "LEFT JOIN classes k ON k.identifier = t.transaction_class_id "
                      "WHERE t.deleted = 0 AND t.kind = 0 AND t.account_id = " +
                          std::to_string(account->identifier()) + " ORDER BY t.identifier");
    }
    // Every row of every table a recording writes.
    std::vector<std::string> file()
    {
        std::vector<std::string> rows;
        for (const char* table : {"transactions", "splits", "accounts", "scheduled_transactions"})
            for (const std::string& row : rowsOf(*m_db.db(), std::string("SELECT * FROM ") + table + " ORDER BY identifier"))
                rows.push_back(std::string(table) + ": " + row);
        return rows;
    }
    // The account's cached list holds its templates too; the register transactions of it.
    static std::vector<TLETransaction*> registerOf(TLEAccount* account)
    {
        std::vector<TLETransaction*> out;
        for (TLETransaction* t : account->transactions())
            if (t->kind() == 0) out.push_back(t);
        return out;
    }
    static std::string at(Date date) { return std::to_string(static_cast<long long>(date.sinceReference())); }
};

}  // namespace

TEST_F(TLEScheduledTransactionRecording, RecordingPostsOneCopyDatedDAndStepsFromTheNextDate)
{
    // The day recorded, February 3, differs from the next date, January 31. The posting takes the
    // former, while the step starts from the latter and reaches February 28.
    const Date next = Calendar::dateFromLocal(2023, 1, 31, 9, 0);
    const Date anchor = Calendar::dateFromLocal(2023, 1, 31);
    const Date day = Calendar::dateFromLocal(2023, 2, 3, 12, 0);
    TLEClass* home = makeClass("Home");
    TLEScheduledTransaction* s = schedule(checking, withdrawal(), 42.5, 5, 3, next, anchor);
    s->transaction()->setCategory(food);
    s->transaction()->setTransactionClass(home);
    s->transaction()->save();

    EXPECT_TRUE(s->recordForDate(day));
    // The posting carries over the template's amount, type, payee, memo, category and class. The
    // final 1 is the check number, the first one drawn in this account.
    EXPECT_EQ(std::vector<std::string>{at(day) + "|42.5|Withdrawal|Salary|monthly|Food|Home|1"}, postings(checking));
    ASSERT_EQ(1u, registerOf(checking).size());
    EXPECT_EQ(at(day) + "|42.5", rowsOf(*m_db.db(), "SELECT CAST(date AS INTEGER), amount FROM transactions WHERE identifier = " +
                                                        std::to_string(registerOf(checking)[0]->identifier()))[0]);
    EXPECT_EQ(2, s->repeatCount());
    EXPECT_EQ(Calendar::dateFromLocal(2023, 2, 28), s->nextDate());
    EXPECT_EQ(anchor, s->date());
    EXPECT_FALSE(s->hasModifiedData());
    // The template stays a template.
    EXPECT_EQ(1, s->transaction()->kind());
    EXPECT_EQ(1, count("SELECT count(*) FROM transactions WHERE kind = 1"));
}

TEST_F(TLEScheduledTransactionRecording, RecordAndSkipCountDownAlike)
{
    const Date next = Calendar::dateFromLocal(2024, 5, 20, 9, 0);
    // The weekly step keeps the time, from May 20 9:00 to May 27 9:00, while the monthly one
    // arrives at midnight of June 20. The last of a counted series has no expected date, because
    // its next date is merely checked to be later than the distant future.
    struct Row {
        const char* name;
        int frequency, repeatCount, repeatAfter;
        std::optional<Date> nextAfter;  // none: beyond the far future
    } rows[] = {
        {"three left", 5, 3, 2, Calendar::dateFromLocal(2024, 6, 20)},
        {"the last one", 5, 1, 0, std::nullopt},
        {"until stopped", 1, 65535, 65535, Calendar::dateFromLocal(2024, 5, 27, 9, 0)},
        {"once", 0, 65535, 65535, Calendar::distantFuture()},
    };
    for (const Row& row : rows) {
        for (bool skip : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (skip ? ", skipped" : ", recorded"));
            // Made anew for both ways, so skipping and recording start from the same state.
            TLEScheduledTransaction* s = schedule(euro, deposit(), 10, row.frequency, row.repeatCount, next);
            const int before = count("SELECT count(*) FROM transactions WHERE kind = 0");
            if (skip)
                s->skipForDate(next);
            else
                EXPECT_TRUE(s->recordForDate(next));
            EXPECT_EQ(before + (skip ? 0 : 1), count("SELECT count(*) FROM transactions WHERE kind = 0"));
            EXPECT_EQ(row.repeatAfter, s->repeatCount());
            if (row.nextAfter)
                EXPECT_EQ(*row.nextAfter, s->nextDate());
            else
                EXPECT_GT(*s->nextDate(), Calendar::distantFuture());
        }
    }
}

TEST_F(TLEScheduledTransactionRecording, ATransferTemplatePostsTheTypeAndItsTwinTheOpposite)
{
    TLEClass* work = makeClass("Work");
    // With type 1, savings is no longer a checking account, so its twins get no check number and
    // the last column of its postings is empty.
    savings->setTypeIndex(1);
    savings->save();
    const Date day = Calendar::dateFromLocal(2024, 3, 1);

    // A deposit from savings into checking.
    TLEScheduledTransaction* whole = schedule(checking, deposit(), 100, 5, 65535, day);
    whole->transaction()->setCategory(savings->category());
    whole->transaction()->setTransactionClass(work);
    whole->transaction()->save();
    ASSERT_TRUE(whole->recordForDate(day));
    EXPECT_EQ(std::vector<std::string>{at(day) + "|100.0|Deposit|Salary|monthly|[Savings]|Work|1"}, postings(checking));
    // The twin mirrors the posting: Withdrawal for Deposit, the same amount and class, and the
    // category of the checking account. The memo is not carried over.
    EXPECT_EQ(std::vector<std::string>{at(day) + "|100.0|Withdrawal|Salary||[Checking]|Work|"}, postings(savings));

    // The same through a split of the template, whose slots 3 and 5 post as 0 and 1.
    TLEScheduledTransaction* split = schedule(checking, deposit(), 100, 5, 65535, day);
    split->transaction()->updateSplitAtIndex(3, savings->category(), work, std::string("part"), 60);
    split->transaction()->updateSplitAtIndex(5, food, nullptr, std::string("rest"), 40);
    split->transaction()->save();
    // The template has made no twin, although one of its splits is a transfer; the twin comes with
    // the posting.
    ASSERT_EQ(0, count("SELECT count(*) FROM transactions WHERE kind = 1 AND transfer_uid IS NOT NULL"));
    ASSERT_TRUE(split->recordForDate(day));
    TLETransaction* posted = registerOf(checking).back();
    // Category and class are empty here because the splits hold them. The 2 at the end is the
    // check number after the one the whole transfer took.
    EXPECT_EQ(at(day) + "|100.0|Deposit|Salary|monthly|||2", postings(checking).back());
    EXPECT_EQ((std::vector<std::string>{"0|part|60.0|[Savings]|Work", "1|rest|40.0|Food|"}),
              rowsOf(*m_db.db(), "SELECT s.split_index, s.memo, s.amount, IFNULL(c.name, ''), IFNULL(k.name, '') FROM splits s "
                                 "LEFT JOIN categories c ON c.identifier = s.category_id "
                                 "LEFT JOIN classes k ON k.identifier = s.split_class_id WHERE s.transaction_id = " +
                                     std::to_string(posted->identifier()) + " ORDER BY s.split_index"));
    EXPECT_EQ(at(day) + "|60.0|Withdrawal|Salary||[Checking]|Work|", postings(savings).back());
    // The twin points at split 0, the slot within the posting, and not at slot 3 of the template.
    EXPECT_EQ(std::vector<std::string>{"1|0"}, rowsOf(*m_db.db(), "SELECT split_transfer, split_transfer_index FROM transactions "
                                                                  "WHERE kind = 0 AND split_transfer = 1"));
}

TEST_F(TLEScheduledTransactionRecording, EveryPostingInACheckingAccountTakesTheNextCheckNumber)
{
    // Recording raises the account's number and then uses it: 1000 becomes 1001, even though the
    // posting is a deposit. Savings has type 1 and takes none.
    checking->setLastCheckNumber(1000);
    checking->save();
    savings->setTypeIndex(1);
    savings->save();
    const Date day = Calendar::dateFromLocal(2024, 3, 1);
    TLEScheduledTransaction* intoChecking = schedule(checking, deposit(), 5, 1, 65535, day);
    TLEScheduledTransaction* intoSavings = schedule(savings, deposit(), 5, 1, 65535, day);
    ASSERT_TRUE(intoChecking->recordForDate(day));
    ASSERT_TRUE(intoSavings->recordForDate(day));
    EXPECT_EQ("1001", registerOf(checking).back()->specific());
    // The account's row keeps its last number in the specific column. It has to be saved along
    // with the posting, or the number would be given out a second time once the account is read
    // again.
    EXPECT_EQ(std::vector<std::string>{"1001"},
              rowsOf(*m_db.db(), "SELECT specific FROM accounts WHERE identifier = " + std::to_string(checking->identifier())));
    EXPECT_EQ(1001, checking->lastCheckNumber());
    EXPECT_EQ(std::vector<std::string>{at(day) + "|5.0|Deposit|Salary|monthly|||"}, postings(savings));
}

TEST_F(TLEScheduledTransactionRecording, AFailedSaveLandsNothingAndKeepsMemoryInLine)
{
    checking->setLastCheckNumber(1000);
    checking->save();
    const Date day = Calendar::dateFromLocal(2024, 3, 1);
    TLEScheduledTransaction* whole = schedule(checking, deposit(), 100, 5, 3, day);
    whole->transaction()->setCategory(savings->category());
    whole->transaction()->save();
    TLEScheduledTransaction* split = schedule(checking, deposit(), 100, 5, 3, day);
    split->transaction()->updateSplitAtIndex(0, savings->category(), nullptr, std::string("part"), 60);
    split->transaction()->updateSplitAtIndex(1, food, nullptr, std::string("rest"), 40);
    split->transaction()->save();
    const std::vector<TLETransaction*> checkingList = checking->transactions();
    const std::vector<TLETransaction*> savingsList = savings->transactions();

    // At the schedule's save, the last write of the unit, and at the account's, the first.
    for (const char* table : {"scheduled_transactions", "accounts"}) {
        // When inserts into accounts are refused, recording stops near its beginning. When those
        // into scheduled_transactions are, the posting, its splits, the twin and the account have
        // been written already and must be undone. A whole transfer and a split transfer are tried
        // at both points.
        m_db->execute(std::string("CREATE TEMP TRIGGER refuse BEFORE INSERT ON ") + table +
                      " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        for (TLEScheduledTransaction* s : {whole, split}) {
            SCOPED_TRACE(std::string(table) + (s == whole ? ", whole transfer" : ", split transfer"));
            const std::vector<std::string> before = file();
            // Unsaved records count too: a posting, twin or split abandoned halfway must not stay
            // in the lists of new objects.
            const size_t newTransactions = TLETransaction::newObjects().size();
            const size_t newSplits = TLESplit::newObjects().size();
            EXPECT_THROW(s->recordForDate(day), FeSqliteException);
            EXPECT_EQ(before, file());
            EXPECT_EQ(3, s->repeatCount());
            EXPECT_EQ(day, s->nextDate());
            EXPECT_FALSE(s->date());
            EXPECT_FALSE(s->hasModifiedData());
            // The check number drawn for the attempt is given back, and the accounts' lists hold
            // the same pointers in the same order as before.
            EXPECT_EQ(1000, checking->lastCheckNumber());
            EXPECT_EQ(checkingList, checking->transactions());
            EXPECT_EQ(savingsList, savings->transactions());
            EXPECT_EQ(newTransactions, TLETransaction::newObjects().size());
            EXPECT_EQ(newSplits, TLESplit::newObjects().size());
        }
        // Dropped before the next pass, which creates a trigger of the same name.
        m_db->execute("DROP TRIGGER refuse");
    }
    // After four failed attempts this recording still gets 1001, so no number was used up, and
    // exactly one posting and one twin appear.
    ASSERT_TRUE(whole->recordForDate(day));
    ASSERT_EQ(1u, registerOf(checking).size());
    EXPECT_EQ(1u, registerOf(savings).size());
    EXPECT_EQ("1001", registerOf(checking)[0]->specific());
}

TEST_F(TLEScheduledTransactionRecording, RecordingIsRefusedWithoutTemplateOrLiveAccount)
{
    // Three ways to have no place for a posting: the template's account is deleted, the template
    // has no account, or there is no template. The account is deleted after its schedule was
    // saved, as the template could not be made in it otherwise with the state this case needs.
    TLEAccount* closed = account("Closed", usd);
    const Date day = Calendar::dateFromLocal(2024, 3, 1);
    TLEScheduledTransaction* inClosed = schedule(closed, deposit(), 5, 5, 3, day);
    closed->deleteRecord();
    TLEScheduledTransaction* withoutAccount = TLEScheduledTransaction::create({{"frequency", 5}, {"repeatCount", 3}, {"nextDate", day}});
    withoutAccount->save();
    TLEScheduledTransaction* withoutTemplate = schedule(checking, deposit(), 5, 5, 3, day);
    withoutTemplate->setTransaction(nullptr);
    withoutTemplate->save();

    for (TLEScheduledTransaction* s : {inClosed, withoutAccount, withoutTemplate}) {
        SCOPED_TRACE(s->identifier());
        const std::vector<std::string> before = file();
        // Refusal is a false result and not an exception. It leaves the file, the count and the
        // next date alone, so the schedule does not lose an occurrence that was not posted.
        EXPECT_FALSE(s->recordForDate(day));
        EXPECT_EQ(before, file());
        EXPECT_EQ(3, s->repeatCount());
        EXPECT_EQ(day, s->nextDate());
        EXPECT_FALSE(s->hasModifiedData());

        // Skipping needs neither template nor account, so such a schedule can still be moved on:
        // from 3 to 2 and from March 1 to April 1.
        s->skipForDate(day);
        EXPECT_EQ(2, s->repeatCount());
        EXPECT_EQ(Calendar::dateFromLocal(2024, 4, 1), s->nextDate());
        EXPECT_FALSE(s->hasModifiedData());
    }
    EXPECT_EQ(0, count("SELECT count(*) FROM transactions WHERE kind = 0"));
}

TEST_F(TLEScheduledTransactionRecording, ANewScheduleOnThe10thStepsForwardTwiceAMonth)
{
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone tz(zone);
        // Stops the clock at a chosen moment. createForAccount() takes the current time as the
        // next date, and the equality with Date::now() below needs that time to stand still.
        fe::ScopedManualClock clock(Calendar::dateFromLocal(2024, 4, 10, 8, 30));
        TLEScheduledTransaction* s = TLEScheduledTransaction::createForAccount(checking);
        TLETransaction* made = s->transaction();
        ASSERT_NE(nullptr, made);
        // The template is saved already but the schedule is not, so its frequency can be changed
        // below before its first save. It starts out monthly, with the count of 65535 that does
        // not run down and without an anchor.
        EXPECT_FALSE(made->newRecord());
        EXPECT_EQ(1, made->kind());
        EXPECT_EQ(checking, made->account());
        EXPECT_TRUE(s->newRecord());
        EXPECT_EQ(Date::now(), s->nextDate());
        EXPECT_EQ(5, s->frequency());
        EXPECT_EQ(65535, s->repeatCount());
        EXPECT_FALSE(s->date());
        EXPECT_EQ(0, s->entryType());
        EXPECT_EQ(0, s->alarmDaysBefore());

        s->setFrequency(3);
        made->setAmount(10);
        made->setType(withdrawal());
        s->save();
        const Date first = *s->nextDate();
        Date previous = first;
        // Each pass records on the schedule's own next date. Twice a month from April 10 gives
        // April 25, May 10, May 25 and June 10, and the first recording stores April 10 8:30 as
        // the anchor.
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(s->recordForDate(*s->nextDate()));
            EXPECT_GT(*s->nextDate(), previous);
            previous = *s->nextDate();
        }
        EXPECT_EQ(first, s->date());
        EXPECT_EQ(Calendar::dateFromLocal(2024, 6, 10), previous);
    }
    EXPECT_EQ(8, count("SELECT count(*) FROM transactions WHERE kind = 0"));
    EXPECT_EQ(8u, registerOf(checking).size());
}

TEST_F(TLEScheduledTransactionRecording, RecordingNestsInAnOpenTransaction)
{
    const Date day = Calendar::dateFromLocal(2024, 3, 1);
    TLEScheduledTransaction* first = schedule(euro, deposit(), 5, 1, 65535, day);
    TLEScheduledTransaction* second = schedule(euro, deposit(), 7, 1, 65535, day);
    {
        FeTransaction transaction;
        ASSERT_TRUE(first->recordForDate(day));
        ASSERT_TRUE(second->recordForDate(day));
        transaction.commit();
    }
    EXPECT_EQ(2u, postings(euro).size());
    {
        // Left without commit(): the posting of this block vanishes from the file, and the
        // schedule returns to March 8, the date after the committed recording, instead of staying
        // at March 15.
        FeTransaction transaction;
        ASSERT_TRUE(first->recordForDate(day));
    }
    EXPECT_EQ(2u, postings(euro).size());
    EXPECT_EQ(Calendar::dateFromLocal(2024, 3, 8), first->nextDate());
}
