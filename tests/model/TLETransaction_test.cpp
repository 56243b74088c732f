/*
 * Runs the transaction entity against a migrated test database, from the SQL texts of its entity
 * table to saving, bank-download matching, display texts, ordering and search. The fixture
 * supplies the accounts, types, categories and a helper that builds a transaction without saving
 * it, so a test decides itself when a row reaches the file. Expectations look at two places: the
 * live object, and the stored rows read back as text with columns joined by a bar. Reading the
 * rows shows which operations save by themselves and which change memory alone. Several tests
 * discard their unsaved records at the end, which takes them off the list of new records.
 */
#include "TLETransaction.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FeException.h"
#include "FeLocalized.h"
#include "FeNotificationCenter.h"
#include "TLMoneyFormatter.h"
#include "TWDateRange.h"
#include "TransferFixture.h"

using tl::test::MigratedDatabase;
using tl::test::rowsOf;

namespace {

using Rows = std::vector<std::string>;

// Gives these tests a suite name of their own; accounts, currencies, types and the database come
// from the base fixture.
class TLETransactionTest : public tl::test::TransferFixture {};

// The order matters: a column's place in this list is its parameter number up to type_id, the
// 22nd. Number 23 belongs to the identifier, so deleted, modified and account_id carry 24 to 26.
constexpr const char kColumns[] =
    "uid, palm_record_id, amount, memo, payee_name, date, specific, pending_reconcile, status, base_amount, accepted, "
    "kind, split_transfer, split_transfer_index, transfer_uid, fit_id, payee_lookup_item_uid, match_uid, "
    "transaction_class_id, category_id, original_currency_id, type_id, deleted, modified, account_id";
// Same column order with the identifier in front, but without spaces after the commas. The texts
// are compared character by character, so the two lists can't be built from one another.
constexpr const char kSelect[] =
    "SELECT identifier,uid,palm_record_id,amount,memo,payee_name,date,specific,pending_reconcile,status,base_amount,"
    "accepted,kind,split_transfer,split_transfer_index,transfer_uid,fit_id,payee_lookup_item_uid,match_uid,"
    "transaction_class_id,category_id,original_currency_id,type_id,deleted,modified,account_id FROM transactions";

// A parameter number belongs to a column and not to a statement: the identifier is ?23 and the
// account ?26 wherever they occur. Moving a column would shift these numbers and fail here.
TEST(TLETransactionSql, TextsAndParameterNumbersAreTheStoredOnes)
{
    const FeEntityTable& t = TLETransaction::entityTable();
    const std::string select = kSelect;
    // An insert leaves out the identifier, which is why the numbers jump from ?22 to ?24.
    EXPECT_EQ(std::string("INSERT INTO transactions (") + kColumns +
                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
                  "?22, ?24, ?25, ?26)",
              t.insertSql());
    // Here the identifier is written first yet keeps number 23, so the numbers don't rise from
    // left to right.
    EXPECT_EQ(std::string("REPLACE INTO transactions (identifier, ") + kColumns +
                  ") VALUES (?23, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
                  "?21, ?22, ?24, ?25, ?26)",
              t.replaceSql());
    EXPECT_EQ("UPDATE transactions SET deleted = ?24 WHERE identifier = ?23", t.updateDeletedSql());
    EXPECT_EQ("DELETE FROM transactions WHERE identifier = ?23", t.deleteSql());
    EXPECT_EQ(select + " WHERE identifier = ?23 ORDER BY identifier LIMIT 1", t.findSql());
    EXPECT_EQ(select + " WHERE deleted = 0 ORDER BY identifier", t.findAllSql());
    // The two spaces before ORDER BY belong to the expected text; this is the select without a
    // condition.
    EXPECT_EQ(select + "  ORDER BY identifier", t.findAllWithDeletedSql());
    EXPECT_EQ(select + " WHERE uid = ?1 AND deleted = 0 ORDER BY identifier", t.findAllBySql("uid"));
    EXPECT_EQ(select + " WHERE uid = ?1 ORDER BY identifier", t.findAllWithDeletedBySql("uid"));
    EXPECT_EQ(select + " WHERE uid = ?1 AND deleted = 0 ORDER BY identifier LIMIT 1", t.findFirstBySql("uid"));
    // The argument is the relation's name, account, while the SQL names its column, account_id.
    EXPECT_EQ(select + " WHERE account_id = ?26 AND deleted = 0 ORDER BY identifier", t.findAllBySql("account"));
    EXPECT_EQ(select + " WHERE account_id = ?26 ORDER BY identifier", t.findAllWithDeletedBySql("account"));
    EXPECT_EQ("SELECT count(*) FROM transactions", t.countSql());
    EXPECT_EQ("DELETE FROM transactions WHERE deleted=1", t.purgeDeletedSql());
    EXPECT_EQ("UPDATE transactions SET modified = 0 WHERE modified = 1", t.clearModifiedSql());
}

TEST_F(TLETransactionTest, InitialValuesReadTheirKeysOnly)
{
    const fe::Data uid{1, 2, 3, 4, 5, 6, 7, 8};
    // The first map holds plain values, the second holds objects. Some keys are there to be
    // ignored, and typeId and type contradict each other on purpose.
    TLETransaction* t = TLETransaction::create({{"uid", uid},
                                                {"amount", 12.5},
                                                {"memo", "memo"},
                                                {"status", 1},
                                                {"kind", 2},
                                                {"splitTransferIndex", -1},
                                                {"typeId", static_cast<long long>(deposit()->identifier())},
                                                {"checkNumber", 1001},
                                                {"currency", static_cast<long long>(usd->identifier())},
                                                {"fitId", fe::Value()}},
                                               {{"type", withdrawal()}});
    EXPECT_TRUE(t->newRecord());
    EXPECT_TRUE(t->hasModifiedData());
    EXPECT_EQ(uid, t->uid());
    EXPECT_EQ(12.5, t->amount());
    EXPECT_EQ(std::string("memo"), t->memo());
    EXPECT_EQ(1, t->status());
    EXPECT_EQ(2, t->kind());
    EXPECT_EQ(-1, t->splitTransferIndex());
    // The identifier wins over the object.
    EXPECT_EQ(deposit(), t->type());
    // Neither checkNumber nor currency is a key that gets read: 1001 does not arrive in the
    // specific text, and the dollar's identifier sets no original currency.
    EXPECT_EQ(std::nullopt, t->specific());
    EXPECT_EQ(nullptr, t->originalCurrency());
    // An explicit null value leaves the field empty, just as a missing key would.
    EXPECT_EQ(std::nullopt, t->fitId());
    EXPECT_EQ(nullptr, t->account());

    // Without a uid among the values the record gets one of its own, eight bytes long; the amount
    // starts at zero and not as missing.
    TLETransaction* fresh = TLETransaction::create();
    ASSERT_TRUE(fresh->uid());
    EXPECT_EQ(8u, fresh->uid()->size());
    EXPECT_NE(uid, fresh->uid());
    EXPECT_EQ(0.0, fresh->amount());
    t->discard();
    fresh->discard();
}

TEST_F(TLETransactionTest, ACreatedTransactionJoinsItsAccountAtItsFirstSave)
{
    // Stops the clock at a known instant so that the date given to a new transaction can be
    // compared exactly.
    fe::ScopedManualClock clock(fe::Date::fromReference(600000000));
    TLETransaction* t = checking->createTransaction();
    EXPECT_EQ(checking, t->account());
    EXPECT_EQ(fe::Date::fromReference(600000000), t->date());
    EXPECT_EQ(usd, t->originalCurrency());
    EXPECT_EQ(withdrawal(), t->type());
    EXPECT_EQ(0, t->kind());
    // The transaction already points to its account, but the account does not list it until the
    // save below.
    EXPECT_TRUE(checking->transactions().empty());

    std::vector<size_t> seen;
    // The list is read inside the notification, because an observer must already find the new
    // record in its account at that moment. The object check keeps other transactions out of the
    // count.
    fe::ObserverToken token = TLETransaction::notificationCenter().addObserver(
        FeCreatedNotification, nullptr, [&](const fe::Notification& n) {
            std::vector<TLETransaction*> list = checking->transactions();
            if (n.object == static_cast<const FeBase*>(t) && std::find(list.begin(), list.end(), t) != list.end())
                seen.push_back(list.size());
        });
    t->save();
    // One entry means one notification for this record, and its value 1 is the length of the
    // account's list at that time.
    EXPECT_EQ(std::vector<size_t>{1}, seen);
    EXPECT_EQ(std::vector<TLETransaction*>{t}, checking->transactions());

    // Values name no account; the row identifier of a type is looked up.
    TLETransaction* download = checking->createTransaction(
        {{"accepted", 1}, {"accountId", static_cast<long long>(euro->identifier())}, {"typeId", static_cast<long long>(deposit()->identifier())}});
    // The values asked for the euro account, but the account on which the method was called wins.
    // The typeId beside it is honoured.
    EXPECT_EQ(checking, download->account());
    EXPECT_EQ(deposit(), download->type());
    download->save();
    EXPECT_EQ(2u, checking->transactions().size());
    EXPECT_TRUE(euro->transactions().empty());
}

TEST_F(TLETransactionTest, CreationNeedsASavedAccountButTemplatesDoNot)
{
    // This account is never saved. Its type index is chosen to lie past the end of the type list,
    // which the template below relies on.
    TLEAccount* fresh = TLEAccount::create({{"name", "Fresh"}, {"typeIndex", 10}});
    // Caught by hand so that the message can be checked too; reaching the line after the call
    // counts as a failure.
    try {
        fresh->createTransaction();
        ADD_FAILURE() << "no exception";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("can't create a record for a new account"));
    }
    // A template gets kind 1 and may belong to an account that has no row yet.
    TLETransaction* model = fresh->createScheduledTransaction();
    EXPECT_EQ(1, model->kind());
    // An account type beyond the list of types gives no type; the date and currency still come.
    EXPECT_EQ(nullptr, model->type());
    EXPECT_TRUE(model->date());
    model->discard();
}

TEST_F(TLETransactionTest, DiscardingANewTransactionLeavesFileAndNewRecordsAsBefore)
{
    // Takes both tables as text, transactions first and then splits, so that one comparison covers
    // every stored column.
    auto file = [this]() {
        Rows rows = rowsOf(*m_db.db(), "SELECT * FROM transactions");
        for (const std::string& row : rowsOf(*m_db.db(), "SELECT * FROM splits")) rows.push_back(row);
        return rows;
    };
    const Rows before = file();
    // The counts are compared with their starting values, so new records that were waiting
    // beforehand don't disturb the result.
    const size_t transactions = TLETransaction::newObjects().size();
    const size_t splits = TLESplit::newObjects().size();
    TLETransaction* t = transaction(checking, 50, withdrawal());
    // Giving a split the category of another account makes it a transfer and creates a twin
    // transaction in savings. The second split has an ordinary category and gets none; 30 and 20
    // add up to the 50 of the whole.
    t->updateSplitAtIndex(0, savings->category(), nullptr, std::string("to savings"), 30);
    t->updateSplitAtIndex(1, food, nullptr, std::nullopt, 20);
    ASSERT_NE(nullptr, t->splitAtIndex(0)->transferTransaction());
    // Two more new records: the transaction itself and the twin of its first split.
    EXPECT_EQ(transactions + 2, TLETransaction::newObjects().size());
    // Discarding the parent must also take the twin and both splits with it, or the counts below
    // would stay raised.
    t->discard();
    EXPECT_EQ(transactions, TLETransaction::newObjects().size());
    EXPECT_EQ(splits, TLESplit::newObjects().size());
    // Saving everything still pending would write any leftover, so an unchanged file shows that
    // none remained.
    TLETransaction::saveAll();
    TLESplit::saveAll();
    EXPECT_EQ(before, file());
    EXPECT_TRUE(checking->transactions().empty());
    EXPECT_TRUE(savings->transactions().empty());
}

TEST_F(TLETransactionTest, AmountsAndCheckNumbers)
{
    TLETransaction* t = transaction(checking, 12.5, withdrawal());
    // The stored amount has no sign of its own here; the type supplies it. 12.5 becomes -12.5 for
    // a withdrawal and stays 12.5 once the type is gone.
    EXPECT_EQ(-12.5, t->realAmount());
    EXPECT_EQ(fe::Decimal::fromDouble(-12.5), t->realAmountAsMoney().amount());
    t->setType(nullptr);
    EXPECT_EQ(12.5, t->realAmount());
    EXPECT_EQ("", t->typeAsString());

    try {
        t->setType(withdrawal());
        // Reading the number on a transaction that is no check throws, so callers have to look at
        // the type first.
        t->checkNumber();
        ADD_FAILURE() << "no exception";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("check number only valid for checking transactions"));
    }

    t->setType(check());
    // A check without any text reads as number 0 and does not throw.
    EXPECT_EQ(0, t->checkNumber());
    std::vector<std::string> heard;
    fe::ObserverToken token = t->observeValue("checkNumber", [&](fe::Observable&, const std::string& key) { heard.push_back(key); });
    t->setCheckNumber(1001);
    // The number has no field of its own: it is kept as text in specific, where the other
    // accessors find it.
    EXPECT_EQ(std::string("1001"), t->specific());
    EXPECT_EQ(1001, t->checkNumber());
    EXPECT_EQ("1001", t->typeAsString());
    EXPECT_EQ("1001", t->typeNameOrCheckNumber());
    // The number is read from the leading digits, so "0042x" counts as 42. One text method prints
    // that parsed number, the other the stored text unchanged.
    t->setSpecific(std::string("0042x"));
    EXPECT_EQ(42, t->checkNumber());
    EXPECT_EQ("42", t->typeAsString());
    EXPECT_EQ("0042x", t->typeNameOrCheckNumber());
    t->forgetCheckNumber();
    // Forgetting leaves an empty text, not a missing one.
    EXPECT_EQ(std::string(""), t->specific());
    // The text changed three times since the observer was added, but two notices are expected.
    EXPECT_EQ(Rows({"checkNumber", "checkNumber"}), heard);
    t->setType(deposit());
    EXPECT_EQ("Deposit", t->typeAsString());
    t->discard();
}

TEST_F(TLETransactionTest, StatusOperationsSaveWhereTheySay)
{
    TLETransaction* t = transaction(checking, 10, withdrawal());
    t->save();
    // No save follows these calls in the test, so the rows read next show that the methods write
    // by themselves.
    t->setPendingReconcileAndSave(true);
    EXPECT_EQ(Rows{"1|0"}, rowsOf(*m_db.db(), "SELECT pending_reconcile, status FROM transactions"));
    t->clearPendingReconcile();
    // Clearing the pending mark also completes the reconciliation: status goes from 0 to 2 in the
    // same step.
    EXPECT_EQ(Rows{"0|2"}, rowsOf(*m_db.db(), "SELECT pending_reconcile, status FROM transactions"));
    EXPECT_TRUE(t->isReconciled());
    EXPECT_FALSE(t->isCleared());
    // Status 1 means cleared and 2 reconciled, and the two queries exclude each other. The row
    // must still read 0|2 after the second call, although the status was moved to 1 in memory in
    // between.
    t->setStatus(1);
    EXPECT_TRUE(t->isCleared());
    t->clearPendingReconcile();
    EXPECT_EQ(Rows{"0|2"}, rowsOf(*m_db.db(), "SELECT pending_reconcile, status FROM transactions"));
    // Accepted 1 marks a download awaiting review; accepting turns it into 2 and saves.
    t->setAccepted(1);
    EXPECT_TRUE(t->wasDownloaded());
    t->accept();
    EXPECT_EQ(Rows{"2"}, rowsOf(*m_db.db(), "SELECT accepted FROM transactions"));
}

TEST_F(TLETransactionTest, FinishAcceptCompletesTheReview)
{
    // The two records differ in amount, type, payee, memo and date, so the rows checked later show
    // from which side each value came.
    TLETransaction* local = transaction(checking, 20, deposit(), "Employer");
    local->setMemo(std::string("salary"));
    local->save();
    TLETransaction* download = transaction(checking, 25, withdrawal(), "EMPLOYER INC");
    download->setAccepted(1);
    download->setStatus(1);
    download->setFitId(std::string("FIT-9"));
    download->setMemo(std::string("from bank"));
    download->setDate(fe::Date::fromReference(710000000));
    // The match is held as a uid and not as a pointer, so it can outlive the record it names, as
    // the last case below shows.
    download->setMatchUid(local->uid());
    download->save();

    // Only accepted 1 is handled.
    for (int state : {0, 2}) {
        download->setAccepted(state);
        EXPECT_FALSE(download->finishAccept());
    }
    // The loop left the state at 2, so it has to go back to 1 before the real run.
    download->setAccepted(1);
    download->save();

    EXPECT_TRUE(download->finishAccept());
    // The match is the record that survives; the download is deleted after handing over its
    // values.
    EXPECT_TRUE(download->isDeleted());
    // From the download come amount 25 and the withdrawal type, since the local deposit ran in the
    // other direction. The payee stays the local Employer and not EMPLOYER INC.
    EXPECT_EQ(Rows{"25.0|Withdrawal||Employer"}, rowsIn(checking));
    // Status 1, the bank's id and the date come from the download, while the memo "salary" stays.
    // Accepted is 2, so the surviving row counts as reviewed.
    EXPECT_EQ(Rows{"1|FIT-9|710000000.0|2|salary"}, rowsOf(*m_db.db(), "SELECT status, fit_id, date, accepted, memo FROM transactions "
                                                                      "WHERE deleted = 0"));

    // Without a match it is taken as new; with a vanished match nothing happens.
    TLETransaction* unmatched = transaction(checking, 5, withdrawal());
    unmatched->setAccepted(1);
    unmatched->save();
    EXPECT_TRUE(unmatched->finishAccept());
    EXPECT_EQ(2, unmatched->accepted());
    TLETransaction* dangling = transaction(checking, 5, withdrawal());
    dangling->setAccepted(1);
    // The first download was deleted above, so its uid no longer leads to a usable match. The
    // record is then left as it was, still waiting and not deleted.
    dangling->setMatchUid(download->uid());
    dangling->save();
    EXPECT_FALSE(dangling->finishAccept());
    EXPECT_EQ(1, dangling->accepted());
    EXPECT_FALSE(dangling->isDeleted());
    // An all-zero match is no match.
    dangling->setMatchUid(fe::Data(8, 0));
    EXPECT_TRUE(dangling->finishAccept());
    EXPECT_EQ(2, dangling->accepted());
}

TEST_F(TLETransactionTest, FinishAcceptKeepsTheTypeOfAMatchOfTheSameDirection)
{
    // Check and withdrawal both take money out. The type is therefore not replaced, in contrast to
    // the deposit of the test before, and the check number 7 survives with it.
    TLETransaction* local = transaction(checking, 20, check());
    local->setCheckNumber(7);
    local->save();
    TLETransaction* download = transaction(checking, 20, withdrawal());
    download->setAccepted(1);
    download->setMatchUid(local->uid());
    download->save();
    EXPECT_TRUE(download->finishAccept());
    EXPECT_EQ(check(), local->type());
    EXPECT_EQ(std::string("7"), local->specific());
}

TEST_F(TLETransactionTest, DisplayTexts)
{
    TLEClass* business = TLEClass::create({{"name", "Business"}});
    TLETransaction* t = transaction(checking, 10, withdrawal());
    t->setTransactionClass(business);
    EXPECT_EQ(std::string("Business"), t->classNameForDisplay());
    EXPECT_EQ(std::nullopt, t->categoryFullNameForDisplay());
    t->setCategory(food);
    EXPECT_EQ(std::string("Food"), t->categoryFullNameForDisplay());
    t->save();
    // The category Food is set at this point, yet a deleted transaction without splits shows the
    // fixed word instead.
    t->deleteTransaction();
    EXPECT_EQ(std::string("DELETED"), t->categoryFullNameForDisplay());

    TLETransaction* split = transaction(checking, 10, withdrawal());
    split->setTransactionClass(business);
    split->updateSplitAtIndex(0, food, nullptr, std::nullopt, 10);
    // Once there are splits the class of the whole is no longer shown, although it is still set.
    EXPECT_EQ(std::nullopt, split->classNameForDisplay());
    EXPECT_EQ(std::string("-SPLIT-"), split->categoryFullNameForDisplay());
    // "-SPLIT-" is looked up in the string table, "DELETED" is not.
    fe::setTranslator([](const std::string& english) { return english == "-SPLIT-" ? "-DELT-" : "SLETTET"; });
    EXPECT_EQ(std::string("-DELT-"), split->categoryFullNameForDisplay());
    EXPECT_EQ(std::string("DELETED"), t->categoryFullNameForDisplay());
    // The translator is shared by the whole process, so it has to be taken out again before other
    // texts are compared.
    fe::setTranslator({});
    split->save();
    // A deleted row whose splits are live (as a merged file may hold it) still shows its splits.
    m_db->execute("UPDATE transactions SET deleted = 1 WHERE identifier = " + std::to_string(split->identifier()));
    // The statement went past the objects, so the row is read again, with a finder that includes
    // deleted rows.
    TLETransaction* reread = TLETransaction::findAllWithDeletedByUid(*split->uid()).at(0);
    ASSERT_TRUE(reread->isDeleted());
    // Splits are looked at before the deleted mark; the earlier transaction showed DELETED because
    // it had none.
    EXPECT_EQ(std::string("-SPLIT-"), reread->categoryFullNameForDisplay());

    // Without a category of its own, a transfer names its twin's account's category.
    TLETransaction* whole = transaction(checking, 10, withdrawal());
    // Assigning the category of the euro account turns the whole transaction into a transfer and
    // gives it a twin there.
    whole->setCategoryAndAdjustTransfer(euro->category());
    whole->save();
    TLETransaction* twin = whole->transferTransaction();
    // With its own category gone the twin has to go through its partner, whose account is
    // Checking.
    twin->setCategory(nullptr);
    EXPECT_EQ(std::string("[Checking]"), twin->categoryFullNameForDisplay());
    twin->setCategory(checking->category());
}

TEST_F(TLETransactionTest, BalanceOrder)
{
    const fe::Date day = fe::Date::fromReference(650000000);
    // The payee name serves as a label for the result. The last uid byte is chosen to disagree
    // with the expected order in several places, for instance 9 for check 99 and 1 for check 100,
    // so the uid can't decide too early.
    auto make = [&](const char* name, std::optional<fe::Date> date, TLETransactionType* type, const char* specific, uint8_t uidByte) {
        TLETransaction* t = transaction(checking, 1, type, name);
        t->setDate(date);
        if (specific) t->setSpecific(std::string(specific));
        t->setUid(fe::Data{0, 0, 0, 0, 0, 0, 0, uidByte});
        return t;
    };
    // In balance order.
    std::vector<TLETransaction*> expected = {
        make("no date", std::nullopt, deposit(), nullptr, 9),
        make("no type", day, nullptr, nullptr, 7),
        make("check without number", day, check(), nullptr, 8),
        make("check 99", day, check(), "99", 9),
        make("check 100", day, check(), "100", 1),
        make("ATM, first uid", day, TLETransactionType::findFirstByName("ATM"), nullptr, 1),
        make("ATM, second uid", day, TLETransactionType::findFirstByName("ATM"), nullptr, 2),
        make("Deposit", day, deposit(), nullptr, 0),
        make("next day", day.addingSeconds(86400), check(), "1", 0),
    };
    // Starts in reverse, so a comparison that did nothing would not pass. The order goes by date,
    // then type, then check number as a number (99 before 100, which text order would swap), then
    // uid.
    std::vector<TLETransaction*> sorted(expected.rbegin(), expected.rend());
    std::sort(sorted.begin(), sorted.end(), [](TLETransaction* a, TLETransaction* b) { return a->compareForBalanceOrder(*b) < 0; });
    auto names = [](const std::vector<TLETransaction*>& list) {
        Rows out;
        for (TLETransaction* t : list) out.push_back(*t->payeeName());
        return out;
    };
    EXPECT_EQ(names(expected), names(sorted));
    // Covers each pair in both directions, and each record with itself, where the result must be
    // 0. Without this symmetry std::sort would have no valid order to work with.
    for (TLETransaction* a : expected)
        for (TLETransaction* b : expected) EXPECT_EQ(a->compareForBalanceOrder(*b), -b->compareForBalanceOrder(*a));
    // The date comparison alone sees no difference between two records of one day; a missing date
    // sorts before a present one.
    EXPECT_EQ(0, expected[1]->compareByDate(*expected[2]));
    EXPECT_LT(expected[0]->compareByDate(*expected[1]), 0);
    for (TLETransaction* t : expected) t->discard();
}

TEST_F(TLETransactionTest, SearchAndAccountMembership)
{
    TLETransaction* t = transaction(checking, 10, withdrawal(), "Café Noir");
    t->setMemo(std::string("Weekly"));
    // Case is ignored beyond ASCII too: É finds é.
    EXPECT_TRUE(t->containsText("CAFÉ"));
    EXPECT_TRUE(t->containsText("weekly"));
    EXPECT_FALSE(t->containsText("food"));
    // The same search for "food" failed just above; now the split adds its category name and its
    // own memo to what is searched.
    t->updateSplitAtIndex(0, food, nullptr, std::string("lunch"), 10);
    EXPECT_TRUE(t->containsText("food"));
    EXPECT_TRUE(t->containsText("LUNCH"));
    EXPECT_TRUE(t->isInAccount(checking));
    EXPECT_FALSE(t->isInAccount(euro));
    // The account is still set, but a transaction of kind 2 does not count as belonging to it.
    t->setKind(2);
    EXPECT_FALSE(t->isInAccount(checking));
    t->discard();
}

TEST_F(TLETransactionTest, ForgettingDeletedListEntries)
{
    TLEClass* business = TLEClass::create({{"name", "Business"}});
    TLETransaction* t = transaction(checking, 30, withdrawal());
    // The first split uses both entries about to be forgotten, the second neither; the plain
    // transaction holds them directly. Both places have to be emptied.
    t->updateSplitAtIndex(0, food, business, std::nullopt, 10);
    t->updateSplitAtIndex(1, nullptr, nullptr, std::nullopt, 20);
    t->save();
    TLETransaction* plain = transaction(checking, 5, TLETransactionType::findOrCreateByName("Gift"));
    plain->setTransactionClass(business);
    plain->setCategory(food);
    plain->save();

    std::vector<std::string> heard;
    fe::ObserverToken token = t->observeValue("category", [&](fe::Observable&, const std::string& key) { heard.push_back(key); });
    t->forgetCategory(food);
    plain->forgetCategory(food);
    // The category was held by a split, yet the transaction itself announces the change, and does
    // so once.
    EXPECT_EQ(Rows{"category"}, heard);
    t->forgetTransactionClass(business);
    plain->forgetTransactionClass(business);
    // An emptied reference is stored as 0. The test does not save after forgetting, so the methods
    // have written the rows themselves; the amounts stay untouched.
    EXPECT_EQ(Rows({"0|0|30.0", "0|0|5.0"}), rowsOf(*m_db.db(), "SELECT category_id, transaction_class_id, amount FROM transactions"));
    EXPECT_EQ(Rows({"0|0", "0|0"}), rowsOf(*m_db.db(), "SELECT category_id, split_class_id FROM splits"));

    TLETransactionType* gift = plain->type();
    // A transaction is not left without a type: the forgotten one is replaced by Deposit. The
    // other transaction never used it and keeps Withdrawal.
    plain->forgetTransactionType(gift);
    EXPECT_EQ(deposit(), plain->type());
    t->forgetTransactionType(gift);
    EXPECT_EQ(withdrawal(), t->type());
}

TEST_F(TLETransactionTest, TransactionsInADateRange)
{
    const fe::Date start = fe::Date::fromReference(600000000);
    // The offset doubles as the amount, which makes the found rows recognisable. The values lie
    // just outside, exactly on and inside the limits of 0 and 1000 seconds.
    for (double offset : {-1.0, 0.0, 500.0, 1000.0, 1001.0}) {
        TLETransaction* t = transaction(offset < 600 ? checking : euro, offset, withdrawal());
        t->setDate(start.addingSeconds(offset));
        if (offset == 500.0) t->setKind(1);
        t->save();
    }
    Rows amounts;
    for (TLETransaction* t : TLETransaction::transactionsInDateRange(TWDateRange(start, start.addingSeconds(1000))))
        amounts.push_back(fe::format("%g", t->amount()));
    // Both ends belong to the range, while -1 and 1001 fall outside. The row at 1000 is in the
    // euro account and the one at 500 has kind 1, so neither account nor kind 1 excludes a row.
    EXPECT_EQ(Rows({"0", "500", "1000"}), amounts);
}

TEST_F(TLETransactionTest, TextForMatching)
{
    TLETransaction* t = transaction(checking, 1234.5, withdrawal(), "Garage");
    t->setDate(fe::Date::fromReference(0));
    TLMoneyFormatter formatter("$", true, TLMoneyFormatter::Separators{});
    const std::string text = t->textForMatching(formatter);
    // Fields are joined by two spaces, and the amount carries the sign of its type: 1234.5 as a
    // withdrawal gives -1,234.50.
    EXPECT_NE(std::string::npos, text.find("  Withdrawal  Garage  $ -1,234.50"));
    // The first double space is the one before the type, so just one field, without such a gap
    // inside, stands ahead of it.
    EXPECT_EQ(text.find("  Withdrawal"), text.find("  "));
    t->discard();
}

}  // namespace
