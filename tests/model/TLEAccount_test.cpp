/*
 * Checks how accounts behave as records: their names, check numbers, default transaction types,
 * transfer categories, deletion and the accounts a file starts with. Tests that touch records open
 * a database first and then call the models without passing it on, so the database object has to
 * stand before the first record is made. The transfer category, a category named after its account
 * in square brackets, ties many of the tests together: saving creates or renames it, deletion
 * removes it and clears it from its users. Where storage matters, results are compared both on the
 * live objects and as raw rows read with SQL, because either could be right while the other is
 * stale.
 */
#include "TLEAccount.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "FeException.h"
#include "FeLog.h"
#include "FePropertyList.h"
#include "FeResources.h"
#include "FeSqliteException.h"
#include "ModelTestSupport.h"
#include "TLECategory.h"
#include "TLECurrency.h"
#include "TLEFinancialInstitute.h"
#include "TLEScheduledTransaction.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLUid.h"

using tl::test::MigratedDatabase;
using tl::test::rowsOf;
using tl::test::ScopedDefaultDatabase;
using tl::test::TempFolder;

namespace {

// 25 characters in 29 bytes: two of them take two bytes, one three.
const std::string kTwentyFiveCharacters = "Épargne – Crédit Agricole";

// Needs a default database in place. It uses the plain save, so the account has no transfer
// category until a test links or creates one; several tests depend on that starting point.
TLEAccount* savedAccount(const std::string& name)
{
    TLEAccount* account = TLEAccount::create({{"name", name}});
    account->save();
    return account;
}

// Accepts any name, bracketed ones included, so a test can set up a category such as "[Old Loan]"
// that no account holds.
TLECategory* savedCategory(const std::string& name)
{
    TLECategory* category = TLECategory::create({{"name", name}});
    category->save();
    return category;
}

}  // namespace

TEST(TLEAccountNames, ValidNamesHaveOneTo25CharactersAndNoneOfTheNine)
{
    // Guards the cases below: if the constant lost its multi-byte characters, 25 characters would
    // also be 25 bytes, and a check that counts bytes would pass unnoticed.
    ASSERT_EQ(29u, kTwentyFiveCharacters.size());
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"empty", "", false},
        {"one character", "A", true},
        {"25 characters", std::string(25, 'x'), true},
        {"26 characters", std::string(26, 'x'), false},
        {"25 characters, some of several bytes", kTwentyFiveCharacters, true},
        {"26 characters, some of several bytes", kTwentyFiveCharacters + "s", false},
        {"slash", "A/B", false},
        {"backslash", "A\\B", false},
        {"colon", "Visa:Gold", false},
        {"asterisk", "A*", false},
        {"question mark", "Why?", false},
        {"double quote", "\"Q\"", false},
        {"less than", "<A", false},
        {"greater than", "A>", false},
        {"vertical bar", "A|B", false},
        {"brackets and percent are allowed", "[50%] _Fund_", true},
    };
    // EXPECT lets the remaining rows run after a failure, and the trace names the row that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.valid, TLEAccount::isValidAccountName(c.text));
    }
}

TEST(TLEAccountNames, SanitizingReplacesTheNineAndCutsAtWholeCharacters)
{
    // Each forbidden character becomes one hyphen and the space stays, so the eleven characters
    // remain eleven.
    EXPECT_EQ("Visa- Gold-", TLEAccount::sanitizeAccountName("Visa: Gold?"));
    // Neighbouring replacements are not merged: nine characters in, nine hyphens out.
    EXPECT_EQ("---------", TLEAccount::sanitizeAccountName("\\/:*?\"<>|"));
    // Sanitizing does not make every text valid. Empty input stays empty, which isValidAccountName
    // refuses, so a caller still has to deal with that case.
    EXPECT_EQ("", TLEAccount::sanitizeAccountName(""));
    // Thirty characters are cut to 25, which ends the text at "y".
    EXPECT_EQ(std::string("abcdefghijklmnopqrstuvwxy"), TLEAccount::sanitizeAccountName("abcdefghijklmnopqrstuvwxyz1234"));
    // The cut falls after the 25th character, not the 25th byte, and never splits one.
    EXPECT_EQ(kTwentyFiveCharacters, TLEAccount::sanitizeAccountName(kTwentyFiveCharacters + "ééé"));
    // The sign takes three bytes, so 30 of them make 90 bytes and the 25 that remain make 75. A
    // cut at byte 25 would leave eight signs and one stray byte.
    std::string euros;
    for (int i = 0; i < 30; ++i) euros += "€";
    std::string cut = TLEAccount::sanitizeAccountName(euros);
    EXPECT_EQ(75u, cut.size());
    EXPECT_TRUE(TLEAccount::isValidAccountName(cut));
}

// The second argument is the account being named; its own current name does not count as a
// duplicate. Without it, every match with a live account is a conflict.
TEST(TLEAccountNames, TheModelCheckRefusesInvalidAndDuplicateNames)
{
    MigratedDatabase db;
    TLEAccount* savings = savedAccount("Savings");
    TLEAccount* gone = savedAccount("Old Loan");
    gone->deleteRecord();

    fe::Error error;
    // The stored name is "Savings", so this also shows that the comparison ignores case.
    EXPECT_FALSE(TLEAccount::validateAccountName("SAVINGS", nullptr, &error));
    EXPECT_EQ((fe::Error{"com.quenvik.errors", 1, "An account with that name already exists."}), error);
    EXPECT_FALSE(TLEAccount::validateAccountName("A/B", nullptr, &error));
    // Code 2 marks a malformed name and code 1 a name already taken, so a caller can tell them
    // apart without reading the message.
    EXPECT_EQ((fe::Error{"com.quenvik.errors", 2,
                         "That's not a valid account name. An account name must be between 1 and 25 characters in "
                         "length and cannot contain any of the following characters: \\/:*?<>|."}),
              error);
    // Passing the account excuses only its own name, not the format rule. The error argument may
    // be left out.
    EXPECT_FALSE(TLEAccount::validateAccountName("", savings));

    // The account may keep (or recase) its own name; a deleted account's name is free; wildcards
    // match only themselves.
    EXPECT_TRUE(TLEAccount::validateAccountName("savings", savings));
    EXPECT_TRUE(TLEAccount::validateAccountName("Old Loan"));
    // As an SQL LIKE pattern, "Sav_ngs" would match "Savings", because the underscore stands for
    // any one character; the next name would match through its percent sign.
    EXPECT_TRUE(TLEAccount::validateAccountName("Sav_ngs"));
    EXPECT_TRUE(TLEAccount::validateAccountName("Sav%"));
    TLEAccount* other = savedAccount("Checking");
    // The same name that its owner may keep is refused for a different account.
    EXPECT_FALSE(TLEAccount::validateAccountName("Savings", other));

    // Checking leaves the unsaved changes of the accounts in memory alone.
    savings->setBank(std::string("Northern"));
    EXPECT_TRUE(TLEAccount::validateAccountName("Savings", savings));
    // A second lookup over the accounts, made while the bank name is still unsaved. Neither lookup
    // may reload the object and lose "Northern".
    EXPECT_FALSE(TLEAccount::onlineAccountInUse("1", "2"));
    EXPECT_EQ("Northern", savings->bank());
}

// Validity is a rule about the text, not about what fits an int: leading zeros are fine, and so is
// an eleven-digit number that lastCheckNumber would cap.
TEST(TLEAccountCheckNumbers, ValidCheckNumbersAreNonZeroDigits)
{
    // Signs and a leading space are refused here, although lastCheckNumber does read a leading
    // minus, as the table in the next test shows.
    for (const char* text : {"", "0", "000", "12a", "-5", " 7", "+3"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TLEAccount::isValidCheckNumber(text));
    }
    for (const char* text : {"101", "007", "99999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(TLEAccount::isValidCheckNumber(text));
    }
}

// The number is read from the start of the text up to the first character that doesn't belong to
// it: "12a" gives 12 and then 13, while "abc" gives 0 and then 1.
TEST(TLEAccountCheckNumbers, LastAndNextComeFromSpecificCappedToInt)
{
    MigratedDatabase db;
    TLEAccount* account = TLEAccount::create();
    struct Case {
        const char* specific;
        int last;
        int next;
    } cases[] = {
        {"", 0, 1},
        {"1041", 1041, 1042},
        {"12a", 12, 13},
        {"abc", 0, 1},
        {"-5", -5, -4},
        {"2147483646", 2147483646, INT_MAX},
        {"2147483647", INT_MAX, INT_MAX},
        {"99999999999", INT_MAX, INT_MAX},
        {"-99999999999", INT_MIN, INT_MIN},
    };
    // At the top, next stays at INT_MAX instead of overflowing. At the bottom it stays at INT_MIN:
    // one added to -99999999999 is still below the range, whereas adding after the cap would give
    // INT_MIN + 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specific);
        account->setSpecific(std::string(c.specific));
        EXPECT_EQ(c.last, account->lastCheckNumber());
        EXPECT_EQ(c.next, account->nextCheckNumber());
    }
    // A missing value counts like an empty one: last is 0, so next is 1.
    account->setSpecific(std::nullopt);
    EXPECT_EQ(1, account->nextCheckNumber());
}

TEST(TLEAccountCheckNumbers, SettingTheLastNumberWritesSpecificAndTellsCheckNumber)
{
    MigratedDatabase db;
    TLEAccount* account = savedAccount("Checking");
    // Both callbacks hold a reference to this list, so it is declared before the tokens and
    // destroyed after them.
    std::vector<std::string> heard;
    fe::ObserverToken checkNumber =
        account->observeValue("checkNumber", [&heard](fe::Observable&, const std::string& key) { heard.push_back(key); });
    fe::ObserverToken specific =
        account->observeValue("specific", [&heard](fe::Observable&, const std::string& key) { heard.push_back(key); });

    account->setLastCheckNumber(1042);
    EXPECT_EQ("1042", account->specific());
    EXPECT_TRUE(account->specificModified());
    // Comparing the whole list fixes the order as well as the count: one notice for the stored
    // field, then one for the value derived from it.
    EXPECT_EQ((std::vector<std::string>{"specific", "checkNumber"}), heard);
    EXPECT_EQ(1043, account->nextCheckNumber());
}

// The default type is picked by its place in the list of transaction types, not by its name.
// Adding, removing or reordering types therefore changes what an account starts with.
TEST(TLEAccount, DefaultTransactionTypeIsChosenByPosition)
{
    MigratedDatabase db;
    std::vector<TLETransactionType*> types;
    // Saved in this order, the types take positions 0 to 8, which are the positions the table
    // below refers to.
    for (const char* name : {"Check", "Withdrawal", "Deposit", "Charge", "Payment", "ATM", "EFT", "Wire", "Fee"}) {
        TLETransactionType* type = TLETransactionType::create({{"name", name}});
        type->save();
        types.push_back(type);
    }
    TLEAccount* account = TLEAccount::create();
    // Account type 3, for example, expects position 3, "Charge". Types without a choice of their
    // own, such as 9 and -1, fall back to position 1, "Withdrawal". With nine types in the list, 9
    // still gets that fallback but 10 gets none.
    struct Case {
        int typeIndex;
        int position;  // -1: none
    } cases[] = {{0, 1}, {1, 2}, {2, 1}, {3, 3}, {4, 4}, {5, 4}, {6, 6}, {7, 4}, {8, 1}, {9, 1}, {10, -1}, {-1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeIndex);
        account->setTypeIndex(c.typeIndex);
        EXPECT_EQ(c.position < 0 ? nullptr : types[c.position], account->defaultTransactionType());
    }

    // With the seven built-in types, account type 8 lies beyond the list; type 6 is the last one.
    types[7]->deleteRecord();
    types[8]->deleteRecord();
    account->setTypeIndex(8);
    EXPECT_EQ(nullptr, account->defaultTransactionType());
    account->setTypeIndex(6);
    EXPECT_EQ(types[6], account->defaultTransactionType());
    // A position the list does not reach gives none.
    for (int i = 2; i < 7; ++i) types[i]->deleteRecord();
    // Only "Check" and "Withdrawal" are left, at positions 0 and 1. Account type 1 asks for
    // position 2 and gets none, while type 0 asks for position 1 and still finds it.
    account->setTypeIndex(1);
    EXPECT_EQ(nullptr, account->defaultTransactionType());
    account->setTypeIndex(0);
    EXPECT_EQ(types[1], account->defaultTransactionType());
}

TEST(TLEAccount, AWellKnownUidFromTheInitialValuesReplacesTheUid)
{
    MigratedDatabase db;
    // The short number is only an initial value; the account ends up with the full uid that
    // UID_WellKnownAsData builds from it.
    EXPECT_EQ(UID_WellKnownAsData(0x0102), TLEAccount::create({{"wellKnownUid", 0x0102}})->uid());
    fe::Data given{9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_EQ(given, TLEAccount::create({{"uid", given}})->uid());
    TLEAccount* fresh = TLEAccount::create();
    // Without initial values a uid is still generated, and it must not fall among the well-known
    // ones. The assertion has to come first because the next line dereferences the optional.
    ASSERT_TRUE(fresh->uid().has_value());
    EXPECT_FALSE(UID_IsWellKnown(fresh->uid()->data()));
}

TEST(TLEAccount, SmallAccessors)
{
    MigratedDatabase db;
    TLEAccount* account = savedAccount("Savings");
    EXPECT_EQ("[Savings]", account->categoryName());
    EXPECT_EQ("name: 'Savings'", account->description());
    // A new account has type index 0, which is the checking type.
    EXPECT_TRUE(account->isCheckingAccount());
    account->setTypeIndex(1);
    EXPECT_FALSE(account->isCheckingAccount());
    EXPECT_EQ(account->identifier(), account->identifierAsNumber());

    // Setting a field to the value it already has must leave no trace: the field's flag stays as
    // it was, and after the save the record still has nothing to write. Only the real change below
    // raises the flags.
    bool bankModifiedBefore = account->bankModified();
    account->save();
    account->setBank(account->bank());
    EXPECT_EQ(bankModifiedBefore, account->bankModified());
    EXPECT_FALSE(account->hasModifiedData());
    account->setBank(std::string("Northern Trust"));
    EXPECT_TRUE(account->bankModified());
    EXPECT_TRUE(account->modified());

    // The icon is set twice but heard once, because the first call repeats the current index. The
    // notice comes under the key "image", not under the name of the index.
    int images = 0;
    fe::ObserverToken token = account->observeValue("image", [&images](fe::Observable&, const std::string&) { ++images; });
    account->setIconIndex(account->iconIndex());
    account->setIconIndex(7);
    EXPECT_EQ(1, images);

    // The institute is found through its iUid, not its row identifier, and the lookup gives null
    // as long as the account names no institute.
    TLEFinancialInstitute* bank = TLEFinancialInstitute::create({{"iUid", 4711}, {"name", "Northern"}});
    bank->save();
    EXPECT_EQ(nullptr, account->financialInstitute());
    account->setFiUid(4711);
    EXPECT_EQ(bank, account->financialInstitute());
}

TEST(TLEAccount, OnlineAccountInUseComparesBankIdAndNumberExactly)
{
    MigratedDatabase db;
    TLEAccount* online = TLEAccount::create({{"name", "Online"}, {"online", true}, {"bankId", "121000248"}, {"number", "0042"}});
    online->save();
    TLEAccount* offline =
        TLEAccount::create({{"name", "Offline"}, {"online", false}, {"bankId", "999"}, {"number", "7"}});
    offline->save();

    EXPECT_TRUE(TLEAccount::onlineAccountInUse("121000248", "0042"));
    // The numbers are compared as text; as integers, "0042" and "42" would be equal.
    EXPECT_FALSE(TLEAccount::onlineAccountInUse("121000248", "42"));
    // The underscore must not act as a wildcard for the final digit.
    EXPECT_FALSE(TLEAccount::onlineAccountInUse("12100024_", "0042"));
    // Both values match the second account, but it is not online and so does not count.
    EXPECT_FALSE(TLEAccount::onlineAccountInUse("999", "7"));
    // Deleting the account frees its bank id and number for use again.
    online->deleteRecord();
    EXPECT_FALSE(TLEAccount::onlineAccountInUse("121000248", "0042"));
}

namespace {

// An account with its transfer category, used by a transaction and a split of another account,
// with a never-loaded transaction of its own and a schedule whose template is in it.
class TLEAccountDeleteTest : public ::testing::Test {
protected:
    // Builds one record for each path the deletion has to follow, and beside it a similar record
    // that must survive. The account is saved before its category is linked and then saved again
    // to store the link.
    TLEAccountDeleteTest()
    {
        doomed = savedAccount("Savings");
        transfer = savedCategory("[Savings]");
        doomed->setCategory(transfer);
        doomed->save();
        other = savedAccount("Checking");
        food = savedCategory("Food");

        transferIn = transactionIn(other, transfer);
        split = TLESplit::create({{"amount", 5.0}});
        split->setCategory(transfer);
        // The split's transaction is itself filed under food, so the split is the only link from
        // here to the doomed category. A deletion that looked only at transactions would miss it.
        split->setTransaction(transactionIn(other, food));
        split->save();
        unrelatedSplit = TLESplit::create({{"amount", 6.0}});
        unrelatedSplit->setCategory(food);
        unrelatedSplit->setTransaction(split->transaction());
        unrelatedSplit->save();
        // Still points to the transfer category but is already deleted, so the deletion is
        // expected to pass it by.
        deletedUser = transactionIn(other, transfer);
        deletedUser->deleteRecord();

        own = transactionIn(doomed, food);
        model = transactionIn(doomed, nullptr);
        schedule = scheduleOf(model);
        // A schedule whose template lies in the other account, to show that schedules are chosen
        // by their template's account.
        otherSchedule = scheduleOf(transactionIn(other, nullptr));
        // Creating the records may have marked them as modified. The flag is cleared in the rows
        // and in the objects, deleted ones included, so that a set flag later can come only from
        // deleteAccount.
        db->execute("UPDATE transactions SET modified = 0");
        for (TLETransaction* t : TLETransaction::transactionsWithDeleted()) t->setModified(false);

        // A fresh look from the account, as after opening the file: its list was never loaded.
        EXPECT_FALSE(doomed->childrenLoaded("transactions"));
    }

    static TLETransaction* transactionIn(TLEAccount* account, TLECategory* category)
    {
        // The account is given by identifier, so it must be saved already. This way the account's
        // own list of transactions is not asked for and stays unloaded, which the constructor
        // checks at its end.
        TLETransaction* t = TLETransaction::create({{"amount", 10.0}, {"accountId", static_cast<long long>(account->identifier())}});
        t->setCategory(category);
        t->save();
        return t;
    }
    static TLEScheduledTransaction* scheduleOf(TLETransaction* model)
    {
        TLEScheduledTransaction* s = TLEScheduledTransaction::create();
        s->setTransaction(model);
        s->save();
        return s;
    }
    // Every row of the tables deleteAccount writes.
    std::vector<std::string> file()
    {
        std::vector<std::string> out;
        // The table name in front keeps equal rows of different tables apart. Selecting all
        // columns makes the comparison notice changed flags and links as well as missing rows.
        for (const char* table : {"accounts", "categories", "transactions", "splits", "scheduled_transactions"})
            for (const std::string& row : rowsOf(*db.db(), std::string("SELECT * FROM ") + table))
                out.push_back(std::string(table) + ": " + row);
        return out;
    }

    // Declared first, so the database is ready before the constructor's body creates records.
    MigratedDatabase db;
    TLEAccount* doomed = nullptr;
    TLEAccount* other = nullptr;
    TLECategory* transfer = nullptr;
    TLECategory* food = nullptr;
    TLETransaction* transferIn = nullptr;
    TLETransaction* deletedUser = nullptr;
    TLETransaction* own = nullptr;
    TLETransaction* model = nullptr;
    TLESplit* split = nullptr;
    TLESplit* unrelatedSplit = nullptr;
    TLEScheduledTransaction* schedule = nullptr;
    TLEScheduledTransaction* otherSchedule = nullptr;
};

}  // namespace

TEST_F(TLEAccountDeleteTest, DeletesTheAccountWithItsCategoryScheduleAndTransactions)
{
    doomed->deleteAccount();

    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_TRUE(transfer->isDeleted());
    EXPECT_TRUE(own->isDeleted());
    EXPECT_TRUE(model->isDeleted());
    EXPECT_TRUE(schedule->isDeleted());
    // The other account's schedule and the ordinary category are the controls: a deletion that
    // reached too far would show here.
    EXPECT_FALSE(otherSchedule->isDeleted());
    EXPECT_FALSE(food->isDeleted());

    // The users of the category lose the link but are not deleted themselves.
    EXPECT_EQ(nullptr, transferIn->category());
    EXPECT_EQ(nullptr, split->category());
    EXPECT_EQ(food, unrelatedSplit->category());
    // The transaction that owns the split keeps its own category; only the split is changed.
    EXPECT_EQ(food, split->transaction()->category());
    // A deleted transaction is not rewritten.
    EXPECT_EQ(transfer, deletedUser->category());
    EXPECT_FALSE(deletedUser->modified());

    // A category_id of 0 means no category. The 1 shows that the transaction was marked as
    // modified when the link was cleared, since the fixture had reset the flag.
    EXPECT_EQ((std::vector<std::string>{"0|1"}),
              rowsOf(*db.db(), "SELECT category_id, modified FROM transactions WHERE identifier = " +
                                   std::to_string(transferIn->identifier())));
    EXPECT_EQ((std::vector<std::string>{"0"}),
              rowsOf(*db.db(), "SELECT category_id FROM splits WHERE identifier = " + std::to_string(split->identifier())));
    EXPECT_EQ((std::vector<std::string>{"Checking"}), rowsOf(*db.db(), "SELECT name FROM accounts WHERE deleted = 0"));
    EXPECT_EQ((std::vector<std::string>{"Food"}), rowsOf(*db.db(), "SELECT name FROM categories WHERE deleted = 0"));
    // The one that remains is the schedule of the other account.
    EXPECT_EQ(1, db->statement("SELECT count(*) FROM scheduled_transactions WHERE deleted = 0")->executeSingleIntegerResult());
    EXPECT_EQ(0, db->statement("SELECT count(*) FROM transactions WHERE deleted = 0 AND account_id = " +
                               std::to_string(doomed->identifier()))
                     ->executeSingleIntegerResult());
}

TEST_F(TLEAccountDeleteTest, SubcategoriesAMergeHungUnderTheTransferCategoryGoWithIt)
{
    // The name has no brackets and matches no account, so only its parent link can lead the
    // deletion to it.
    TLECategory* odd = savedCategory("Odd");
    odd->setParent(transfer);
    odd->save();
    // Uses only the subcategory, so clearing the users of the transfer category alone would leave
    // this transaction pointing to a deleted record.
    TLETransaction* user = transactionIn(other, odd);

    doomed->deleteAccount();
    EXPECT_TRUE(odd->isDeleted());
    EXPECT_EQ(nullptr, user->category());
    EXPECT_FALSE(food->isDeleted());
}

TEST_F(TLEAccountDeleteTest, AnAccountWithoutTransferCategoryIsDeletedToo)
{
    // Saved without a category, so the deletion has to cope with a null one. The other account's
    // transfer category and its user must stay as they were.
    TLEAccount* bare = savedAccount("Bare");
    bare->deleteAccount();
    EXPECT_TRUE(bare->isDeleted());
    EXPECT_FALSE(transfer->isDeleted());
    EXPECT_EQ(transfer, transferIn->category());
}

TEST_F(TLEAccountDeleteTest, AFailureAtAnyStepLeavesFileAndRecordsAsBefore)
{
    // Taken once and compared after every round, so each failed attempt must undo all its changes
    // before the next begins.
    const std::vector<std::string> before = file();
    // Each write of the deletion refused in turn: a split forgetting the category, the category's
    // deletion, the schedule's, the account's own.
    for (const char* table : {"splits", "categories", "scheduled_transactions", "accounts"}) {
        SCOPED_TRACE(table);
        // RAISE(ABORT) makes the statement fail with this message. One trigger refuses updates and
        // the other inserts, so the write fails whichever way the record is stored.
        db->execute(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + table +
                    " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        db->execute(std::string("CREATE TRIGGER refuseReplace BEFORE INSERT ON ") + table +
                    " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        try {
            doomed->deleteAccount();
            ADD_FAILURE() << "deleteAccount did not fail";
        } catch (const FeSqliteException& e) {
            EXPECT_STREQ("injected failure", e.what());
        }
        // Both triggers must go before the next round, which creates them again under the same
        // names, and before the final deletion, which they would block.
        db->execute("DROP TRIGGER refuse");
        db->execute("DROP TRIGGER refuseReplace");

        EXPECT_EQ(before, file());
        // Rolling back the file does not by itself restore objects in memory, so deletion marks,
        // category links, flags and the list of transactions are checked separately.
        EXPECT_FALSE(doomed->isDeleted());
        EXPECT_FALSE(transfer->isDeleted());
        EXPECT_FALSE(own->isDeleted());
        EXPECT_FALSE(schedule->isDeleted());
        EXPECT_EQ(transfer, doomed->category());
        EXPECT_EQ(transfer, transferIn->category());
        EXPECT_EQ(transfer, split->category());
        EXPECT_FALSE(transferIn->modified());
        EXPECT_EQ((std::vector<TLETransaction*>{own, model}), doomed->transactions());
    }

    // After four failed attempts the same objects must still be usable: with nothing refused, the
    // deletion goes through.
    doomed->deleteAccount();
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_EQ(nullptr, transferIn->category());
}

TEST(TLEAccountTransferCategory, FollowsTheNameOnlyThroughSaveAndUpdateCategory)
{
    MigratedDatabase db;
    TLEAccount* account = TLEAccount::create({{"name", "Savings"}});
    account->saveAndUpdateCategory();
    TLECategory* transfer = account->category();
    ASSERT_NE(nullptr, transfer);
    EXPECT_EQ("[Savings]", transfer->name());
    EXPECT_FALSE(transfer->newRecord());
    EXPECT_FALSE(account->newRecord());
    // The new link counts as a change to the account, even though the account has been saved.
    EXPECT_TRUE(account->categoryModified());

    account->setName(std::string("Reserve"));
    // A plain save stores the new account name but leaves the category's name behind; only
    // saveAndUpdateCategory brings the two back together.
    account->save();
    EXPECT_EQ("[Savings]", transfer->name());
    account->saveAndUpdateCategory();
    // The category is renamed in place, not replaced, so whatever refers to it stays linked. The
    // single row below confirms that no second category was made.
    EXPECT_EQ(transfer, account->category());
    EXPECT_EQ("[Reserve]", transfer->name());
    EXPECT_EQ((std::vector<std::string>{"[Reserve]"}), rowsOf(*db.db(), "SELECT name FROM categories"));
    // createCategory is only for an account that has no category yet and throws otherwise, whereas
    // saveAndUpdateCategory handles both cases.
    fe::LogCapture quiet;
    EXPECT_THROW(account->createCategory(), fe::InternalInconsistency);
}

TEST(TLEAccountTransferCategory, NamesFindOnlyTheirOwnCategory)
{
    MigratedDatabase db;
    // Wildcards in a name match only themselves.
    TLEAccount* fund = TLEAccount::create({{"name", "500 Fund"}});
    fund->saveAndUpdateCategory();
    // Created second on purpose: as a LIKE pattern, "[50%]" would match the existing "[500 Fund]",
    // and the two accounts would share a category.
    TLEAccount* percent = TLEAccount::create({{"name", "50%"}});
    percent->saveAndUpdateCategory();
    EXPECT_NE(fund->category(), percent->category());
    EXPECT_EQ("[50%]", percent->category()->name());

    // A name differing only in case finds the other account's category and makes its own.
    TLEAccount* savings = TLEAccount::create({{"name", "Savings"}});
    savings->saveAndUpdateCategory();
    TLEAccount* shouting = TLEAccount::create({{"name", "SAVINGS"}});
    shouting->createCategory();
    EXPECT_NE(savings->category(), shouting->category());
    EXPECT_EQ("[SAVINGS]", shouting->category()->name());
    // The category is stored at once but the account is not. The link lives in the account's row,
    // so it reaches the file only when the account is saved too.
    EXPECT_FALSE(shouting->category()->newRecord());
    EXPECT_TRUE(shouting->newRecord());

    // A category of the name that no account holds is taken.
    TLECategory* left = savedCategory("[Old Loan]");
    TLEAccount* loan = TLEAccount::create({{"name", "Old Loan"}});
    loan->createCategory();
    EXPECT_EQ(left, loan->category());
}

TEST(TLEAccountTransferCategory, EveryAccountWithoutOneGetsOne)
{
    MigratedDatabase db;
    TLEAccount* checking = savedAccount("Checking");
    TLEAccount* savings = savedAccount("Savings");
    TLECategory* kept = savedCategory("[Kept]");
    // The linked category's name differs from the account's. An account that already has a
    // category keeps it, and the category is not renamed.
    savings->setCategory(kept);
    savings->save();
    TLEAccount* gone = savedAccount("Gone");
    gone->deleteRecord();

    TLEAccount::createCategoriesForAllAccounts();
    EXPECT_EQ("[Checking]", checking->category()->name());
    EXPECT_EQ(kept, savings->category());
    EXPECT_EQ(nullptr, gone->category());
    // The inner join leaves out accounts without a category, so the deleted account does not
    // appear.
    EXPECT_EQ((std::vector<std::string>{"Checking|[Checking]", "Savings|[Kept]"}),
              rowsOf(*db.db(), "SELECT a.name, c.name FROM accounts a JOIN categories c ON c.identifier = a.category_id"));
    // The links are already stored by the call; nothing is left for the caller to save.
    EXPECT_FALSE(checking->hasModifiedData());
}

TEST(TLEAccountDefaults, ANewFileIsSeededWithAccountsInTheBaseCurrencyEachWithItsCategory)
{
    // Passing the seeders makes the migration fill the new file. Tests that leave them out start
    // without accounts or currencies.
    MigratedDatabase db(":memory:", TLEMigrationHandler::defaultSeeders());
    TLECurrency* base = TLECurrency::baseCurrency();
    ASSERT_NE(nullptr, base);
    EXPECT_EQ((std::vector<std::string>{"Checking|0|[Checking]", "Savings|1|[Savings]", "Cash|2|[Cash]", "Credit Card|3|[Credit Card]"}),
              rowsOf(*db.db(), "SELECT a.name, a.type_index, c.name FROM accounts a JOIN categories c ON c.identifier = a.category_id "
                               "ORDER BY a.identifier"));
    std::vector<TLEAccount*> accounts = TLEAccount::accounts();
    // Must stop the test on failure, because fixed positions up to 3 are read below.
    ASSERT_EQ(4u, accounts.size());
    for (size_t i = 0; i < accounts.size(); ++i) {
        SCOPED_TRACE(*accounts[i]->name());
        EXPECT_EQ(base, accounts[i]->currency());
        // The uid follows the position in the list, 0x100 for Checking up to 0x103 for Credit
        // Card, so reordering the seeds would give accounts different uids.
        EXPECT_EQ(UID_WellKnownAsData(static_cast<uint16_t>(0x100 + i)), accounts[i]->uid());
        EXPECT_TRUE(accounts[i]->includeInMasterBalance());
        // The link has to work in both directions, from the account to its category and back.
        EXPECT_EQ(accounts[i], accounts[i]->category()->accountForCategory());
        EXPECT_TRUE(TLEAccount::isValidAccountName(*accounts[i]->name()));
    }
    // Checking starts withdrawals, savings deposits, credit cards charges.
    EXPECT_EQ("Withdrawal", accounts[0]->defaultTransactionType()->name());
    EXPECT_EQ("Deposit", accounts[1]->defaultTransactionType()->name());
    EXPECT_EQ("Charge", accounts[3]->defaultTransactionType()->name());
}

TEST(TLEAccountDefaults, TheAccountTypesListNamesTheEightTypesByIndex)
{
    // A name's position in this list is the type index that accounts store, so inserting or moving
    // an entry would relabel existing accounts.
    std::optional<fe::Value> list = fe::PropertyList::readFile(fe::resourcePath("account_types.plist"));
    ASSERT_TRUE(list && list->array());
    std::vector<std::string> names;
    // An entry that is not a string turns into "?" and fails the comparison, instead of a null
    // pointer being dereferenced.
    for (const fe::Value& name : *list->array()) names.push_back(name.string() ? *name.string() : "?");
    EXPECT_EQ((std::vector<std::string>{"Checking", "Savings", "Cash", "Credit Card", "Other Asset", "Other Liability",
                                        "Money Market", "Line of Credit"}),
              names);
}

TEST(TLEAccountDefaults, SeedingNeedsTheCurrenciesAndItsFile)
{
    MigratedDatabase db;
    fe::LogCapture quiet;
    // With no currencies loaded the seeding throws, and the count below shows that it leaves no
    // account behind.
    EXPECT_THROW(TLEAccount::loadDefaults(), fe::InternalInconsistency);
    EXPECT_EQ(0, TLEAccount::count());
    // Removes the first cause of failure, so the next one can come only from the path; the message
    // is checked to make sure of that.
    TLECurrency::loadDefaults();
    try {
        TLEAccount::loadDefaults("/nonexistent/default_accounts.plist");
        ADD_FAILURE() << "no assertion";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Can't find path to default accounts"));
    }
    // A seed may name its own currency.
    TLECurrency* krone = TLECurrency::create({{"symbol", "kr"}, {"currencyId", 200}});
    krone->save();
    TempFolder folder;
    // The first seed names its currency by the row's identifier, not by the 200 that the currency
    // holds under the same key. The second names none and gets the base currency, "$".
    fe::Array seeds{fe::Dictionary{{"name", "Kasse"}, {"currencyId", static_cast<long long>(krone->identifier())}},
                    fe::Dictionary{{"name", "Giro"}}};
    ASSERT_TRUE(fe::PropertyList::writeFile(folder.file("accounts.plist"), fe::Value(seeds), fe::PropertyList::Format::Xml));
    TLEAccount::loadDefaults(folder.file("accounts.plist"));
    EXPECT_EQ((std::vector<std::string>{"Kasse|kr|[Kasse]", "Giro|$|[Giro]"}),
              rowsOf(*db.db(), "SELECT a.name, m.symbol, c.name FROM accounts a JOIN currencies m ON m.identifier = a.currency_id "
                               "JOIN categories c ON c.identifier = a.category_id ORDER BY a.identifier"));
}

TEST(TLEAccountDefaults, ANewAccountIsNamedInTheMasterBalanceAndInTheBaseCurrency)
{
    MigratedDatabase db;
    TLECurrency::loadDefaults();
    TLEAccount* account = TLEAccount::createNewAccount();
    // The new account is not stored yet and has no transfer category; that comes with
    // saveAndUpdateCategory.
    EXPECT_TRUE(account->newRecord());
    EXPECT_EQ("New Account", account->name());
    EXPECT_TRUE(account->includeInMasterBalance());
    EXPECT_EQ(TLECurrency::baseCurrency(), account->currency());
    EXPECT_EQ(0, account->typeIndex());
    EXPECT_EQ(0, account->iconIndex());
    EXPECT_EQ(0.0, account->beginningBalance());
    EXPECT_EQ(nullptr, account->category());
    // The starting values do not count as changes, so a later flag on these fields means that
    // something really set them.
    EXPECT_FALSE(account->nameModified());
    EXPECT_FALSE(account->currencyModified());
}

TEST(TLEAccountDefaults, OpeningAnOlderFileGivesItsAccountsTheirCategories)
{
    TempFolder folder;
    const std::string path = folder.file("old.db");
    {
        std::shared_ptr<FeSqlite> old = FeSqlite::open(path);
        ScopedDefaultDatabase scope(old);
        // Stops at an older schema and fills it with plain SQL, so the rows are as an older file
        // would hold them, without the categories the account model would create.
        ASSERT_TRUE(TLEMigrationHandler::migrateTo(18));
        old->setSchemaVersion(18);
        // The first row of an empty table gets identifier 1, which the Visa account below uses as
        // its category_id.
        old->execute("INSERT INTO categories (uid, name, deleted, modified, parent_id) VALUES (x'01', '[Visa]', 0, 0, 0)");
        old->execute("INSERT INTO accounts (uid, name, category_id, deleted, modified) VALUES (x'02', 'Visa', 1, 0, 0)");
        old->execute("INSERT INTO accounts (uid, name, category_id, deleted, modified) VALUES (x'03', 'Checking', 0, 0, 0)");
        old->execute("INSERT INTO accounts (uid, name, category_id, deleted, modified) VALUES (x'04', 'Closed', 0, 1, 0)");
    }
    // The first connection and its scope have ended with the block above, so this opens the file
    // anew and migrates it from version 18.
    std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
    ScopedDefaultDatabase scope(db);
    ASSERT_TRUE(TLEMigrationHandler::migrate());
    // Visa already had its category and stays unmodified. Checking gets a new one and is marked as
    // modified. Closed is deleted and gets none; the left join keeps it in the result with an
    // empty name.
    EXPECT_EQ((std::vector<std::string>{"Visa|[Visa]|0", "Checking|[Checking]|1", "Closed||0"}),
              rowsOf(*db, "SELECT a.name, c.name, a.modified FROM accounts a LEFT JOIN categories c ON c.identifier = a.category_id "
                          "ORDER BY a.identifier"));
    // The existing "[Visa]" and the new "[Checking]": no duplicate was made for Visa.
    EXPECT_EQ(2, db->statement("SELECT count(*) FROM categories")->executeSingleIntegerResult());
}
