/*
 * Checks the class records from the SQL they use up to what saving, finding and seeding do with
 * objects and rows. The fixture opens an empty database in memory, makes it the default one and
 * creates the table from the record class's own text, so that create(), save() and the finders
 * work without being given a connection. A created record stays out of the table, and out of the
 * finders' sight, until save(). Deleting only marks a row, which is why several tests compare the
 * plain finders with those that include deleted rows.
 */
#include "TLEClass.h"

#include <gtest/gtest.h>

#include "FeException.h"
#include "FeNotificationCenter.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "TLUid.h"

namespace {

// Start of the finder texts expected below. Its column order also matters when the statement is
// run directly, because the values are then read by position, for instance name at 2 and modified
// at 7.
const std::string kSelect = "SELECT identifier,uid,name,well_known_uid,budget_amount,palm_record_id,deleted,modified FROM classes";

class TLEClassTest : public ::testing::Test {
protected:
    TLEClassTest() : db(FeSqlite::open(":memory:"))
    {
        FeSqlite::setDefaultDatabase(db);
        db->execute(TLEClass::createTableSqlText());
    }
    // Takes the database out of its role as default, so the next test cannot reach this one's
    // rows.
    ~TLEClassTest() override { FeSqlite::setDefaultDatabase(nullptr); }

    // Counts in the table itself, so unsaved objects are left out and rows marked deleted are
    // included.
    int rows() { return db->statement("SELECT count(*) FROM classes")->executeSingleIntegerResult(); }

    std::shared_ptr<FeSqlite> db;
};

}  // namespace

TEST(TLEClassTexts, AreTheStoredOnes)
{
    const FeEntityTable& t = TLEClass::entityTable();
    EXPECT_EQ("Class", t.name());
    EXPECT_EQ("CREATE TABLE IF NOT EXISTS classes (identifier integer PRIMARY KEY, uid blob, name text, well_known_uid integer, "
              "budget_amount real, palm_record_id integer, deleted integer, modified integer)",
              TLEClass::createTableSqlText());
    // One numbering of parameters serves all the statements, with the identifier as ?6 between
    // palm_record_id and deleted. An insert leaves the identifier to SQLite, hence the jump from
    // ?5 to ?7.
    EXPECT_EQ("INSERT INTO classes (uid, name, well_known_uid, budget_amount, palm_record_id, deleted, modified) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?7, ?8)",
              t.insertSql());
    EXPECT_EQ("REPLACE INTO classes (identifier, uid, name, well_known_uid, budget_amount, palm_record_id, deleted, modified) "
              "VALUES (?6, ?1, ?2, ?3, ?4, ?5, ?7, ?8)",
              t.replaceSql());
    EXPECT_EQ("UPDATE classes SET deleted = ?7 WHERE identifier = ?6", t.updateDeletedSql());
    EXPECT_EQ("DELETE FROM classes WHERE identifier = ?6", t.deleteSql());
    // Has no condition on deleted, unlike the plain finders: a record can still be fetched by
    // identifier after it was deleted.
    EXPECT_EQ(kSelect + " WHERE identifier = ?6 ORDER BY identifier LIMIT 1", t.findSql());
    EXPECT_EQ(kSelect + " WHERE deleted = 0 ORDER BY identifier", t.findAllSql());
    // The two spaces are where the WHERE clause would stand; the comparison is exact, so they
    // matter.
    EXPECT_EQ(kSelect + "  ORDER BY identifier", t.findAllWithDeletedSql());
    EXPECT_EQ(kSelect + " WHERE uid = ?1 AND deleted = 0 ORDER BY identifier", t.findAllBySql("uid"));
    EXPECT_EQ(kSelect + " WHERE uid = ?1 ORDER BY identifier", t.findAllWithDeletedBySql("uid"));
    EXPECT_EQ(kSelect + " WHERE uid = ?1 AND deleted = 0 ORDER BY identifier LIMIT 1", t.findFirstBySql("uid"));
    // LIKE makes the name search ignore ASCII case, and the escape character lets "%" and "_" in a
    // name stand for themselves.
    EXPECT_EQ(kSelect + " WHERE name LIKE ?2 ESCAPE '\\' AND deleted = 0 ORDER BY identifier", t.findAllBySql("name"));
    EXPECT_EQ(kSelect + " WHERE name LIKE ?2 ESCAPE '\\' ORDER BY identifier", t.findAllWithDeletedBySql("name"));
    EXPECT_EQ(kSelect + " WHERE name LIKE ?2 ESCAPE '\\' AND deleted = 0 ORDER BY identifier LIMIT 1", t.findFirstBySql("name"));
    EXPECT_EQ(kSelect + " WHERE palm_record_id = ?5 AND deleted = 0 ORDER BY identifier", t.findAllBySql("palmRecordId"));
    EXPECT_EQ("SELECT count(*) FROM classes", t.countSql());
    EXPECT_EQ("UPDATE classes SET modified = 0 WHERE modified = 1", t.clearModifiedSql());
    EXPECT_EQ("DELETE FROM classes WHERE deleted=1", t.purgeDeletedSql());
    EXPECT_EQ((std::vector<std::string>{"identifier", "uid", "name", "wellKnownUid", "budgetAmount", "palmRecordId", "deleted",
                                        "modified"}),
              TLEClass::keys());
    // Only some keys have finders. Asking for another one throws instead of returning a text.
    EXPECT_THROW(t.findAllBySql("wellKnownUid"), fe::InternalInconsistency);
}

TEST_F(TLEClassTest, ANewClassHasANewUidAndASeededOneItsWellKnownUid)
{
    TLEClass* made = TLEClass::create();
    ASSERT_TRUE(made->uid().has_value());
    EXPECT_EQ(8u, made->uid()->size());
    // A generated uid must not look like a seeded one, or the two kinds could be mistaken for each
    // other.
    EXPECT_FALSE(UID_IsWellKnown(made->uid()->data()));
    EXPECT_TRUE(made->newRecord());
    EXPECT_TRUE(made->hasModifiedData());

    // The well-known number decides the uid even when another is passed along: 5 becomes seven
    // zero bytes and a 5.
    TLEClass* seeded = TLEClass::create({{"name", "Business"}, {"wellKnownUid", 5}, {"uid", fe::Data{9, 9, 9, 9, 9, 9, 9, 9}}});
    EXPECT_EQ((fe::Data{0, 0, 0, 0, 0, 0, 0, 5}), seeded->uid());
    // Without a well-known number the passed uid is dropped as well, so create() cannot be used to
    // copy a uid.
    TLEClass* given = TLEClass::create({{"uid", fe::Data{9, 9, 9, 9, 9, 9, 9, 9}}});
    EXPECT_NE((fe::Data{9, 9, 9, 9, 9, 9, 9, 9}), given->uid());
}

TEST_F(TLEClassTest, FindOrCreateByName)
{
    EXPECT_EQ(nullptr, TLEClass::findOrCreateByName(""));
    TLEClass* food = TLEClass::create({{"name", "Food"}});
    food->save();
    EXPECT_EQ(food, TLEClass::findOrCreateByName("FOOD"));
    TLEClass* made = TLEClass::findOrCreateByName("50%");
    EXPECT_NE(food, made);
    // The new class is not saved; that is left to the caller. Until then the table has one row and
    // the finder below returns null.
    EXPECT_TRUE(made->newRecord());
    EXPECT_EQ(1, rows());
    EXPECT_EQ(nullptr, TLEClass::findFirstByName("50%"));
    made->save();
    EXPECT_EQ(made, TLEClass::findFirstByName("50%"));

    // "50%" used as a pattern would match this name too, so the result shows that the sign is
    // taken literally.
    TLEClass* discount = TLEClass::create({{"name", "50 dollars off"}});
    discount->save();
    EXPECT_EQ(std::vector<TLEClass*>{made}, TLEClass::findAllByName("50%"));
    // A soft-deleted class is not found by name; a new one is made.
    food->deleteRecord();
    EXPECT_NE(food, TLEClass::findOrCreateByName("Food"));
}

TEST_F(TLEClassTest, SavingPostsAndWritesOnlyChanges)
{
    std::vector<std::string> heard;
    fe::ObserverToken token = TLEClass::notificationCenter().addObserver(
        "", nullptr, [&](const fe::Notification& n) { heard.push_back(n.name); });
    TLEClass* c = TLEClass::create({{"name", "Travel"}, {"budgetAmount", 100.0}});
    c->save();
    // The first save posts twice, first for the new record and then for the change; later saves
    // post only "changed".
    EXPECT_EQ((std::vector<std::string>{"created", "changed"}), heard);
    heard.clear();
    int announced = 0;
    fe::ObserverToken kvo = c->observeValue("name", [&](fe::Observable&, const std::string&) { ++announced; });
    // Setting the value it already has is no change: observers hear nothing, and the save after it
    // posts nothing.
    c->setName("Travel");
    c->save();
    EXPECT_EQ(0, announced);
    EXPECT_TRUE(heard.empty());
    c->setName("Trips");
    c->save();
    EXPECT_EQ(1, announced);
    EXPECT_EQ(std::vector<std::string>{"changed"}, heard);

    auto s = db->statement(kSelect);
    ASSERT_TRUE(s->step());
    EXPECT_EQ("Trips", s->textValue(2));
    EXPECT_EQ(100.0, s->doubleValue(4));
    EXPECT_TRUE(s->boolValue(7));
    EXPECT_EQ(c->uid(), s->dataValue(1));
}

TEST_F(TLEClassTest, FindersByUidAndPalmRecordId)
{
    TLEClass* a = TLEClass::create({{"name", "a"}, {"palmRecordId", 12}});
    TLEClass* b = TLEClass::create({{"name", "b"}, {"wellKnownUid", 2}});
    a->save();
    b->save();
    EXPECT_EQ(b, TLEClass::findFirstByUid(UID_WellKnownAsData(2)));
    EXPECT_EQ(std::vector<TLEClass*>{a}, TLEClass::findAllByPalmRecordId(12));
    // From here on b is reached only by identifier or through the finders that include deleted
    // rows. count() still includes it.
    b->deleteRecord();
    EXPECT_EQ(nullptr, TLEClass::findFirstByUid(UID_WellKnownAsData(2)));
    EXPECT_EQ(std::vector<TLEClass*>{b}, TLEClass::findAllWithDeletedByUid(UID_WellKnownAsData(2)));
    EXPECT_EQ(std::vector<TLEClass*>{a}, TLEClass::classes());
    EXPECT_EQ((std::vector<TLEClass*>{a, b}), TLEClass::classesWithDeleted());
    EXPECT_EQ(2, TLEClass::count());
    EXPECT_EQ(b, TLEClass::find(b->identifier()));
}

TEST_F(TLEClassTest, LoadDefaultsSeedsSavedWellKnownClasses)
{
    std::vector<std::string> heard;
    // Has to listen before the seeds are loaded, because they are announced while they are being
    // saved.
    fe::ObserverToken token = TLEClass::notificationCenter().addObserver(
        "", nullptr, [&](const fe::Notification& n) { heard.push_back(n.name); });
    TLEClass::loadDefaults();
    std::vector<TLEClass*> seeded = TLEClass::classes();
    ASSERT_FALSE(seeded.empty());
    EXPECT_EQ(2 * seeded.size(), heard.size());
    // The pairs alternate, so the posts of one class are complete before those of the next begin.
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(i % 2 == 0 ? "created" : "changed", heard[i]);
    for (size_t i = 0; i < seeded.size(); ++i) {
        SCOPED_TRACE(seeded[i]->fullName());
        // Well-known numbers run from 1 without gaps, in the order of the rows.
        EXPECT_EQ(static_cast<int>(i + 1), seeded[i]->wellKnownUid());
        EXPECT_EQ(UID_WellKnownAsData(static_cast<uint16_t>(i + 1)), seeded[i]->uid());
        EXPECT_FALSE(seeded[i]->fullName().empty());
        EXPECT_FALSE(seeded[i]->hasModifiedData());
    }
}

TEST_F(TLEClassTest, OrderingAndTextSearch)
{
    TLEClass* apple = TLEClass::create({{"name", "apple"}});
    TLEClass* banana = TLEClass::create({{"name", "Banana"}});
    TLEClass* none = TLEClass::create();
    // By byte value "B" comes before "a", so this holds only because case is ignored.
    EXPECT_LT(apple->compareByName(*banana), 0);
    EXPECT_GT(banana->compareByName(*apple), 0);
    // A class without a name sorts before one that has a name.
    EXPECT_LT(none->compareByName(*apple), 0);
    EXPECT_TRUE(banana->containsText("NAN"));
    EXPECT_FALSE(banana->containsText("x"));
    EXPECT_FALSE(none->containsText("a"));
    EXPECT_FALSE(apple->hasChildren());
    EXPECT_EQ(nullptr, apple->icon());
    EXPECT_EQ("apple", apple->fullName());
}

TEST_F(TLEClassTest, DescriptionNamesEveryField)
{
    TLEClass* c = TLEClass::create({{"name", "Tax"}, {"wellKnownUid", 3}, {"budgetAmount", 1.5}, {"palmRecordId", 7}});
    c->save();
    // The identifier is 1 because this is the first row of a new table. The uid is written in
    // groups of four bytes and the budget with six decimals.
    EXPECT_EQ("identifier: 1, uid: <00000000 00000003>, name: 'Tax', wellKnownUid: 3, budgetAmount: 1.500000, "
              "palmRecordId: 7, deleted: 0, modified: 0",
              c->description());
}

TEST_F(TLEClassTest, MergeReadersLeaveTheMapAlone)
{
    TLEClass* mine = TLEClass::create({{"name", "desktop"}});
    mine->save();
    auto handheld = FeSqlite::open(":memory:");
    handheld->execute(TLEClass::createTableSqlText());
    // Shares identifier 1 with the desktop's class and is marked deleted, so it serves both the
    // lookup and the purge below.
    handheld->execute("INSERT INTO classes VALUES (1, x'0000000000000001', 'handheld', 1, 0, 4, 1, 1)");
    FeDetachedRecords owner;
    TLEClass* theirs = TLEClass::find(1, handheld, owner);
    ASSERT_NE(nullptr, theirs);
    EXPECT_EQ("handheld", theirs->name());
    EXPECT_EQ(mine, TLEClass::find(1));
    // Works on the connection it is given and not on the default one, so the desktop's row is
    // still counted at the end.
    TLEClass::purgeDeletedFromDB(handheld);
    EXPECT_EQ(0, handheld->statement("SELECT count(*) FROM classes")->executeSingleIntegerResult());
    EXPECT_EQ(1, rows());
}
