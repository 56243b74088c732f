/*
 * Checks the currency records: handing out ids, choosing and changing the base currency,
 * validation, merging duplicates and loading the seeds. Two numbers must be kept apart throughout.
 * The identifier is the row's key and grows with each save, while currencyId is chosen by the
 * caller and may occur twice, which is what makes duplicates possible. Rates are relative to the
 * base currency, whose id is kept in the settings table and announced through the default
 * notification centre. Where both matter, a test looks at the loaded objects and at the rows.
 */
#include "TLECurrency.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <limits>
#include <set>

#include "FeException.h"
#include "FeKeyedArchive.h"
#include "FeNotificationCenter.h"
#include "FeSqlite.h"
#include "FeSqliteException.h"
#include "FeSqliteStatement.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLESetting.h"
#include "TLETransaction.h"
#include "TLMoney.h"

using tl::test::rowsOf;

namespace {

class TLECurrencyTest : public ::testing::Test {
protected:
    // Saves without validating, so tests can make two currencies with the same id and symbol. The
    // order of the calls fixes the order of the identifiers, which decides later what counts as a
    // copy.
    TLECurrency* currency(std::optional<std::string> symbol, int id, double rate = 1.0)
    {
        TLECurrency* c = TLECurrency::create({{"currencyId", id}, {"conversion", rate}});
        c->setSymbol(std::move(symbol));
        c->save();
        return c;
    }

    tl::test::MigratedDatabase m_db;
};

// Collects the names of the default centre's "baseCurrencyChanged" posts.
class BaseChanges {
public:
    // The callback holds a pointer to this object, so the object has to stay where it was built.
    // Besides counting, it checks that a post carries neither an object nor extra values.
    BaseChanges()
        : m_token(fe::NotificationCenter::defaultCenter().addObserver(
              "baseCurrencyChanged", nullptr, [this](const fe::Notification& n) {
                  EXPECT_EQ(nullptr, n.object);
                  EXPECT_TRUE(n.userInfo.empty());
                  ++m_count;
              }))
    {
    }
    int count() const { return m_count; }

private:
    // Declared before the token, so it is set to 0 before the observer is registered and is
    // destroyed after the token.
    int m_count = 0;
    fe::ObserverToken m_token;
};

// Returns the reason of an internal inconsistency, or a fixed text when nothing was thrown. Other
// exceptions pass through and fail the test.
std::string assertionText(const std::function<void()>& run)
{
    try {
        run();
    } catch (const fe::InternalInconsistency& e) {
        return e.reason();
    }
    return "no assertion";
}

// Points the resource folder elsewhere for one block and puts the old value back at its end, also
// when an exception leaves the block.
class ScopedResources {
public:
    explicit ScopedResources(const std::string& folder)
    {
        // Copied into a string at once, because setenv may overwrite or release the text that
        // getenv points to.
        if (const char* old = std::getenv("TELLOMAR_RESOURCES")) m_old = old;
        ::setenv("TELLOMAR_RESOURCES", folder.c_str(), 1);
    }
    ~ScopedResources()
    {
        // A variable that was not set before is removed again; setting it to an empty text would
        // not be the same.
        if (m_old) ::setenv("TELLOMAR_RESOURCES", m_old->c_str(), 1);
        else ::unsetenv("TELLOMAR_RESOURCES");
    }

private:
    std::optional<std::string> m_old;
};

}  // namespace

TEST_F(TLECurrencyTest, RemoveDuplicatesTextIsTheStoredOneWithAnEscape)
{
    // ?4 is the identifier of the currency to keep. Only rows with a higher one can go, so the
    // kept row and earlier copies stay.
    EXPECT_EQ(std::string("DELETE FROM currencies WHERE identifier > ?4 AND currency_id = ?2 AND symbol LIKE ?3 ESCAPE '\\'"),
              TLECurrency::kRemoveDuplicatesSql);
    EXPECT_EQ(250, TLECurrency::kMaxCurrencyId);
}

TEST_F(TLECurrencyTest, NextFreeCurrencyId)
{
    EXPECT_EQ(1, TLECurrency::getNextFreeCurrencyId());

    currency("A", 250);
    currency("B", 1);
    currency("C", 2);
    // One more than the largest id would be 251, beyond the limit, so the lowest gap is taken: 1
    // and 2 are in use, 3 is free.
    EXPECT_EQ(3, TLECurrency::getNextFreeCurrencyId());

    TLECurrency* deleted = currency("D", 3);
    deleted->deleteRecord();
    EXPECT_EQ(3, TLECurrency::getNextFreeCurrencyId()) << "ids of deleted currencies are free again";

    currency("E", 400);
    EXPECT_EQ(3, TLECurrency::getNextFreeCurrencyId()) << "ids above the limit count for the largest, are never handed out";
}

TEST_F(TLECurrencyTest, AllIdsInUseThenOneFreedByDeleting)
{
    TLECurrency* seventeen = nullptr;
    for (int id = 1; id <= 250; ++id) {
        TLECurrency* c = currency("S" + std::to_string(id), id);
        if (id == 17) seventeen = c;
    }
    // 0 means that no id is free, so callers have to check for it before using the result.
    EXPECT_EQ(0, TLECurrency::getNextFreeCurrencyId());
    EXPECT_FALSE(TLECurrency::canAddCurrency());
    EXPECT_EQ(nullptr, TLECurrency::createWithFreeCurrencyId());
    EXPECT_EQ(250, TLECurrency::count());

    seventeen->deleteRecord();
    EXPECT_EQ(17, TLECurrency::getNextFreeCurrencyId());
    EXPECT_TRUE(TLECurrency::canAddCurrency());
    TLECurrency* made = TLECurrency::createWithFreeCurrencyId();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(17, made->currencyId());
    // The id is not reserved by a row yet; the caller has to save.
    EXPECT_TRUE(made->newRecord());
}

TEST_F(TLECurrencyTest, SetBaseCurrencyIdStoresArchiveAndPlainDigitsAndPostsOnce)
{
    EXPECT_EQ(1, TLECurrency::baseCurrencyId()) << "no setting reads as 1";
    BaseChanges changes;
    TLECurrency::setBaseCurrencyId(12);
    EXPECT_EQ(1, changes.count());
    EXPECT_EQ(12, TLECurrency::baseCurrencyId());

    TLESetting* archive = TLESetting::findFirstByName("baseCurrencyId");
    ASSERT_NE(nullptr, archive);
    // The id is stored twice, as a keyed archive under one name and as plain ASCII digits under
    // another. For 12 the digits are the two bytes 0x31 and 0x32, kept as a blob and not as text.
    EXPECT_EQ(fe::KeyedArchive::archiveInteger(12), archive->value());
    EXPECT_EQ(12, TLESetting::intValueForName("baseCurrencyId"));
    TLESetting* plain = TLESetting::findFirstByName("baseCurrencyIdPlain");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ((fe::Data{0x31, 0x32}), plain->value());
    EXPECT_EQ(std::vector<std::string>{"blob|2"},
              rowsOf(*m_db.db(), "SELECT typeof(value), length(value) FROM settings WHERE name = 'baseCurrencyIdPlain'"));

    TLECurrency::setBaseCurrencyId(0);
    EXPECT_EQ(1, TLECurrency::baseCurrencyId()) << "0 reads as 1";
    // Storing 0 is announced as well, although it reads as 1.
    EXPECT_EQ(2, changes.count());
}

TEST_F(TLECurrencyTest, CachedBaseIdBelongsToItsConnection)
{
    TLECurrency::setBaseCurrencyId(7);
    EXPECT_EQ(7, TLECurrency::baseCurrencyId());
    {
        tl::test::MigratedDatabase other;
        // Opening the second database made it the default one. The 7 remembered for the first must
        // not show here, where no base has been set.
        EXPECT_EQ(1, TLECurrency::baseCurrencyId());
        TLECurrency::setBaseCurrencyId(3);
        EXPECT_EQ(3, TLECurrency::baseCurrencyId());
    }
    // The first database has to be made the default again by hand after the inner one is gone.
    FeSqlite::setDefaultDatabase(m_db.db());
    EXPECT_EQ(7, TLECurrency::baseCurrencyId());
}

TEST_F(TLECurrencyTest, BaseCurrencyFallbacks)
{
    EXPECT_EQ(nullptr, TLECurrency::baseCurrency());
    TLECurrency* euro = currency("€", 2, 0.5);
    EXPECT_EQ(euro, TLECurrency::baseCurrency()) << "the first currency";
    // Saved after the euro, so choosing it shows that the dollar goes before the first row.
    TLECurrency* dollar = currency("$", 3, 2.0);
    TLECurrency* pound = currency("£", 4, 0.8);
    EXPECT_EQ(dollar, TLECurrency::baseCurrency()) << "no currency of id 1: the dollar";
    TLECurrency::setBaseCurrencyId(4);
    EXPECT_EQ(pound, TLECurrency::baseCurrency());
    EXPECT_TRUE(pound->isBase());
    EXPECT_FALSE(dollar->isBase());
    pound->deleteRecord();
    EXPECT_EQ(dollar, TLECurrency::baseCurrency()) << "the base id of a deleted currency";
}

TEST_F(TLECurrencyTest, SymbolValidation)
{
    TLECurrency* euro = currency("EUR", 2);
    // As a pattern this would match "EUR", which has another id, and its own symbol would then be
    // refused below.
    TLECurrency* other = currency("E_R", 3);
    // Has the euro's currencyId, so the two count as the same currency and may share a symbol.
    TLECurrency* copy = currency("DKK", 2);
    fe::Error error;

    EXPECT_TRUE(other->validateSymbol(std::nullopt, &error));
    EXPECT_TRUE(other->validateSymbol("E_R", &error)) << "its own symbol";
    EXPECT_TRUE(euro->validateSymbol("eur", &error)) << "its own symbol in other case finds itself";
    EXPECT_FALSE(euro->validateSymbol("E_R", &error));
    EXPECT_EQ((fe::Error{"com.quenvik.errors", 1, "A currency with that symbol already exists."}), error);

    // Cleared so that the code checked below cannot be left over from the refusal above.
    error = {};
    EXPECT_FALSE(other->validateSymbol("eur", &error)) << "ASCII case is ignored";
    EXPECT_EQ(1, error.code);
    EXPECT_TRUE(copy->validateSymbol("EUR", &error)) << "the same currencyId";
    EXPECT_TRUE(euro->validateSymbol("E%", &error)) << "wildcards match only themselves";
    TLECurrency* fresh = currency("XYZ", 5);
    EXPECT_TRUE(fresh->validateSymbol("EU_", nullptr));
}

TEST_F(TLECurrencyTest, ConversionValidation)
{
    TLECurrency* base = currency("$", 1);
    TLECurrency* other = currency("€", 2, 0.5);
    fe::Error error;

    EXPECT_TRUE(base->validateConversion(std::nullopt, &error));
    EXPECT_TRUE(base->validateConversion(1.0, &error));
    // The nearest single-precision numbers around 1 are more than 0.00000001 away, so this value
    // rounds to exactly 1.
    EXPECT_TRUE(base->validateConversion(1.00000001, &error)) << "single precision";
    EXPECT_FALSE(base->validateConversion(2.0, &error));
    EXPECT_EQ((fe::Error{"com.quenvik.errors", 2, "The conversion rate of the base currency must be 1.0."}), error);

    EXPECT_TRUE(other->validateConversion(2.0, &error));
    EXPECT_TRUE(other->validateConversion(0.0001, &error));
    // Infinity is greater than 0, and a comparison with NaN is always false, so a simple test for
    // "0 or less" would let both through.
    for (double refused : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(refused);
        error = {};
        EXPECT_FALSE(other->validateConversion(refused, &error));
        EXPECT_EQ((fe::Error{"com.quenvik.errors", 2, "The conversion rate must be greater than 0."}), error);
    }
}

TEST_F(TLECurrencyTest, BecomeBaseKeepsEveryConversion)
{
    TLECurrency* dollar = currency("$", 1, 1.0);
    TLECurrency* two = currency("A", 2, 2.0);
    TLECurrency* half = currency("B", 3, 0.5);
    TLECurrency* four = currency("C", 4, 4.0);
    TLECurrency* odd = currency("D", 5, 3.7);
    const TLMoney hundred(100, two);
    const TLMoney oddly(fe::Decimal(1234), odd);
    // 100 at rate 2 are 50 in the base, and 50 at rate 0.5 give 25. It is worked out before the
    // change so that it can be compared afterwards.
    const fe::Decimal before = hundred.convertToCurrency(half).amount();
    const std::string oddBefore = oddly.convertToCurrency(half).description();
    const std::string inDollars = TLMoney(100, four).convertToCurrency(dollar).description();

    BaseChanges changes;
    // Divides every rate by the new base's own rate of 4. The ratios between currencies stay the
    // same, and with them the converted amounts.
    four->becomeBase();
    EXPECT_EQ(1, changes.count());
    EXPECT_EQ(4, TLECurrency::baseCurrencyId());
    EXPECT_EQ(four, TLECurrency::baseCurrency());
    EXPECT_EQ(1.0, four->conversion());
    EXPECT_EQ(0.25, dollar->conversion());
    EXPECT_EQ(0.5, two->conversion());
    EXPECT_EQ(0.125, half->conversion());

    EXPECT_EQ(fe::Decimal(25), before);
    EXPECT_EQ(before, hundred.convertToCurrency(half).amount());
    EXPECT_EQ(oddBefore, oddly.convertToCurrency(half).description());
    EXPECT_EQ(inDollars, TLMoney(100, four).convertToCurrency(dollar).description());
    // Read from the rows, so the new rates were saved and not just set on the objects. The last
    // one is 3.7 / 4 = 0.925.
    EXPECT_EQ(std::vector<std::string>{"0.25|0.5|0.125|1.0|0.925"},
              rowsOf(*m_db.db(), "SELECT group_concat(conversion, '|') FROM (SELECT conversion FROM currencies ORDER BY identifier)"));
}

TEST_F(TLECurrencyTest, FailedBecomeBaseWritesNothingAndPostsNothing)
{
    TLECurrency* dollar = currency("$", 1, 1.0);
    TLECurrency* two = currency("A", 2, 2.0);
    EXPECT_EQ(1, TLECurrency::baseCurrencyId());
    // Makes the write of the base id fail. The trigger only stops inserts, which suffices because
    // no base has been stored and the settings table is still empty.
    m_db->execute("CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END");

    BaseChanges changes;
    EXPECT_THROW(two->becomeBase(), FeSqliteException);
    EXPECT_EQ(0, changes.count());
    EXPECT_EQ(1, TLECurrency::baseCurrencyId());
    EXPECT_EQ(dollar, TLECurrency::baseCurrency());
    // Undoing the rows is not enough: the loaded currencies must show their old rates again too,
    // or a later save could write the new ones.
    EXPECT_EQ(1.0, dollar->conversion());
    EXPECT_EQ(2.0, two->conversion());
    EXPECT_EQ(std::vector<std::string>{"1.0|2.0"},
              rowsOf(*m_db.db(), "SELECT group_concat(conversion, '|') FROM (SELECT conversion FROM currencies ORDER BY identifier)"));
    EXPECT_EQ(std::vector<std::string>{"0"}, rowsOf(*m_db.db(), "SELECT count(*) FROM settings"));
}

TEST_F(TLECurrencyTest, RemoveDupCurrencyRemovesOnlyLaterCopiesAndMovesTheirUsers)
{
    // Same id and symbol as the kept one but a lower identifier, so it is not removed.
    TLECurrency* earlier = currency("€", 2);
    TLECurrency* kept = currency("€", 2);
    TLECurrency* copy = currency("€", 2);
    TLECurrency* otherSymbol = currency("EUR", 2);
    TLECurrency* otherId = currency("€", 3);
    // With "_" as a wildcard this would match the "EUR" saved next under the same id, and that one
    // would be removed as a copy.
    TLECurrency* escaped = currency("E_R", 4);
    TLECurrency* notACopy = currency("EUR", 4);

    TLEAccount* account = TLEAccount::create({{"name", "Savings"}});
    account->setCurrency(copy);
    account->save();
    TLETransaction* transaction = TLETransaction::create();
    transaction->setOriginalCurrency(copy);
    account->addChild("transactions", transaction);
    transaction->save();
    // Noted before the removal, so that the rows can be looked up afterwards without asking the
    // removed record.
    const int64_t accountId = account->identifier();
    const int64_t copyId = copy->identifier();

    TLECurrency::removeDupCurrency(kept);
    TLECurrency::removeDupCurrency(escaped);

    EXPECT_EQ(std::vector<std::string>{"0"},
              rowsOf(*m_db.db(), "SELECT count(*) FROM currencies WHERE identifier = " + std::to_string(copyId)));
    // Seven were made and one was removed.
    EXPECT_EQ(6, TLECurrency::count());
    for (TLECurrency* c : {earlier, kept, otherSymbol, otherId, escaped, notACopy})
        EXPECT_EQ(c, TLECurrency::find(c->identifier()));
    EXPECT_EQ(std::vector<std::string>{std::to_string(kept->identifier())},
              rowsOf(*m_db.db(), "SELECT currency_id FROM accounts WHERE identifier = " + std::to_string(accountId)));
    EXPECT_EQ(std::vector<std::string>{std::to_string(kept->identifier())},
              rowsOf(*m_db.db(), "SELECT original_currency_id FROM transactions"));
    // Objects already in memory are moved to the kept currency along with their rows, and they are
    // not left with anything unsaved.
    EXPECT_EQ(kept, account->currency());
    EXPECT_EQ(kept, transaction->originalCurrency());
    EXPECT_FALSE(account->hasModifiedData());
    EXPECT_TRUE(copy->isRemoved());
}

TEST_F(TLECurrencyTest, CleanUpAtOpenMovesTheLastCopyUsersToTheThird)
{
    std::vector<TLECurrency*> made;
    for (int id = 1; id <= 43; ++id) made.push_back(currency("S" + std::to_string(id), id));
    // Differs from "S3" only in case, which the symbol match ignores, so with the same id it is a
    // copy. It is the 44th currency.
    TLECurrency* copy = currency("s3", 3);
    TLEAccount* account = TLEAccount::create({{"name", "Cash"}});
    account->setCurrency(copy);
    account->save();

    TLECurrency::removeDupCurrencies();
    EXPECT_EQ(43, TLECurrency::count());
    // made[2] is the currency with id 3, as the ids start at 1 and the list at 0.
    EXPECT_EQ(std::vector<TLECurrency*>{made[2]}, TLECurrency::findAllByCurrencyId(3));
    EXPECT_EQ(made[2], account->currency());
    EXPECT_EQ(std::vector<std::string>{std::to_string(made[2]->identifier())}, rowsOf(*m_db.db(), "SELECT currency_id FROM accounts"));
}

TEST_F(TLECurrencyTest, CleanUpAtOpenLeavesFortyTwoCurrenciesAlone)
{
    for (int id = 1; id <= 41; ++id) currency("S" + std::to_string(id), id);
    // A true copy of the third currency, but it brings the total only to 42, and at that size the
    // clean-up does nothing.
    currency("S3", 3);
    TLECurrency::removeDupCurrencies();
    EXPECT_EQ(42, TLECurrency::count());
}

TEST_F(TLECurrencyTest, LoadDefaultsSeedsAFixtureInOrder)
{
    TLECurrency::loadDefaults(std::string(TEST_DATA_DIR) + "/currency_seeds.plist");
    // Identifiers follow the order of the file, not the currency ids: the second entry has id 9.
    EXPECT_EQ((std::vector<std::string>{"1|$|1|1.0", "2|Kr|9|10.25", "3|€|2|0.5"}),
              rowsOf(*m_db.db(), "SELECT identifier,symbol,currency_id,conversion FROM currencies ORDER BY identifier"));
    for (TLECurrency* c : TLECurrency::currencies()) EXPECT_FALSE(c->hasModifiedData());

    // The first 35 characters are exactly the expected text; what follows it is not compared.
    EXPECT_EQ("Can't find path to default accounts",
              assertionText([] { TLECurrency::loadDefaults(std::string(TEST_DATA_DIR) + "/missing.plist"); }).substr(0, 35));
    {
        // The folder exists but the list is not found in it. A folder that does not exist, as in
        // the next block, gives a different message.
        ScopedResources resources(TEST_DATA_DIR);
        EXPECT_NE(std::string::npos, assertionText([] { TLECurrency::loadDefaults(); }).find("Can't find path to default accounts"));
    }
    {
        ScopedResources resources(std::string(TEST_DATA_DIR) + "/no-such-folder");
        EXPECT_NE(std::string::npos, assertionText([] { TLECurrency::loadDefaults(); }).find("Can't find bundle for class"));
    }
}

TEST_F(TLECurrencyTest, ShippedListHasTheBaseFirstAndDistinctSymbols)
{
    TLECurrency::loadDefaults();
    const std::vector<TLECurrency*> all = TLECurrency::currencies();
    // The checks on all[0] need a list that is not empty.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ("$", all[0]->symbol());
    EXPECT_EQ(1, all[0]->currencyId());
    EXPECT_EQ(1.0, all[0]->conversion());
    std::set<int> ids;
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]->symbol().value_or("(none)"));
        // In the shipped list the ids run from 1 without gaps, so the first entry is also the one
        // that reads as base when nothing is set.
        EXPECT_EQ(static_cast<int>(i + 1), all[i]->currencyId());
        EXPECT_GT(all[i]->conversion(), 0);
        EXPECT_TRUE(all[i]->validateSymbol(all[i]->symbol(), nullptr));
        EXPECT_EQ(all[i], TLECurrency::findFirstBySymbol(*all[i]->symbol())) << "no other currency answers this symbol";
    }
}
