/*
 * Exercises the mapping between objects and table rows with a small model of members, groups and
 * labels. A field table generates the SQL texts and lists the keys; finders run those texts and
 * hand back one object per row and connection, refreshed from the row when it is read again. Links
 * between objects are treated apart from plain fields: a changed link survives a reread until it
 * is saved. Rows are often written by direct SQL, so that the tests can tell what came from the
 * database from what was held in memory.
 */
#include "FeTableEntity.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeSqlite.h"
#include "FeSqliteException.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "PatternEntities.h"
#include "PersistenceTestSupport.h"

namespace {

// The constructor puts the connection in the default slot, which the entity calls without a
// connection argument use, then creates the tables. The member order matters: scoped is built from
// db, and is destroyed before it.
class FeTableEntityTest : public ::testing::Test {
protected:
    FeTableEntityTest() : db(FeSqlite::open(":memory:")), scoped(db) { createPatternTables(*db); }

    // Reads the table itself, past any mapped objects. A query without a row also gives 0.
    int scalar(const std::string& sql) { return db->statement(sql)->executeSingleIntegerResult(); }

    std::shared_ptr<FeSqlite> db;
    ScopedDefaultDatabase scoped;
};

// Turns members into their names in the same order, so that a failed comparison shows readable
// text. A missing name shows as "(none)".
std::vector<std::string> names(const std::vector<PtMember*>& members)
{
    std::vector<std::string> out;
    for (PtMember* m : members) out.push_back(m->name().value_or("(none)"));
    return out;
}

}  // namespace

// A parameter number belongs to a field, not to its place in a text: the identifier is ?9 and
// deleted is ?10 wherever they occur. One binding routine can therefore serve every text, and
// changing a number means changing the field table.
TEST(FeEntityTable, TextsFollowTheFieldTable)
{
    const FeEntityTable& t = PtMember::entityTable();
    const std::string select = "SELECT identifier,uid,name,stamp,tally,flag,big,share,label_id,deleted,modified,group_id FROM members";
    // The insert leaves out the identifier so that SQLite assigns one. The replace below names it,
    // to write a row under a known identifier.
    EXPECT_EQ("INSERT INTO members (uid, name, stamp, tally, flag, big, share, label_id, deleted, modified, group_id) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?10, ?11, ?12)",
              t.insertSql());
    EXPECT_EQ("REPLACE INTO members (identifier, uid, name, stamp, tally, flag, big, share, label_id, deleted, modified, "
              "group_id) VALUES (?9, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?10, ?11, ?12)",
              t.replaceSql());
    EXPECT_EQ("UPDATE members SET deleted = ?10 WHERE identifier = ?9", t.updateDeletedSql());
    EXPECT_EQ("DELETE FROM members WHERE identifier = ?9", t.deleteSql());
    EXPECT_EQ(select + " WHERE identifier = ?9 ORDER BY identifier LIMIT 1", t.findSql());
    EXPECT_EQ(select + " WHERE deleted = 0 ORDER BY identifier", t.findAllSql());
    // The two blanks are what remains around an empty condition.
    EXPECT_EQ(select + "  ORDER BY identifier", t.findAllWithDeletedSql());
    // A text key is searched with LIKE and its wildcards escaped, a number with a plain equals
    // sign. The doubled backslash is C++ spelling; the SQL holds one.
    EXPECT_EQ(select + " WHERE name LIKE ?2 ESCAPE '\\' AND deleted = 0 ORDER BY identifier", t.findAllBySql("name"));
    EXPECT_EQ(select + " WHERE name LIKE ?2 ESCAPE '\\' ORDER BY identifier", t.findAllWithDeletedBySql("name"));
    EXPECT_EQ(select + " WHERE tally = ?4 AND deleted = 0 ORDER BY identifier LIMIT 1", t.findFirstBySql("tally"));
    // The key is "group" but the column is group_id: finders take the key and translate it.
    EXPECT_EQ(select + " WHERE group_id = ?12 AND deleted = 0 ORDER BY identifier", t.findAllBySql("group"));
    EXPECT_EQ("SELECT count(*) FROM members", t.countSql());
    EXPECT_EQ("UPDATE members SET modified = 0 WHERE modified = 1", t.clearModifiedSql());
    EXPECT_EQ("DELETE FROM members WHERE deleted=1", t.purgeDeletedSql());
    EXPECT_EQ((std::vector<std::string>{"identifier", "uid", "name", "stamp", "tally", "flag", "big", "share", "deleted",
                                        "modified", "label", "group"}),
              t.keys());
    // flag is a valid key of the table, but has no finder, and asking for one raises instead of
    // giving an unplanned query.
    EXPECT_THROW(t.findAllBySql("flag"), fe::InternalInconsistency);
}

TEST(FeEntityTable, AFieldTableThatDiffersFromItsDefinitionIsRefused)
{
    // Supplies the member pointers that the builder needs. The tables under test are built by the
    // lambda below, which varies one parameter number and one column name.
    struct Probe : FeEntity<Probe> {
        static const FeEntityTable& entityTable();
        std::optional<std::string> m_name;
        int m_count = 0;
    };
    auto build = [](int nameNumber, const char* countColumn) {
        return FeEntityTable(FeEntityTable::Builder("Probe", "probes", nullptr)
                                 .identifier(3)
                                 .attribute<&Probe::m_name>("name", "name", nameNumber)
                                 .attribute<&Probe::m_count>("count", countColumn, 2)
                                 .deleted(4)
                                 .modified(5)
                                 .createTable("CREATE TABLE IF NOT EXISTS probes (identifier integer PRIMARY KEY, name text, "
                                              "count integer, deleted integer, modified integer)"));
    };
    EXPECT_NO_THROW(build(1, "count"));
    // With 2 for the name, two fields share number 2 and none has number 1.
    EXPECT_THROW(build(2, "count"), fe::InternalInconsistency);
    // The column amount does not occur in the CREATE TABLE text, so the mismatch is found when the
    // table is built, not at the first query.
    EXPECT_THROW(build(1, "amount"), fe::InternalInconsistency);
}

TEST(FeEntityTable, EscapeLike)
{
    EXPECT_EQ("50\\%", FeEntityTable::escapeLike("50%"));
    // The escape character must itself be escaped. The text a_b\c becomes a\_b\\c, so its
    // backslash matches literally instead of acting on the letter after it.
    EXPECT_EQ("a\\_b\\\\c", FeEntityTable::escapeLike("a_b\\c"));
    EXPECT_EQ("plain", FeEntityTable::escapeLike("plain"));
}

TEST_F(FeTableEntityTest, CreateGivesDefaultsAndKeepsGivenValues)
{
    // No values are given: the uid gets a default, while the name stays absent instead of becoming
    // an empty text. The record counts as new and as having data to save.
    PtMember* fresh = PtMember::create();
    EXPECT_TRUE(fresh->newRecord());
    EXPECT_TRUE(fresh->hasModifiedData());
    ASSERT_TRUE(fresh->uid().has_value());
    EXPECT_EQ(0xAB, (*fresh->uid())[0]);
    EXPECT_EQ(std::nullopt, fresh->name());

    fe::Data uid{1, 2, 3, 4, 5, 6, 7, 8};
    // The value of big, 2^40, does not fit in 32 bits, so it would be damaged by a passage through
    // int. The last entry shows that an empty value is accepted for a field that is not optional.
    PtMember* given = PtMember::create({{"uid", uid}, {"name", "Ann"}, {"tally", 3}, {"flag", true}, {"share", 0.5},
                                        {"stamp", fe::Date::fromReference(60)}, {"big", 1LL << 40}, {"deleted", fe::Value()}});
    EXPECT_EQ(uid, given->uid());
    EXPECT_EQ("Ann", given->name());
    EXPECT_EQ(3, given->tally());
    EXPECT_TRUE(given->flag());
    EXPECT_EQ(0.5, given->share());
    EXPECT_EQ(60.0, given->stamp()->sinceReference());
    EXPECT_EQ(1LL << 40, given->big());
}

TEST_F(FeTableEntityTest, InitialLinksByIdentifierWinOverObjects)
{
    PtGroup* saved = PtGroup::create({{"name", "saved"}});
    // The group must be saved before its identifier can be used as a link below.
    saved->save();
    PtGroup* other = PtGroup::create({{"name", "other"}});
    // Both forms of the link are given and disagree. The identifier decides, and the object is
    // used only when no identifier is present, as in the next case.
    PtMember* byId = PtMember::create({{"groupId", saved->identifier()}}, {{"group", other}});
    EXPECT_EQ(saved, byId->group());
    PtMember* byObject = PtMember::create({}, {{"group", other}});
    EXPECT_EQ(other, byObject->group());
    // Identifier 0 stands for no link, so nothing is looked up and the group is null.
    PtMember* zero = PtMember::create({{"groupId", 0}});
    EXPECT_EQ(nullptr, zero->group());
    // Set directly: a loaded list is not joined.
    EXPECT_TRUE(saved->members().empty());
}

TEST_F(FeTableEntityTest, SettersAndKeyValueAccess)
{
    PtMember* m = PtMember::create({{"name", "Ann"}, {"tally", 2}});
    m->save();
    std::vector<std::string> heard;
    std::vector<fe::ObserverToken> tokens;
    for (const char* key : {"name", "tally", "stamp", "label", "modified"})
        tokens.push_back(m->observeValue(key, [&](fe::Observable&, const std::string& k) { heard.push_back(k); }));

    // The steps run in order on one record and build on each other: the name stays Ann until "new
    // name" makes it Bob, and the checks after the loop read the values left behind. Setting an
    // equal value must neither notify nor mark the record for saving.
    struct Step {
        const char* name;
        std::function<void()> action;
        std::vector<std::string> heard;
        bool dirty;
    } steps[] = {
        {"same name", [&] { m->setName("Ann"); }, {}, false},
        {"same tally by key", [&] { m->setValueForKey("tally", 2); }, {}, false},
        {"no stamp to no stamp", [&] { m->setStamp(std::nullopt); }, {}, false},
        {"no label to none", [&] { m->setLabel(nullptr); }, {}, false},
        {"new name", [&] { m->setName("Bob"); }, {"name"}, true},
        {"new tally by key", [&] { m->setValueForKey("tally", 5); }, {"tally"}, true},
        {"a stamp", [&] { m->setStamp(fe::Date::fromReference(1)); }, {"stamp"}, true},
        {"modified by key", [&] { m->setValueForKey("modified", true); }, {}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The list is emptied before the saves, not after them, so a notification sent by saving
        // or by setModified would also show up as a failure.
        heard.clear();
        m->save();
        // Puts the stored modified flag back to false, and the save after it writes that out. Each
        // step thus starts with nothing unsaved, which the assertion confirms.
        m->setModified(false);
        m->save();
        ASSERT_FALSE(m->hasModifiedData());
        step.action();
        // The last step sets modified, which is observed, yet expects nothing heard: that flag
        // marks the record for saving without notifying observers.
        EXPECT_EQ(step.heard, heard);
        EXPECT_EQ(step.dirty, m->hasModifiedData());
    }
    EXPECT_EQ(fe::Value("Bob"), m->valueForKey("name"));
    EXPECT_EQ(fe::Value(5), m->valueForKey("tally"));
    // A field without a value reads by key as an empty value, not as an exception, which is kept
    // for unknown keys.
    EXPECT_EQ(fe::Value(), PtMember::create()->valueForKey("name"));
    EXPECT_EQ(fe::Value(static_cast<long long>(m->identifier())), m->valueForKey("identifier"));
    EXPECT_THROW(m->valueForKey("nothing"), fe::InternalInconsistency);
    // The identifier can be read by key but not set by key.
    EXPECT_THROW(m->setValueForKey("identifier", 5), fe::InternalInconsistency);
}

// The search text must match the whole name. "50" finds nothing although two names begin with it,
// "a_c" does not find "abc" because its underscore is escaped, and "%" does not match everything.
// LIKE ignores case for ASCII letters, so "FOOD" finds "Food".
TEST_F(FeTableEntityTest, NameFindersMatchOnlyTheTextIgnoringAsciiCase)
{
    for (const char* name : {"Food", "50%", "50 dollars off", "a_c", "abc", "back\\slash"})
        PtMember::create({{"name", name}})->save();
    struct Row {
        const char* search;
        std::vector<std::string> found;
    } rows[] = {
        {"FOOD", {"Food"}},
        {"50%", {"50%"}},
        {"50", {}},
        {"a_c", {"a_c"}},
        {"A_C", {"a_c"}},
        {"back\\slash", {"back\\slash"}},
        {"%", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.search);
        EXPECT_EQ(row.found, names(PtMember::findAllByName(row.search)));
    }
    EXPECT_EQ("Food", PtMember::findFirstByName("food")->name());
    EXPECT_EQ(nullptr, PtMember::findFirstByName("nobody"));
}

TEST_F(FeTableEntityTest, FindersAndCountWithDeletedRows)
{
    PtMember* a = PtMember::create({{"name", "a"}, {"tally", 7}});
    PtMember* b = PtMember::create({{"name", "b"}, {"tally", 7}});
    a->save();
    b->save();
    // Marks the row as deleted but leaves it in the table. The plain finders skip it, while the
    // WithDeleted ones, count and find by identifier still reach it.
    b->deleteRecord();
    EXPECT_EQ(std::vector<PtMember*>{a}, PtMember::findAll());
    EXPECT_EQ((std::vector<PtMember*>{a, b}), PtMember::findAllWithDeleted());
    EXPECT_EQ((std::vector<PtMember*>{a, b}), PtMember::findAllWithDeletedBy("tally", 7));
    EXPECT_EQ(a, PtMember::findFirstBy("tally", 7));
    EXPECT_EQ(2, PtMember::count());
    EXPECT_EQ(b, PtMember::find(b->identifier()));

    a->setName("a2");
    a->save();
    // Works on the table alone: the stored flag becomes 0 while the object already in memory keeps
    // reading true.
    PtMember::clearModified();
    EXPECT_EQ(0, scalar("SELECT count(*) FROM members WHERE modified = 1"));
    EXPECT_TRUE(a->modified());
    PtMember::purgeDeleted();
    // Purging removed the row of b for good, leaving the one of a.
    EXPECT_EQ(1, PtMember::count());
}

TEST_F(FeTableEntityTest, ReadingARowAgainRefreshesTheSameObjectAndKeepsLinks)
{
    db->execute("INSERT INTO labels VALUES (1, 'L', 0, 0)");
    db->execute("INSERT INTO groups VALUES (1, NULL, 'G', 0, 0, 0)");
    // Values follow the table's column order: after the share of 0.25 come label 1, deleted 0,
    // modified 1 and group 1.
    db->execute("INSERT INTO members VALUES (1, x'0102', 'Ann', 30, 4, 1, 9, 0.25, 1, 0, 1, 1)");
    PtMember* m = PtMember::find(1);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(fe::Data({1, 2}), m->uid());
    EXPECT_EQ(30.0, m->stamp()->sinceReference());
    EXPECT_EQ(4, m->tally());
    EXPECT_TRUE(m->flag());
    EXPECT_EQ(9, m->big());
    EXPECT_EQ(0.25, m->share());
    EXPECT_TRUE(m->modified());
    // Two separate states: modified is a stored column, read here as true, while hasModifiedData
    // tells whether the object differs from its row. Just after a read it does not.
    EXPECT_FALSE(m->hasModifiedData());
    EXPECT_EQ("L", m->label()->name());
    EXPECT_EQ(PtGroup::find(1), m->group());

    PtLabel* other = PtLabel::create({{"name", "other"}});
    // An unsaved plain field is lost when the row is read again, and the name goes back to Ann.
    // The label set on the next line is a link and is kept.
    m->setName("unsaved");
    m->setLabel(other);
    db->execute("UPDATE members SET tally = 5, label_id = 0");
    // The finder gives back the same pointer, so callers holding it see the new tally without
    // asking again.
    EXPECT_EQ(std::vector<PtMember*>{m}, PtMember::findAll());
    EXPECT_EQ("Ann", m->name());
    EXPECT_EQ(5, m->tally());
    EXPECT_EQ(other, m->label());
    // The kept link is not in the row yet: the record must still be written.
    EXPECT_TRUE(m->hasModifiedData());
}

TEST_F(FeTableEntityTest, ALinkChangeSurvivesAFinderReadingTheRowAgain)
{
    db->execute("INSERT INTO groups VALUES (1, NULL, 'old', 0, 0, 0)");
    db->execute("INSERT INTO groups VALUES (2, NULL, 'new', 0, 0, 0)");
    db->execute("INSERT INTO members VALUES (1, NULL, 'moved', NULL, 0, 0, 0, 0, 0, 0, 0, 1)");
    db->execute("INSERT INTO members VALUES (2, NULL, 'still', NULL, 0, 0, 0, 0, 0, 0, 0, 1)");
    // Its group's row is missing: the link reads as none, and reading it again changes nothing.
    db->execute("INSERT INTO members VALUES (3, NULL, 'orphan', NULL, 0, 0, 0, 0, 0, 0, 0, 7)");
    PtMember* moved = PtMember::find(1);
    PtGroup* old = PtGroup::find(1);
    PtGroup* target = PtGroup::find(2);
    ASSERT_EQ(old, moved->group());
    // The change is in memory only: row 1 still names group 1 until the save further down.
    moved->setGroup(target);

    // Rereads all three rows. For the first, the stored group 1 must not overwrite the unsaved
    // link to group 2.
    std::vector<PtMember*> all = PtMember::findAll();
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(target, moved->group());
    EXPECT_TRUE(moved->hasModifiedData());
    EXPECT_FALSE(PtMember::find(2)->hasModifiedData());
    EXPECT_EQ(nullptr, PtMember::find(3)->group());
    // A missing parent must not count as a changed link. If it did, a later save would write "no
    // group" over the stored 7, which the last line checks is still there.
    EXPECT_FALSE(PtMember::find(3)->hasModifiedData());
    // The old group's list, first loaded now, does not take back the member its row still names.
    EXPECT_EQ(std::vector<std::string>{"still"}, names(old->members()));
    EXPECT_EQ(std::vector<std::string>{"moved"}, names(target->members()));

    moved->save();
    EXPECT_EQ(2, scalar("SELECT group_id FROM members WHERE identifier = 1"));
    // After the save the row and the link agree, so this reread leaves nothing to write.
    PtMember::findAll();
    EXPECT_FALSE(moved->hasModifiedData());
    EXPECT_EQ(7, scalar("SELECT group_id FROM members WHERE identifier = 3"));
}

TEST_F(FeTableEntityTest, BelongsToLinksKeepTheParentsListsInStep)
{
    PtGroup* g1 = PtGroup::create({{"name", "g1"}});
    PtGroup* g2 = PtGroup::create({{"name", "g2"}});
    PtMember* m = PtMember::create({{"name", "m"}});
    // Adding to the list also sets the member's own link. Either side may be changed, and the
    // other follows.
    g1->addMember(m);
    EXPECT_EQ(g1, m->group());
    EXPECT_EQ(std::vector<PtMember*>{m}, g1->members());
    // Changing the link takes the member out of the old group's list and puts it in the new one's.
    m->setGroup(g2);
    EXPECT_TRUE(g1->members().empty());
    EXPECT_EQ(std::vector<PtMember*>{m}, g2->members());
    // The member is already in this list. Adding it again must leave one entry, not two.
    g2->addingChild("members", m);
    EXPECT_EQ(1u, g2->members().size());
    g2->removeMember(m);
    EXPECT_EQ(nullptr, m->group());
    EXPECT_TRUE(g2->members().empty());
}

TEST_F(FeTableEntityTest, SavingAChildFirstSavesItsUnsavedParent)
{
    PtGroup* g = PtGroup::create({{"name", "g"}});
    PtLabel* label = PtLabel::create({{"name", "l"}});
    PtMember* m = PtMember::create({{"name", "m"}});
    g->addMember(m);
    m->setLabel(label);
    // The row stores identifiers of the group and the label, which they get only when saved, so
    // both are written before the member.
    m->save();
    EXPECT_FALSE(g->newRecord());
    EXPECT_FALSE(label->newRecord());
    auto s = db->statement("SELECT group_id, label_id FROM members");
    ASSERT_TRUE(s->step());
    EXPECT_EQ(g->identifier(), s->int64Value(0));
    EXPECT_EQ(label->identifier(), s->int64Value(1));
    // The group's list contains the member being saved. Saving the group on the way must not
    // insert that member a second time.
    EXPECT_EQ(1, scalar("SELECT count(*) FROM members"));
}

TEST_F(FeTableEntityTest, DeleteCascadesOverANeverLoadedList)
{
    db->execute("INSERT INTO groups VALUES (1, NULL, 'G', 0, 0, 0)");
    db->execute("INSERT INTO members (identifier, name, deleted, modified, group_id) VALUES (1, 'a', 0, 0, 1)");
    db->execute("INSERT INTO members (identifier, name, deleted, modified, group_id) VALUES (2, 'b', 0, 0, 1)");
    // Belongs to another group and must be left out of the cascade, so the count below is 2 and
    // not 3.
    db->execute("INSERT INTO members (identifier, name, deleted, modified, group_id) VALUES (3, 'elsewhere', 0, 0, 2)");
    PtGroup* g = PtGroup::find(1);
    ASSERT_FALSE(g->childrenLoaded("members"));
    NotificationRecorder heard(PtMember::notificationCenter());
    // The list was not loaded, so the children have to be fetched before they can be deleted. Each
    // must be reached as an object, because observers expect notifications: four events for the
    // two members.
    g->deleteRecord();
    EXPECT_EQ(2, scalar("SELECT count(*) FROM members WHERE deleted = 1"));
    EXPECT_EQ(4u, heard.events.size());
    EXPECT_TRUE(g->members().empty());

    // Undeleting the parent leaves the cascaded children deleted.
    g->undelete();
    EXPECT_FALSE(g->isDeleted());
    EXPECT_EQ(2, scalar("SELECT count(*) FROM members WHERE deleted = 1"));
    EXPECT_TRUE(g->members().empty());
    // The children are still linked to the group and are found when deleted rows are included.
    EXPECT_EQ(2u, g->membersWithDeleted().size());
}

TEST_F(FeTableEntityTest, ChildrenOfManyParentsLoadTogetherAsEachWouldAlone)
{
    // More parents than one query takes, each with two live children; group 1 also has a deleted
    // one, and group 9999 is not among the parents.
    FeTransaction write(db);
    // The loop writes 3600 rows, and the single transaction around it spares a commit for each. A
    // member's identifier follows the insertion order, so "a" comes before "b" in each list.
    for (int g = 1; g <= 1200; ++g) {
        db->execute("INSERT INTO groups VALUES (" + std::to_string(g) + ", NULL, 'g', 0, 0, 0)");
        for (const char* suffix : {"a", "b"})
            db->execute("INSERT INTO members (name, deleted, modified, group_id) VALUES ('" + std::to_string(g) + suffix +
                        "', 0, 0, " + std::to_string(g) + ")");
    }
    db->execute("INSERT INTO members (name, deleted, modified, group_id) VALUES ('1gone', 1, 0, 1)");
    db->execute("INSERT INTO members (name, deleted, modified, group_id) VALUES ('elsewhere', 0, 0, 9999)");
    write.commit();

    std::vector<PtGroup*> groups = PtGroup::groups();
    ASSERT_EQ(1200u, groups.size());
    // A list already loaded keeps what it holds, an unsaved child included.
    PtMember* unsaved = PtMember::create({{"name", "2new"}});
    // Index 1 is the group with identifier 2. Adding a member loads its list first, so it then
    // holds 2a, 2b and the unsaved one, which has no row for a query to find.
    groups[1]->addMember(unsaved);
    PtGroup* fresh = PtGroup::create({{"name", "unsaved"}});
    std::vector<FeTableEntity*> parents(groups.begin(), groups.end());
    // An unsaved group has no row that children could name, and the null after it stands for a
    // missing parent. Both must be passed over without stopping the load for the rest.
    parents.push_back(fresh);
    parents.push_back(nullptr);

    FeTableEntity::loadChildrenOf(parents, "members");
    // With 1200 parents the load needs several queries, so every group is checked, not just the
    // first ones.
    for (PtGroup* g : groups) ASSERT_TRUE(g->childrenLoaded("members"));
    EXPECT_FALSE(fresh->childrenLoaded("members"));
    EXPECT_EQ((std::vector<std::string>{"1a", "1b"}), names(groups[0]->members()));
    EXPECT_EQ((std::vector<std::string>{"2a", "2b", "2new"}), names(groups[1]->members()));
    EXPECT_EQ((std::vector<std::string>{"1200a", "1200b"}), names(groups[1199]->members()));
    // The loaded child links back to the same group object, not to a copy. Index 600 lies in the
    // middle of the range.
    EXPECT_EQ(groups[600], groups[600]->members()[0]->group());
    EXPECT_TRUE(fresh->members().empty());
    // The lists then follow changes as lists loaded one by one do.
    PtMember* moved = groups[0]->members()[0];
    moved->setGroup(groups[2]);
    EXPECT_EQ((std::vector<std::string>{"1b"}), names(groups[0]->members()));
    // The moved member is put at the end although its identifier is lower than the others. Changes
    // add to a loaded list without sorting it again.
    EXPECT_EQ((std::vector<std::string>{"3a", "3b", "1a"}), names(groups[2]->members()));
}

TEST_F(FeTableEntityTest, RemoveTakesSoftDeletedChildrenAlong)
{
    PtGroup* g = PtGroup::create({{"name", "g"}});
    PtMember* a = PtMember::create({{"name", "a"}});
    PtMember* b = PtMember::create({{"name", "b"}});
    g->addMember(a);
    g->addMember(b);
    g->save();
    b->deleteRecord();
    // Deletes the rows themselves. The member b is already marked deleted and so missing from the
    // ordinary list, but its row must go too, or it would name a group that no longer exists.
    g->remove();
    EXPECT_EQ(0, scalar("SELECT count(*) FROM members"));
    EXPECT_EQ(0, scalar("SELECT count(*) FROM groups"));
    // The object outlives its row: find answers from the objects the connection already knows, so
    // pointers to the group stay valid.
    EXPECT_EQ(g, PtGroup::find(g->identifier()));
}

TEST_F(FeTableEntityTest, DetachedReadsLeaveTheMapAlone)
{
    PtMember* mapped = PtMember::create({{"name", "desktop"}});
    mapped->save();
    auto other = FeSqlite::open(":memory:");
    createPatternTables(*other);
    other->execute("INSERT INTO labels VALUES (5, 'handheld label', 0, 0)");
    // Uses identifier 1 on purpose, the same as the mapped member in the default database, so that
    // any mixing of the two would show.
    other->execute("INSERT INTO members (identifier, name, label_id, deleted, modified, group_id) VALUES (1, 'handheld', 5, 0, 0, 0)");
    FeDetachedRecords owner;
    PtMember* detached = PtMember::find(1, other, owner);
    ASSERT_NE(nullptr, detached);
    EXPECT_NE(mapped, detached);
    EXPECT_EQ("handheld", detached->name());
    // The label comes from the other database as well. Looked up in the default one, label 5 would
    // not be found.
    EXPECT_EQ("handheld label", detached->label()->name());
    // Detached objects are not looked up again, so a second read of the same row makes another
    // object.
    EXPECT_NE(detached, PtMember::find(1, other, owner));
    EXPECT_EQ(mapped, PtMember::find(1));
    // Neither the member nor the label read from the other database was entered among the default
    // connection's objects.
    EXPECT_EQ(1u, PtMember::existingObjects().size());
    EXPECT_EQ(0u, PtLabel::existingObjects().size());
    // A null connection raises instead of falling back to the default one, which would silently
    // read a different database.
    EXPECT_THROW(PtMember::find(1, nullptr, owner), fe::InternalInconsistency);
}

TEST_F(FeTableEntityTest, ComparatorsAreStrictWeakOrderings)
{
    PtMember* none = PtMember::create();
    PtMember* lowerA = PtMember::create({{"name", "apple"}, {"stamp", fe::Date::fromReference(5)}});
    PtMember* upperB = PtMember::create({{"name", "Banana"}, {"stamp", fe::Date::fromReference(-5)}});
    PtMember* upperA = PtMember::create({{"name", "APPLE"}});
    // A missing name sorts before any present one, and likewise a missing stamp before even a
    // negative one. Names compare without regard to case; by byte value "Banana" would come before
    // "apple".
    EXPECT_LT(none->compareByName(*lowerA), 0);
    EXPECT_LT(lowerA->compareByName(*upperB), 0);
    EXPECT_EQ(0, lowerA->compareByName(*upperA));
    EXPECT_GT(upperB->compareByName(*none), 0);
    EXPECT_LT(none->compareByStamp(*upperB), 0);
    EXPECT_LT(upperB->compareByStamp(*lowerA), 0);
    std::vector<PtMember*> sorted{upperB, none, lowerA, upperA};
    // "apple" and "APPLE" compare as equal, so a stable sort is needed to keep them in their input
    // order and make the expected result certain.
    std::stable_sort(sorted.begin(), sorted.end(), [](PtMember* a, PtMember* b) { return a->compareByName(*b) < 0; });
    EXPECT_EQ((std::vector<PtMember*>{none, lowerA, upperA, upperB}), sorted);
}

TEST_F(FeTableEntityTest, DescriptionListsTheFieldsAndOneLevelOfLinks)
{
    PtGroup* g = PtGroup::create({{"uid", fe::Data{0, 0, 0, 0, 0, 0, 0, 5}}, {"name", "G"}, {"budget", 2.5}});
    g->save();
    // A uid prints as hexadecimal in groups of four bytes. The member list has not been loaded and
    // prints as (null), so describing a record does not start a query.
    EXPECT_EQ("identifier: 1, uid: <00000000 00000005>, name: 'G', budget: 2.500000, deleted: 0, modified: 0, _members: (null)",
              g->description());
    PtMember* m = PtMember::create({{"uid", fe::Data{1}}, {"stamp", fe::Date::fromReference(86400)}});
    g->addMember(m);
    // The large number is INT64_MAX, which the unsaved member carries as its identifier. The stamp
    // of 86400 seconds is one day after the reference date, 1 January 2001. The group is printed
    // with its fields but without its own list, which contains this member and would otherwise
    // lead back here.
    EXPECT_EQ("identifier: 9223372036854775807, uid: <01>, name: '(null)', stamp: 2001-01-02 00:00:00 +0000, tally: 0, "
              "flag: 0, big: 0, share: 0.000000, deleted: 0, modified: 1, _label: (null), _group: identifier: 1, "
              "uid: <00000000 00000005>, name: 'G', budget: 2.500000, deleted: 0, modified: 0",
              m->description());
}

TEST_F(FeTableEntityTest, ARolledBackSaveRereadsAndKeepsChangedLinksToWrite)
{
    PtLabel* first = PtLabel::create({{"name", "first"}});
    PtMember* m = PtMember::create({{"name", "m"}});
    m->setLabel(first);
    m->save();
    PtLabel* second = PtLabel::create({{"name", "second"}});
    {
        // There is no commit, so leaving the scope rolls back both rows written by the save: the
        // member's update and the new label's insert.
        FeTransaction transaction;
        m->setName("renamed");
        m->setLabel(second);
        m->save();
    }
    // The plain field is read back from the restored row, while the link keeps the new label. That
    // label's row is gone, so it counts as new again, and the member has a link still to write.
    EXPECT_EQ("m", m->name());
    EXPECT_EQ(second, m->label());
    EXPECT_TRUE(second->newRecord());
    EXPECT_TRUE(m->hasModifiedData());
    // The label is inserted again before the member, so the stored label_id names an existing row.
    m->save();
    auto s = db->statement("SELECT label_id FROM members");
    ASSERT_TRUE(s->step());
    EXPECT_EQ(second->identifier(), s->int64Value(0));
}

TEST_F(FeTableEntityTest, OperationsBindOnlyTheNumbersTheirTextsHold)
{
    // Each text has fewer parameters than the table: binding any other number would raise.
    PtMember* m = PtMember::create({{"name", "m"}, {"tally", 1}});
    m->save();
    m->deleteRecord();
    m->undelete();
    EXPECT_EQ(m, PtMember::findFirstBy("tally", 1));
    // A member without a group stores 0 in group_id, not NULL, so a search for 0 finds it.
    EXPECT_EQ(std::vector<PtMember*>{m}, PtMember::findAllByGroupId(0));
    m->remove();
    EXPECT_EQ(0, PtMember::count());
}
