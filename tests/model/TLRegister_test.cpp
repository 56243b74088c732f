/*
 * Checks the balances a register derives from accounts, transactions and currency rates, and the
 * announcements it makes when they change. The fixture opens a migrated database with two
 * currencies, the built-in types and one account of 100; tests then edit and save records, and the
 * live register follows without being called. Two text dumps, one read from the register and one
 * summed afresh from the records, are compared to show that incremental updates lose nothing.
 * Further tests cover held announcements, observers that save or destroy the register, use from
 * another thread and a closed connection.
 */
#include "TLRegister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FeException.h"
#include "FeNotificationCenter.h"
#include "FeSqlite.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLECurrency.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"

namespace {

using tl::test::MigratedDatabase;

// Status values as the records store them. Cleared and reconciled both count towards the cleared
// balance, uncleared counts towards the plain balance alone, and void counts towards neither.
constexpr int kUncleared = 0;
constexpr int kCleared = 1;
constexpr int kReconciled = 2;
constexpr int kVoid = 3;

// A fixed moment, so that transactions made without a date share one day and their order does not
// depend on when the test runs.
const fe::Date kDay = fe::Date::fromReference(700000000);

// Compares money as decimal text, which shows every digit; "none" stands for an account the
// register has no balance for.
std::string text(const std::optional<TLMoney>& money) { return money ? money->amount().toString() : "none"; }

// A register over a file with two currencies and the built-in transaction types.
class TLRegisterTest : public ::testing::Test {
protected:
    // The order matters: the types must be loaded before they can be looked up, and the dollar
    // must exist before the account that uses it. The database member is declared first, so it is
    // open before this body runs.
    TLRegisterTest()
    {
        usd = makeCurrency("$", 1, 1.0);
        eur = makeCurrency("€", 2, 0.9);
        TLETransactionType::loadDefaults();
        deposit = TLETransactionType::deposit();
        withdrawal = TLETransactionType::withdrawal();
        check = TLETransactionType::findFirstByName("Check");
        atm = TLETransactionType::findFirstByName("ATM");
        checking = makeAccount("Checking", 100, usd);
    }

    // The rate is the number of units of this currency for one unit of the base: at 0.9, an amount
    // of 90 euros is worth 90 / 0.9 = 100 dollars.
    static TLECurrency* makeCurrency(const std::string& symbol, int id, double rate)
    {
        TLECurrency* currency = TLECurrency::create({{"symbol", symbol}, {"currencyId", id}, {"conversion", rate}});
        currency->save();
        return currency;
    }
    // Saves at the end, so a register that is already live hears about a complete account.
    static TLEAccount* makeAccount(const std::string& name, double beginning, TLECurrency* currency, bool inMaster = true)
    {
        TLEAccount* account = TLEAccount::create();
        account->setName(name);
        account->setBeginningBalance(beginning);
        account->setCurrency(currency);
        account->setIncludeInMasterBalance(inMaster);
        account->save();
        return account;
    }
    // Leaves the transaction unsaved, so a test can set more fields, such as a check number,
    // before the one save that the register hears. The amount is given unsigned; the type decides
    // whether it is added or taken off.
    TLETransaction* make(TLEAccount* account, double amount, TLETransactionType* type, int status = kUncleared,
                         fe::Date date = kDay, int kind = 0)
    {
        TLETransaction* transaction = TLETransaction::createTransaction(account);
        transaction->setAmount(amount);
        transaction->setType(type);
        transaction->setStatus(status);
        transaction->setDate(date);
        transaction->setKind(kind);
        return transaction;
    }
    TLETransaction* add(TLEAccount* account, double amount, TLETransactionType* type, int status = kUncleared,
                        fe::Date date = kDay, int kind = 0)
    {
        TLETransaction* transaction = make(account, amount, type, status, date, kind);
        transaction->save();
        return transaction;
    }

    // Declared before the record pointers because those records live in this database.
    MigratedDatabase db;
    TLECurrency* usd = nullptr;
    TLECurrency* eur = nullptr;
    TLETransactionType* deposit = nullptr;
    TLETransactionType* withdrawal = nullptr;
    TLETransactionType* check = nullptr;
    TLETransactionType* atm = nullptr;
    TLEAccount* checking = nullptr;
};

// Every figure of the register as one text: accounts, running balances (none for uncounted
// transactions) and masters, all as exact decimals.
std::string figures(TLRegister& reg)
{
    // The layout must match naiveFigures character for character, since the tests compare the two
    // texts as wholes.
    std::string out;
    for (TLEAccount* account : reg.accounts()) {
        out += *account->name() + " " + text(reg.balanceForAccount(*account)) + " cleared " +
               text(reg.clearedBalanceForAccount(*account)) + "\n";
    }
    // Deleted transactions are listed too, so a balance left behind after a deletion would show up
    // as a number in place of "none".
    for (TLETransaction* transaction : TLETransaction::transactionsWithDeleted()) {
        out += "  " + std::to_string(transaction->identifier()) + ": " +
               (reg.balanceForTransaction(*transaction) ? std::to_string(reg.balanceAmountForTransaction(*transaction))
                                                        : std::string("none")) +
               "\n";
    }
    out += "master " + reg.masterBalanceAsMoney().amount().toString() + " cleared " +
           reg.masterClearedBalanceAsMoney().amount().toString();
    return out;
}

// The same figures computed as plainly as possible, straight from the records, in decimals.
std::string naiveFigures()
{
    std::string out;
    // Keyed by record address, which works because the account's list and transactionsWithDeleted
    // hand out the same objects. A transaction that is skipped below gets no entry and prints as
    // "none".
    std::map<const TLETransaction*, std::string> running;
    TLMoney master;
    TLMoney masterCleared;
    for (TLEAccount* account : TLEAccount::accounts()) {
        // Both sums start from the beginning balance, so an account without transactions shows
        // that amount twice.
        fe::Decimal balance = DecimalNumberFromDouble(account->beginningBalance());
        fe::Decimal cleared = balance;
        std::vector<TLETransaction*> rows = account->transactions();
        // Uses the record's own comparison, as running balances depend on the order. A stable sort
        // leaves rows that compare equal in the order of the account's list.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const TLETransaction* a, const TLETransaction* b) { return a->compareForBalanceOrder(*b) < 0; });
        for (TLETransaction* row : rows) {
            // A skipped row neither changes the sums nor receives a running balance. Any kind
            // other than 0 stays out of the register.
            if (row->newRecord() || row->kind() != 0 || row->isVoid()) continue;
            fe::Decimal amount = DecimalNumberFromDouble(row->realAmount());
            balance = balance + amount;
            if (row->status() == kCleared || row->status() == kReconciled) cleared = cleared + amount;
            // std::to_string prints six decimals, and figures formats its doubles the same way, so
            // both sides round alike.
            running[row] = std::to_string(balance.toDouble());
        }
        out += *account->name() + " " + balance.toString() + " cleared " + cleared.toString() + "\n";
        if (account->includeInMasterBalance()) {
            // The sums are added in the account's own currency and converted by TLMoney: 90 euros
            // at a rate of 0.9 add 100 to a dollar master.
            master.add(TLMoney(balance, account->currency()));
            masterCleared.add(TLMoney(cleared, account->currency()));
        }
    }
    for (TLETransaction* transaction : TLETransaction::transactionsWithDeleted()) {
        auto found = running.find(transaction);
        out += "  " + std::to_string(transaction->identifier()) + ": " + (found == running.end() ? "none" : found->second) + "\n";
    }
    // The masters are written as exact decimals, so a conversion done in a different way would
    // show in the last digits.
    out += "master " + master.amount().toString() + " cleared " + masterCleared.amount().toString();
    return out;
}

TEST_F(TLRegisterTest, CountsOnlySavedRegisterTransactionsThatAreNotVoidAndClearsStatusesOneAndTwo)
{
    TLETransaction* paid = add(checking, 50, deposit, kCleared);
    TLETransaction* spent = add(checking, 30, withdrawal);
    TLETransaction* voided = add(checking, 1000, deposit, kVoid);
    TLETransaction* templ = add(checking, 5, deposit, kUncleared, kDay, 1);
    TLETransaction* memorized = add(checking, 7, deposit, kUncleared, kDay, 2);
    TLETransaction* reconciled = add(checking, 10, withdrawal, kReconciled);
    TLRegister reg;

    // 100 + 50 - 30 - 10 = 110; the void 1000 and the kinds 1 and 2 add nothing.
    EXPECT_EQ("110", text(reg.balanceForAccount(*checking)));
    // 100 + 50 - 10 = 140: the reconciled withdrawal counts, the uncleared 30 does not.
    EXPECT_EQ("140", text(reg.clearedBalanceForAccount(*checking)));
    EXPECT_EQ(150.0, reg.balanceAmountForTransaction(*paid));
    EXPECT_TRUE(reg.balanceForTransaction(*spent).has_value());
    for (TLETransaction* uncounted : {voided, templ, memorized}) {
        EXPECT_FALSE(reg.balanceForTransaction(*uncounted).has_value());
        // The plain number is 0 for an uncounted transaction, which looks like a real balance of
        // zero. balanceForTransaction is the call that tells the two apart.
        EXPECT_EQ(0.0, reg.balanceAmountForTransaction(*uncounted));
    }
    EXPECT_TRUE(reg.balanceForTransaction(*reconciled).has_value());

    // Taking the reconciled withdrawal out leaves the figures of the done-when list: 120 and 150.
    reconciled->deleteRecord();
    EXPECT_EQ("120", text(reg.balanceForAccount(*checking)));
    EXPECT_EQ("150", text(reg.clearedBalanceForAccount(*checking)));
    EXPECT_FALSE(reg.balanceForTransaction(*reconciled).has_value());
    // Undeleting must bring the 10 back into the sums without a full recomputation being asked
    // for.
    reconciled->undelete();
    EXPECT_EQ("110", text(reg.balanceForAccount(*checking)));
}

TEST_F(TLRegisterTest, SumsAreExactWhetherAmountsAreWholeHundredthsOrNot)
{
    // Three decimals in the beginning balance alone are enough to take this account off whole
    // hundredths, while the other account starts on them.
    TLEAccount* fine = makeAccount("Fine", 0.001, usd);
    add(checking, 0.1, deposit);
    add(checking, 0.2, deposit);
    add(fine, 0.1, deposit);
    TLETransaction* last = add(fine, 0.2, deposit, kCleared);
    TLRegister reg;
    // In doubles 0.1 + 0.2 gives 0.30000000000000004, so this text shows that the sum was not made
    // in doubles.
    EXPECT_EQ("100.3", text(reg.balanceForAccount(*checking)));
    EXPECT_EQ("0.301", text(reg.balanceForAccount(*fine)));
    // 0.001 + 0.2: the uncleared 0.1 is left out.
    EXPECT_EQ("0.201", text(reg.clearedBalanceForAccount(*fine)));
    EXPECT_EQ(0.301, reg.balanceAmountForTransaction(*last));

    // An amount of three decimals turns a whole-hundredths account to decimals, and back.
    TLETransaction* odd = add(checking, 0.005, withdrawal);
    EXPECT_EQ("100.295", text(reg.balanceForAccount(*checking)));
    odd->setAmount(0.25);
    odd->save();
    // 100.3 - 0.25 = 100.05. Nothing of the earlier 0.005 may remain after the edit.
    EXPECT_EQ("100.05", text(reg.balanceForAccount(*checking)));
    EXPECT_EQ(100.05, reg.balanceAmountForTransaction(*odd));
    EXPECT_EQ("$ 100.05", reg.balanceForTransaction(*odd)->text);
}

TEST_F(TLRegisterTest, AnAccountWithoutTransactionsStandsAtItsBeginningBalanceAndUnknownAccountsHaveNone)
{
    TLRegister reg;
    EXPECT_EQ("100", text(reg.balanceForAccount(*checking)));
    EXPECT_EQ("100", text(reg.clearedBalanceForAccount(*checking)));
    TLEAccount* unsaved = TLEAccount::create();
    // An account that was never saved is unknown to the register, which is different from having a
    // balance of 0.
    EXPECT_FALSE(reg.balanceForAccount(*unsaved).has_value());
    EXPECT_EQ(std::vector<TLEAccount*>{checking}, reg.accounts());
}

TEST_F(TLRegisterTest, AnUnsavedTransactionInTheAccountsListCountsNothing)
{
    TLRegister reg;
    TLETransaction* unsaved = make(checking, 40, deposit);
    // Puts the unsaved record into the list that balances are summed from, so being in the list is
    // not enough to count.
    checking->addTransaction(unsaved);
    add(checking, 1, deposit);
    EXPECT_EQ("101", text(reg.balanceForAccount(*checking)));
    EXPECT_FALSE(reg.balanceForTransaction(*unsaved).has_value());
    // The recomputation walks the lists afresh and has to skip the unsaved record just as the
    // incremental path did.
    reg.updateBalances();
    EXPECT_EQ("101", text(reg.balanceForAccount(*checking)));
}

TEST_F(TLRegisterTest, RunningBalancesFollowTheBalanceOrderOfOneDay)
{
    // Saved first but expected last: the checks of the same day go before it, lower number first,
    // so the order of saving does not decide.
    TLETransaction* atmWithdrawal = add(checking, 1, atm);
    TLETransaction* check100 = make(checking, 10, check);
    check100->setCheckNumber(100);
    check100->save();
    TLETransaction* check99 = make(checking, 100, check);
    check99->setCheckNumber(99);
    check99->save();
    TLETransaction* earlier = add(checking, 1000, deposit, kUncleared, kDay.addingSeconds(-86400));
    TLRegister reg;

    // From 100: + 1000 = 1100, - 100 = 1000, - 10 = 990, - 1 = 989.
    EXPECT_EQ(1100.0, reg.balanceAmountForTransaction(*earlier));
    EXPECT_EQ(1000.0, reg.balanceAmountForTransaction(*check99));
    EXPECT_EQ(990.0, reg.balanceAmountForTransaction(*check100));
    EXPECT_EQ(989.0, reg.balanceAmountForTransaction(*atmWithdrawal));

    // A move by date is followed at once.
    earlier->setDate(kDay.addingSeconds(86400));
    earlier->save();
    // With the deposit now a day later, the checks start from 100 again: 100 - 100 = 0. The
    // account's final balance stays 989, but it now belongs to the deposit.
    EXPECT_EQ(0.0, reg.balanceAmountForTransaction(*check99));
    EXPECT_EQ(989.0, reg.balanceAmountForTransaction(*earlier));
}

TEST_F(TLRegisterTest, MastersSumTheIncludedAccountsInTheBaseCurrencyAndFollowRateEditsAtOnce)
{
    makeAccount("Euro", 90, eur);
    makeAccount("Aside", 5000, usd, false);
    TLRegister reg;
    // 100 dollars and 90 / 0.9 = 100 from the euros; the 5000 is outside the master.
    EXPECT_EQ("200", reg.masterBalanceAsMoney().amount().toString());
    EXPECT_EQ(200.0, reg.masterClearedBalance());

    int posts = 0;
    fe::ObserverToken token = reg.addBalancesObserver([&](const fe::Notification&) { ++posts; });
    eur->setConversion(0.45);
    eur->save();
    // Saving a rate once is one change, and one change is posted twice.
    EXPECT_EQ(2, posts);
    // 100 + 90 / 0.45 = 300. No account or transaction was touched, so the master must follow the
    // currency by itself.
    EXPECT_EQ("300", reg.masterBalanceAsMoney().amount().toString());
    EXPECT_EQ(300.0, reg.masterBalance());
}

TEST_F(TLRegisterTest, FollowsAChangeOfTheBaseCurrency)
{
    makeAccount("Euro", 90, eur);
    TLRegister reg;
    EXPECT_EQ("200", reg.masterBalanceAsMoney().amount().toString());
    eur->becomeBase();
    // The other rates are scaled with the base (in doubles): 100 dollars are 90 euros, and the
    // master is in euros at once.
    EXPECT_NEAR(180.0, reg.masterBalance(), 1e-9);
}

// Pins the exact sequence: the observed key is announced before the two posts, and the accounts
// key comes after them when an account was saved.
TEST_F(TLRegisterTest, EachNotificationEndsWithTwoPostsAndAccountNotificationsAnnounceTheAccounts)
{
    TLRegister reg;
    std::vector<std::string> heard;
    fe::ObserverToken posts = reg.addBalancesObserver([&](const fe::Notification& n) {
        EXPECT_EQ(&reg, n.object);
        heard.push_back(n.name);
    });
    fe::ObserverToken master = reg.observeValue("masterBalance", [&](fe::Observable&, const std::string& key) { heard.push_back(key); });
    fe::ObserverToken accounts = reg.observeValue("accounts", [&](fe::Observable&, const std::string& key) { heard.push_back(key); });

    // A new transaction's save posts "created" and then "changed".
    const std::string posted = TLBalancesChangedNotification;
    TLETransaction* transaction = add(checking, 5, deposit);
    // Two notifications for the new record, so the group of three appears twice.
    EXPECT_EQ((std::vector<std::string>{"masterBalance", posted, posted, "masterBalance", posted, posted}), heard);
    heard.clear();
    transaction->setAmount(6);
    transaction->save();
    EXPECT_EQ((std::vector<std::string>{"masterBalance", posted, posted}), heard);
    heard.clear();
    checking->setBeginningBalance(1);
    checking->save();
    EXPECT_EQ((std::vector<std::string>{"masterBalance", posted, posted, "accounts"}), heard);
    // 1 + 6 = 7, from the new beginning balance and the edited amount.
    EXPECT_EQ("7", text(reg.balanceForAccount(*checking)));
}

TEST_F(TLRegisterTest, UpdateBalancesRecomputesWithNewMoneysAndAnnounces)
{
    add(checking, 5, deposit);
    TLRegister reg;
    int posts = 0;
    fe::ObserverToken token = reg.addBalancesObserver([&](const fe::Notification&) { ++posts; });
    reg.updateBalances();
    EXPECT_EQ(2, posts);
    EXPECT_EQ("105", text(reg.balanceForAccount(*checking)));
    // Takes the token, not the register, so it can be static. The count staying at 2 below shows
    // that the observer is gone.
    TLRegister::removeBalancesObserver(token);
    reg.updateBalances();
    EXPECT_EQ(2, posts);
}

TEST_F(TLRegisterTest, AccountsComeAndGoAndMoveTheirTransactions)
{
    TLEAccount* savings = makeAccount("Savings", 10, usd);
    TLETransaction* moved = add(checking, 20, deposit);
    TLRegister reg;
    EXPECT_EQ("120", text(reg.balanceForAccount(*checking)));

    moved->setAccount(savings);
    moved->save();
    // The move must be taken off the old account and put on the new one: 120 - 20 = 100 and 10 +
    // 20 = 30.
    EXPECT_EQ("100", text(reg.balanceForAccount(*checking)));
    EXPECT_EQ("30", text(reg.balanceForAccount(*savings)));
    EXPECT_EQ(30.0, reg.balanceAmountForTransaction(*moved));

    TLEAccount* added = makeAccount("Added", 1, eur);
    EXPECT_EQ("1", text(reg.balanceForAccount(*added)));
    EXPECT_EQ(3u, reg.accounts().size());

    savings->deleteRecord();
    EXPECT_FALSE(reg.balanceForAccount(*savings).has_value());
    // Deleting the account takes the running balances of its transactions away too, although the
    // transaction itself was not deleted here.
    EXPECT_FALSE(reg.balanceForTransaction(*moved).has_value());
    // The euro account adds 1 / 0.9, which has no finite decimal form, hence the tolerance.
    EXPECT_NEAR(100.0 + 1 / 0.9, reg.masterBalance(), 1e-9);
}

TEST_F(TLRegisterTest, BulkWorkWithNotificationsOffIsTakenInWhenTheyComeBackOn)
{
    TLETransaction* gone = add(checking, 20, deposit);
    TLRegister reg;
    EXPECT_EQ("120", text(reg.balanceForAccount(*checking)));
    int posts = 0;
    fe::ObserverToken token = reg.addBalancesObserver([&](const fe::Notification&) { ++posts; });
    // While notifications are off the register hears of none of the edits below, so it must catch
    // up when they are switched back on. The switch is static, so it has to be turned on again
    // before other tests run.
    TLETransaction::setEnableNotification(false);
    gone->deleteRecord();
    add(checking, 3, deposit);
    add(checking, 4, withdrawal);
    EXPECT_EQ(0, posts);
    TLETransaction::setEnableNotification(true);
    // Three edits, yet two posts: the catching up counts as a single change.
    EXPECT_EQ(2, posts);
    // The deleted 20 is gone, then 100 + 3 - 4 = 99.
    EXPECT_EQ("99", text(reg.balanceForAccount(*checking)));
    EXPECT_FALSE(reg.balanceForTransaction(*gone).has_value());
}

TEST_F(TLRegisterTest, ManyTransactionsMovedAndDeletedOneByOneKeepExactFigures)
{
    TLEAccount* savings = makeAccount("Savings", 0, usd);
    std::vector<TLETransaction*> transactions;
    // Turned off for the setup alone; the register is created after the switch is back on and
    // starts from the finished records.
    TLETransaction::setEnableNotification(false);
    for (int i = 0; i < 1500; ++i)
        transactions.push_back(add(i % 2 ? savings : checking, 1 + i % 97, i % 3 ? deposit : withdrawal, i % 4,
                                   kDay.addingSeconds(3600.0 * (i % 500))));
    TLETransaction::setEnableNotification(true);
    TLRegister reg;
    for (int i = 0; i < 1500; i += 3) {
        TLETransaction* t = transactions[static_cast<size_t>(i)];
        t->setAccount(t->account() == checking ? savings : checking);
        t->save();
        // Reads after half of the moves, so some edits are followed by a read and others pile up
        // unread. Both ways must end in the same figures.
        if (i % 2 == 0) reg.balanceForAccount(*checking);
    }
    // Some of these were moved above as well; number 6, for example, is moved and then deleted.
    for (int i = 1; i < 1500; i += 5) transactions[static_cast<size_t>(i)]->deleteRecord();
    EXPECT_EQ(naiveFigures(), figures(reg));
}

TEST_F(TLRegisterTest, ObserversMaySaveOrDestroyTheRegisterWhileBeingTold)
{
    auto reg = std::make_unique<TLRegister>();
    TLETransaction* other = add(checking, 1, deposit);
    bool saved = false;
    fe::ObserverToken saver = reg->addBalancesObserver([&](const fe::Notification&) {
        // Saving inside the observer makes the register post again and call this same observer.
        // Without the flag the calls would never end.
        if (saved) return;
        saved = true;
        other->setAmount(2);
        other->save();
    });
    add(checking, 10, deposit);
    // 100 + 10 + 2 = 112: the save made in the middle of an announcement is counted too.
    EXPECT_EQ("112", text(reg->balanceForAccount(*checking)));
    // Dropped before the next part, so that the counts there come from the two new observers
    // alone.
    saver.reset();

    int told = 0;
    fe::ObserverToken destroyer = reg->addBalancesObserver([&](const fe::Notification&) {
        ++told;
        reg.reset();
    });
    // Registered with the center and not through the register, so it outlives the register and
    // would hear a second post if one came.
    fe::ObserverToken later = fe::NotificationCenter::defaultCenter().addObserver(TLBalancesChangedNotification, nullptr,
                                                                                  [&](const fe::Notification&) { ++told; });
    other->setAmount(3);
    other->save();
    EXPECT_EQ(nullptr, reg);
    // The post under way reaches its other observers; the destroyed register posts no second time.
    EXPECT_EQ(2, told);
    EXPECT_THROW(TLRegister::sharedRegister(), fe::InternalInconsistency);
}

// sharedRegister creates nothing: it returns the register that exists at the moment and raises
// when there is none, both before the first one and after its destruction.
TEST_F(TLRegisterTest, SharedRegisterIsTheLiveOne)
{
    EXPECT_THROW(TLRegister::sharedRegister(), fe::InternalInconsistency);
    {
        TLRegister reg;
        EXPECT_EQ(&reg, &TLRegister::sharedRegister());
    }
    try {
        TLRegister::sharedRegister();
        FAIL() << "no register";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("creation of shared register failed"));
    }
}

TEST_F(TLRegisterTest, UseOffTheCreatingThreadRaises)
{
    TLRegister reg;
    bool raised = false;
    std::thread([&] {
        // Caught inside the thread, because an exception leaving a thread's function ends the
        // whole program.
        try {
            reg.masterBalance();
        } catch (const fe::InternalInconsistency&) {
            raised = true;
        }
    }).join();
    // Read after join, so the other thread has finished writing the flag.
    EXPECT_TRUE(raised);
}

// Does without the fixture, as it has to close the connection itself while the register is still
// alive.
TEST(TLRegisterConnection, AClosedConnectionLeavesNoFigures)
{
    std::shared_ptr<FeSqlite> database = FeSqlite::open(":memory:");
    FeSqlite::setDefaultDatabase(database);
    ASSERT_TRUE(TLEMigrationHandler::migrate(nullptr, {}));
    TLEAccount* account = TLEAccount::create();
    account->setBeginningBalance(5);
    account->setIncludeInMasterBalance(true);
    account->save();
    TLRegister reg;
    // The account has no currency set, and its 5 still counts in the master.
    EXPECT_EQ(5.0, reg.masterBalance());
    FeSqlite::setDefaultDatabase(nullptr);
    // Both holders of the database are released, the default and the local pointer. The register
    // must then answer with zero and an empty list and leave the account records alone.
    database.reset();
    EXPECT_EQ(0.0, reg.masterBalance());
    EXPECT_TRUE(reg.accounts().empty());
}

// The incremental figures after random edits must equal a recomputation from scratch, whether or
// not they are read between the edits.
TEST_F(TLRegisterTest, IncrementalFiguresEqualARecomputationFromScratchAfterRandomEdits)
{
    // The euro account's beginning balance is not whole hundredths: it is summed in decimals.
    std::vector<TLEAccount*> accounts = {checking, makeAccount("Savings", 250.5, usd), makeAccount("Euro", -40.255, eur)};
    // A fixed seed, so a failing step comes up again when the same build is rerun.
    std::mt19937 random(20240611);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    std::vector<TLETransactionType*> types = {deposit, withdrawal, check, atm};
    std::vector<TLETransaction*> transactions;
    for (int i = 0; i < 60; ++i) {
        // Sixty transactions over twenty days put several on one day, which exercises the order
        // within a day. The status runs from 0 to 3, so some are void from the start.
        TLETransaction* t = make(accounts[pick(3)], (random() % 100000) / 100.0, types[pick(4)], static_cast<int>(pick(4)),
                                 kDay.addingSeconds(86400.0 * static_cast<double>(pick(20))));
        if (t->isCheckType()) t->setCheckNumber(static_cast<int>(pick(300)));
        t->save();
        transactions.push_back(t);
    }
    TLRegister reg;
    for (int step = 0; step < 300; ++step) {
        // Names the step in a failure message, which together with the seed is enough to find the
        // edit that broke the figures.
        SCOPED_TRACE(step);
        TLETransaction* t = transactions[pick(transactions.size())];
        // A deleted transaction is brought back and not edited, so deletions and returns keep
        // alternating and the pool does not run dry.
        if (t->isDeleted()) {
            t->undelete();
        } else {
            switch (pick(9)) {
            case 0:
                t->setAmount((random() % 100000) / 100.0);
                t->save();
                break;
            case 1:
                t->setDate(kDay.addingSeconds(86400.0 * static_cast<double>(pick(20))));
                t->save();
                break;
            case 2:
                t->setStatus(static_cast<int>(pick(4)));
                t->save();
                break;
            case 3:
                t->setType(types[pick(4)]);
                // The new type may be a check, where the number takes part in the order, so it is
                // drawn again before the save.
                if (t->isCheckType()) t->setCheckNumber(static_cast<int>(pick(300)));
                t->save();
                break;
            case 4:
                t->setAccount(accounts[pick(3)]);
                t->save();
                break;
            case 5:
                t->deleteRecord();
                break;
            case 6:
                // Stays between 0.5 and 1.49, so the rate never reaches zero, which could not be
                // divided by.
                eur->setConversion(0.5 + static_cast<double>(pick(100)) / 100.0);
                eur->save();
                break;
            case 7: {
                TLEAccount* account = accounts[pick(3)];
                account->setBeginningBalance((random() % 10000) / 100.0);
                account->save();
                break;
            }
            default:
                // The new record joins the pool, so later steps can edit or delete it too.
                transactions.push_back(add(accounts[pick(3)], (random() % 5000) / 100.0, types[pick(2)]));
                break;
            }
        }
        if (pick(3) == 0) continue;  // several edits before the next read
        std::string incremental = figures(reg);
        ASSERT_EQ(naiveFigures(), incremental);
        reg.updateBalances();
        // The first comparison is against an independent sum, this one against the register's own
        // full recomputation; a difference here would point to state that the incremental path had
        // left stale.
        ASSERT_EQ(incremental, figures(reg));
    }
}

}  // namespace

namespace {

// Holds nest, and the announcement waits for the last of them. Unheld, the two new transactions
// and the account save would post 4 + 4 + 2 = 10 times.
TEST_F(TLRegisterTest, AHoldAnnouncesSeveralWritesOnceWhenItIsReleased)
{
    TLRegister reg;
    int posts = 0;
    int accountsChanges = 0;
    fe::ObserverToken observer = reg.addBalancesObserver([&](const fe::Notification&) { ++posts; });
    fe::ObserverToken accounts = reg.observeValue("accounts", [&](fe::Observable&, const std::string&) { ++accountsChanges; });
    {
        TLRegister::AnnouncementHold outer;
        {
            TLRegister::AnnouncementHold inner(&reg);
            add(checking, 10, deposit);
            add(checking, 4, withdrawal);
            checking->setBeginningBalance(50);
            checking->save();
            // The outer hold is still in force, so this release must stay silent.
            inner.release();
        }
        EXPECT_EQ(0, posts);
        // Reading while held is exact already.
        EXPECT_EQ("56", reg.balanceForAccount(*checking)->amount().toString());
        // 50 + 10 - 4 = 56 has already been read; the release now tells observers about it with
        // one pair of posts and one change of the accounts key.
        outer.release();
        EXPECT_EQ(2, posts);
        EXPECT_EQ(1, accountsChanges);
    }
    // Leaving the scope destroys a hold that was already released, which must not announce a
    // second time.
    EXPECT_EQ(2, posts);
    EXPECT_EQ(naiveFigures(), figures(reg));

    // A hold that heard nothing announces nothing; one that goes unreleased still announces.
    { TLRegister::AnnouncementHold quiet(&reg); }
    EXPECT_EQ(2, posts);
    {
        TLRegister::AnnouncementHold unreleased(&reg);
        add(checking, 1, deposit);
    }
    // The destructor released the hold: one more pair of posts, where an unheld new transaction
    // makes two pairs.
    EXPECT_EQ(4, posts);
}

}  // namespace
