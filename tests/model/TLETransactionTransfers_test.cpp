/*
 * Checks how a transfer between two accounts keeps its two sides in step: the transaction or split
 * being edited, called the owner here, and the twin it puts in the other account. Edits on the
 * owner are held in memory and land together at save(), so several tests read the rows both before
 * and after that call. The helper rowsIn gives an account's rows as amount|type|category|payee.
 * The amounts rest on a euro conversion of 0.8: 100 from checking makes 80 in euro, and 10 from
 * euro makes 12.5 in checking.
 */
#include "TLETransaction.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FeSqliteException.h"
#include "TransferFixture.h"

using tl::test::rowsOf;

namespace {

using Rows = std::vector<std::string>;

class TLETransactionTransfers : public tl::test::TransferFixture {
protected:
    // A saved withdrawal of 100 from checking into the euro account.
    TLETransaction* wholeTransfer(double amount = 100)
    {
        TLETransaction* t = transaction(checking, amount, withdrawal());
        // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and so
        // do not compile in a function that returns a pointer.
        EXPECT_TRUE(t->setCategoryAndAdjustTransfer(euro->category()));
        t->save();
        return t;
    }
    // A saved withdrawal of 50 from checking: slot 0 Food 20, slot 2 to the euro account 30.
    TLETransaction* splitTransfer()
    {
        TLETransaction* t = transaction(checking, 50, withdrawal());
        t->updateSplitAtIndex(0, food, nullptr, std::string("groceries"), 20);
        // Slot 1 stays open, so a split's slot differs from its position in splits(): slot 2 holds
        // the second of two splits. Tests must reach it through splitAtIndex(2).
        t->updateSplitAtIndex(2, euro->category(), nullptr, std::string("to euro"), 30);
        t->save();
        return t;
    }
    // A full picture of both tables for before-and-after comparisons. SELECT * without a filter
    // takes in rows marked deleted and each column, so a stray rewrite or a leftover row shows up
    // as a difference. Ordering by identifier keeps the two pictures comparable.
    Rows everything()
    {
        Rows rows = rowsOf(*m_db.db(), "SELECT * FROM transactions ORDER BY identifier");
        for (const std::string& row : rowsOf(*m_db.db(), "SELECT * FROM splits ORDER BY identifier")) rows.push_back(row);
        return rows;
    }
    // Reads the link columns of one live row as split flag|slot|owner's UID in hex. Only the first
    // row is returned and at(0) throws when there is none, so call it while the account holds
    // exactly one live transaction. A NULL UID comes out as empty text, which is how a detached
    // twin looks.
    std::string twinMarks(TLEAccount* account)
    {
        return rowsOf(*m_db.db(), "SELECT split_transfer, split_transfer_index, hex(transfer_uid) FROM transactions WHERE deleted = 0 "
                                  "AND account_id = " + std::to_string(account->identifier()))
            .at(0);
    }
    // Upper case, two digits a byte, to match the output of SQLite's hex(). A missing UID gives an
    // empty string, as hex(NULL) does.
    static std::string hex(const std::optional<fe::Data>& uid)
    {
        std::string out;
        for (uint8_t b : uid.value_or(fe::Data())) out += fe::format("%02X", b);
        return out;
    }
};

// Follows a whole transfer from the edit to the file. Each side stores the other's UID, and the
// twin's split flag and slot stay 0. Class, date and status are set before the category, since the
// twin is made from the transaction as it stands when the category is assigned.
TEST_F(TLETransactionTransfers, WholeTransferTwinIsConvertedAndLandsWithTheSave)
{
    TLEClass* business = TLEClass::create({{"name", "Business"}});
    TLETransaction* t = transaction(checking, 100, withdrawal());
    t->setTransactionClass(business);
    t->setStatus(1);
    t->setDate(fe::Date::fromReference(640000000));
    ASSERT_TRUE(t->setCategoryAndAdjustTransfer(euro->category()));
    TLETransaction* twin = t->transferTransaction();
    ASSERT_NE(nullptr, twin);
    // Held by the edit: nothing is in the file before the save.
    EXPECT_TRUE(twin->newRecord());
    EXPECT_EQ(0, liveTransactions());
    EXPECT_EQ(euro->category(), t->category());
    EXPECT_EQ(twin->uid(), t->transferUid());

    t->save();
    EXPECT_EQ(Rows{"100.0|Withdrawal|[Euro]|Payee"}, rowsIn(checking));
    EXPECT_EQ(Rows{"80.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    EXPECT_EQ("0|0|" + hex(t->uid()), twinMarks(euro));
    // Made with the class and date; uncleared whatever the source's status.
    EXPECT_EQ(business, twin->transactionClass());
    EXPECT_EQ(t->date(), twin->date());
    EXPECT_EQ(0, twin->status());
    EXPECT_EQ(eur, twin->originalCurrency());
    EXPECT_EQ(twin, t->transferTransaction());
    EXPECT_EQ(t, twin->transferTransaction());
    ASSERT_EQ(1u, euro->transactions().size());

    // The new amount reaches the twin through updateTransferAmount(), and even then only the edit
    // holds it: the euro row reads 80 until save() writes 50 * 0.8 = 40.
    t->setAmount(50);
    EXPECT_TRUE(t->updateTransferAmount());
    EXPECT_EQ(Rows{"80.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    t->save();
    EXPECT_EQ(Rows{"40.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
}

TEST_F(TLETransactionTransfers, ConvertedAmountsAreRoundedHalfUpToHundredths)
{
    struct Case {
        const char* name;
        double rate;
        double amount;
        const char* twin;
    } cases[] = {
        {"100 at rate 3", 3.0, 100, "33.33|Deposit|[Euro]|Payee"},
        {"a tie rounds up", 0.8, 0.02, "0.03|Deposit|[Euro]|Payee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eur->setConversion(c.rate);
        eur->save();
        TLETransaction* t = transaction(euro, c.amount, withdrawal());
        t->setCategoryAndAdjustTransfer(checking->category());
        t->save();
        EXPECT_EQ(Rows{c.twin}, rowsIn(checking));
        // Clears both sides before the next case, because rowsIn(checking) is expected to hold a
        // single row each time round.
        ASSERT_TRUE(t->deleteWithTransfer());
    }
}

TEST_F(TLETransactionTransfers, ChangingTheCategoryDeletesTheTwinAndMayMakeANewOne)
{
    TLETransaction* t = wholeTransfer();
    t->setCategoryAndAdjustTransfer(savings->category());
    // The old twin goes only with the save.
    EXPECT_EQ(Rows{"80.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    t->save();
    EXPECT_EQ(Rows{}, rowsIn(euro));
    EXPECT_EQ(Rows{"100.0|Deposit|[Checking]|Payee"}, rowsIn(savings));

    // Food belongs to no account, so this step only removes a twin. The owner lives on as a plain
    // withdrawal, and its transferUid no longer counts as a link.
    t->setCategoryAndAdjustTransfer(food);
    t->save();
    EXPECT_EQ(Rows{}, rowsIn(savings));
    EXPECT_EQ(Rows{"100.0|Withdrawal|Food|Payee"}, rowsIn(checking));
    EXPECT_FALSE(TLETransaction::isLinkUid(t->transferUid()));
    EXPECT_EQ(nullptr, t->transferTransaction());
}

TEST_F(TLETransactionTransfers, TwoChangesBeforeTheSaveLeaveOneTwin)
{
    TLETransaction* t = wholeTransfer();
    t->setCategoryAndAdjustTransfer(savings->category());
    t->setCategoryAndAdjustTransfer(euro->category());
    t->save();
    EXPECT_EQ(Rows{}, rowsIn(savings));
    EXPECT_EQ(Rows{"80.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    // This count includes rows marked deleted: the owner, the first euro twin and the second euro
    // twin. The savings twin was replaced before any save, so it never became a row; a fourth row
    // would mean it had been written.
    EXPECT_EQ(3, count("SELECT count(*) FROM transactions"));
}

// A bracketed name alone does not make a transfer. The category has to belong to an account, and
// to one other than the transaction's own; otherwise the whole transaction ends up with no
// category, while a split keeps the one it was given.
TEST_F(TLETransactionTransfers, CategoriesOfNoOtherAccountMakeNoTwin)
{
    TLECategory* nowhere = TLECategory::create({{"name", "[Nowhere]"}});
    nowhere->save();
    for (TLECategory* category : {nowhere, checking->category()}) {
        SCOPED_TRACE(*category->name());
        TLETransaction* t = transaction(checking, 10, withdrawal());
        t->setCategoryAndAdjustTransfer(category);
        EXPECT_EQ(nullptr, t->category());
        EXPECT_EQ(nullptr, t->transferTransaction());
        // A split keeps such a category, without a twin.
        t->updateSplitAtIndex(0, category, nullptr, std::nullopt, 10);
        EXPECT_EQ(category, t->splitAtIndex(0)->category());
        EXPECT_EQ(nullptr, t->splitAtIndex(0)->transferTransaction());
        t->save();
    }
    // One transaction for each of the two categories tried; a twin made by mistake would raise
    // this number.
    EXPECT_EQ(2, liveTransactions());
}

// The twin's type follows from the direction of the owner's: a deposit in checking takes money out
// of euro. A check is a debit just like a withdrawal, so changing to it turns the twin back into a
// deposit, not into a check.
TEST_F(TLETransactionTransfers, TheTwinTakesTheOppositeBuiltInType)
{
    TLETransaction* t = wholeTransfer();
    EXPECT_TRUE(t->setTypeAndAdjustTransfer(deposit()));
    t->save();
    EXPECT_EQ(Rows{"80.0|Withdrawal|[Checking]|Payee"}, rowsIn(euro));
    EXPECT_TRUE(t->setTypeAndAdjustTransfer(check()));
    t->save();
    EXPECT_EQ(Rows{"80.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
}

TEST_F(TLETransactionTransfers, SplitTwinIsConvertedMarkedWithItsSlotAndFollowsTheSplit)
{
    TLEClass* travel = TLEClass::create({{"name", "Travel"}});
    TLETransaction* t = transaction(checking, 50, withdrawal());
    t->updateSplitAtIndex(0, food, nullptr, std::string("groceries"), 20);
    t->updateSplitAtIndex(2, euro->category(), travel, std::string("to euro"), 30);
    EXPECT_EQ(travel, t->splitAtIndex(2)->transferTransaction()->transactionClass());
    t->save();
    EXPECT_EQ(Rows{"24.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    // The split flag is 1 and the slot is 2, and the UID is that of the owning transaction, not of
    // the split. The slot is therefore what tells apart several twins of one owner.
    EXPECT_EQ("1|2|" + hex(t->uid()), twinMarks(euro));
    // With splits, the link sits on the split. The transaction itself has neither a category nor a
    // transfer UID that counts as a link.
    EXPECT_EQ(nullptr, t->category());
    EXPECT_FALSE(TLETransaction::isLinkUid(t->transferUid()));

    TLESplit* split = t->splitAtIndex(2);
    split->setAmount(20);
    split->updateTransferAmount();
    t->save();
    EXPECT_EQ(Rows{"16.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    // Two ways to change a split's amount must both reach the twin: setAmount() followed by
    // updateTransferAmount(), giving 20 * 0.8 = 16, and this single call, giving 10 * 0.8 = 8. The
    // call edits the split already in the slot, so the pointer taken earlier is still used below.
    t->updateSplitAtIndex(2, euro->category(), nullptr, std::string("to euro"), 10);
    t->save();
    EXPECT_EQ(Rows{"8.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    EXPECT_EQ(t, split->transferTransaction()->transferTransaction());
}

TEST_F(TLETransactionTransfers, SplitTwinFollowsItsOwnersType)
{
    TLETransaction* t = splitTransfer();
    EXPECT_TRUE(t->setTypeAndAdjustTransfer(deposit()));
    t->save();
    EXPECT_EQ(Rows{"24.0|Withdrawal|[Checking]|Payee"}, rowsIn(euro));
}

TEST_F(TLETransactionTransfers, SplitTwinTakesPayeeDateAndStatusButKeepsItsReconciliation)
{
    TLETransaction* t = splitTransfer();
    const fe::Date date = fe::Date::fromReference(700000000);
    t->splitAtIndex(2)->updateTransfer(std::string("Bank"), date, 1);
    t->save();
    TLETransaction* twin = t->splitAtIndex(2)->transferTransaction();
    EXPECT_EQ(std::string("Bank"), twin->payeeName());
    EXPECT_EQ(date, twin->date());
    EXPECT_EQ(1, twin->status());

    // Status 2 set on the twin itself outranks what the owner passes on: the later
    // updateTransfer() with status 0 leaves it at 2, whereas the earlier 1 was taken over from a
    // twin still at 0.
    twin->setStatus(2);
    twin->save();
    t->splitAtIndex(2)->updateTransfer(std::string("Bank"), date, 0);
    t->save();
    EXPECT_EQ(Rows{"2"}, rowsOf(*m_db.db(), "SELECT status FROM transactions WHERE account_id = " + std::to_string(euro->identifier())));
}

// Runs each way a split can disappear against the same starting point. Whatever the route, the
// twin must stay in the file until save() and go with it, and splitsLeft tells how many of the
// owner's splits survive.
TEST_F(TLETransactionTransfers, ASplitThatGoesTakesItsTwin)
{
    struct Case {
        const char* name;
        std::function<void(TLETransaction*)> edit;
        int splitsLeft;
    } cases[] = {
        {"deleted by slot", [](TLETransaction* t) { t->deleteSplitAtIndex(2); }, 1},
        {"zeroed and removed as empty", [](TLETransaction* t) {
             // The split still names the euro category here, so a zero amount without a memo is
             // enough for removeEmptySplits() to drop it.
             t->updateSplitAtIndex(2, t->splitAtIndex(2)->category(), nullptr, std::nullopt, 0);
             t->removeEmptySplits();
         }, 1},
        {"replaced by copies", [this](TLETransaction* t) {
             TLETransaction* other = transaction(checking, 5, withdrawal());
             // The source has one split, in slot 4, so t ends with one split after the copy. The
             // source was never saved; discarding it must not take the copies with it.
             other->updateSplitAtIndex(4, food, nullptr, std::nullopt, 5);
             t->copySplits(other->splits());
             other->discard();
         }, 1},
        {"its transaction takes a category", [this](TLETransaction* t) { t->setCategoryAndAdjustTransfer(food); }, 0},
        {"all deleted", [](TLETransaction* t) { t->deleteAllSplits(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLETransaction* t = splitTransfer();
        ASSERT_EQ(Rows{"24.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
        const int before = liveSplits();
        c.edit(t);
        // Nothing goes before the save.
        EXPECT_EQ(Rows{"24.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
        EXPECT_EQ(before, liveSplits());
        t->save();
        EXPECT_EQ(Rows{}, rowsIn(euro));
        EXPECT_EQ(c.splitsLeft, liveSplits());
        EXPECT_EQ("", TLTransferChecker::report(*m_db.db()));
        // Empties both accounts, so the next case again starts with one euro row and with two live
        // splits.
        ASSERT_TRUE(t->deleteWithTransfer());
    }
}

// The due change is kept with the edit, not on the twin, which a finder may read again meanwhile.
TEST_F(TLETransactionTransfers, TwinChangesSurviveAFinderReadingTheTwin)
{
    TLETransaction* t = splitTransfer();
    TLESplit* split = t->splitAtIndex(2);
    split->setAmount(10);
    split->updateTransferAmount();
    t->setTypeAndAdjustTransfer(deposit());
    // Loads the twin's rows again while the edit is open. They must come back unmodified, and the
    // new amount and type must still arrive at save(): 10 * 0.8 = 8, as a withdrawal.
    for (TLETransaction* row : TLETransaction::findAllByAccountId(euro->identifier())) EXPECT_FALSE(row->hasModifiedData());
    t->save();
    EXPECT_EQ(Rows{"8.0|Withdrawal|[Checking]|Payee"}, rowsIn(euro));
}

TEST_F(TLETransactionTransfers, DiscardingAnEditOfASavedTransactionKeepsTheFile)
{
    TLETransaction* t = splitTransfer();
    const Rows before = everything();
    t->deleteSplitAtIndex(2);
    t->updateSplitAtIndex(3, savings->category(), nullptr, std::nullopt, 5);
    // The one new transaction is the savings twin made for slot 3. It exists only in memory, so
    // discard() has to remove it along with the new split, and also bring back the split deleted
    // from slot 2.
    ASSERT_EQ(1u, TLETransaction::newObjects().size());
    t->discard();
    EXPECT_EQ(0u, TLETransaction::newObjects().size());
    EXPECT_EQ(0u, TLESplit::newObjects().size());
    EXPECT_EQ(2u, t->splits().size());
    ASSERT_NE(nullptr, t->splitAtIndex(2));
    // Nothing is pending after the discard, so this save must leave both tables exactly as they
    // were.
    t->save();
    EXPECT_EQ(before, everything());
}

// A split's twin is governed by the split that made it. Changing its category, type or amount from
// the twin's side, or deleting it there, would leave the owner's split pointing at something else,
// so these calls return false and change nothing.
TEST_F(TLETransactionTransfers, WholeTransferOperationsRefuseASplitTwin)
{
    TLETransaction* t = splitTransfer();
    TLETransaction* twin = t->splitAtIndex(2)->transferTransaction();
    ASSERT_NE(nullptr, twin);
    const Rows before = everything();
    EXPECT_FALSE(twin->setCategoryAndAdjustTransfer(food));
    EXPECT_FALSE(twin->setTypeAndAdjustTransfer(withdrawal()));
    EXPECT_FALSE(twin->updateTransferAmount());
    EXPECT_FALSE(twin->deleteWithTransfer());
    t->save();
    EXPECT_EQ(before, everything());
    EXPECT_EQ(2u, t->splits().size());
    EXPECT_EQ(checking->category(), twin->category());
}

TEST_F(TLETransactionTransfers, DeleteWithTransferDeletesTheSplitsAndEveryTwin)
{
    TLETransaction* t = transaction(checking, 60, withdrawal());
    t->updateSplitAtIndex(0, euro->category(), nullptr, std::nullopt, 10);
    t->updateSplitAtIndex(1, food, nullptr, std::nullopt, 20);
    t->updateSplitAtIndex(2, savings->category(), nullptr, std::nullopt, 30);
    t->save();
    ASSERT_EQ(3, liveSplits());
    // The owner plus a twin for each of slots 0 and 2; the Food split in slot 1 has none.
    ASSERT_EQ(3, liveTransactions());
    ASSERT_TRUE(t->deleteWithTransfer());
    EXPECT_EQ(0, liveSplits());
    EXPECT_EQ(0, liveTransactions());
    EXPECT_TRUE(t->isDeleted());

    TLETransaction* whole = wholeTransfer();
    ASSERT_EQ(2, liveTransactions());
    // A whole transfer can be deleted from either side: the call on the twin takes the owner too.
    // No save() follows, since deleteWithTransfer() writes by itself.
    ASSERT_TRUE(whole->transferTransaction()->deleteWithTransfer());
    EXPECT_EQ(0, liveTransactions());
}

TEST_F(TLETransactionTransfers, DeletingANeverSavedTransactionOnlyDiscardsIt)
{
    TLETransaction* t = transaction(checking, 60, withdrawal());
    t->updateSplitAtIndex(0, euro->category(), nullptr, std::nullopt, 60);
    const size_t newTransactions = TLETransaction::newObjects().size();
    ASSERT_TRUE(t->deleteWithTransfer());
    // Two objects leave the list of new ones: the transaction and the twin of its split. The table
    // count includes deleted rows, so 0 shows that nothing was ever inserted.
    EXPECT_EQ(newTransactions - 2, TLETransaction::newObjects().size());
    EXPECT_EQ(0u, TLESplit::newObjects().size());
    EXPECT_EQ(0, count("SELECT count(*) FROM transactions"));
}

TEST_F(TLETransactionTransfers, AFailingOwnerSaveLandsNeitherSide)
{
    // Makes SQLite refuse the owner's insert while the twin's, in the euro account, is let
    // through. If the two were not written as one unit, a lone twin would remain in the file.
    m_db->execute("CREATE TRIGGER injected BEFORE INSERT ON transactions WHEN NEW.account_id = " +
                  std::to_string(checking->identifier()) + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    TLETransaction* t = transaction(checking, 100, withdrawal());
    t->setCategoryAndAdjustTransfer(euro->category());
    TLETransaction* twin = t->transferTransaction();
    EXPECT_THROW(t->save(), FeSqliteException);
    EXPECT_EQ(0, count("SELECT count(*) FROM transactions"));
    EXPECT_TRUE(t->newRecord());
    EXPECT_TRUE(twin->newRecord());
    EXPECT_TRUE(euro->transactions().empty());
    EXPECT_TRUE(checking->transactions().empty());
    EXPECT_EQ("", TLTransferChecker::report(*m_db.db()));

    // The held work is still there: once the fault is gone, the same save lands both.
    m_db->execute("DROP TRIGGER injected");
    t->save();
    EXPECT_EQ(Rows{"80.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    EXPECT_EQ(1u, euro->transactions().size());
    EXPECT_EQ(1u, checking->transactions().size());

    // A rewrite of the owner that fails keeps the twin's change back too.
    m_db->execute("CREATE TRIGGER injected BEFORE INSERT ON transactions WHEN NEW.identifier = " +
                  std::to_string(t->identifier()) + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    t->setAmount(50);
    t->updateTransferAmount();
    EXPECT_THROW(t->save(), FeSqliteException);
    EXPECT_EQ(Rows{"80.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
    m_db->execute("DROP TRIGGER injected");
    // updateTransferAmount() is not repeated, so the 40 in the euro row comes from the change held
    // since before the failed save.
    t->setAmount(50);
    t->save();
    EXPECT_EQ(Rows{"40.0|Deposit|[Checking]|Payee"}, rowsIn(euro));
}

// A purge removes a transaction but keeps the account's balance by moving its amount into the
// beginning balance. Status 3 marks a void one, which counts for nothing: the balance stays at
// 0.1, then 0.1 - 40 gives -39.9, and adding 40.2 gives 0.3.
TEST_F(TLETransactionTransfers, PurgeCarriesTheAmountUnlessVoid)
{
    TLETransaction* voided = transaction(checking, 40, withdrawal());
    voided->setStatus(3);
    voided->save();
    TLETransaction* cleared = transaction(checking, 40, withdrawal());
    cleared->setStatus(1);
    cleared->save();
    // The local variable hides the fixture's deposit() from its own initializer onward, hence the
    // qualified call.
    TLETransaction* deposit = transaction(checking, 40.2, TLETransactionType::deposit());
    deposit->save();
    checking->setBeginningBalance(0.1);
    checking->save();
    const long long balance = fileBalance(checking);

    voided->purge();
    EXPECT_DOUBLE_EQ(0.1, checking->beginningBalance());
    cleared->purge();
    EXPECT_EQ(Rows{"-39.9"}, rowsOf(*m_db.db(), "SELECT beginning_balance FROM accounts WHERE name = 'Checking'"));
    deposit->purge();
    // Added exactly: -39.9 + 40.2 is 0.3, where doubles make 0.30000000000000426.
    EXPECT_EQ(0.3, checking->beginningBalance());
    EXPECT_EQ(balance, fileBalance(checking));
    EXPECT_EQ(0, liveTransactions());
    EXPECT_TRUE(checking->transactions().empty());
}

// The side left behind keeps its amount and type but loses its category and link, as its
// counterpart no longer exists. Neither account's balance may move.
TEST_F(TLETransactionTransfers, PurgingOneSideDetachesTheOther)
{
    TLETransaction* t = wholeTransfer();
    const long long checkingBalance = fileBalance(checking);
    const long long euroBalance = fileBalance(euro);
    t->purge();
    EXPECT_EQ(Rows{"80.0|Deposit||Payee"}, rowsIn(euro));
    EXPECT_EQ("0|0|", twinMarks(euro));
    EXPECT_EQ(checkingBalance, fileBalance(checking));
    EXPECT_EQ(euroBalance, fileBalance(euro));
}

TEST_F(TLETransactionTransfers, PurgingAnOwnerDetachesItsSplitTwins)
{
    TLETransaction* t = splitTransfer();
    t->purge();
    EXPECT_EQ(Rows{"24.0|Deposit||Payee"}, rowsIn(euro));
    // A detached split twin gets slot -1 along with a cleared flag, while the detached whole twin
    // above keeps slot 0.
    EXPECT_EQ("0|-1|", twinMarks(euro));
    EXPECT_EQ(0, liveSplits());
}

TEST_F(TLETransactionTransfers, PurgingASplitTwinLeavesTheOwnersOtherLinks)
{
    TLETransaction* t = transaction(checking, 50, withdrawal());
    t->updateSplitAtIndex(0, euro->category(), nullptr, std::nullopt, 30);
    t->updateSplitAtIndex(1, savings->category(), nullptr, std::nullopt, 20);
    t->save();
    const long long balance = fileBalance(euro);
    // Purging from the twin's side must clear only the split it came from. Slot 0 loses its
    // category and UID, and slot 1 with its savings twin stays linked.
    t->splitAtIndex(0)->transferTransaction()->purge();
    EXPECT_EQ(balance, fileBalance(euro));
    EXPECT_EQ(Rows{}, rowsIn(euro));
    // IFNULL is needed because the LEFT JOIN finds no category for slot 0; hex() already turns a
    // NULL UID into empty text.
    EXPECT_EQ(Rows({"0||", "1|[Savings]|" + hex(t->splitAtIndex(1)->transferUid())}),
              rowsOf(*m_db.db(), "SELECT s.split_index, IFNULL(c.name, ''), hex(s.transfer_uid) FROM splits s "
                                 "LEFT JOIN categories c ON c.identifier = s.category_id ORDER BY s.split_index"));
    EXPECT_EQ(Rows{"20.0|Deposit|[Checking]|Payee"}, rowsIn(savings));
}

// The download and the local transaction are matched to each other, and accepting keeps the local
// one. The download goes, so its 48 euro twin must go too; otherwise that money would stay in euro
// with no other side.
TEST_F(TLETransactionTransfers, FinishAcceptDeletesTheDownloadsTwin)
{
    TLETransaction* local = transaction(checking, 60, withdrawal(), "Shop");
    local->save();
    TLETransaction* download = checking->createTransaction({{"accepted", 1}, {"amount", 60.0}, {"payeeName", "SHOP 123"}},
                                                           {{"type", withdrawal()}});
    download->setCategoryAndAdjustTransfer(euro->category());
    download->setMatchUid(local->uid());
    download->save();
    local->setMatchUid(download->uid());
    local->save();
    ASSERT_EQ(Rows{"48.0|Deposit|[Checking]|SHOP 123"}, rowsIn(euro));

    EXPECT_TRUE(download->finishAccept());
    EXPECT_EQ(Rows{}, rowsIn(euro));
    EXPECT_EQ(Rows{"60.0|Withdrawal||Shop"}, rowsIn(checking));
    EXPECT_EQ(2, local->accepted());
}

// Here the local transaction owns the twin. It takes the download's amount and type, 60 and
// deposit, and the twin follows with 60 * 0.8 = 48 and the opposite type.
TEST_F(TLETransactionTransfers, FinishAcceptMovesAWholeTransfersTwinWithTheMatch)
{
    TLETransaction* local = wholeTransfer();
    TLETransaction* download = checking->createTransaction({{"accepted", 1}, {"amount", 60.0}, {"status", 1}},
                                                           {{"type", deposit()}});
    download->setMatchUid(local->uid());
    download->save();
    EXPECT_TRUE(download->finishAccept());
    EXPECT_EQ(Rows{"60.0|Deposit|[Euro]|Payee"}, rowsIn(checking));
    EXPECT_EQ(Rows{"48.0|Withdrawal|[Checking]|Payee"}, rowsIn(euro));
    // The twin keeps its own status.
    EXPECT_EQ(0, local->transferTransaction()->status());
}

// The match is itself a split's twin, so its amount and type belong to the owner's split: it stays
// at 30 / 0.8 = 37.5 although the download says 99. Status and fitId are still taken over, and it
// counts as accepted.
TEST_F(TLETransactionTransfers, FinishAcceptLeavesASplitTwinsAmountAndType)
{
    TLETransaction* owner = transaction(euro, 50, withdrawal());
    owner->updateSplitAtIndex(0, checking->category(), nullptr, std::nullopt, 30);
    owner->updateSplitAtIndex(1, food, nullptr, std::nullopt, 20);
    owner->save();
    TLETransaction* twin = owner->splitAtIndex(0)->transferTransaction();
    TLETransaction* download = checking->createTransaction({{"accepted", 1}, {"amount", 99.0}, {"status", 1}, {"fitId", "F1"}},
                                                           {{"type", withdrawal()}});
    download->setMatchUid(twin->uid());
    download->save();
    EXPECT_TRUE(download->finishAccept());
    EXPECT_EQ(Rows{"37.5|Deposit|[Euro]|Payee"}, rowsIn(checking));
    EXPECT_EQ(1, twin->status());
    EXPECT_EQ(std::string("F1"), twin->fitId());
    EXPECT_EQ(2, twin->accepted());
}

// Deleting an account: the other sides of its transfers stay in their accounts, detached.
TEST_F(TLETransactionTransfers, DeletingAnAccountDetachesTheOtherSides)
{
    wholeTransfer();
    splitTransfer();
    // Adds the reverse direction, a split owned by the account about to go. Its twin in checking
    // is 10 / 0.8 = 12.5, the amount the last query uses to find it.
    TLETransaction* fromEuro = transaction(euro, 10, withdrawal());
    fromEuro->updateSplitAtIndex(0, checking->category(), nullptr, std::nullopt, 10);
    fromEuro->save();
    euro->deleteAccount();
    EXPECT_EQ(Rows({"100.0|Withdrawal||Payee", "50.0|Withdrawal||Payee", "12.5|Deposit||Payee"}), rowsIn(checking));
    // Covers the split in checking that pointed at euro: it stays alive, but without a link.
    EXPECT_EQ(0, count("SELECT count(*) FROM splits WHERE deleted = 0 AND transfer_uid IS NOT NULL"));
    EXPECT_EQ(Rows{"0|-1"}, rowsOf(*m_db.db(), "SELECT split_transfer, split_transfer_index FROM transactions WHERE amount = 12.5"));
}

}  // namespace
