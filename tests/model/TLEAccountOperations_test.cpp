/*
 * Runs an account record's operations against a real SQLite file and checks both what the records
 * hold in memory and what the rows hold on disk. A test builds transactions through the fixture
 * helpers, calls one account operation, then compares lists, balances and SQL results. Balances
 * are answered by the register, so it has to exist before an account is asked for one. The failure
 * tests install a trigger that aborts one chosen write, then check that the file and the live
 * records are back where they were. Later tests cover downloaded transactions, which are matched,
 * filled from a payee and accepted, and reading accounts out of a second database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FeCalendar.h"
#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeLocalized.h"
#include "FeNotificationCenter.h"
#include "FeSqliteException.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLEPayee.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLRegister.h"
#include "TLOnlineLogin.h"
#include "TLStatementDetails.h"
#include "TLUid.h"
#include "TWDateRange.h"
#include "TransferFixture.h"

using fe::Calendar;
using fe::Date;

namespace {

// These are the numbers the status column stores. The cleared balance takes in both 1 and 2, the
// plain balance also takes in 0, and a void transaction counts in neither.
constexpr int kUncleared = 0;
constexpr int kCleared = 1;
constexpr int kReconciled = 2;
constexpr int kVoid = 3;

// Noon on 10 June 2024 in the tests' time zone.
Date day(int dayOfMonth = 10, int hour = 12) { return Calendar::dateFromLocal(2024, 6, dayOfMonth, hour); }

// The transfer fixture's file with a register over it and the clock at noon on 10 June 2024.
class TLEAccountOperationsTest : public tl::test::TransferFixture {
protected:
    // The base set-up runs first so that the register is built over an open file with its accounts
    // in place; TearDown undoes this in the opposite order, dropping the register while the file
    // is still there.
    void SetUp() override
    {
        TransferFixture::SetUp();
        reg = std::make_unique<TLRegister>();
    }
    void TearDown() override
    {
        reg.reset();
        TransferFixture::TearDown();
    }

    // A saved register transaction of the account.
    TLETransaction* saved(TLEAccount* account, double amount, TLETransactionType* type, int status = kUncleared,
                          Date date = day(), const std::string& payee = "Payee")
    {
        TLETransaction* t = transaction(account, amount, type, payee);
        // Status and date are set before the single save, so the row goes to the file once in its
        // final state. A test that changes more afterwards has to save again itself.
        t->setStatus(status);
        t->setDate(date);
        t->save();
        return t;
    }
    // A download as going online makes it: accepted 1, not yet saved.
    TLETransaction* download(double amount, TLETransactionType* type, Date date = day(), int checkNumber = 0,
                             const std::string& payee = "BANK TEXT")
    {
        // The record is left unsaved because matching and filling from a payee are tested on a
        // download before its first save. The caller saves it when the test needs it in the
        // account's lists.
        TLETransaction* t = checking->createTransaction(
            {{"amount", amount}, {"date", date}, {"status", kCleared}, {"accepted", 1}, {"payeeName", payee}}, {{"type", type}});
        // Zero stands for no check number, and then the setter is not called at all.
        if (checkNumber) t->setCheckNumber(checkNumber);
        return t;
    }
    // Amounts carry no sign, since the direction lies in the type: a withdrawal of 1 gives 1.0.
    // The order of the list is kept, so comparing the result checks the order as well as the
    // contents.
    static std::vector<double> amounts(const std::vector<TLETransaction*>& list)
    {
        std::vector<double> out;
        for (const TLETransaction* t : list) out.push_back(t->amount());
        return out;
    }
    // A match counts only when each side names the other; a uid set on one side alone gives false.
    static bool matched(const TLETransaction* a, const TLETransaction* b) { return a->matchUid() == b->uid() && b->matchUid() == a->uid(); }

    // As a member the clock is fixed before SetUp runs and stays fixed through TearDown. Tests
    // rely on this when they expect a default date to equal day() exactly.
    fe::ScopedManualClock clock{day()};
    std::unique_ptr<TLRegister> reg;
};

}  // namespace

// ---- Balances

TEST_F(TLEAccountOperationsTest, BalancesComeFromTheRegister)
{
    checking->setBeginningBalance(10.0);
    checking->save();
    saved(checking, 100.0, deposit(), kCleared);
    saved(checking, 20.0, withdrawal(), kUncleared);
    // The balance is 10 + 100 - 20 = 90. The cleared one leaves out the uncleared withdrawal: 10 +
    // 100 = 110.
    EXPECT_EQ(90.0, checking->balance());
    EXPECT_EQ(110.0, checking->clearedBalance());
    ASSERT_TRUE(checking->balanceAsMoney().has_value());
    EXPECT_EQ(fe::Decimal(90), checking->balanceAsMoney()->amount());
    EXPECT_EQ(fe::Decimal(110), checking->clearedBalanceAsMoney()->amount());
    ASSERT_TRUE(checking->balanceAsMoneyString().has_value());
    EXPECT_EQ(checking->balanceAsMoney()->styledValue().text, checking->balanceAsMoneyString()->text);

    // An account the register does not hold.
    TLEAccount* unsaved = TLEAccount::create({{"name", "New"}});
    // Without an entry in the register the plain balances fall back to zero, while the money forms
    // are empty. A caller must test the optional before reading an amount from it.
    EXPECT_EQ(0.0, unsaved->balance());
    EXPECT_EQ(0.0, unsaved->clearedBalance());
    EXPECT_FALSE(unsaved->balanceAsMoney().has_value());
    EXPECT_FALSE(unsaved->balanceAsMoneyString().has_value());
}

// An ending balance is reached by shifting the beginning balance and leaving the transactions
// alone. The first argument chooses which balance is meant: 0 the full one, 1 the cleared one, and
// 2 changes nothing.
TEST_F(TLEAccountOperationsTest, SetEndingBalanceMovesTheBeginningBalance)
{
    checking->setBeginningBalance(10.0);
    checking->save();
    saved(checking, 90.0, deposit(), kUncleared);
    ASSERT_EQ(100.0, checking->balance());
    checking->setEndingBalance(0, 150.0);
    // The transactions add up to 90, so an ending balance of 150 needs a beginning balance of 150
    // - 90 = 60.
    EXPECT_EQ(60.0, checking->beginningBalance());
    EXPECT_EQ(150.0, checking->balance());
    // The new beginning balance is already in the file, although the test made no save call of its
    // own after setEndingBalance.
    EXPECT_EQ((std::vector<std::string>{"60.0"}), tl::test::rowsOf(*m_db.db(), "SELECT beginning_balance FROM accounts WHERE name = 'Checking'"));

    // The cleared balance is the beginning balance alone here.
    checking->setEndingBalance(1, 0.3);
    // The comparison is exact on purpose. Working it out in doubles as 60 + (0.3 - 60) would give
    // a value slightly below 0.3 and fail here.
    EXPECT_EQ(0.3, checking->beginningBalance());
    EXPECT_EQ(0.3, checking->clearedBalance());
    checking->setEndingBalance(2, 1000.0);
    EXPECT_EQ(0.3, checking->beginningBalance());
}

// ---- Transfers

TEST_F(TLEAccountOperationsTest, TransferToMakesBothSidesWithTheStatus)
{
    TLETransaction* out = checking->transferTo(euro, day(), 100.0, "Bureau", kCleared);
    ASSERT_NE(nullptr, out);
    EXPECT_FALSE(out->newRecord());
    EXPECT_EQ(withdrawal(), out->type());
    // The category of the other account is what marks a transaction as a transfer. The twin in
    // turn carries the category of the account the money came from, shown as [Checking] below.
    EXPECT_EQ(euro->category(), out->category());
    TLETransaction* twin = out->transferTransaction();
    ASSERT_NE(nullptr, twin);
    EXPECT_FALSE(twin->newRecord());
    EXPECT_EQ(euro, twin->account());
    EXPECT_EQ(deposit(), twin->type());
    EXPECT_EQ(kCleared, out->status());
    EXPECT_EQ(kCleared, twin->status());
    EXPECT_EQ((std::vector<std::string>{"100.0|Withdrawal|[Euro]|Bureau"}), rowsIn(checking));
    // The twin is in the currency of its own account: 100 leaves Checking and 80 arrives in Euro.
    // The same rate gives 40 to 32 and 10 to 8 in later tests.
    EXPECT_EQ((std::vector<std::string>{"80.0|Deposit|[Checking]|Bureau"}), rowsIn(euro));
    // Both sides were given the cleared status, so each account's cleared balance moves at once,
    // down by 100 here and up by 80 there.
    EXPECT_EQ(-100.0, checking->clearedBalance());
    EXPECT_EQ(80.0, euro->clearedBalance());
}

TEST_F(TLEAccountOperationsTest, AFailedTransferLeavesNothing)
{
    // Only the twin in Savings has Checking's category, so the trigger stops the twin's insert and
    // not the withdrawal's. RAISE(ABORT) undoes just the failing statement, so anything written
    // before it goes away only if the whole transfer is rolled back.
    m_db->execute("CREATE TRIGGER fail BEFORE INSERT ON transactions WHEN NEW.category_id = " +
                  std::to_string(checking->category()->identifier()) + " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_THROW(checking->transferTo(savings, day(), 5.0, "Me", kUncleared), FeSqliteException);
    EXPECT_EQ(0, liveTransactions());
    // Rolling back the file is not enough: the two records made in memory must also leave the list
    // of new objects and both accounts' lists, or a later save could write half a transfer.
    EXPECT_TRUE(TLETransaction::newObjects().empty());
    EXPECT_TRUE(checking->transactions().empty());
    EXPECT_TRUE(savings->transactions().empty());
}

// A transaction needs an account that has been saved. Each of the three ways to make one throws
// InternalInconsistency instead of making a record tied to an account without a row.
TEST_F(TLEAccountOperationsTest, AnUnsavedAccountMakesNoTransactions)
{
    TLEAccount* unsaved = TLEAccount::create({{"name", "New"}});
    EXPECT_THROW(unsaved->transferTo(checking, day(), 1.0, "x", 0), fe::InternalInconsistency);
    EXPECT_THROW(unsaved->createAdjustment(1.0), fe::InternalInconsistency);
    EXPECT_THROW(unsaved->createTransaction(), fe::InternalInconsistency);
}

// ---- Lists

TEST_F(TLEAccountOperationsTest, ListsHoldRegisterTransactionsByState)
{
    TLETransaction* uncleared = saved(checking, 1.0, withdrawal(), kUncleared, day(1));
    saved(checking, 2.0, deposit(), kCleared, day(9));
    saved(checking, 3.0, withdrawal(), kReconciled, day(3));
    saved(checking, 4.0, withdrawal(), kVoid, day(4));
    TLETransaction* downloadedLater = download(5.0, withdrawal(), day(8));
    downloadedLater->save();
    TLETransaction* downloadedEarlier = download(6.0, withdrawal(), day(2));
    // Only the download names its partner here. That is enough to put it in matchedTransactions,
    // while the entry it names stays among the potential matches.
    downloadedEarlier->setMatchUid(uncleared->uid());
    downloadedEarlier->save();
    TLETransaction* accepted = saved(checking, 7.0, deposit(), kCleared, day(5));
    accepted->setAccepted(2);
    accepted->save();
    // Neither a schedule's template nor a payee's memorized transaction is listed, whatever its state.
    TLETransaction* model = checking->createScheduledTransaction();
    model->setStatus(kCleared);
    model->setAccepted(1);
    model->setDate(day(1));
    model->save();
    TLETransaction* deleted = saved(checking, 8.0, withdrawal(), kCleared, day(6));
    // This one lies on 6 June, inside the date range tested below, so it would show up there if
    // deleted transactions were not left out.
    deleted->deleteWithTransfer();
    // Not saved: not in the account's list yet.
    transaction(checking, 9.0, deposit())->setStatus(kCleared);

    // The order is that in which the transactions were made, not that of their dates, which are 9,
    // 8, 2 and 5 June for these four.
    EXPECT_EQ((std::vector<double>{2.0, 5.0, 6.0, 7.0}), amounts(checking->transactionsWithStatus(kCleared)));
    EXPECT_EQ((std::vector<double>{2.0, 5.0, 6.0, 7.0}), amounts(checking->clearedTransactions()));
    EXPECT_EQ((std::vector<double>{3.0}), amounts(checking->reconciledTransactions()));
    EXPECT_EQ((std::vector<double>{1.0, 2.0, 5.0, 6.0, 7.0}), amounts(checking->unreconciledTransactions()));
    // Leaves out the downloads still waiting, 5.0 and 6.0, and also 7.0, which was accepted
    // earlier. What remains are entries that never came from a download and are not reconciled.
    EXPECT_EQ((std::vector<double>{1.0, 2.0}), amounts(checking->potentialMatchTransactions()));
    // Unlike the other lists this one follows the date: 6.0 of 2 June comes before 5.0 of 8 June,
    // although it was made later.
    EXPECT_EQ((std::vector<double>{6.0, 5.0}), amounts(checking->downloadedTransactions()));
    EXPECT_EQ((std::vector<double>{6.0}), amounts(checking->matchedTransactions()));
    // From the start of 3 June to the end of 8 June this takes 3.0, 4.0, 5.0 and 7.0. Status plays
    // no part, so the void 4.0 is in, while 1.0, 6.0 and 2.0 fall on 1, 2 and 9 June, outside the
    // range.
    EXPECT_EQ((std::vector<double>{3.0, 4.0, 5.0, 7.0}),
              amounts(checking->transactionsInDateRange(TWDateRange(day(3, 0), Calendar::endOfDay(2024, 6, 8)))));
    EXPECT_TRUE(savings->transactionsWithStatus(kCleared).empty());
}

// ---- Purging

TEST_F(TLEAccountOperationsTest, PurgesKeepTheBalance)
{
    checking->setBeginningBalance(100.0);
    checking->save();
    saved(checking, 10.0, withdrawal(), kUncleared, day(1));
    saved(checking, 20.0, withdrawal(), kCleared, day(2));
    TLETransaction* reconciled = saved(checking, 30.0, deposit(), kReconciled, day(3));
    saved(checking, 40.0, withdrawal(), kVoid, day(4));
    // The sum is 100 - 10 - 20 + 30 = 100 with the void 40 left out. The cleared balance skips the
    // 10 and gives 110.
    ASSERT_EQ(100.0, checking->balance());
    ASSERT_EQ(110.0, checking->clearedBalance());

    // Status 1 only: the reconciled one stays.
    checking->purgeCleared();
    // The purged withdrawal of 20 is taken into the beginning balance, 100 - 20 = 80, which is why
    // both balances below stay as they were.
    EXPECT_EQ(80.0, checking->beginningBalance());
    EXPECT_EQ(100.0, checking->balance());
    EXPECT_EQ(110.0, checking->clearedBalance());
    EXPECT_EQ((std::vector<double>{10.0, 30.0, 40.0}), amounts(checking->transactions()));
    EXPECT_FALSE(reconciled->isDeleted());

    checking->purgeReconciled();
    // The reconciled deposit moves in as well: 80 + 30 = 110. Only the uncleared 10 still counts
    // as a transaction, so the balance is still 100.
    EXPECT_EQ(110.0, checking->beginningBalance());
    EXPECT_EQ(100.0, checking->balance());

    // An uncleared one moves into the beginning balance, so the cleared balance changes; a void one
    // carries nothing.
    checking->purgeTransactions(checking->unreconciledTransactions());
    EXPECT_EQ(100.0, checking->beginningBalance());
    EXPECT_EQ(100.0, checking->balance());
    EXPECT_EQ(100.0, checking->clearedBalance());
    // Only the void 40 is left at this point, so the purge removes it and the beginning balance
    // stays at 100.
    checking->purgeTransactions(checking->transactions());
    EXPECT_EQ(100.0, checking->beginningBalance());
    // The stored balance agrees with the one in memory; this helper reports it in hundredths, so
    // 100.0 reads as 10000.
    EXPECT_EQ(10000, fileBalance(checking));
    EXPECT_TRUE(checking->transactions().empty());

    // A schedule's template is never purged, even when handed over.
    TLETransaction* model = checking->createScheduledTransaction();
    model->setAmount(5.0);
    model->setStatus(kCleared);
    model->save();
    checking->purgeCleared();
    checking->purgeTransactions({model});
    EXPECT_FALSE(model->isDeleted());
    EXPECT_EQ(100.0, checking->beginningBalance());
}

// The cutoff is a moment and not a day. With 11:00 on 10 June, the entry of 10:00 that day goes
// and the one of noon stays; cutting the limit to midnight would keep both.
TEST_F(TLEAccountOperationsTest, PurgeBeforeKeepsTheTimeOfDay)
{
    saved(checking, 1.0, withdrawal(), kUncleared, day(10, 10));
    saved(checking, 2.0, withdrawal(), kUncleared, day(10, 12));
    saved(checking, 3.0, withdrawal(), kUncleared, day(1, 0));
    checking->purgeBefore(day(10, 11));
    EXPECT_EQ((std::vector<double>{2.0}), amounts(checking->transactions()));
    // The two purged withdrawals leave 0 - 1 - 3 = -4 as the beginning balance.
    EXPECT_EQ(-4.0, checking->beginningBalance());
}

// The other account must keep its money when one side is purged. The twin therefore stays as an
// ordinary transaction without a category or a link, since both would point at a record that is
// gone.
TEST_F(TLEAccountOperationsTest, PurgingOneSideOfATransferDetachesTheOther)
{
    TLETransaction* out = checking->transferTo(savings, day(1), 25.0, "Me", kReconciled);
    TLETransaction* twin = out->transferTransaction();
    TLETransaction* split = transaction(checking, 30.0, withdrawal());
    split->setDate(day(2));
    split->setStatus(kReconciled);
    // A split can hold a transfer in one of its lines, and its twin must be detached too, not only
    // that of a plain transfer.
    split->updateSplitAtIndex(0, euro->category(), nullptr, std::nullopt, 10.0);
    split->updateSplitAtIndex(1, food, nullptr, std::nullopt, 20.0);
    split->save();
    checking->purgeReconciled();
    EXPECT_TRUE(checking->transactions().empty());
    // Both withdrawals go into the beginning balance whole, -25 - 30 = -55, including the split's
    // line that is not a transfer.
    EXPECT_EQ(-55.0, checking->beginningBalance());
    EXPECT_EQ((std::vector<std::string>{"25.0|Deposit||Me"}), rowsIn(savings));
    EXPECT_EQ(std::nullopt, twin->transferUid());
    // This is the twin of the split's first line: 10 converted to 8, now with an empty category.
    EXPECT_EQ((std::vector<std::string>{"8.0|Deposit||Payee"}), rowsIn(euro));
    EXPECT_EQ(25.0, savings->balance());
    EXPECT_EQ(8.0, euro->balance());
}

TEST_F(TLEAccountOperationsTest, APurgeOfAThousandRecomputesOnceAtTheEnd)
{
    checking->setBeginningBalance(5000.0);
    checking->save();
    // Even steps deposit and odd ones withdraw, so 500 times 1.25 cancels 500 times 1.25 and the
    // beginning balance must end where it began. The value 1.25 is exact in binary, so a thousand
    // additions leave no rounding error to spoil the exact comparison.
    for (int i = 0; i < 1000; ++i) saved(checking, 1.25, i % 2 ? withdrawal() : deposit(), kCleared, day(1).addingSeconds(i));
    saved(checking, 7.0, withdrawal(), kUncleared);
    ASSERT_EQ(4993.0, checking->balance());
    int announced = 0;
    fe::ObserverToken token = reg->addBalancesObserver([&announced](const fe::Notification&) { ++announced; });
    checking->purgeCleared();
    // Each class-level change at the end announces the two master balances once.
    EXPECT_GT(announced, 0);
    // The bound is small and does not depend on how many were purged. Recomputing for each record
    // would announce something in the order of a thousand times.
    EXPECT_LE(announced, 4);
    EXPECT_EQ(4993.0, checking->balance());
    EXPECT_EQ(5000.0, checking->beginningBalance());
    EXPECT_EQ(1u, checking->transactions().size());
    EXPECT_EQ(1, liveTransactions());
}

TEST_F(TLEAccountOperationsTest, APurgeFailingHalfwayLeavesFileAndRecordsAsTheyWere)
{
    checking->setBeginningBalance(100.0);
    checking->save();
    std::vector<TLETransaction*> list;
    // These withdrawals are 1 to 6, together 21. They lie a second apart so that their order by
    // date is definite too.
    for (int i = 0; i < 6; ++i) list.push_back(saved(checking, 1.0 + i, withdrawal(), kCleared, day(1).addingSeconds(i)));
    TLETransaction* out = checking->transferTo(savings, day(2), 25.0, "Me", kCleared);
    TLETransaction* twin = out->transferTransaction();
    list.push_back(out);
    // The failure is tied to the last entry of the list, so the earlier ones and the transfer
    // stand before it and have to be restored if the purge has already reached them.
    TLETransaction* last = saved(checking, 9.0, withdrawal(), kCleared, day(3));
    list.push_back(last);
    // Whole rows are compared, so a flag or a link left changed in any column of these three
    // tables shows up, not only a wrong balance.
    const std::vector<std::string> tables = {"SELECT * FROM transactions ORDER BY identifier", "SELECT * FROM accounts ORDER BY identifier",
                                             "SELECT * FROM splits ORDER BY identifier"};
    std::vector<std::vector<std::string>> before;
    for (const std::string& sql : tables) before.push_back(tl::test::rowsOf(*m_db.db(), sql));
    const std::vector<TLETransaction*> listBefore = checking->transactions();
    // The modified flag is remembered along with the value: putting back 100.0 but leaving the
    // flag set would make the account look edited.
    const bool flag = checking->beginningBalanceModified();
    const double balance = checking->balance();
    const double cleared = checking->clearedBalance();
    // The trigger fires when this one row is marked as deleted, which the purge does with an
    // UPDATE. Other columns and other rows can still be written.
    m_db->execute("CREATE TRIGGER fail BEFORE UPDATE OF deleted ON transactions WHEN NEW.identifier = " +
                  std::to_string(last->identifier()) + " AND NEW.deleted = 1 BEGIN SELECT RAISE(ABORT, 'injected'); END");

    EXPECT_THROW(checking->purgeCleared(), FeSqliteException);

    for (size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(before[i], tl::test::rowsOf(*m_db.db(), tables[i])) << tables[i];
    EXPECT_EQ(100.0, checking->beginningBalance());
    EXPECT_EQ(flag, checking->beginningBalanceModified());
    for (TLETransaction* t : list) EXPECT_FALSE(t->isDeleted());
    // Sorting by address gives both lists the same arbitrary order, so this compares only which
    // records are present. The order itself is checked further down.
    std::vector<TLETransaction*> listAfter = checking->transactions();
    std::sort(listAfter.begin(), listAfter.end());
    std::vector<TLETransaction*> expected = listBefore;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listAfter);
    // Purging a transfer detaches its twin, so undoing it must put back both categories, the uid
    // and the link between the live records.
    EXPECT_EQ(savings->category(), out->category());
    EXPECT_EQ(checking->category(), twin->category());
    EXPECT_EQ(out->uid(), twin->transferUid());
    EXPECT_EQ(twin, out->transferTransaction());
    EXPECT_EQ(balance, checking->balance());
    EXPECT_EQ(cleared, checking->clearedBalance());
    EXPECT_EQ(25.0, savings->balance());

    // The lists keep their order for the walks that rely on it.
    EXPECT_EQ(list, checking->clearedTransactions());
    // With the trigger gone the same call goes through, which shows that the failed try left no
    // open transaction or half-changed state in the way.
    m_db->execute("DROP TRIGGER fail");
    checking->purgeCleared();
    EXPECT_TRUE(checking->transactions().empty());
    // Beginning from 100, the six small withdrawals take 21, the transfer 25 and the last one 9,
    // which leaves 45.
    EXPECT_EQ(100.0 - 21.0 - 25.0 - 9.0, checking->beginningBalance());
}

// ---- Reconciliation

TEST_F(TLEAccountOperationsTest, StatementDetailsFollowTheReconciliation)
{
    checking->setBeginningBalance(42.0);
    TLStatementDetails first = checking->statementDetails();
    // Before any reconciliation the statement begins with the account's beginning balance, has no
    // ending balance yet and takes the current time as its date.
    EXPECT_EQ(TLStatementDetails::kNeverReconciled, first.status());
    EXPECT_EQ(42.0, first.beginningBalance());
    EXPECT_EQ(0.0, first.endingBalance());
    EXPECT_EQ(day(), first.statementDate());

    TLETransaction* ticked = saved(checking, 10.0, withdrawal(), kCleared);
    ticked->setPendingReconcileAndSave(true);
    TLETransaction* other = saved(checking, 11.0, withdrawal(), kCleared);
    TLETransaction* model = checking->createScheduledTransaction();
    // A schedule's template with the tick set is planted here to show that finishing picks up
    // register transactions only; it must keep both its tick and its status.
    model->setPendingReconcile(true);
    model->save();
    checking->setCurrentBeginningBalance(42.0);
    checking->setCurrentEndingBalance(500.0);
    checking->setCurrentStatementDate(day(5, 9));
    TLStatementDetails running = checking->statementDetails();
    // The values entered for the current statement make the account count as reconciling, and the
    // details then come from these values, not from the defaults seen above.
    EXPECT_EQ(TLStatementDetails::kReconciling, running.status());
    EXPECT_EQ(42.0, running.beginningBalance());
    EXPECT_EQ(500.0, running.endingBalance());
    EXPECT_EQ(day(5, 9), running.statementDate());

    // Finishing turns each ticked register transaction into a reconciled one and removes its tick.
    // It then moves the current statement's date and ending balance to the last ones and clears
    // the current fields, saving the account as well.
    checking->finishReconcile();
    EXPECT_EQ(kReconciled, ticked->status());
    EXPECT_FALSE(ticked->pendingReconcile());
    // This one was cleared but not ticked, and the tick alone decides.
    EXPECT_EQ(kCleared, other->status());
    EXPECT_TRUE(model->pendingReconcile());
    EXPECT_EQ(kUncleared, model->status());
    EXPECT_FALSE(checking->hasModifiedData());
    EXPECT_EQ((std::vector<std::string>{"2|0"}),
              tl::test::rowsOf(*m_db.db(), "SELECT status, pending_reconcile FROM transactions WHERE identifier = " +
                                               std::to_string(ticked->identifier())));
    TLStatementDetails after = checking->statementDetails();
    EXPECT_EQ(TLStatementDetails::kReconciledBefore, after.status());
    // The next statement starts where the last one ended, at 500, and its date is proposed as a
    // month after 5 June at the same hour.
    EXPECT_EQ(500.0, after.beginningBalance());
    EXPECT_EQ(0.0, after.endingBalance());
    EXPECT_EQ(Calendar::dateFromLocal(2024, 7, 5, 9), after.statementDate());
    EXPECT_EQ(0.0, checking->currentBeginningBalance());
    EXPECT_EQ(0.0, checking->currentEndingBalance());
    EXPECT_EQ(std::nullopt, checking->currentStatementDate());
    EXPECT_EQ(day(5, 9), checking->lastStatementClosingDate());
    EXPECT_EQ(500.0, checking->lastEndingBalance());
}

TEST_F(TLEAccountOperationsTest, AFailedFinishReconcileLeavesTheStatementUnderWay)
{
    TLETransaction* ticked = saved(checking, 10.0, withdrawal(), kCleared);
    ticked->setPendingReconcileAndSave(true);
    checking->setCurrentEndingBalance(500.0);
    checking->setCurrentStatementDate(day(5, 9));
    // The trigger is on INSERT because saving an account writes its row that way even when the row
    // exists. The condition picks the write that carries the finished statement.
    m_db->execute("CREATE TRIGGER fail BEFORE INSERT ON accounts WHEN NEW.last_ending_balance = 500 "
                  "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_THROW(checking->finishReconcile(), FeSqliteException);
    // The ticked transaction and the account change together or not at all. If one stayed
    // reconciled while the statement was still open, its tick would be lost for the second try.
    EXPECT_EQ(kCleared, ticked->status());
    EXPECT_TRUE(ticked->pendingReconcile());
    EXPECT_EQ(500.0, checking->currentEndingBalance());
    EXPECT_EQ(day(5, 9), checking->currentStatementDate());
    EXPECT_EQ(std::nullopt, checking->lastStatementClosingDate());
    EXPECT_EQ(TLStatementDetails::kReconciling, checking->statementDetails().status());
    EXPECT_EQ((std::vector<std::string>{"1|1"}),
              tl::test::rowsOf(*m_db.db(), "SELECT status, pending_reconcile FROM transactions WHERE identifier = " +
                                               std::to_string(ticked->identifier())));
}

TEST_F(TLEAccountOperationsTest, TheNextClosingDateIsOneCalendarMonthLater)
{
    // With no earlier closing date there is nothing to add a month to, so the current time is
    // returned.
    EXPECT_EQ(day(), checking->calculateNextClosingDate());
    // The local time of day is kept and the day is cut to the length of the next month: 31 January
    // becomes 29 February in 2024 and 28 February in 2023. December runs over into January of the
    // next year.
    struct Case {
        Date last;
        Date next;
    } cases[] = {
        {Calendar::dateFromLocal(2024, 1, 31, 10), Calendar::dateFromLocal(2024, 2, 29, 10)},
        {Calendar::dateFromLocal(2023, 1, 31, 10), Calendar::dateFromLocal(2023, 2, 28, 10)},
        {Calendar::dateFromLocal(2024, 12, 15, 23, 30), Calendar::dateFromLocal(2025, 1, 15, 23, 30)},
        // Across the change to summer time: the same local time.
        {Calendar::dateFromLocal(2024, 3, 10, 12), Calendar::dateFromLocal(2024, 4, 10, 12)},
    };
    for (const Case& c : cases) {
        checking->setLastStatementClosingDate(c.last);
        EXPECT_EQ(c.next, checking->calculateNextClosingDate());
    }
}

TEST_F(TLEAccountOperationsTest, AdjustmentsAreReconciledAndMakeUpTheDifference)
{
    // The adjustment takes its payee from the translator when it is made. The translator is shared
    // by the whole program, so it is reset right after the two calls, before a failed check could
    // leave it in place for other tests.
    fe::setTranslator([](const std::string& english) { return english == "Reconcile Adjustment" ? "Ajustement" : english; });
    TLETransaction* plus = checking->createAdjustment(12.5);
    TLETransaction* minus = checking->createAdjustment(-12.5);
    fe::setTranslator(nullptr);
    // The sign of the argument picks the type and the stored amount is positive: 12.5 makes a
    // withdrawal and -12.5 a deposit.
    EXPECT_EQ((std::vector<std::string>{"12.5|Withdrawal||Ajustement", "12.5|Deposit||Ajustement"}), rowsIn(checking));
    for (TLETransaction* t : {plus, minus}) {
        EXPECT_FALSE(t->newRecord());
        EXPECT_EQ(kReconciled, t->status());
        EXPECT_EQ(day(), t->date());
    }
    EXPECT_EQ(0.0, checking->clearedBalance());
}

// ---- Downloaded transactions

TEST_F(TLEAccountOperationsTest, MatchingTable)
{
    // What the local candidate is besides its values.
    enum class Local { Entered, AlreadyMatched, Template };
    // One row describes a local entry, a download dated day() and whether the two should find each
    // other. Rows that leave out the last field get an ordinary entered transaction.
    struct Case {
        const char* name;
        double localAmount;
        TLETransactionType* localType;
        int localStatus;
        double localOffset;  // seconds from the download's date
        int localCheck;
        double downloadAmount;
        TLETransactionType* downloadType;
        int downloadCheck;
        bool matches;
        Local local = Local::Entered;
    };
    // The window is a day either way with both ends included: 86400 seconds off still matches and
    // 86401 does not.
    const double kDay = 86400;
    // A credit type with the check flag set shows that check flags and numbers are compared for
    // debits only. Its entry has number 1001 and still matches a plain deposit without one.
    TLETransactionType* checkDeposit = TLETransactionType::create({{"name", "Check Deposit"}, {"debitType", false}, {"checkType", true}});
    checkDeposit->save();
    // Amounts are compared in hundredths, so 33.3333 and 33.33 agree, while 10.005 and 10.0 do
    // not. For debits both sides must be checks with the same number or neither may be a check.
    const Case cases[] = {
        {"uncleared withdrawal within a day", 50.0, withdrawal(), kUncleared, -kDay, 0, 50.0, withdrawal(), 0, true},
        {"a day later, the window's end", 50.0, withdrawal(), kCleared, kDay, 0, 50.0, withdrawal(), 0, true},
        {"reconciled", 50.0, withdrawal(), kReconciled, 0, 0, 50.0, withdrawal(), 0, false},
        {"void", 50.0, withdrawal(), kVoid, 0, 0, 50.0, withdrawal(), 0, false},
        {"a deposit", 50.0, deposit(), kUncleared, 0, 0, 50.0, withdrawal(), 0, false},
        {"two deposits", 50.0, deposit(), kUncleared, 0, 0, 50.0, deposit(), 0, true},
        {"already matched", 50.0, withdrawal(), kUncleared, 0, 0, 50.0, withdrawal(), 0, false, Local::AlreadyMatched},
        {"two days away", 50.0, withdrawal(), kUncleared, 2 * kDay, 0, 50.0, withdrawal(), 0, false},
        {"just over a day before", 50.0, withdrawal(), kUncleared, -kDay - 1, 0, 50.0, withdrawal(), 0, false},
        {"another amount", 50.01, withdrawal(), kUncleared, 0, 0, 50.0, withdrawal(), 0, false},
        {"checks of the same number", 20.0, check(), kUncleared, 0, 1001, 20.0, check(), 1001, true},
        {"checks of other numbers", 20.0, check(), kUncleared, 0, 1001, 20.0, check(), 1002, false},
        {"a local check", 20.0, check(), kUncleared, 0, 1001, 20.0, withdrawal(), 0, false},
        {"a downloaded check", 20.0, withdrawal(), kUncleared, 0, 0, 20.0, check(), 1001, false},
        {"two credits whatever their check flags", 20.0, checkDeposit, kUncleared, 0, 1001, 20.0, deposit(), 0, true},
        {"a schedule's template of the same date and amount", 50.0, withdrawal(), kUncleared, 0, 0, 50.0, withdrawal(), 0,
         false, Local::Template},
        // 100 / 3 as a conversion leaves it, against the bank's figure, both ways round.
        {"a converted amount in hundredths", 33.333333333333336, withdrawal(), kUncleared, 0, 0, 33.33, withdrawal(), 0, true},
        {"a converted download in hundredths", 33.33, withdrawal(), kUncleared, 0, 0, 33.333333333333336, withdrawal(), 0, true},
        {"half a hundredth apart", 10.005, withdrawal(), kUncleared, 0, 0, 10.0, withdrawal(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLETransaction* local = nullptr;
        if (c.local == Local::Template) {
            local = checking->createScheduledTransaction();
            local->setAmount(c.localAmount);
            local->setType(c.localType);
            local->setStatus(c.localStatus);
            local->setDate(day().addingSeconds(c.localOffset));
        } else {
            local = transaction(checking, c.localAmount, c.localType);
            local->setStatus(c.localStatus);
            local->setDate(day().addingSeconds(c.localOffset));
        }
        if (c.localCheck) local->setCheckNumber(c.localCheck);
        // This uid belongs to no download in the test. It only marks the entry as taken, and it
        // must still be there unchanged after the refused match.
        const std::optional<fe::Data> earlierMatch =
            c.local == Local::AlreadyMatched ? std::optional<fe::Data>(UID_CreateAsData()) : std::nullopt;
        if (earlierMatch) local->setMatchUid(earlierMatch);
        // The candidate has to be saved, since an unsaved transaction is not yet in the account's
        // list.
        local->save();
        TLETransaction* d = download(c.downloadAmount, c.downloadType, day(), c.downloadCheck);
        EXPECT_EQ(c.matches, checking->matchTransaction(d));
        EXPECT_EQ(c.matches, matched(d, local));
        // A refusal must leave both sides untouched, so a download is never left pointing at an
        // entry that does not point back.
        if (!c.matches) {
            EXPECT_EQ(std::nullopt, d->matchUid());
            EXPECT_EQ(earlierMatch, local->matchUid());
        }
        // Both records are removed before the next row. Otherwise an entry left over with the same
        // amount and date could be taken in place of the one under test.
        d->save();
        local->deleteWithTransfer();
        d->deleteWithTransfer();
    }
}

TEST_F(TLEAccountOperationsTest, MatchingTakesTheFirstFreeCandidateOfTheList)
{
    // The template and the memorized transaction below have the right amount, type and date and
    // come first, so they would win if the search did not pass over records outside the register.
    TLETransaction* template1 = checking->createScheduledTransaction();
    template1->setAmount(50.0);
    template1->setType(withdrawal());
    template1->setDate(day());
    template1->save();
    TLETransaction* memorized = TLEPayee::findOrCreateByName("Payee", true)->memorizedTransaction();
    memorized->setAmount(50.0);
    memorized->setType(withdrawal());
    memorized->setDate(day());
    memorized->save();
    TLETransaction* downloadedBefore = download(50.0, withdrawal());
    downloadedBefore->save();
    // Later in the list but earlier in balance order.
    TLETransaction* first = saved(checking, 50.0, withdrawal(), kUncleared, day(10, 13));
    TLETransaction* second = saved(checking, 50.0, withdrawal(), kUncleared, day(10, 11));
    TLETransaction* already = saved(checking, 50.0, withdrawal(), kUncleared, day());
    // This entry has the very date of the download but is already taken, so a closer date does not
    // help it.
    already->setMatchUid(downloadedBefore->uid());
    already->save();

    TLETransaction* d1 = download(50.0, withdrawal());
    // Both free entries are an hour from the download, one after it and one before. The one made
    // first wins, so the order of the list decides and not the date.
    ASSERT_TRUE(checking->matchTransaction(d1));
    EXPECT_TRUE(matched(d1, first));
    EXPECT_EQ(std::nullopt, second->matchUid());
    EXPECT_EQ(std::nullopt, template1->matchUid());
    EXPECT_EQ(std::nullopt, memorized->matchUid());
    d1->save();
    TLETransaction* d2 = download(50.0, withdrawal());
    ASSERT_TRUE(checking->matchTransaction(d2));
    EXPECT_TRUE(matched(d2, second));
    d2->save();
    TLETransaction* d3 = download(50.0, withdrawal());
    // Both free entries are taken by now and the third was taken from the start. The earlier
    // downloads have the same amount and date too, but a download is no candidate for another one.
    EXPECT_FALSE(checking->matchTransaction(d3));
    d3->save();
    // Nothing is saved by matching.
    EXPECT_TRUE(first->hasModifiedData());
}

TEST_F(TLEAccountOperationsTest, CheckMemorizedFillsADownloadFromThePayee)
{
    TLEClass* home = TLEClass::create({{"name", "Home"}});
    home->save();
    TLETransaction* local = saved(checking, 12.0, TLETransactionType::findFirstByName("ATM"), kUncleared, day(), "Grocer");
    local->setCategory(food);
    local->setTransactionClass(home);
    local->save();
    // The payee now remembers the type, category and class of this entry, and these are what the
    // download below receives.
    TLEPayee::findOrCreateByName("Grocer")->memorize(local);

    // The bank's spelling differs in case from the payee's name, and the payee must still be
    // found.
    TLETransaction* d = download(15.0, withdrawal(), day(), 0, "GROCER");
    checking->checkMemorized(d);
    EXPECT_EQ(TLETransactionType::findFirstByName("ATM"), d->type());
    EXPECT_EQ(food, d->category());
    EXPECT_EQ(home, d->transactionClass());
    // The amount stays the bank's 15 and is not replaced by the memorized 12.
    EXPECT_EQ(15.0, d->amount());
    EXPECT_TRUE(d->newRecord());
    d->save();

    // Another direction, or a check against a debit that is not one: nothing changes.
    for (auto [type, number] : {std::pair{deposit(), 0}, std::pair{check(), 1001}}) {
        TLETransaction* other = download(15.0, type, day(), number, "Grocer");
        checking->checkMemorized(other);
        EXPECT_EQ(type, other->type());
        EXPECT_EQ(nullptr, other->category());
        other->save();
    }
    // No such payee, or a payee without a memorized transaction.
    TLEPayee* bare = TLEPayee::findOrCreateByName("Bare", true);
    bare->setMemorizedTransaction(nullptr);
    bare->save();
    // In an SQL LIKE pattern the underscore stands for any one character, so Gr_cer would find
    // Grocer. The name must be compared as it is written.
    for (const char* payee : {"Nobody", "Bare", "Gr_cer"}) {
        TLETransaction* other = download(15.0, withdrawal(), day(), 0, payee);
        checking->checkMemorized(other);
        EXPECT_EQ(withdrawal(), other->type()) << payee;
        EXPECT_EQ(nullptr, other->category()) << payee;
        other->save();
    }
}

TEST_F(TLEAccountOperationsTest, CheckMemorizedBetweenChecksAndDeposits)
{
    TLETransaction* rent = saved(checking, 700.0, check(), kUncleared, day(), "Landlord");
    rent->setCheckNumber(99);
    rent->setCategory(food);
    rent->save();
    TLEPayee::findOrCreateByName("Landlord")->memorize(rent);
    TLETransaction* d = download(700.0, check(), day(), 1001, "Landlord");
    checking->checkMemorized(d);
    EXPECT_EQ(check(), d->type());
    // Both sides are checks, so the category is taken over, but the number 1001 comes from the
    // bank and must not give way to the memorized 99.
    EXPECT_EQ(1001, d->checkNumber());
    EXPECT_EQ(food, d->category());
    d->save();

    TLETransactionType* salaryType = TLETransactionType::create({{"name", "Salary"}, {"debitType", false}});
    salaryType->save();
    TLETransaction* pay = saved(checking, 900.0, salaryType, kUncleared, day(), "Employer");
    TLEPayee::findOrCreateByName("Employer")->memorize(pay);
    TLETransaction* salary = download(900.0, deposit(), day(), 0, "Employer");
    checking->checkMemorized(salary);
    // Both are credits without the check flag, so the more specific memorized type replaces the
    // plain deposit.
    EXPECT_EQ(salaryType, salary->type());
    // Memorizing must leave the source transaction its own type.
    EXPECT_NE(nullptr, pay->type());
    salary->save();

    // A payee that never memorized a transaction leaves the download its type.
    TLEPayee::findOrCreateByName("Fresh", true);
    TLETransaction* fresh = download(5.0, deposit(), day(), 0, "Fresh");
    checking->checkMemorized(fresh);
    EXPECT_EQ(deposit(), fresh->type());
    fresh->save();
}

TEST_F(TLEAccountOperationsTest, AMemorizedTransferOrSplitMakesTheDownloadOne)
{
    TLETransaction* transfer = checking->transferTo(euro, day(1), 40.0, "Bureau", kUncleared);
    TLEPayee::findOrCreateByName("Bureau")->memorize(transfer);
    TLETransaction* d = download(50.0, withdrawal(), day(), 0, "Bureau");
    checking->checkMemorized(d);
    d->save();
    ASSERT_NE(nullptr, d->transferTransaction());
    EXPECT_EQ(euro, d->transferTransaction()->account());
    // The new twin is worked out from the download's own amount, 50 to 40, and not from the
    // memorized 40, which had given 32.
    EXPECT_EQ((std::vector<std::string>{"32.0|Deposit|[Checking]|Bureau", "40.0|Deposit|[Checking]|Bureau"}), rowsIn(euro));

    TLETransaction* split = transaction(checking, 30.0, withdrawal(), "Market");
    split->updateSplitAtIndex(0, food, nullptr, "veg", 20.0);
    split->updateSplitAtIndex(1, savings->category(), nullptr, std::nullopt, 10.0);
    split->save();
    TLEPayee::findOrCreateByName("Market")->memorize(split);
    TLETransaction* market = download(30.0, withdrawal(), day(), 0, "Market");
    checking->checkMemorized(market);
    market->save();
    ASSERT_EQ(2u, market->splits().size());
    EXPECT_EQ("veg", market->splitAtIndex(0)->memo());
    // One comes from the transfer line of the memorized split and one from the same line of the
    // download, so filling from a payee makes real twins for split lines too.
    EXPECT_EQ(2u, savings->transactions().size());
}

TEST_F(TLEAccountOperationsTest, AcceptAllFinishesEveryDownload)
{
    TLETransaction* local = saved(checking, 50.0, withdrawal(), kUncleared, day(), "Mine");
    TLETransaction* matchedDownload = download(50.0, withdrawal());
    // Matching writes the links in memory only, so both sides are saved below before they are
    // accepted.
    ASSERT_TRUE(checking->matchTransaction(matchedDownload));
    matchedDownload->save();
    local->save();
    TLETransaction* fresh = download(8.0, deposit());
    fresh->save();
    TLETransaction* model = checking->createScheduledTransaction();
    model->setAccepted(1);
    model->save();

    checking->acceptAll();
    // Of a matched pair the local entry survives, keeping its payee Mine and becoming cleared, and
    // the download is deleted. Keeping both would count the 50 twice.
    EXPECT_TRUE(matchedDownload->isDeleted());
    EXPECT_EQ(2, local->accepted());
    EXPECT_EQ(kCleared, local->status());
    // Without a partner the download itself stays as the account's entry and only its accepted
    // value moves from 1 to 2.
    EXPECT_EQ(2, fresh->accepted());
    // The template had the value of a waiting download as well, but it is not in the register and
    // is passed over.
    EXPECT_EQ(1, model->accepted());
    EXPECT_EQ((std::vector<std::string>{"50.0|Withdrawal||Mine", "8.0|Deposit||BANK TEXT"}), rowsIn(checking));
    EXPECT_TRUE(checking->downloadedTransactions().empty());
}

TEST_F(TLEAccountOperationsTest, TheAccountKeepsNoCredentialsOutsideItsLoginRecord)
{
    const TLBlowfishContextPtr context = TLBlowfishContext::create("database password");
    // The login is written and read back with the same cipher context, while the account's own
    // password and customer id fields stay empty.
    checking->setLogin(TLOnlineLogin("customer-4711", "s3cret"), context);
    ASSERT_TRUE(checking->login(context).has_value());
    EXPECT_EQ("s3cret", checking->login(context)->password());
    EXPECT_EQ("", checking->password());
    EXPECT_EQ("", checking->customerId());
}

TEST_F(TLEAccountOperationsTest, AFailedAcceptAllLeavesEveryDownloadAwaitingReview)
{
    TLETransaction* local = saved(checking, 50.0, withdrawal(), kUncleared, day(9), "Mine");
    TLETransaction* matchedDownload = download(50.0, withdrawal(), day(10));
    // The bank's id serves as a marker: it must not be on the local entry after the failure, and
    // it must be there once the second try succeeds.
    matchedDownload->setFitId("4711");
    ASSERT_TRUE(checking->matchTransaction(matchedDownload));
    matchedDownload->save();
    local->save();
    TLETransaction* fresh = download(8.0, deposit());
    fresh->save();
    const std::vector<std::string> before = tl::test::rowsOf(*m_db.db(), "SELECT * FROM transactions ORDER BY identifier");
    const double balance = checking->balance();
    // The list is kept as pointers, so the later comparison asks for the same records in the same
    // order, not just for equal values.
    const std::vector<TLETransaction*> waiting = checking->downloadedTransactions();
    ASSERT_EQ(2u, waiting.size());
    // The fresh download comes after the matched one in the list: the first is accepted in memory
    // when the second fails.
    m_db->execute("CREATE TRIGGER fail BEFORE INSERT ON transactions WHEN NEW.identifier = " +
                  std::to_string(fresh->identifier()) + " AND NEW.accepted = 2 BEGIN SELECT RAISE(ABORT, 'injected'); END");

    // Saving an existing transaction also goes through an INSERT, so the trigger sees the write
    // that would set the accepted value to 2 on the unmatched download.
    EXPECT_THROW(checking->acceptAll(), FeSqliteException);
    EXPECT_EQ(before, tl::test::rowsOf(*m_db.db(), "SELECT * FROM transactions ORDER BY identifier"));
    EXPECT_FALSE(matchedDownload->isDeleted());
    // The entry accepted first has to be put back field by field: accepted value, status, date and
    // bank id. The download that was deleted for it must be live again.
    EXPECT_EQ(0, local->accepted());
    EXPECT_EQ(kUncleared, local->status());
    EXPECT_EQ(day(9), local->date());
    EXPECT_EQ(std::nullopt, local->fitId());
    EXPECT_EQ(1, fresh->accepted());
    EXPECT_EQ(waiting, checking->downloadedTransactions());
    EXPECT_EQ(balance, checking->balance());

    m_db->execute("DROP TRIGGER fail");
    checking->acceptAll();
    EXPECT_TRUE(checking->downloadedTransactions().empty());
    // Accepting a matched download hands its bank id on to the local entry that survives.
    EXPECT_EQ("4711", local->fitId());
}

TEST_F(TLEAccountOperationsTest, NoBankTransactionIdIsKnown)
{
    TLETransaction* d = download(1.0, deposit());
    d->setFitId("12345");
    d->save();
    EXPECT_FALSE(checking->hasTransaction("12345"));
    EXPECT_FALSE(checking->hasTransaction(""));
}

// ---- The handheld's copy

TEST_F(TLEAccountOperationsTest, AHandheldRowReadsWithoutTheOnlineEndingBalance)
{
    auto handheld = FeSqlite::open(":memory:");
    handheld->execute(TLEAccount::createTableSqlText());
    handheld->execute(TLECurrency::createTableSqlText());
    handheld->execute("INSERT INTO currencies (identifier, symbol, currency_id, conversion, deleted, modified) VALUES (1, 'kr', 7, 1.0, 0, 0)");
    // The row has identifier 1, the same as the desktop's Checking, and is marked modified, to
    // show that the two sets of records do not mix and that the mark is not taken for an unsaved
    // change.
    handheld->execute("INSERT INTO accounts (identifier, name, current_online_ending_balance, current_online_ending_balance_modified, "
                      "beginning_balance, currency_id, deleted, modified) VALUES (1, 'Wallet', 99.5, 1, 12.5, 1, 0, 1)");
    FeDetachedRecords owner;
    // The records read from the other database are held by owner and not entered among the
    // desktop's live ones, so looking up identifier 1 below still gives Checking.
    std::vector<TLEAccount*> theirs = FeBase::findAll<TLEAccount>(handheld, "SELECT * FROM accounts", owner);
    ASSERT_EQ(1u, theirs.size());
    EXPECT_EQ("Wallet", theirs[0]->name());
    EXPECT_EQ(12.5, theirs[0]->beginningBalance());
    // The row holds 99.5 and a set flag, but this way of reading skips the two online columns, so
    // both fields keep their defaults.
    EXPECT_EQ(0.0, theirs[0]->currentOnlineEndingBalance());
    EXPECT_FALSE(theirs[0]->currentOnlineEndingBalanceModified());
    EXPECT_FALSE(theirs[0]->hasModifiedData());
    // The currency is looked up in the same database as the account, and owner takes it in as
    // well, so it must not be used after owner is gone.
    ASSERT_NE(nullptr, theirs[0]->currency());
    EXPECT_TRUE(owner.contains(theirs[0]->currency()));
    EXPECT_EQ(checking, TLEAccount::find(1));

    // The desktop's own rows keep them.
    m_db->execute("UPDATE accounts SET current_online_ending_balance = 99.5 WHERE identifier = 1");
    // A change made by plain SQL behind the live record is picked up when the desktop's own finder
    // reads the row again.
    EXPECT_EQ(99.5, TLEAccount::findFirstByName("Checking")->currentOnlineEndingBalance());
    TLEAccount::purgeDeletedFromDB(handheld);
    TLEAccount::clearModifiedFromDB(handheld);
    // One row with 0 shows two things: the purge left the row that was not deleted, and the
    // modified mark went from 1 to 0.
    EXPECT_EQ((std::vector<std::string>{"0"}), tl::test::rowsOf(*handheld, "SELECT modified FROM accounts"));
}

TEST_F(TLEAccountOperationsTest, TheHandheldFinderNamesTheVersion18Columns)
{
    const FeEntityTable& table = TLEAccount::entityTable();
    const std::string sql = table.detachedFindSql();
    // The finder's text is compared as a whole, including the parameter number 42, which the table
    // must also report so that the identifier is bound to the right place.
    const std::string tail = " FROM accounts WHERE identifier = ?42 ORDER BY identifier LIMIT 1";
    ASSERT_EQ(0u, sql.rfind("SELECT ", 0));
    ASSERT_GT(sql.size(), tail.size());
    EXPECT_EQ(tail, sql.substr(sql.size() - tail.size()));
    EXPECT_EQ(42, table.detachedFindParameter());

    // The current columns in their order, less the two that version 19 added.
    std::vector<std::string> expected;
    // A search from the back limited to position 0 tests whether the name starts with the prefix.
    // It drops both the value column and the one ending in _modified.
    for (const std::string& column : table.columns())
        if (column.rfind("current_online_ending_balance", 0) != 0) expected.push_back(column);
    std::vector<std::string> named;
    // The 7 is the length of the leading SELECT and its space; cutting the tail off as well leaves
    // only the column names with their commas.
    const std::string list = sql.substr(7, sql.size() - tail.size() - 7);
    // The last name has no comma after it, so comma becomes npos, the rest of the text is taken
    // and the loop ends. The start value wraps to 0 then but is not used again.
    for (size_t start = 0, comma = 0; comma != std::string::npos; start = comma + 1) {
        comma = list.find(',', start);
        named.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    }
    EXPECT_EQ(44u, named.size());
    EXPECT_EQ(expected, named);

    auto handheld = FeSqlite::open(":memory:");
    handheld->execute(TLEAccount::createTableSqlText());
    FeDetachedRecords owner;
    // A missing row gives a null pointer, but a missing database is an error and throws, so the
    // call cannot quietly turn to another file.
    EXPECT_EQ(nullptr, TLEAccount::find(5, handheld, owner));
    EXPECT_THROW(TLEAccount::find(5, nullptr, owner), fe::InternalInconsistency);
}
