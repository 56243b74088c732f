/*
 * Builds sorted and filtered record arrays over in-memory databases and checks their order and how
 * often the delegate is told. A typical test saves a few items, builds the array with
 * itemsByAmount, attaches a CountingDelegate, then edits, deletes or resets and compares names()
 * with the call count. The delegate is attached after the array is built, so the counts cover just
 * the later changes. A default database with its tables must be in place before the first item is
 * saved.
 */
#include "FeDynamicArray.h"

#include <gtest/gtest.h>

#include <thread>

#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "PatternEntities.h"
#include "PersistenceTestSupport.h"
#include "TestEntities.h"

namespace {

// The count goes up before onChange runs, so a callback that causes further changes finds the
// outer call already counted. Tests declare it after the array, so it is destroyed first and the
// array's destructor must not tell it.
class CountingDelegate : public FeDynamicArrayDelegate {
public:
    void arrayChanged() override
    {
        ++calls;
        if (onChange) onChange();
    }
    int calls = 0;
    std::function<void()> onChange;
};

// Restores a class's notification switch.
class SwitchGuard {
public:
    explicit SwitchGuard(const FeEntityClass& entity) : m_entity(entity), m_old(entity.notificationsEnabled()) {}
    // Restoring is itself an event: when the old state was on, this call is what makes arrays take
    // in the changes they missed.
    ~SwitchGuard() { m_entity.setEnableNotification(m_old); }

private:
    const FeEntityClass& m_entity;
    bool m_old;
};

// Keeps the items whose tag is the include object (a TestTag*).
bool hasTag(const FeBase& record, const std::any& object)
{
    // The pointer form of any_cast gives null for an empty any or another type, so no record
    // passes until a TestTag* is set. A stored null TestTag* is still a TestTag* and matches items
    // whose tag() is null.
    TestTag* const* tag = std::any_cast<TestTag*>(&object);
    return tag && static_cast<const TestItem&>(record).tag() == *tag;
}

std::unique_ptr<FeDynamicArray> itemsByAmount()
{
    // The last argument names the key whose changes can move an element. It has to be the key the
    // comparator reads, or edits would leave the order stale.
    return std::make_unique<FeDynamicArray>(TestItem::entityClass(), FeDynamicArray::finder(&TestItem::items),
                                            FeDynamicArray::comparator(&TestItem::compareByAmount), "amount");
}

// The elements' names in order, space-separated.
std::string names(const FeDynamicArray& array)
{
    std::string out;
    for (FeBase* record : array.array()) out += (out.empty() ? "" : " ") + static_cast<TestItem*>(record)->name().value_or("?");
    return out;
}

TestItem* saveItem(const char* name, double amount, TestTag* tag = nullptr)
{
    TestItem* item = TestItem::create({{"name", name}, {"amount", amount}});
    if (tag) item->setTag(tag);
    item->save();
    return item;
}

TestTag* saveTag(const char* name)
{
    TestTag* tag = TestTag::create({{"name", name}});
    tag->save();
    return tag;
}

class FeDynamicArrayTest : public ::testing::Test {
protected:
    // db is declared before scoped, so the connection is open before it becomes the default, and
    // scoped goes first on teardown.
    FeDynamicArrayTest() : db(FeSqlite::open(":memory:")), scoped(db) { createTestTables(*db); }

    std::shared_ptr<FeSqlite> db;
    ScopedDefaultDatabase scoped;
};

}  // namespace

TEST_F(FeDynamicArrayTest, FillsSortedAndTiesKeepTheFindersOrder)
{
    // Amounts are 2, 1, 2 and 0: b and c tie and stay in the order they were saved, giving d a b
    // c. The deleted item is left out.
    saveItem("b", 2);
    saveItem("a", 1);
    saveItem("c", 2);
    saveItem("d", 0);
    saveItem("gone", 1)->deleteRecord();
    auto array = itemsByAmount();
    EXPECT_EQ("d a b c", names(*array));
    EXPECT_EQ(4u, array->count());
    EXPECT_EQ("a", array->objectAtIndex<TestItem>(1)->name());
    EXPECT_THROW(array->objectAtIndex(4), fe::InternalInconsistency);
}

// Each case starts from a=1 b=2 c=2 d=3 e=4 and changes one amount.
TEST(FeDynamicArrayMove, AChangedSortKeyMovesOnlyThatElementAndTellsOnce)
{
    struct Case {
        const char* name;
        int which;
        double amount;
        const char* expected;
    };
    // Ties decide the less obvious cases. Setting e to 2 moves it past d and stops behind b and c.
    // Setting a to 3 passes b and c and lands behind d. Setting a to 2 leaves it in front, because
    // 2 2 2 3 4 is already in order; removing it and inserting it behind its equals would give b c
    // a d e instead.
    const Case cases[] = {
        {"to the front", 4, 0, "e a b c d"},
        {"to the end", 0, 9, "b c d e a"},
        {"down into a tie: behind its equals", 4, 2, "a b c e d"},
        {"up past a tie: behind its new equal", 0, 3, "b c d a e"},
        {"onto its neighbours' key: stays, no tie swaps", 0, 2, "a b c d e"},
        {"within its place", 3, 3.5, "a b c d e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = FeSqlite::open(":memory:");
        ScopedDefaultDatabase scoped(db);
        createTestTables(*db);
        std::vector<TestItem*> items = {saveItem("a", 1), saveItem("b", 2), saveItem("c", 2), saveItem("d", 3), saveItem("e", 4)};
        auto array = itemsByAmount();
        CountingDelegate delegate;
        array->setDelegate(&delegate);
        items[c.which]->setAmount(c.amount);
        EXPECT_EQ(c.expected, names(*array));
        // One call is due even when the order stays the same: raising d from 3 to 3.5 moves
        // nothing, yet its key has changed.
        EXPECT_EQ(1, delegate.calls);
        // Saving the edit posts "changed" of the record, which the array does not follow.
        items[c.which]->save();
        EXPECT_EQ(1, delegate.calls);
    }
}

TEST_F(FeDynamicArrayTest, SameKeyRowsKeepTheirOrderWhenAThirdArrives)
{
    saveItem("early", 1);
    saveItem("a", 5);
    saveItem("b", 5);
    saveItem("late", 9);
    auto array = itemsByAmount();
    CountingDelegate delegate;
    array->setDelegate(&delegate);
    saveItem("c", 5);
    EXPECT_EQ("early a b c late", names(*array));
    EXPECT_EQ(1, delegate.calls);
    saveItem("first", 0);
    EXPECT_EQ("first early a b c late", names(*array));
    EXPECT_EQ(2, delegate.calls);
}

TEST_F(FeDynamicArrayTest, ARecordThatFailsTheFilterIsIgnoredAndOneThatPassesIsInsertedInOrder)
{
    TestTag* home = saveTag("home");
    TestTag* work = saveTag("work");
    saveItem("h1", 1, home);
    saveItem("w1", 2, work);
    saveItem("h3", 3, home);
    auto array = itemsByAmount();
    array->setIncludeSelector(hasTag, "tag", true);
    EXPECT_EQ("", names(*array));
    // Setting the object rebuilds the array at once. The delegate is attached later, so this
    // rebuild is not counted.
    array->setIncludeObject(home);
    EXPECT_EQ("h1 h3", names(*array));
    CountingDelegate delegate;
    array->setDelegate(&delegate);

    saveItem("w2", 2, work);
    EXPECT_EQ("h1 h3", names(*array));
    EXPECT_EQ(0, delegate.calls);

    saveItem("h2", 2, home);
    EXPECT_EQ("h1 h2 h3", names(*array));
    EXPECT_EQ(1, delegate.calls);
}

TEST_F(FeDynamicArrayTest, AnIncludeKeyChangeDropsAnElementButAddsNoneUntilTheNextRebuild)
{
    TestTag* home = saveTag("home");
    TestTag* work = saveTag("work");
    TestItem* leaving = saveItem("leaving", 1, home);
    saveItem("staying", 2, home);
    TestItem* joining = saveItem("joining", 3, work);
    auto array = itemsByAmount();
    array->setIncludeSelector(hasTag, "tag", true);
    array->setIncludeObject(home);
    CountingDelegate delegate;
    array->setDelegate(&delegate);

    // The setter alone, with no save, announces the tag key; the element is tested again, fails
    // and leaves the array.
    leaving->setTag(work);
    EXPECT_EQ("staying", names(*array));
    EXPECT_EQ(1, delegate.calls);

    // None of these steps reaches the array: joining is not an element when its keys change, and
    // saving an existing record is not a creation. leaving is no longer followed either, so its
    // new amount is ignored.
    joining->setTag(home);
    joining->setAmount(0);
    joining->save();
    leaving->setAmount(9);
    EXPECT_EQ("staying", names(*array));
    EXPECT_EQ(1, delegate.calls);

    // Setting the same object again still rebuilds. joining is now found with amount 0 and sorts
    // before staying at 2, and the delegate is told once.
    array->setIncludeObject(home);
    EXPECT_EQ("joining staying", names(*array));
    EXPECT_EQ(2, delegate.calls);
}

TEST_F(FeDynamicArrayTest, WithoutAnIncludeKeyTheIncludeTestHasNoEffect)
{
    TestTag* home = saveTag("home");
    TestItem* item = saveItem("a", 1, home);
    saveItem("b", 2);
    auto array = itemsByAmount();
    int asked = 0;
    // The selector would refuse every record and counts its calls, so a full array with asked at 0
    // shows that it was not run.
    array->setIncludeSelector(
        [&](const FeBase&, const std::any&) {
            ++asked;
            return false;
        },
        "", false);
    EXPECT_EQ("a b", names(*array));
    item->setTag(nullptr);
    saveItem("c", 3);
    EXPECT_EQ("a b c", names(*array));
    EXPECT_EQ(0, asked);
    EXPECT_TRUE(array->shouldInclude(*item));
}

TEST_F(FeDynamicArrayTest, DeletingTellsOnceUndeletingBringsTheRecordBackAndOutsidersChangeNothing)
{
    TestTag* home = saveTag("home");
    TestItem* a = saveItem("a", 1, home);
    saveItem("b", 2, home);
    TestItem* outsider = saveItem("outsider", 3);
    auto array = itemsByAmount();
    array->setIncludeSelector(hasTag, "tag", true);
    array->setIncludeObject(home);
    CountingDelegate delegate;
    array->setDelegate(&delegate);

    outsider->deleteRecord();
    outsider->undelete();
    EXPECT_EQ("a b", names(*array));
    EXPECT_EQ(0, delegate.calls);

    a->deleteRecord();
    EXPECT_EQ("b", names(*array));
    EXPECT_EQ(1, delegate.calls);
    a->undelete();
    EXPECT_EQ("a b", names(*array));
    EXPECT_EQ(2, delegate.calls);
}

TEST_F(FeDynamicArrayTest, BulkWorkWithNotificationsOffIsTakenInWhenTheyComeBackOn)
{
    TestItem* a = saveItem("a", 1);
    TestItem* b = saveItem("b", 2);
    saveItem("c", 3);
    auto array = itemsByAmount();
    CountingDelegate delegate;
    array->setDelegate(&delegate);
    fe::LogCapture log;
    {
        // The end of this block matters: the guard's destructor turns the switch back on there,
        // and that is when the array catches up. Until then it goes on listing deleted elements.
        SwitchGuard guard(TestItem::entityClass());
        TestItem::entityClass().setEnableNotification(false);
        a->deleteRecord();
        b->deleteRecord();
        saveItem("new", 0);
        EXPECT_EQ("a b c", names(*array));
        EXPECT_EQ(0, delegate.calls);
    }
    EXPECT_EQ("new c", names(*array));
    // Two deletions and one creation are taken in together, so the delegate hears once and not
    // three times.
    EXPECT_EQ(1, delegate.calls);
    EXPECT_FALSE(log.contains("databaseReset"));
}

TEST_F(FeDynamicArrayTest, ResetRebuildsFromTheCurrentDefaultDatabaseLogsAndTellsOnce)
{
    saveItem("a", 1);
    auto array = itemsByAmount();
    CountingDelegate delegate;
    array->setDelegate(&delegate);
    // A row written behind the records' back is read at the reset.
    db->execute("INSERT INTO items (name, amount, tag_id, deleted, modified) VALUES ('raw', 0, 0, 0, 0)");
    fe::LogCapture log;
    TestItem::entityClass().notificationCenter().post(FeResetNotification);
    EXPECT_EQ("raw a", names(*array));
    EXPECT_EQ(1, delegate.calls);
    EXPECT_TRUE(log.contains("databaseReset for Item"));

    // Another file becomes the default: the reset moves the array over to it.
    fe::NotificationCenter& oldCentre = TestItem::entityClass().notificationCenter();
    auto other = FeSqlite::open(":memory:");
    createTestTables(*other);
    FeSqlite::setDefaultDatabase(other);
    saveItem("other", 5);
    // The array still listens to the old centre, so the save in the new database goes unheard
    // until a reset is posted on the old one.
    EXPECT_EQ("raw a", names(*array));
    oldCentre.post(FeResetNotification);
    EXPECT_EQ("other", names(*array));
    saveItem("more", 6);
    EXPECT_EQ("other more", names(*array));
    // One call for each of the two resets and one for more; saving other added none.
    EXPECT_EQ(3, delegate.calls);
    // Moving over must drop every registration on the old centre, or the array would still be told
    // about a database it no longer shows.
    EXPECT_EQ(0u, oldCentre.observerCount());
}

TEST(FeDynamicArrayDelegate, MayDestroyItsArrayWhileBeingTold)
{
    struct Trigger {
        const char* name;
        std::function<void(TestItem* element)> run;
    };
    // Each entry reaches arrayChanged by another route, since each has to survive the array's end.
    // The fourth sets the switch to true with no false before it, and the call announces a change
    // even so.
    const Trigger triggers[] = {
        {"sort key", [](TestItem* element) { element->setAmount(9); }},
        {"created", [](TestItem*) { saveItem("new", 0); }},
        {"deleted", [](TestItem* element) { element->deleteRecord(); }},
        {"class changed", [](TestItem*) { TestItem::entityClass().setEnableNotification(true); }},
        {"reset", [](TestItem*) { TestItem::entityClass().notificationCenter().post(FeResetNotification); }},
    };
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.name);
        auto db = FeSqlite::open(":memory:");
        ScopedDefaultDatabase scoped(db);
        createTestTables(*db);
        TestItem* element = saveItem("a", 1);
        saveItem("b", 2);
        auto doomed = itemsByAmount();
        // Made after doomed, so it shows that other arrays are still told once doomed has gone in
        // the middle of the announcement.
        auto witness = itemsByAmount();
        CountingDelegate delegate;
        // The array is destroyed inside its own call to arrayChanged, so its code may not touch a
        // member after that call returns. The delegate outlives it on the stack, so its count can
        // still be read.
        delegate.onChange = [&] { doomed.reset(); };
        doomed->setDelegate(&delegate);
        CountingDelegate witnessDelegate;
        witness->setDelegate(&witnessDelegate);
        t.run(element);
        EXPECT_EQ(nullptr, doomed);
        EXPECT_EQ(1, delegate.calls);
        EXPECT_EQ(1, witnessDelegate.calls);
    }
}

TEST_F(FeDynamicArrayTest, ObserversAndDelegatesThatSaveWhileBeingToldLeaveTheArrayInOrder)
{
    saveItem("m", 5);
    fe::NotificationCenter& centre = TestItem::entityClass().notificationCenter();
    // The save inside the observer announces a creation to the same observer again; without this
    // flag it would save without end.
    bool saved = false;
    // Registered before the array, so it saves while "created" is on its way to the array.
    fe::ObserverToken saver = centre.addObserver(FeCreatedNotification, nullptr, [&](const fe::Notification&) {
        if (saved) return;
        saved = true;
        saveItem("from observer", 9);
    });
    auto array = itemsByAmount();
    CountingDelegate delegate;
    array->setDelegate(&delegate);
    saveItem("first", 1);
    EXPECT_EQ("first m from observer", names(*array));
    EXPECT_EQ(2, delegate.calls);

    bool delegateSaved = false;
    delegate.onChange = [&] {
        if (delegateSaved) return;
        delegateSaved = true;
        saveItem("from delegate", 0);
        // With from delegate in front at 0, index 1 holds first at 1. Raising it to 7 puts it
        // between second at 6 and from observer at 9.
        static_cast<TestItem*>(array->objectAtIndex(1))->setAmount(7);
    };
    saveItem("second", 6);
    EXPECT_EQ("from delegate m second first from observer", names(*array));
    // Two calls from before, then one each for second, from delegate and the move of first: 2 + 3
    // = 5.
    EXPECT_EQ(5, delegate.calls);
}

TEST_F(FeDynamicArrayTest, RegistrationsGoWithTheArrayAndAClosedConnectionEmptiesIt)
{
    fe::NotificationCenter& centre = TestItem::entityClass().notificationCenter();
    size_t before = centre.observerCount();
    saveItem("a", 1);
    {
        auto array = itemsByAmount();
        EXPECT_LT(before, centre.observerCount());
        EXPECT_TRUE(TestItem::entityClass().hasKeyObservers());
    }
    EXPECT_EQ(before, centre.observerCount());
    EXPECT_FALSE(TestItem::entityClass().hasKeyObservers());

    auto array = itemsByAmount();
    EXPECT_EQ(1u, array->count());
    // Both references are let go, the default's and the fixture's, so the connection closes while
    // the array still exists.
    FeSqlite::setDefaultDatabase(nullptr);
    db.reset();
    EXPECT_EQ(0u, array->count());
    EXPECT_TRUE(array->array().empty());
    // Reading gives an empty array, but an explicit rebuild has no database to ask and raises.
    EXPECT_THROW(array->updateArray(), fe::InternalInconsistency);
}

// The table-driven entities announce attribute setters, links and key-value setting alike.
TEST(FeDynamicArrayPattern, FollowsTableDrivenSettersLinksAndKeyValueSetting)
{
    auto db = FeSqlite::open(":memory:");
    ScopedDefaultDatabase scoped(db);
    createPatternTables(*db);
    PtGroup* home = PtGroup::create({{"name", "home"}});
    PtGroup* work = PtGroup::create({{"name", "work"}});
    home->save();
    work->save();
    auto member = [](const char* name, PtGroup* group) {
        PtMember* made = PtMember::create({{"name", name}});
        made->setGroup(group);
        made->save();
        return made;
    };
    PtMember* bea = member("bea", home);
    PtMember* cal = member("Cal", home);
    member("ann", home);
    member("zed", work);
    FeDynamicArray array(PtMember::entityClass(), FeDynamicArray::finder(&PtMember::findAll),
                         FeDynamicArray::comparator(&PtMember::compareByName), "name");
    array.setIncludeSelector(
        [](const FeBase& record, const std::any& object) {
            PtGroup* const* group = std::any_cast<PtGroup*>(&object);
            return group && static_cast<const PtMember&>(record).group() == *group;
        },
        "group", true);
    array.setIncludeObject(home);
    auto shown = [&] {
        std::string out;
        for (FeBase* record : array.array()) out += (out.empty() ? "" : " ") + *static_cast<PtMember*>(record)->name();
        return out;
    };
    // Cal comes last although a capital C sorts before small letters by byte value, so the
    // comparison has to ignore case.
    EXPECT_EQ("ann bea Cal", shown());
    bea->setName(std::string("Dee"));
    EXPECT_EQ("ann Cal Dee", shown());
    bea->setValueForKey("name", fe::Value("Aaron"));
    EXPECT_EQ("Aaron ann Cal", shown());
    cal->setGroup(work);
    EXPECT_EQ("Aaron ann", shown());
    member("amy", home);
    EXPECT_EQ("Aaron amy ann", shown());
}

TEST_F(FeDynamicArrayTest, UseOffTheCreatingThreadRaises)
{
    auto array = itemsByAmount();
    std::string reason;
    // The exception is caught inside the thread, because one that left it would end the program.
    // join comes before reason is read, so the two threads do not use it at the same time.
    std::thread([&] {
        try {
            array->count();
        } catch (const fe::Exception& e) {
            reason = e.reason();
        }
    }).join();
    EXPECT_EQ("Only the creating thread can access the database", reason);
}
