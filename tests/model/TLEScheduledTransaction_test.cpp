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

using fe::Calendar;
using fe::Date;
using fe::ScopedTimeZone;
using tl::test::MigratedDatabase;
using tl::test::rowsOf;

namespace {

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
    EXPECT_EQ((std::vector<TLEScheduledTransaction*>{first, second}), TLEScheduledTransaction::findAllWithDeletedByUid(uid));
    EXPECT_EQ((std::vector<TLEScheduledTransaction*>{other, second}), TLEScheduledTransaction::scheduledTransactions());
}

TEST_F(TLEScheduledTransactionTest, FrequencyTexts)
{
    const char* expected[] = {"Once",    "Weekly",           "Every two weeks", "Twice a month", "Every four weeks",
                              "Monthly", "Every two months", "Quarterly",       "Twice a year",  "Annually"};
    for (int frequency = 0; frequency < 10; ++frequency) EXPECT_EQ(expected[frequency], TLEScheduledTransaction::frequencyText(frequency));
    EXPECT_EQ("", TLEScheduledTransaction::frequencyText(10));
    EXPECT_EQ("", TLEScheduledTransaction::frequencyText(-1));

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
        EXPECT_EQ(transactions, count("transactions"));
        EXPECT_FALSE(schedule->hasModifiedData());
        EXPECT_EQ(seconds(anchor) + "|" + seconds(*schedule->nextDate()) + "|" + std::to_string(r.repeatAfter), row(schedule));
    }
}

TEST_F(TLEScheduledTransactionTest, TheFirstSkipStoresTheNextDateAsAnchor)
{
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone tz(zone);
        const Date first = Calendar::dateFromLocal(2024, 4, 10, 8, 30);
        TLEScheduledTransaction* schedule = makeSchedule(3, 65535, first);
        ASSERT_EQ(first, schedule->anchorDate());
        Date previous = first;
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
    db->execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON scheduled_transactions "
                "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    EXPECT_THROW(schedule->skipForDate(next), FeSqliteException);
    EXPECT_EQ(before, row(schedule));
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
    EXPECT_EQ(seconds(next) + "|" + seconds(Calendar::dateFromLocal(2023, 4, 15)) + "|2", row(first));
    EXPECT_EQ(seconds(next) + "|" + seconds(Calendar::dateFromLocal(2023, 3, 22)) + "|65535", row(second));
}

TEST_F(TLEScheduledTransactionTest, MergeReadersReadScheduleAndTemplateFromAnotherFile)
{
    // Records of the same identifiers in the desktop's own file.
    TLEScheduledTransaction* mine = makeSchedule(5, 3, Calendar::dateFromLocal(2023, 3, 15));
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
