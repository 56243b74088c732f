/*
 * Checks category records on two levels, the objects handed out by the record class and the rows
 * they leave in the table. The helpers take no database handle: the migrated database a test opens
 * first serves the record classes as their default. Two ways of making data pick the path under
 * test. make() saves through the record class, so the object and its relations are already in
 * memory, while insertRow() writes plain SQL, so a later find has to build everything from the
 * row. tree() then reads the table back, which shows whether a change was really written.
 */
#include "TLECategory.h"

#include <gtest/gtest.h>

#include <set>

#include "FeDetachedRecords.h"
#include "FeNotificationCenter.h"
#include "FeSqlite.h"
#include "FeTransaction.h"
#include "FeUnicode.h"
#include "ModelTestSupport.h"
#include "TLEAccount.h"
#include "TLUid.h"

using tl::test::MigratedDatabase;
using tl::test::rowsOf;

namespace {

// Sets the parent before the save, so one write stores name and parent_id together. The parent
// must itself be saved first, because the child's row refers to it by identifier; nested calls
// such as make("Fuel", make("Auto")) keep that order.
TLECategory* make(const std::string& name, TLECategory* parent = nullptr)
{
    TLECategory* category = TLECategory::create({{"name", name}});
    category->setParent(parent);
    category->save();
    return category;
}

// "name>parent name" of every category row in identifier order, with a "-" after deleted ones.
std::vector<std::string> tree(FeSqlite& db)
{
    // A top category has parent_id 0, which joins to no row, and joining text to NULL gives NULL,
    // so ifnull is what keeps its name in the list. A deleted Fuel under Auto reads "Fuel->Auto":
    // the "-" belongs to Fuel, the ">" starts the parent.
    return rowsOf(db, "SELECT c.name || CASE WHEN c.deleted THEN '-' ELSE '' END || ifnull('>' || p.name, '') "
                      "FROM categories c LEFT JOIN categories p ON p.identifier = c.parent_id ORDER BY c.identifier");
}

class TLECategoryTest : public ::testing::Test {
protected:
    // A member of the fixture, which GoogleTest builds anew for each test, so identifiers and
    // counts start over every time.
    MigratedDatabase db;
    // A row written behind the identity map's back, as another program (or the merge) leaves it.
    void insertRow(int64_t identifier, const std::string& name, int64_t parentId, FeSqlite* into = nullptr)
    {
        (into ? *into : *db.db())
            .execute("INSERT INTO categories (identifier, uid, name, parent_uid, well_known_uid, icon_index, budget_amount, "
                     "palm_record_id, deleted, modified, parent_id) VALUES (" +
                     std::to_string(identifier) + ", x'01020304050607" + std::to_string(10 + identifier % 90) + "', '" + name +
                     "', 0, 0, 0, 0, 0, 0, 0, " + std::to_string(parentId) + ")");
    }
    // SQLite counts the rows inserted, updated or deleted since the connection opened. Two equal
    // readings therefore prove that nothing was written in between, even a write that left the
    // same values.
    int changes() { return db->statement("SELECT total_changes()")->executeSingleIntegerResult(); }
};

// The category is linked before the save, so that category_id reaches the account's row and not
// just the object.
TLEAccount* makeAccount(const std::string& name, TLECategory* category = nullptr)
{
    TLEAccount* account = TLEAccount::create({{"name", name}});
    account->setCategory(category);
    account->save();
    return account;
}

}  // namespace

TEST(TLECategorySeeding, ANewFileGetsTheLinkedTreeWithWellKnownUids)
{
    // The loader is only handed over here and never called by the test, so the seeds have to come
    // from opening the new file.
    MigratedDatabase db(":memory:", {{"categories", &TLECategory::loadDefaults}});
    std::vector<TLECategory*> seeded = TLECategory::categories();
    // Stops the test here on a short list; the checks in the loop would pass unnoticed if there
    // were nothing to loop over.
    ASSERT_GT(seeded.size(), 20u);
    std::set<std::string> names;
    std::set<int> ids;
    for (TLECategory* category : seeded) {
        SCOPED_TRACE(category->fullName());
        // 1 is the split marker of the exchange records, never a category.
        EXPECT_GE(category->wellKnownUid(), 2);
        // insert() reports false for a value already in the set, so a repeated id fails at the
        // second category that uses it.
        EXPECT_TRUE(ids.insert(category->wellKnownUid()).second);
        EXPECT_EQ(UID_WellKnownAsData(static_cast<uint16_t>(category->wellKnownUid())), category->uid());
        // Names are compared case-folded because lookup by name ignores case: "Food" and "food"
        // would answer the same search.
        EXPECT_TRUE(names.insert(fe::foldCase(*category->name())).second);
        EXPECT_TRUE(category->validateName(category->name(), nullptr));
        EXPECT_FALSE(category->isAccountCategory());
        if (category->parentUid() == 0) {
            EXPECT_EQ(nullptr, category->parent());
        } else {
            ASSERT_NE(nullptr, category->parent());
            EXPECT_EQ(category->parentUid(), category->parent()->wellKnownUid());
            // Seeds are at most two levels deep, so a parent has no parent of its own.
            EXPECT_EQ(nullptr, category->parent()->parent());
        }
    }
    EXPECT_EQ(std::vector<std::string>{"Fuel>Auto"},
              rowsOf(*db.db(), "SELECT c.name || '>' || p.name FROM categories c JOIN categories p ON p.identifier = c.parent_id "
                               "WHERE c.name = 'Fuel'"));
    // parent_uid names the parent by its well-known uid, parent_id by its row. A row with the
    // first but not the second would be a child that was never linked.
    EXPECT_EQ(0, db->statement("SELECT count(*) FROM categories WHERE parent_uid <> 0 AND parent_id = 0")->executeSingleIntegerResult());
    for (TLECategory* top : TLECategory::parentCategories()) {
        EXPECT_EQ(nullptr, top->parent());
        EXPECT_TRUE(top->childrenLoaded("children"));
    }
}

TEST_F(TLECategoryTest, FindOrCreateByName)
{
    EXPECT_EQ(nullptr, TLECategory::findOrCreateByName(""));
    EXPECT_EQ(0, TLECategory::count());
    TLECategory* food = make("Food");
    // Chosen to match "[50%]" if the percent sign worked as a wildcard: "[50", then "0 Fund", then
    // "]".
    TLECategory* fund = make("[500 Fund]");
    EXPECT_EQ(food, TLECategory::findOrCreateByName("food"));
    // Wildcards match only themselves: "[50%]" is a category of its own, saved at once.
    TLECategory* percent = TLECategory::findOrCreateByName("[50%]");
    EXPECT_NE(fund, percent);
    EXPECT_FALSE(percent->newRecord());
    EXPECT_EQ(percent, TLECategory::findOrCreateByName("[50%]"));
    // Food, the fund and one "[50%]"; the second request found the saved record and made no copy.
    EXPECT_EQ(3, TLECategory::count());
}

TEST(TLECategoryFullName, FindOrCreateByFullName)
{
    struct Case {
        const char* text;
        const char* answer;  // its fullName, "" for none
        std::vector<std::string> tree;
    };
    // The text splits at its first colon, so "Home:Rent:Due" means "Rent:Due" under Home. A
    // subcategory that exists under another parent is moved, not copied: "Home:Fuel" turns
    // "Fuel>Auto" into "Fuel>Home", and ":Fuel" lifts it to the top. A missing parent is created,
    // so Boat comes last in identifier order although it is Fuel's parent. Matching ignores case
    // and keeps the stored spelling.
    const Case cases[] = {
        {"", "", {"Auto", "Fuel>Auto", "Home"}},
        {"Auto:Fuel", "Auto:Fuel", {"Auto", "Fuel>Auto", "Home"}},
        {"Auto:Tires", "Auto:Tires", {"Auto", "Fuel>Auto", "Home", "Tires>Auto"}},
        {"Auto", "Auto", {"Auto", "Fuel>Auto", "Home"}},
        {"Auto:", "Auto", {"Auto", "Fuel>Auto", "Home"}},
        {"Travel", "Travel", {"Auto", "Fuel>Auto", "Home", "Travel"}},
        {"Home:Fuel", "Home:Fuel", {"Auto", "Fuel>Home", "Home"}},
        {":Fuel", "Fuel", {"Auto", "Fuel", "Home"}},
        {"Boat:Fuel", "Boat:Fuel", {"Auto", "Fuel>Boat", "Home", "Boat"}},
        {"auto:fuel", "Auto:Fuel", {"Auto", "Fuel>Auto", "Home"}},
        {"Home:Rent:Due", "Home:Rent:Due", {"Auto", "Fuel>Auto", "Home", "Rent:Due>Home"}},
        // Moving Auto under its own subcategory takes that subcategory out of Auto first.
        {"Fuel:Auto", "Fuel:Auto", {"Auto>Fuel", "Fuel", "Home"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        // Each case needs its own database, opened before make() runs. A case may move or add
        // categories, and the expected trees count on Auto, Fuel and Home being the first three
        // rows.
        MigratedDatabase fresh;
        TLECategory* autoCategory = make("Auto");
        make("Fuel", autoCategory);
        make("Home");
        TLECategory* found = TLECategory::findOrCreateByFullName(row.text);
        EXPECT_EQ(row.answer, found ? found->fullName() : "");
        if (found) {
            // Whatever was created or moved has been saved by the time the call returns.
            EXPECT_FALSE(found->hasModifiedData());
        }
        EXPECT_EQ(row.tree, tree(*fresh.db()));
    }
}

TEST_F(TLECategoryTest, AnExistingFullNameComesBackWithoutAWrite)
{
    TLECategory* fuel = make("Fuel", make("Auto"));
    std::vector<std::string> heard;
    // The callback writes to heard by reference; heard is declared before the token and so
    // outlives it.
    fe::ObserverToken token =
        TLECategory::notificationCenter().addObserver("", nullptr, [&](const fe::Notification& n) { heard.push_back(n.name); });
    // Read after both categories are saved, so that their own inserts don't count.
    int before = changes();
    EXPECT_EQ(fuel, TLECategory::findOrCreateByFullName("Auto:Fuel"));
    EXPECT_EQ(before, changes());
    EXPECT_TRUE(heard.empty());
}

TEST_F(TLECategoryTest, FullNameAndItsObservers)
{
    TLECategory* autoCategory = make("Auto");
    TLECategory* fuel = make("Fuel", autoCategory);
    EXPECT_EQ("Auto:Fuel", fuel->fullName());
    EXPECT_EQ("Auto", fuel->parentName());
    EXPECT_EQ("Auto", autoCategory->fullName());
    EXPECT_EQ(std::nullopt, autoCategory->parentName());

    std::vector<std::string> heard;
    auto listen = [&](TLECategory* c, const char* key) {
        return c->observeValue(key, [&heard, key](fe::Observable&, const std::string&) { heard.push_back(key); });
    };
    fe::ObserverToken full = listen(fuel, "fullName");
    fe::ObserverToken parentName = listen(fuel, "parentName");
    fe::ObserverToken icon = listen(fuel, "icon");
    // Fuel itself is not touched, yet both of its names that contain "Auto" change and are
    // announced. The icon does not depend on the parent and stays silent.
    autoCategory->setName("Car");
    EXPECT_EQ("Car:Fuel", fuel->fullName());
    EXPECT_EQ((std::vector<std::string>{"fullName", "parentName"}), heard);
    heard.clear();
    fuel->setName("Gas");
    fuel->setIconIndex(4);
    fuel->setParent(nullptr);
    // One announcement for the new name, one for the icon, and two for losing the parent, since
    // that changes fullName as well as parentName.
    EXPECT_EQ((std::vector<std::string>{"fullName", "icon", "fullName", "parentName"}), heard);
    heard.clear();
    // The old parent is no longer followed.
    autoCategory->setName("Auto");
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ("Gas", fuel->fullName());

    // A category that is its own parent (merged data) shows its name.
    insertRow(50, "Loop", 50);
    TLECategory* loop = TLECategory::findFirstByName("Loop");
    // Confirms that the row really gives a record whose parent is itself. Adding the parent's name
    // without checking for this would give "Loop:Loop" or never end.
    ASSERT_EQ(loop, loop->parent());
    EXPECT_EQ("Loop", loop->fullName());
}

TEST_F(TLECategoryTest, AParentReadFromItsRowIsFollowedToo)
{
    insertRow(10, "Auto", 0);
    insertRow(11, "Fuel", 10);
    TLECategory* fuel = TLECategory::findFirstByName("Fuel");
    ASSERT_NE(nullptr, fuel->parent());
    // The parent does not have its children in memory, so the rename below has to reach Fuel by
    // another way than the parent's child list.
    EXPECT_FALSE(fuel->parent()->childrenLoaded("children"));
    int heard = 0;
    fe::ObserverToken token = fuel->observeValue("fullName", [&](fe::Observable&, const std::string&) { ++heard; });
    fuel->parent()->setName("Car");
    EXPECT_EQ(1, heard);
    EXPECT_EQ("Car:Fuel", fuel->fullName());
}

TEST_F(TLECategoryTest, ComparingAndSearching)
{
    TLECategory* autoCategory = make("Auto");
    TLECategory* fuel = make("Fuel", autoCategory);
    TLECategory* bank = make("bank");
    EXPECT_LT(autoCategory->compareByFullName(*fuel), 0);
    EXPECT_LT(fuel->compareByFullName(*bank), 0);
    // Holds only when case is ignored: by byte value "F" sorts before "b".
    EXPECT_LT(bank->compareByName(*fuel), 0);
    EXPECT_TRUE(fuel->containsText("UE"));
    // Found in the parent's name. The search looks upwards only, so Auto is not found by "fuel" on
    // the next line.
    EXPECT_TRUE(fuel->containsText("aut"));
    EXPECT_FALSE(autoCategory->containsText("fuel"));
    EXPECT_FALSE(fuel->containsText(""));
    EXPECT_TRUE(autoCategory->hasChildren());
    EXPECT_FALSE(fuel->hasChildren());
}

TEST_F(TLECategoryTest, ParentLoopsInMergedDataEndEveryWalk)
{
    // Beta's row does not exist yet; plain SQL accepts the dangling parent_id, and the next insert
    // closes the loop.
    insertRow(1, "Alpha", 2);
    insertRow(2, "Beta", 1);
    TLECategory* alpha = TLECategory::find(1);
    TLECategory* beta = TLECategory::find(2);
    ASSERT_EQ(beta, alpha->parent());
    ASSERT_EQ(alpha, beta->parent());
    TLECategory* other = make("Other");

    EXPECT_TRUE(alpha->containsText("bet"));
    // Text found in neither name gives the walk no early way out, so it ends only because the loop
    // is noticed.
    EXPECT_FALSE(alpha->containsText("zzz"));
    // In the loop Beta is Alpha's child as well as its parent, so it is refused. Other stands
    // outside the loop and may be placed under Alpha.
    EXPECT_FALSE(alpha->validateParent(beta, nullptr));
    EXPECT_TRUE(other->validateParent(alpha, nullptr));

    std::vector<TLECategory*> taken = alpha->deleteWithSubcategories();
    // Alpha is formally a subcategory of Beta too, but the category the deletion started from is
    // not listed among those taken with it.
    EXPECT_EQ(std::vector<TLECategory*>{beta}, taken);
    EXPECT_TRUE(alpha->isDeleted() && beta->isDeleted());
}

TEST_F(TLECategoryTest, ValidatingNamesAndParents)
{
    TLECategory* autoCategory = make("Auto");
    TLECategory* fuel = make("Fuel", autoCategory);
    // Makes a chain of three, Auto, Fuel, Premium, so that both a child and a grandchild can be
    // refused as Auto's parent.
    TLECategory* premium = make("Premium", fuel);
    TLECategory* home = make("Home");

    fe::Error error;
    EXPECT_TRUE(autoCategory->validateName(std::string(31, 'x'), &error));
    EXPECT_TRUE(autoCategory->validateName(std::nullopt, &error));
    // Characters are counted, not bytes.
    std::string accents;
    // This letter takes two bytes in UTF-8, so 31 of them are 62 bytes and a limit on bytes would
    // refuse them.
    for (int i = 0; i < 31; ++i) accents += "\xC3\xA9";
    EXPECT_TRUE(autoCategory->validateName(accents, &error));
    // Names that pass leave the error as it was.
    EXPECT_EQ(0, error.code);
    EXPECT_FALSE(autoCategory->validateName(std::string(32, 'x'), &error));
    EXPECT_EQ((fe::Error{"com.quenvik.errors", 2,
                         "That is not a valid category name. A category name must not be more than 32 characters long."}),
              error);
    // A caller that wants no message passes null and gets the same verdict.
    EXPECT_FALSE(autoCategory->validateName(std::string(32, 'x'), nullptr));

    fe::Error parentError;
    EXPECT_FALSE(autoCategory->validateParent(premium, &parentError));
    EXPECT_EQ((fe::Error{"com.quenvik.errors", 2, "You cannot set the parent of a category to once of its children."}),
              parentError);
    EXPECT_FALSE(autoCategory->validateParent(premium, nullptr));
    EXPECT_TRUE(autoCategory->validateParent(home, nullptr));
    EXPECT_TRUE(autoCategory->validateParent(nullptr, nullptr));
    EXPECT_FALSE(autoCategory->validateParent(fuel, nullptr));
    // The category itself is left to the editor (and to safeSetParent); validating sets nothing.
    EXPECT_TRUE(autoCategory->validateParent(autoCategory, nullptr));
    EXPECT_EQ(nullptr, autoCategory->parent());

    autoCategory->safeSetParent(autoCategory);
    EXPECT_EQ(nullptr, autoCategory->parent());
    // A refused parent does not even mark the record as changed.
    EXPECT_FALSE(autoCategory->hasModifiedData());
}

TEST_F(TLECategoryTest, DefaultName)
{
    EXPECT_EQ("New Category 1", TLECategory::defaultName());
    TLECategory* first = make("New Category 1");
    make("New Category 3");
    make("new category 2");
    // The number is the lowest one whose exact name is free. 1 and 3 are taken, but "new category
    // 2" differs in case and does not take 2.
    EXPECT_EQ("New Category 2", TLECategory::defaultName());
    first->deleteRecord();
    EXPECT_EQ("New Category 1", TLECategory::defaultName());

    FeTransaction transaction(db.db());
    // Identifiers 101 to 1100 keep clear of the three rows made above. The last byte of
    // insertRow's uid is 10 + identifier % 90, always two digits, so uids repeat here: 101 and 191
    // both end in 21.
    for (int n = 1; n <= 1000; ++n) insertRow(100 + n, "New Category " + std::to_string(n), 0);
    transaction.commit();
    EXPECT_EQ("New Category 1001", TLECategory::defaultName());
}

TEST_F(TLECategoryTest, TheAccountOfATransferCategory)
{
    TLECategory* checking = make("[Checking]");
    TLEAccount* checkingAccount = makeAccount("Checking");
    EXPECT_TRUE(checking->isAccountCategory());
    EXPECT_EQ(checkingAccount, checking->accountForCategory());

    // The name lookup matches wildcards only as themselves.
    makeAccount("MyXCard");
    // "MyXCard" was saved first and would be the answer if "_" stood for any character.
    TLEAccount* myCard = makeAccount("My_Card");
    EXPECT_EQ(myCard, make("[My_Card]")->accountForCategory());

    // The link wins over the name: a renamed account still owns its category.
    TLECategory* old = make("[Old]");
    TLEAccount* renamed = makeAccount("Renamed", old);
    makeAccount("Old");
    EXPECT_EQ(renamed, old->accountForCategory());

    // A link only the rows hold, and asking leaves unsaved changes of accounts alone.
    TLECategory* savings = make("[Savings]");
    // Written as SQL so that no account object knows of the link; the answer has to come from
    // category_id in the table.
    db->execute("INSERT INTO accounts (name, category_id, deleted, modified) VALUES ('Reserve', " +
                std::to_string(savings->identifier()) + ", 0, 0)");
    renamed->setName("Unsaved");
    TLEAccount* reserve = savings->accountForCategory();
    ASSERT_NE(nullptr, reserve);
    EXPECT_EQ("Reserve", reserve->name());
    EXPECT_EQ("Unsaved", renamed->name());

    // "oo" is "Food" without its first and last letters. Cutting off the ends without checking for
    // brackets would find this account.
    makeAccount("oo");
    TLECategory* food = make("Food");
    EXPECT_FALSE(food->isAccountCategory());
    EXPECT_EQ(nullptr, food->accountForCategory());
    // A single "[" has no name inside, so no account can answer it. It still counts as an account
    // category, since the list of parent categories below holds only Food.
    EXPECT_EQ(nullptr, make("[")->accountForCategory());
    EXPECT_EQ(nullptr, make("[Nobody]")->accountForCategory());

    // Account categories are not among the parent categories of the reports.
    EXPECT_EQ(std::vector<TLECategory*>{food}, TLECategory::parentCategories());
}

TEST_F(TLECategoryTest, DeletingTakesEverySubcategoryAndNamesThem)
{
    // Loaded children.
    TLECategory* autoCategory = make("Auto");
    TLECategory* fuel = make("Fuel", autoCategory);
    // A bystander, which has to appear without a "-" in the tree at the end.
    make("Home");
    EXPECT_EQ(std::vector<TLECategory*>{fuel}, autoCategory->deleteWithSubcategories());
    EXPECT_TRUE(fuel->isDeleted());

    // Children never loaded, two levels deep.
    insertRow(20, "Bills", 0);
    insertRow(21, "Power", 20);
    insertRow(22, "Peak", 21);
    TLECategory* bills = TLECategory::find(20);
    EXPECT_FALSE(bills->childrenLoaded("children"));
    std::vector<TLECategory*> taken = bills->deleteWithSubcategories();
    // Bills itself is not counted. The list runs from the top down, so Power comes before the Peak
    // below it.
    ASSERT_EQ(2u, taken.size());
    EXPECT_EQ("Power", taken[0]->name());
    EXPECT_EQ("Peak", taken[1]->name());
    // Deleting only marks the rows: they stay in the table and keep their parent_id.
    EXPECT_EQ((std::vector<std::string>{"Auto-", "Fuel->Auto", "Home", "Bills-", "Power->Bills", "Peak->Power"}), tree(*db.db()));
}

TEST_F(TLECategoryTest, TheMergeReaderEndsALoopOfParents)
{
    std::shared_ptr<FeSqlite> handheld = FeSqlite::open(":memory:");
    handheld->execute(TLECategory::createTableSqlText());
    insertRow(1, "Alpha", 2, handheld.get());
    insertRow(2, "Beta", 1, handheld.get());
    insertRow(3, "Self", 3, handheld.get());
    insertRow(4, "Child", 1, handheld.get());
    // Gets identifier 1 in the desktop's database, the same as Alpha on the handheld, so a mix-up
    // of the two would show at the end.
    TLECategory* mine = make("Desktop");

    FeDetachedRecords owner;
    TLECategory* child = TLECategory::find(4, handheld, owner);
    ASSERT_NE(nullptr, child);
    TLECategory* alpha = child->parent();
    ASSERT_NE(nullptr, alpha);
    ASSERT_NE(nullptr, alpha->parent());
    EXPECT_EQ("Beta", alpha->parent()->name());
    // Beta's parent is the very Alpha already read, not a second copy. That is what closes the
    // loop and ends the reading.
    EXPECT_EQ(alpha, alpha->parent()->parent());
    // Child, Alpha and Beta, each read once although Alpha is reached twice.
    EXPECT_EQ(3u, owner.size());

    TLECategory* self = TLECategory::find(3, handheld, owner);
    EXPECT_EQ(self, self->parent());
    // Each read makes new records, outside the desktop's identity map.
    EXPECT_NE(alpha, TLECategory::find(1, handheld, owner));
    EXPECT_EQ(mine, TLECategory::find(1));
}
