/*
 * Follows records through their whole life: created in memory, inserted, rewritten, soft-deleted,
 * undeleted, removed, read again and rolled back. A new record sits in its class's set of new
 * objects until a save gives it an identifier and moves it to the map of existing objects, which
 * then answers reads of that row with the same object. The tests compare three things after a
 * step: the rows in an in-memory database, the state of the objects and the notifications posted.
 * Records depend on the default database, so it has to be set before one is created.
 */
#include "FeBase.h"

#include <gtest/gtest.h>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeIdentityMap.h"
#include "FePropertyList.h"
#include "FeSqlite.h"
#include "FeSqliteException.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "PersistenceTestSupport.h"
#include "TestEntities.h"

namespace {

// Gives a test its own in-memory database, made the default one for the test's duration. Members
// are initialised in the order of their declaration, so the connection is open before the other
// two use it, and they are destroyed before the fixture lets go of it.
class FeBaseTest : public ::testing::Test {
protected:
    FeBaseTest() : db(FeSqlite::open(":memory:")), scoped(db), changes(db) { createTestTables(*db); }

    // Counts the rows as they are in the table, soft-deleted ones included; a removed record
    // lowers the count, a deleted one does not.
    int rows(const char* table) { return db->statement(std::string("SELECT count(*) FROM ") + table)->executeSingleIntegerResult(); }

    std::shared_ptr<FeSqlite> db;
    ScopedDefaultDatabase scoped;
    ChangeCounter changes;
};

// Restores a class's notification switch.
class SwitchGuard {
public:
    explicit SwitchGuard(const FeEntityClass& entity) : m_entity(entity), m_old(entity.notificationsEnabled()) {}
    // The switch belongs to the class and not to the test's database, so it is put back even when
    // an assertion leaves the test early.
    ~SwitchGuard() { m_entity.setEnableNotification(m_old); }

private:
    const FeEntityClass& m_entity;
    bool m_old;
};

}  // namespace

TEST_F(FeBaseTest, ACreatedRecordIsUnsavedDirtyAndOwnedByTheNewSet)
{
    TestItem* item = TestItem::create({{"name", "Rent"}, {"amount", 12.5}});
    EXPECT_TRUE(item->newRecord());
    EXPECT_EQ(FeBase::kUnsavedIdentifier, item->identifier());
    EXPECT_TRUE(item->hasModifiedData());
    EXPECT_EQ("Rent", item->name());
    // Nothing but memory has changed so far: the record is in the set of new objects, while the
    // finder, which reads rows, does not see it.
    EXPECT_TRUE(TestItem::entityClass().newObjects().contains(item));
    EXPECT_TRUE(TestItem::items().empty());
    EXPECT_EQ(0, rows("items"));
}

TEST_F(FeBaseTest, FirstSavePostsCreatedThenChangedAndASecondSaveWritesNothing)
{
    NotificationRecorder heard(TestItem::entityClass().notificationCenter());
    TestItem* item = TestItem::create({{"name", "Rent"}});
    heard.label(item, "item");
    // Reading the counter also restarts it, which is why the reads below give 1, 0 and 1 and not a
    // running total. This call discards what setting up the test has written.
    changes.changes();
    item->save();
    EXPECT_EQ("created:item changed:item", heard.joined());
    EXPECT_FALSE(item->newRecord());
    EXPECT_FALSE(item->hasModifiedData());
    // The save moves the record from the set of new objects to the map, where its new identifier
    // is the key.
    EXPECT_EQ(item, TestItem::entityClass().existingObjects().find(item->identifier()));
    EXPECT_FALSE(TestItem::entityClass().newObjects().contains(item));
    EXPECT_EQ(1, changes.changes());

    heard.events.clear();
    // Nothing is dirty, so neither a write nor a notification follows. After a real change the
    // next save posts only "changed", since the row already exists.
    item->save();
    EXPECT_EQ("", heard.joined());
    EXPECT_EQ(0, changes.changes());

    item->setAmount(3.0);
    item->save();
    EXPECT_EQ("changed:item", heard.joined());
    EXPECT_EQ(1, changes.changes());
}

TEST_F(FeBaseTest, SettersAnnounceOnlyRealChanges)
{
    TestItem* item = TestItem::create({{"name", "Rent"}});
    item->save();
    int announced = 0;
    fe::ObserverToken token = item->observeValue("name", [&](fe::Observable&, const std::string&) { ++announced; });
    // Setting the value it already has is no change: no announcement, and nothing left to write.
    item->setName("Rent");
    EXPECT_EQ(0, announced);
    EXPECT_FALSE(item->hasModifiedData());
    EXPECT_FALSE(item->modified());
    item->setName("Lease");
    EXPECT_EQ(1, announced);
    EXPECT_TRUE(item->hasModifiedData());
    EXPECT_TRUE(item->modified());
}

TEST_F(FeBaseTest, SetModifiedMarksDirtyWithoutAnnouncing)
{
    TestItem* item = TestItem::create();
    item->save();
    int announced = 0;
    fe::ObserverToken token = item->observeValue("modified", [&](fe::Observable&, const std::string&) { ++announced; });
    // The flag is data to be saved, so the record turns dirty, but observers of "modified" are not
    // called.
    item->setModified(true);
    EXPECT_TRUE(item->hasModifiedData());
    EXPECT_EQ(0, announced);
}

TEST_F(FeBaseTest, AnUnsavedHasOneTargetIsInsertedFirst)
{
    TestTag* tag = TestTag::create({{"name", "Home"}});
    TestItem* item = TestItem::create({{"name", "Rent"}});
    item->setTag(tag);
    // The item's row stores the tag's identifier, and that exists only after the tag is inserted.
    // Saving the item therefore saves the tag first.
    item->save();
    EXPECT_FALSE(tag->newRecord());
    auto s = db->statement("SELECT tag_id FROM items WHERE identifier = ?1");
    s->bindInt64(item->identifier(), 1);
    EXPECT_EQ(tag->identifier(), s->executeSingleIntegerResult());
}

TEST_F(FeBaseTest, ASaveFromAnObserverOfCreatedInsertsOnce)
{
    TestItem* item = TestItem::create({{"name", "Rent"}});
    // The nested save runs in the middle of the outer one. By the time "created" is posted the
    // record must no longer count as new, or it would be inserted twice.
    fe::ObserverToken token = TestItem::entityClass().notificationCenter().addObserver(
        FeCreatedNotification, nullptr, [&](const fe::Notification&) { item->save(); });
    item->save();
    EXPECT_EQ(1, rows("items"));
}

TEST_F(FeBaseTest, ObserversMaySaveOtherNewRecordsWhileNotified)
{
    TestItem* first = TestItem::create({{"name", "first"}});
    TestItem* second = TestItem::create({{"name", "second"}});
    NotificationRecorder heard(TestItem::entityClass().notificationCenter());
    heard.label(first, "first");
    heard.label(second, "second");
    fe::ObserverToken token = TestItem::entityClass().notificationCenter().addObserver(
        FeCreatedNotification, first, [&](const fe::Notification&) { second->save(); });
    first->save();
    // The second record's save runs completely inside the first one's "created", so its two events
    // fall between the first one's two.
    EXPECT_EQ("created:first created:second changed:second changed:first", heard.joined());
    EXPECT_EQ(2, rows("items"));
}

TEST_F(FeBaseTest, NotificationSwitchIsPerClass)
{
    SwitchGuard guard(TestItem::entityClass());
    NotificationRecorder heard(TestItem::entityClass().notificationCenter(), &TestItem::entityClass());
    // The call answers the previous state: true here, false at the next call and true at the last.
    EXPECT_TRUE(TestItem::entityClass().setEnableNotification(false));
    TestItem* item = TestItem::create();
    item->save();
    item->deleteRecord();
    TestTag::create()->save();
    EXPECT_EQ("", heard.joined());
    // Switching on posts one "changed" for the class as a whole, in place of the events missed
    // while it was off. It does so again even when the switch was on already.
    EXPECT_FALSE(TestItem::entityClass().setEnableNotification(true));
    EXPECT_EQ("changed:class", heard.joined());
    EXPECT_TRUE(TestItem::entityClass().setEnableNotification(true));
    EXPECT_EQ("changed:class changed:class", heard.joined());
}

TEST_F(FeBaseTest, DeleteCascadesOverTheCachedListAndPostsAfterwards)
{
    TestItem* item = TestItem::create({{"name", "Rent"}});
    TestNote* a = TestNote::create({{"body", "a"}});
    TestNote* b = TestNote::create({{"body", "b"}});
    item->addNote(a);
    item->addNote(b);
    // Saving the item saves its notes too, so the delete below has two note rows to mark.
    item->save();
    ASSERT_EQ(2, rows("notes"));

    NotificationRecorder items(TestItem::entityClass().notificationCenter());
    NotificationRecorder notes(TestNote::entityClass().notificationCenter());
    items.label(item, "item");
    notes.label(a, "a");
    notes.label(b, "b");
    // The delete reaches the notes in the item's list, empties that list and marks the rows. Each
    // record posts "deleted" and then "changed".
    item->deleteRecord();
    EXPECT_TRUE(item->isDeleted());
    EXPECT_TRUE(a->isDeleted());
    EXPECT_TRUE(b->isDeleted());
    EXPECT_TRUE(item->notes().empty());
    EXPECT_EQ("deleted:item changed:item", items.joined());
    EXPECT_EQ("deleted:a changed:a deleted:b changed:b", notes.joined());
    EXPECT_EQ(2, db->statement("SELECT count(*) FROM notes WHERE deleted = 1")->executeSingleIntegerResult());

    // The lambda turns the exception into text, so that its name and reason are checked together
    // and a missing exception fails with a readable value.
    EXPECT_EQ("InternalInconsistencyException: deleting an already-deleted object", [&] {
        try {
            item->deleteRecord();
        } catch (const fe::Exception& e) {
            return e.name() + ": " + e.reason();
        }
        return std::string("no exception");
    }());
}

TEST_F(FeBaseTest, SoftDeleteWritesOnlyTheFlag)
{
    TestItem* item = TestItem::create({{"name", "Rent"}});
    item->save();
    item->setName("Lease");
    item->deleteRecord();
    // The new name was never saved. Deleting writes the flag alone, so the row keeps "Rent" and
    // the record stays dirty with "Lease".
    EXPECT_TRUE(item->hasModifiedData());
    auto s = db->statement("SELECT name, deleted FROM items");
    ASSERT_TRUE(s->step());
    EXPECT_EQ("Rent", s->textValue(0));
    EXPECT_TRUE(s->boolValue(1));
    // Finders that include deleted rows still answer it.
    EXPECT_EQ(1u, TestItem::itemsWithDeleted().size());
    EXPECT_TRUE(TestItem::items().empty());
}

TEST_F(FeBaseTest, UndeleteRejoinsTheParentList)
{
    TestItem* item = TestItem::create();
    TestNote* note = TestNote::create({{"body", "n"}});
    item->addNote(note);
    item->save();
    note->deleteRecord();
    // Deleting takes the note out of its parent's cached list; undelete() has to put it back there
    // as well as clear the flag.
    EXPECT_TRUE(item->notes().empty());
    NotificationRecorder heard(TestNote::entityClass().notificationCenter());
    heard.label(note, "note");
    note->undelete();
    EXPECT_EQ("undeleted:note changed:note", heard.joined());
    EXPECT_EQ(std::vector<TestNote*>{note}, item->notes());
    // The note is live again, and undeleting a record that is not deleted throws, as deleting
    // twice does.
    EXPECT_THROW(note->undelete(), fe::InternalInconsistency);
}

TEST_F(FeBaseTest, RemoveDeletesRowsButKeepsTheMappedRecord)
{
    TestItem* unsaved = TestItem::create();
    changes.changes();
    // A record never saved has no row, so removing it must not touch the database.
    unsaved->remove();
    EXPECT_EQ(0, changes.changes());

    TestItem* item = TestItem::create({{"name", "old"}});
    TestNote* note = TestNote::create({{"body", "n"}});
    item->addNote(note);
    item->save();
    int64_t identifier = item->identifier();
    NotificationRecorder heard(TestItem::entityClass().notificationCenter());
    // Unlike deleteRecord() this takes the rows out of the tables, the item's and its note's, and
    // posts nothing.
    item->remove();
    EXPECT_EQ("", heard.joined());
    EXPECT_EQ(0, rows("items"));
    EXPECT_EQ(0, rows("notes"));
    // The map still holds the object, so find() answers it although its row is gone; the finder
    // that reads rows comes back empty.
    EXPECT_EQ(item, TestItem::find(identifier));
    EXPECT_TRUE(TestItem::itemsWithDeleted().empty());

    // A removed record writes nothing.
    item->setName("changed");
    item->save();
    EXPECT_EQ(0, rows("items"));

    // SQLite gives the removed last row's identifier again; the new record takes the map entry and
    // the old object stays valid for whoever still holds it.
    TestItem* next = TestItem::create({{"name", "new"}});
    next->save();
    EXPECT_EQ(identifier, next->identifier());
    EXPECT_EQ(next, TestItem::find(identifier));
    EXPECT_EQ("changed", item->name());
}

TEST_F(FeBaseTest, ReadingARowTwiceAnswersTheSameObjectRefreshed)
{
    TestTag* tag = TestTag::create({{"name", "t"}});
    TestItem* item = TestItem::create({{"name", "Rent"}});
    item->setTag(tag);
    item->save();
    item->setName("unsaved edit");
    int announced = 0;
    fe::ObserverToken token = item->observeValue("name", [&](fe::Observable&, const std::string&) { ++announced; });
    // A finder refreshes objects that are already mapped: the row's "Rent" replaces the unsaved
    // edit, the change of name is announced once and the record is no longer dirty. Unsaved edits
    // do not survive a read of their row.
    std::vector<TestItem*> found = TestItem::items();
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(item, found[0]);
    EXPECT_EQ("Rent", item->name());
    EXPECT_EQ(1, announced);
    EXPECT_FALSE(item->hasModifiedData());
    EXPECT_EQ(tag, item->tag());
}

TEST_F(FeBaseTest, RowsReadFreshResolveLinksThroughTheMap)
{
    // Written with plain SQL so that no object exists yet and the reads below have to build the
    // records and their links from the rows.
    db->execute("INSERT INTO tags (identifier, name, deleted, modified) VALUES (4, 'Home', 0, 0)");
    db->execute("INSERT INTO items (identifier, name, tag_id, deleted, modified) VALUES (9, 'Rent', 4, 0, 1)");
    db->execute("INSERT INTO notes (identifier, body, item_id, deleted, modified) VALUES (2, 'n', 9, 0, 0)");
    TestItem* item = TestItem::find(9);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("Rent", item->name());
    // modified() is a stored column and was 1 in the row, whereas hasModifiedData() tells whether
    // the object has something to write. A fresh read can have the first without the second.
    EXPECT_TRUE(item->modified());
    EXPECT_FALSE(item->hasModifiedData());
    ASSERT_NE(nullptr, item->tag());
    EXPECT_EQ("Home", item->tag()->name());
    EXPECT_EQ(item->tag(), TestTag::find(4));
    std::vector<TestNote*> notes = item->notes();
    ASSERT_EQ(1u, notes.size());
    // The note's link back leads to the very object already loaded, not to a second copy of row 9.
    EXPECT_EQ(item, notes[0]->item());
    EXPECT_EQ(nullptr, TestItem::find(10));
}

TEST_F(FeBaseTest, DetachedReadsLeaveTheIdentityMapAlone)
{
    TestItem* mapped = TestItem::create({{"name", "desktop"}});
    mapped->save();
    auto other = FeSqlite::open(":memory:");
    createTestTables(*other);
    other->execute("INSERT INTO tags (identifier, name, deleted, modified) VALUES (3, 'handheld tag', 0, 0)");
    // The identifier is deliberately the same as the mapped item's, 1, in another database. Going
    // through the map would mix the two records up.
    other->execute("INSERT INTO items (identifier, name, tag_id, deleted, modified) VALUES (1, 'handheld', 3, 0, 0)");

    // Held by a pointer so that the test can end the owner's life early and see what becomes of
    // links to its records.
    auto owner = std::make_unique<FeDetachedRecords>();
    std::vector<TestItem*> read = FeBase::findAll<TestItem>(
        other, "SELECT identifier,name,amount,stamp,blob,tag_id,deleted,modified FROM items", *owner);
    ASSERT_EQ(1u, read.size());
    TestItem* detached = read[0];
    EXPECT_EQ(mapped->identifier(), detached->identifier());
    EXPECT_NE(mapped, detached);
    EXPECT_EQ("handheld", detached->name());
    EXPECT_EQ(mapped, TestItem::find(1));
    EXPECT_EQ(1u, TestItem::entityClass().existingObjects().size());
    ASSERT_NE(nullptr, detached->tag());
    EXPECT_EQ("handheld tag", detached->tag()->name());
    EXPECT_TRUE(TestTag::entityClass().existingObjects().empty());
    // The linked tag is read into the same owner as the item, which makes two, and the tag class's
    // map stays empty.
    EXPECT_EQ(2u, owner->size());

    // The merge can insert a detached record into the default database as a new row.
    TestItem* adopted = static_cast<TestItem*>(FeBase::adopt(owner->release(detached)));
    adopted->saveNew();
    EXPECT_EQ(2, adopted->identifier());
    EXPECT_EQ(adopted, TestItem::find(2));
    EXPECT_EQ(2, rows("items"));

    // A link to a detached record reads null once its owner is gone.
    FeLink<TestTag> link(adopted->tag());
    owner.reset();
    EXPECT_EQ(nullptr, link.get());
    EXPECT_EQ(nullptr, adopted->tag());
}

TEST_F(FeBaseTest, SavingANewRecordNotOwnedByTheDatabaseFails)
{
    auto other = FeSqlite::open(":memory:");
    createTestTables(*other);
    other->execute("INSERT INTO items (identifier, name, deleted, modified) VALUES (1, 'x', 0, 0)");
    FeDetachedRecords owner;
    TestItem* detached = FeBase::findAll<TestItem>(other, "SELECT * FROM items", owner)[0];
    // The record was never adopted, so saving it as new throws and the default database stays
    // untouched.
    EXPECT_THROW(detached->saveNew(), fe::InternalInconsistency);
    EXPECT_EQ(0, rows("items"));
}

TEST_F(FeBaseTest, AFailingChildLeavesNoRowAndARecordThatSavesLater)
{
    TestTag* tag = TestTag::create({{"name", "t"}});
    TestItem* item = TestItem::create({{"name", "Rent"}});
    TestNote* good = TestNote::create({{"body", "good"}});
    // A note whose body is "fail" makes its write throw in these test tables. It is added last, so
    // tag, item and the good note have their turn before it.
    TestNote* bad = TestNote::create({{"body", "fail"}});
    item->setTag(tag);
    item->addNote(good);
    item->addNote(bad);
    NotificationRecorder heard(TestItem::entityClass().notificationCenter());
    NotificationRecorder tags(TestTag::entityClass().notificationCenter());
    EXPECT_THROW(item->save(), FeSqliteException);
    EXPECT_EQ(0, rows("items"));
    EXPECT_EQ(0, rows("notes"));
    EXPECT_EQ(0, rows("tags"));
    EXPECT_EQ("", heard.joined());
    EXPECT_EQ("", tags.joined());
    // The rollback covers objects as well as rows: records already inserted count as new again,
    // dirty and owned by their class's set, so that a later save starts from the beginning.
    for (FeBase* record : std::vector<FeBase*>{tag, item, good, bad}) {
        EXPECT_TRUE(record->newRecord());
        EXPECT_TRUE(record->hasModifiedData());
        EXPECT_FALSE(record->inSave());
        EXPECT_TRUE(record->entity().newObjects().contains(record));
    }
    EXPECT_TRUE(TestItem::entityClass().existingObjects().empty());
    EXPECT_EQ(2u, item->notes().size());

    bad->setBody("fine");
    heard.label(item, "item");
    // With the cause gone the same objects save normally, and "created" is posted now for the
    // first time because the failed attempt posted nothing.
    item->save();
    EXPECT_EQ("created:item changed:item", heard.joined());
    EXPECT_EQ(1, rows("items"));
    EXPECT_EQ(2, rows("notes"));
    EXPECT_EQ(1, rows("tags"));
    EXPECT_EQ(item->identifier(), good->item()->identifier());
}

TEST_F(FeBaseTest, AFailingRewriteRestoresRecordsFromTheirRows)
{
    TestItem* item = TestItem::create({{"name", "Rent"}});
    TestNote* note = TestNote::create({{"body", "ok"}});
    item->addNote(note);
    item->save();
    item->setName("Lease");
    note->setBody("fail");
    // The item's row is rewritten before the note fails and is then rolled back with it.
    EXPECT_THROW(item->save(), FeSqliteException);
    auto s = db->statement("SELECT name FROM items");
    ASSERT_TRUE(s->step());
    EXPECT_EQ("Rent", s->textValue(0));
    // The rewritten item has its row's values back.
    EXPECT_EQ("Rent", item->name());
    EXPECT_FALSE(item->hasModifiedData());
    EXPECT_FALSE(item->newRecord());
    // The note that failed keeps its edit and stays dirty, unlike the item, which goes back to its
    // row and loses "Lease".
    EXPECT_EQ("fail", note->body());
    EXPECT_TRUE(note->hasModifiedData());
}

TEST_F(FeBaseTest, RolledBackTransactionBringsRecordsBackInLine)
{
    TestItem* kept = TestItem::create({{"name", "kept"}});
    TestNote* note = TestNote::create({{"body", "n"}});
    kept->addNote(note);
    kept->save();
    NotificationRecorder heard(TestItem::entityClass().notificationCenter());
    TestItem* inserted = nullptr;
    {
        // The block ends without a commit, so the destructor rolls back everything saved inside
        // it.
        FeTransaction transaction;
        inserted = TestItem::create({{"name", "inserted"}});
        inserted->save();
        kept->setName("renamed");
        kept->save();
        note->deleteRecord();
        EXPECT_TRUE(kept->notes().empty());
    }
    // Posted as each save's savepoint was released, before the transaction's fate was known.
    EXPECT_EQ(3u, heard.events.size());
    EXPECT_EQ(1, rows("items"));
    // The rollback puts each record in line with the tables again: the insert becomes new and
    // dirty, the rename is taken back, and the note is live and in its parent's list.
    EXPECT_TRUE(inserted->newRecord());
    EXPECT_TRUE(inserted->hasModifiedData());
    EXPECT_TRUE(TestItem::entityClass().newObjects().contains(inserted));
    EXPECT_EQ("kept", kept->name());
    EXPECT_FALSE(note->isDeleted());
    EXPECT_EQ(std::vector<TestNote*>{note}, kept->notes());

    inserted->save();
    EXPECT_EQ(2, rows("items"));
}

TEST_F(FeBaseTest, RolledBackRemoveLetsTheRecordWriteAgain)
{
    TestItem* item = TestItem::create({{"name", "x"}});
    item->save();
    {
        FeTransaction transaction;
        // A removed record ignores saves. Rolling back has to clear that mark too, or the save
        // after the block would silently write nothing.
        item->remove();
        EXPECT_TRUE(item->isRemoved());
    }
    EXPECT_FALSE(item->isRemoved());
    item->setName("y");
    item->save();
    auto s = db->statement("SELECT name FROM items");
    ASSERT_TRUE(s->step());
    EXPECT_EQ("y", s->textValue(0));
}

TEST_F(FeBaseTest, SaveAllSavesDirtyMappedAndNewRecords)
{
    TestItem* a = TestItem::create({{"name", "a"}});
    a->save();
    a->setName("a2");
    // The result can be dropped because the class's set of new objects owns the record; saveAll()
    // finds it there and the renamed one in the map.
    TestItem::create({{"name", "b"}});
    TestItem::entityClass().saveAll();
    EXPECT_EQ(2, rows("items"));
    EXPECT_FALSE(a->hasModifiedData());
    EXPECT_TRUE(TestItem::entityClass().newObjects().empty());
}

TEST_F(FeBaseTest, LoadSeedsRecordsInOneStep)
{
    NotificationRecorder heard(TestItem::entityClass().notificationCenter());
    FeBase::load(TestItem::entityClass(), fe::Array{fe::Dictionary{{"name", "one"}}, fe::Dictionary{{"name", "two"}}});
    EXPECT_EQ(2, rows("items"));
    // Two events, "created" and "changed", for each of the two records.
    EXPECT_EQ(4u, heard.events.size());
    EXPECT_TRUE(TestItem::entityClass().newObjects().empty());

    // The second dictionary brings its own identifier, which the accepted seeds do not have, and
    // is refused. The load is one unit, so "three" is not kept either.
    EXPECT_THROW(FeBase::load(TestItem::entityClass(),
                              fe::Array{fe::Dictionary{{"name", "three"}}, fe::Dictionary{{"identifier", 1}, {"name", "x"}}}),
                 fe::InternalInconsistency);
    EXPECT_EQ(2, rows("items"));
}

TEST_F(FeBaseTest, NoDefaultDatabase)
{
    // Overrides the default set by the fixture. Creating a record already fails then, before any
    // save.
    FeSqlite::setDefaultDatabase(nullptr);
    try {
        TestItem::create();
        FAIL() << "no exception";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_EQ("default database not set", e.reason());
    }
}

// Stands outside the fixture, which would hold the connection open until the test is over.
TEST(FeBaseLifetime, RecordsAndLinksGoWithTheirConnection)
{
    auto db = FeSqlite::open(":memory:");
    FeSqlite::setDefaultDatabase(db);
    createTestTables(*db);
    TestTag* tag = TestTag::create({{"name", "t"}});
    tag->save();
    FeLink<TestTag> link(tag);
    EXPECT_EQ(tag, link.get());
    FeSqlite::setDefaultDatabase(nullptr);
    // The default's hold was given up just before, so this drops the last one and the records go
    // with the connection. The link turns null, but the plain tag pointer must not be used any
    // more.
    db.reset();
    EXPECT_EQ(nullptr, link.get());
}

TEST_F(FeBaseTest, LoadReadsAPropertyListFile)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("items.plist");
    fe::Array seeds{fe::Dictionary{{"name", "one"}, {"amount", 1.5}}, fe::Dictionary{{"name", "two"}}};
    // The file must hold an array with one dictionary for each record; a missing file or a single
    // dictionary at the top throws, as the last checks show, and adds no rows.
    ASSERT_TRUE(fe::PropertyList::writeFile(path, fe::Value(seeds), fe::PropertyList::Format::Xml));
    FeBase::load(TestItem::entityClass(), path);
    std::vector<TestItem*> items = TestItem::items();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ("one", items[0]->name());
    EXPECT_EQ(1.5, items[0]->amount());

    EXPECT_THROW(FeBase::load(TestItem::entityClass(), dir.file("missing.plist")), fe::InternalInconsistency);
    ASSERT_TRUE(fe::PropertyList::writeFile(path, fe::Value(fe::Dictionary{{"name", "x"}}), fe::PropertyList::Format::Xml));
    EXPECT_THROW(FeBase::load(TestItem::entityClass(), path), fe::InternalInconsistency);
    EXPECT_EQ(2, rows("items"));
}
