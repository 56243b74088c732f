/*
 * Tests a document's life around a database file: opening with migration, seeding and repairs, the
 * lists and observable values it offers while open, and the release of its connection at the end.
 * Many tests prepare a file by opening it once to seed it, closing the document, and changing rows
 * through a separate connection before opening it again. Results are checked on both sides, in the
 * document's lists and by SQL on the same file. The default database slot is shared by the whole
 * process, so the tests also check who fills and empties it.
 */
#include "TLDesktopDocument.h"

#include <algorithm>

#include "FeDate.h"
#include "FeSqliteException.h"
#include "FeUserDefaults.h"
#include "TLDocumentTestSupport.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLEPayee.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"
#include "TLPayeesList.h"
#include "TLRegister.h"
#include "TLSchema.h"

using tl::test::rowsOf;

namespace {

// With `full` the path is given, as in "Apple:pip". A category without a name becomes "-", so it
// still takes its place in the result.
std::vector<std::string> names(const std::vector<TLECategory*>& categories, bool full = false)
{
    std::vector<std::string> out;
    for (TLECategory* category : categories) out.push_back(full ? category->fullName() : category->name().value_or("-"));
    return out;
}

using TLDesktopDocumentTest = TLDocumentTest;

TEST_F(TLDesktopDocumentTest, ANewFileIsMigratedAndSeededWithEveryDefaultList)
{
    TLDesktopDocument& doc = open();
    ASSERT_TRUE(doc.canMigrate());
    EXPECT_FALSE(doc.migrationError().has_value());
    EXPECT_TRUE(doc.newDatabase());
    EXPECT_EQ(TLSchema::kCurrentVersion, doc.schemaVersion());
    // The literal pins the number beside the constant: when kCurrentVersion moves on, this line
    // has to be changed with it.
    EXPECT_EQ(19, doc.schemaVersion());
    EXPECT_EQ(file(), doc.path());
    // Opening also puts the document's own connection in the default slot.
    EXPECT_EQ(doc.database(), FeSqlite::defaultDatabase());

    // The list is compared with the table's row count, so a currency that was seeded but not
    // loaded would show.
    EXPECT_EQ(static_cast<size_t>(count("SELECT count(*) FROM currencies")), doc.currencies().size());
    EXPECT_FALSE(doc.currencies().empty());
    EXPECT_EQ(TLETransactionType::transactionTypes(), doc.transactionTypes());
    EXPECT_FALSE(doc.transactionTypes().empty());
    EXPECT_EQ(TLEClass::classes(), doc.classes());
    EXPECT_FALSE(doc.classes().empty());
    EXPECT_FALSE(doc.categoriesTree().empty());
    ASSERT_FALSE(doc.accounts().empty());
    // Accounts come last: each refers to a seeded currency and has its transfer category.
    for (TLEAccount* account : doc.accounts()) {
        SCOPED_TRACE(account->name().value_or("-"));
        ASSERT_NE(nullptr, account->currency());
        ASSERT_NE(nullptr, account->category());
        EXPECT_EQ(account->categoryName(), account->category()->name());
    }
    ASSERT_NE(nullptr, doc.payees());

    // Reopened, the file is no longer new and nothing is seeded twice.
    const int accounts = count("SELECT count(*) FROM accounts");
    // open() destroys the previous document first, so `doc` must not be used from here on; the
    // checks below go through `document`.
    open();
    EXPECT_FALSE(document->newDatabase());
    EXPECT_EQ(accounts, count("SELECT count(*) FROM accounts"));
}

TEST_F(TLDesktopDocumentTest, AnAccountWithoutItsTransferCategoryGainsItAtOpening)
{
    open();
    // One above the highest identifier cannot clash with a seeded account.
    const int64_t identifier = count("SELECT max(identifier) FROM accounts") + 1;
    // The document is closed before the row goes in through another connection, so the account is
    // first seen by the next opening.
    document.reset();
    // The row is written by hand without any category, which is the gap that opening has to fill.
    execute("Test.tldatabase", {"INSERT INTO accounts (identifier, name, currency_id, deleted, modified) VALUES (" +
                                    std::to_string(identifier) + ", 'Holiday Fund', 1, 0, 0)"});
    open();
    TLEAccount* account = TLEAccount::find(identifier);
    ASSERT_NE(nullptr, account);
    ASSERT_NE(nullptr, account->category());
    EXPECT_EQ("[Holiday Fund]", account->category()->name());
    // Exactly one row proves that the category was saved and not created twice.
    EXPECT_EQ(1, count("SELECT count(*) FROM categories WHERE name = '[Holiday Fund]'"));
    // Transfer categories stay out of the tree.
    const std::vector<std::string> tree = names(document->categoriesTree());
    EXPECT_EQ(tree.end(), std::find(tree.begin(), tree.end(), "[Holiday Fund]"));
}

TEST_F(TLDesktopDocumentTest, DuplicateCurrenciesGoOnlyAboveFortyTwo)
{
    // Both files start from the seeded list, then get currencies of their own up to 43 and 42,
    // one of them a copy of the second seeded currency.
    for (const auto& [name, total] : {std::pair<std::string, int>{"43.tldatabase", 43}, {"42.tldatabase", 42}}) {
        SCOPED_TRACE(name);
        // This first opening only seeds the file, so that the number of currencies to add can be
        // worked out from what is there.
        open(name);
        const int seeded = count("SELECT count(*) FROM currencies");
        // A row comes back as one string with '|' between the columns, so the text before the
        // first '|' is the symbol and the rest is the currency_id.
        const std::vector<std::string> second = rowsOf(*document->database(), "SELECT symbol, currency_id FROM currencies ORDER BY identifier LIMIT 1 OFFSET 1");
        ASSERT_EQ(1u, second.size());
        const std::string symbol = second[0].substr(0, second[0].find('|'));
        const std::string id = second[0].substr(second[0].find('|') + 1);
        document.reset();
        std::string sql = "INSERT INTO currencies (symbol, currency_id, conversion, deleted, modified) VALUES ('" + symbol + "', " + id + ", 2.0, 0, 0)";
        // The copy counts as one row, so the loop starts at seeded + 1. With 20 seeded and a total
        // of 43, the copy makes 21 and the values 21 to 42 add 22 more, giving 43. Symbols and ids
        // built from `extra` differ from each other.
        for (int extra = seeded + 1; extra < total; ++extra)
            sql += ", ('X" + std::to_string(extra) + "', " + std::to_string(100 + extra) + ", 1.0, 0, 0)";
        execute(name, {sql});

        open(name);
        // Both files end with 42: one loses its copy, the other was never above the limit. The
        // total cannot tell them apart, so the rows sharing the copied currency_id are counted: 1
        // after the clean-up, 2 without it.
        const size_t kept = 42;
        EXPECT_EQ(kept, document->currencies().size());
        EXPECT_EQ(static_cast<int>(kept), count("SELECT count(*) FROM currencies"));
        EXPECT_EQ(total == 43 ? 1 : 2, count("SELECT count(*) FROM currencies WHERE currency_id = " + id));
    }
}

TEST_F(TLDesktopDocumentTest, AFileTooOldOrFailingToMigrateLeavesNoConnection)
{
    execute("old.tldatabase", {"CREATE TABLE schema_info (version integer)", "INSERT INTO schema_info VALUES (7)"});
    TLDesktopDocument& old = open("old.tldatabase");
    EXPECT_FALSE(old.canMigrate());
    // A version that is too old is turned away without an error value; only a migration that was
    // tried and failed sets one. Callers have to test both to tell the cases apart.
    EXPECT_FALSE(old.migrationError().has_value());
    EXPECT_EQ(0, old.schemaVersion());
    EXPECT_EQ(nullptr, FeSqlite::defaultDatabase());
    EXPECT_EQ(nullptr, old.database());
    // Counting the process's open descriptors shows that the file itself is closed, which a null
    // pointer alone would not prove.
    EXPECT_EQ(0, openHandles("old.tldatabase"));

    // A version-18 file whose accounts table is not one: the migration fails and says so.
    execute("broken.tldatabase", {"CREATE TABLE schema_info (version integer)", "INSERT INTO schema_info VALUES (18)",
                                  "CREATE VIEW accounts AS SELECT 1 AS identifier"});
    TLDesktopDocument& broken = open("broken.tldatabase");
    EXPECT_FALSE(broken.canMigrate());
    ASSERT_TRUE(broken.migrationError().has_value());
    // The error carries a code, and the connection is given up just as it is for the file that is
    // too old.
    EXPECT_EQ(-1, broken.migrationError()->code);
    EXPECT_EQ(nullptr, FeSqlite::defaultDatabase());
    EXPECT_EQ(0, openHandles("broken.tldatabase"));
}

TEST_F(TLDesktopDocumentTest, AnExceptionWhileOpeningLeavesNoDefaultDatabaseNorConnection)
{
    open();
    document.reset();
    // The clean-up of duplicate currencies (above 42 of them) is the first write after the
    // migration; a trigger makes it fail.
    std::string sql = "INSERT INTO currencies (symbol, currency_id, conversion, deleted, modified) VALUES ('$', 1, 1.0, 0, 0)";
    for (int extra = 0; extra < 30; ++extra) sql += ", ('Y" + std::to_string(extra) + "', " + std::to_string(200 + extra) + ", 1.0, 0, 0)";
    // The trigger is stored in the file, so it also acts on the connection the document opens
    // next.
    execute("Test.tldatabase", {sql, "CREATE TRIGGER refuse BEFORE DELETE ON currencies BEGIN SELECT RAISE(ABORT, 'refused'); END"});
    EXPECT_THROW(open(), FeSqliteException);
    // open() empties the pointer before building the new document, and a constructor that throws
    // assigns nothing, so it stays null.
    EXPECT_EQ(nullptr, document);
    EXPECT_EQ(nullptr, FeSqlite::defaultDatabase());
    EXPECT_EQ(0, openHandles("Test.tldatabase"));
}

TEST_F(TLDesktopDocumentTest, ClosingTheDatabaseEmptiesTheDefaultSlotOnlyForItsOwnConnection)
{
    open();
    std::weak_ptr<FeSqlite> connection = document->database();
    std::shared_ptr<FeSqlite> other = FeSqlite::open(":memory:");
    // Another connection takes the slot while the document is still open, so closing the document
    // must leave that entry alone.
    FeSqlite::setDefaultDatabase(other);
    document->closeDatabase();
    EXPECT_EQ(other, FeSqlite::defaultDatabase());
    EXPECT_EQ(0, document->schemaVersion());
    FeSqlite::setDefaultDatabase(nullptr);
    other.reset();

    open();
    // A weak pointer watches the connection without keeping it alive. Once the document is gone it
    // must have expired, or some other owner still holds the file open.
    connection = document->database();
    document.reset();
    EXPECT_TRUE(connection.expired());
    EXPECT_EQ(nullptr, FeSqlite::defaultDatabase());
    EXPECT_EQ(0, openHandles("Test.tldatabase"));
}

TEST_F(TLDesktopDocumentTest, CategoryListsAreTheTreeByNameAndTheFlatListByFullName)
{
    TLDesktopDocument& doc = open();
    // The seeded count is taken first because the default list may grow; the test relies only on
    // the difference of three.
    const int seeded = static_cast<int>(doc.categoriesFlat().size());
    int treeChanges = 0;
    fe::ObserverToken token = doc.observeValue("categoriesTree", [&](fe::Observable&, const std::string&) { ++treeChanges; });

    TLECategory* zebra = doc.createCategory("zebra", nullptr);
    TLECategory* apple = doc.createCategory("Apple", nullptr);
    TLECategory* pip = doc.createCategory("pip", apple);
    EXPECT_EQ(apple, pip->parent());
    EXPECT_EQ(seeded + 3, static_cast<int>(doc.categoriesFlat().size()));
    const std::vector<std::string> tree = names(doc.categoriesTree());
    // The order ignores case. A plain byte comparison would put every capital letter before the
    // small ones.
    EXPECT_TRUE(std::is_sorted(tree.begin(), tree.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));
    EXPECT_NE(tree.end(), std::find(tree.begin(), tree.end(), "Apple"));
    // A child is missing from the tree's top level and appears only in the flat list, under its
    // full name "Apple:pip".
    EXPECT_EQ(tree.end(), std::find(tree.begin(), tree.end(), "pip"));
    for (const std::string& name : tree) EXPECT_NE('[', name.front()) << name;
    const std::vector<std::string> flat = names(doc.categoriesFlat(), true);
    EXPECT_TRUE(std::is_sorted(flat.begin(), flat.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));
    EXPECT_NE(flat.end(), std::find(flat.begin(), flat.end(), "Apple:pip"));

    // The new parent is written to the row at once, with no separate save here.
    doc.setParent(zebra, pip);
    EXPECT_EQ(zebra, pip->parent());
    EXPECT_EQ(1, count("SELECT count(*) FROM categories WHERE name = 'pip' AND parent_id = " + std::to_string(zebra->identifier())));
    // Earlier changes were counted too, so the counter restarts. Removing "Apple" announces once;
    // "pip" now lies under "zebra", is not top-level, and its call announces nothing, which leaves
    // 1.
    treeChanges = 0;
    doc.removeTopLevelCategory(apple);
    doc.removeTopLevelCategory(pip);
    EXPECT_EQ(1, treeChanges);
    const std::vector<TLECategory*>& after = doc.categoriesTree();
    EXPECT_EQ(after.end(), std::find(after.begin(), after.end(), apple));
}

TEST_F(TLDesktopDocumentTest, TheActivePanelAnnouncesItselfAndWhetherAccountsShow)
{
    TLDesktopDocument& doc = open();
    std::vector<std::string> heard;
    auto record = [&](fe::Observable&, const std::string& key) { heard.push_back(key); };
    fe::ObserverToken panel = doc.observeValue("activePanel", record);
    fe::ObserverToken showing = doc.observeValue("showingAccounts", record);
    EXPECT_TRUE(doc.showingAccounts());
    // Panel 0 is already the active one, and setting the same value again stays silent.
    doc.setActivePanel(0);
    EXPECT_TRUE(heard.empty());
    doc.setActivePanel(TLDesktopDocument::kReconcilePanel);
    EXPECT_EQ(3, doc.activePanel());
    EXPECT_FALSE(doc.showingAccounts());
    // The panel's key must be heard exactly once. For "showingAccounts" it is enough that it was
    // heard at all.
    EXPECT_EQ(1, std::count(heard.begin(), heard.end(), "activePanel"));
    EXPECT_NE(heard.end(), std::find(heard.begin(), heard.end(), "showingAccounts"));
    heard.clear();
    doc.setActivePanel(3);
    EXPECT_TRUE(heard.empty());
}

TEST_F(TLDesktopDocumentTest, ThePayeesListFollowsTheDatabase)
{
    open();
    TLEPayee::findOrCreateByName("Corner Shop", true);
    // The file starts without payees, so the new one is alone, and the list shows it without
    // reopening the document.
    ASSERT_EQ(1u, document->payees()->count());
    EXPECT_EQ("Corner Shop", document->payees()->payeeAtIndex(0)->name());
}

TEST_F(TLDesktopDocumentTest, TheColumnsPreferenceReadsTheStoredTags)
{
    // Nothing stored gives no value, while a stored empty list gives an empty vector. The two must
    // stay distinct, or hiding every column would read like a preference never set.
    EXPECT_FALSE(TLDesktopDocument::columnsPreference().has_value());
    TLDesktopDocument::saveColumnsPreference({0, 4, 7});
    EXPECT_EQ((fe::Value(fe::Array{0, 4, 7})), defaults().objectForKey(TLDesktopDocument::kEnabledColumnsKey));
    EXPECT_EQ((std::vector<int>{0, 4, 7}), TLDesktopDocument::columnsPreference());
    TLDesktopDocument::saveColumnsPreference({});
    EXPECT_EQ(std::vector<int>{}, TLDesktopDocument::columnsPreference());
}

TEST_F(TLDesktopDocumentTest, TheDocumentsRegisterIsTheSharedOneAndKnowsEveryBalance)
{
    TLDesktopDocument& doc = open();
    ASSERT_NE(nullptr, doc.registerObject());
    EXPECT_EQ(doc.registerObject(), &TLRegister::sharedRegister());
    EXPECT_EQ(TLEAccount::accounts(), doc.accounts());
    TLEAccount* account = doc.accounts().front();
    account->setBeginningBalance(125.5);
    // The register is asked only after the save, and has to give the new beginning balance without
    // a reload.
    account->save();
    ASSERT_TRUE(doc.registerObject()->balanceForAccount(*account).has_value());
    EXPECT_EQ(125.5, doc.registerObject()->balanceForAccount(*account)->doubleValue());

    int heard = 0;
    fe::ObserverToken token = doc.observeValue("accounts", [&](fe::Observable&, const std::string&) { ++heard; });
    TLEAccount* added = TLEAccount::create({{"name", "Brokerage"}});
    added->save();
    // Creating and saving may each announce the list, so only a lower bound is checked.
    EXPECT_GE(heard, 1);
    EXPECT_NE(doc.accounts().end(), std::find(doc.accounts().begin(), doc.accounts().end(), added));
    // The shared register ends with its document, and asking for it afterwards throws. This has to
    // come last, because `doc` refers to the destroyed document.
    document.reset();
    EXPECT_THROW(TLRegister::sharedRegister(), fe::InternalInconsistency);
}

}  // namespace
