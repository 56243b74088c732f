/*
 * Holds the SQL and the list keeping behind three test records. Each class's bindToStatement gives
 * every field a fixed parameter number, and the class's INSERT, REPLACE, UPDATE and DELETE texts
 * use those same numbers. In the other direction, readRow and resolveLinks fill an object from a
 * SELECT's row. The plain find looks among the entity's existing objects before it queries the
 * default database, while the overload with an owner goes straight to the database it is given. An
 * item caches its notes, and TestNote::setItem keeps those caches in step with the note's own
 * link.
 */
#include "TestEntities.h"

#include <algorithm>

#include "FeSqlite.h"
#include "FeSqliteStatement.h"

void createTestTables(FeSqlite& db)
{
    // `integer PRIMARY KEY` makes identifier SQLite's rowid, so an INSERT that leaves it out gets
    // a number, and lastInsertRowId() answers that number.
    db.execute("CREATE TABLE tags (identifier integer PRIMARY KEY, name text, deleted integer, modified integer)");
    // tag_id declares no foreign key, so the 0 that bindToStatement writes for "no tag" can be
    // stored.
    db.execute("CREATE TABLE items (identifier integer PRIMARY KEY, name text, amount real, stamp real, blob blob, "
               "tag_id integer, deleted integer, modified integer)");
    // A NULL body passes the check. 'fail' is refused by INSERT and REPLACE alike, because REPLACE
    // does not resolve a CHECK violation in SQLite.
    db.execute("CREATE TABLE notes (identifier integer PRIMARY KEY, body text CHECK (body IS NULL OR body <> 'fail'), "
               "deleted integer, modified integer, item_id integer)");
}

namespace {

std::shared_ptr<FeSqlite> defaultDb() { return FeSqlite::defaultDatabase(); }

// The SQL must name the record's highest parameter number, because bindToStatement binds them all,
// even those the INSERT leaves out, such as the identifier.
int64_t runInsert(FeSqlite& db, const char* sql, const FeBase& record)
{
    auto statement = db.statement(sql);
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before the binding.
    statement->reset();
    record.bindToStatement(*statement);
    statement->execute();
    // Read straight after the insert: the next insert on this connection would replace the value.
    return db.lastInsertRowId();
}

void runWithRecord(FeSqlite& db, const char* sql, const FeBase& record)
{
    auto statement = db.statement(sql);
    statement->reset();
    record.bindToStatement(*statement);
    statement->execute();
}

// `index` is the parameter number used inside `sql`, which differs by class (2 for a tag, 6 for an
// item). The callers search by primary key, so there is at most one row.
template <class T>
T* findOne(const char* sql, int index, int64_t identifier)
{
    auto statement = defaultDb()->statement(sql);
    statement->bindInt64(identifier, index);
    std::vector<T*> found = statement->mapResults<T>();
    return found.empty() ? nullptr : found.front();
}

}  // namespace

// ---- TestTag

const FeEntityClass& TestTag::entityClass()
{
    // One instance per program, made on the first call. The existing objects that find() consults
    // hang on it, so every caller has to get this same object.
    static const FeEntityClass sClass("Tag", [] { return std::unique_ptr<FeBase>(new TestTag); });
    return sClass;
}

TestTag* TestTag::create(const fe::Dictionary& values) { return static_cast<TestTag*>(entityClass().create(values)); }

// An object already in memory is returned as it stands, unsaved changes included, without a query.
// Rows flagged as deleted are found too, since the SQL does not filter on the flag.
TestTag* TestTag::find(int64_t identifier)
{
    if (FeBase* mapped = entityClass().existingObjects().find(identifier)) return static_cast<TestTag*>(mapped);
    return findOne<TestTag>("SELECT identifier,name,deleted,modified FROM tags WHERE identifier = ?2", 2, identifier);
}

// Skips the existing objects on purpose of its signature: the row is read from `database` and
// mapped with `owner`, so a mapped object of the default database is not returned here.
TestTag* TestTag::find(int64_t identifier, const std::shared_ptr<FeSqlite>& database, FeDetachedRecords& owner)
{
    auto statement = database->statement("SELECT identifier,name,deleted,modified FROM tags WHERE identifier = ?2");
    statement->bindInt64(identifier, 2);
    std::vector<TestTag*> found = statement->mapResultsForSync<TestTag>(owner);
    return found.empty() ? nullptr : found.front();
}

// These numbers are a contract with every SQL text of this class: ?1 name, ?2 identifier, ?3
// deleted, ?4 modified. Changing one here means changing it in each statement.
void TestTag::bindToStatement(FeSqliteStatement& s) const
{
    s.bindText(m_name, 1);
    s.bindInt64(m_identifier, 2);
    s.bindBool(m_deleted, 3);
    s.bindBool(m_modified, 4);
}

// ?2 is left out so that SQLite assigns the identifier.
int64_t TestTag::insertRow(FeSqlite& db)
{
    return runInsert(db, "INSERT INTO tags (name, deleted, modified) VALUES (?1, ?3, ?4)", *this);
}

// REPLACE drops the old row and inserts a new one, so every column must be listed; one left out
// would become NULL.
void TestTag::replaceRow(FeSqlite& db)
{
    runWithRecord(db, "REPLACE INTO tags (identifier, name, deleted, modified) VALUES (?2, ?1, ?3, ?4)", *this);
}

// Writes the flag alone. Other changed fields of the object stay out of the row.
void TestTag::writeDeletedFlag(FeSqlite& db)
{
    auto s = db.statement("UPDATE tags SET deleted = ?3 WHERE identifier = ?2");
    s->bindBool(m_deleted, 3);
    s->bindInt64(m_identifier, 2);
    s->execute();
}

void TestTag::deleteRow(FeSqlite& db)
{
    auto s = db.statement("DELETE FROM tags WHERE identifier = ?2");
    s->bindInt64(m_identifier, 2);
    s->execute();
}

// Answers false, with the fields untouched, when the row no longer exists.
bool TestTag::reloadRow(FeSqlite& db)
{
    auto s = db.statement("SELECT identifier,name,deleted,modified FROM tags WHERE identifier = ?2");
    s->bindInt64(m_identifier, 2);
    if (!s->step()) return false;
    updateFromStatement(*s);
    // Cleared after the setters have run, so that no change they mark outlives the reload.
    m_hasModifiedData = false;
    return true;
}

// Only "name" is taken; a missing key leaves the field at its default and other keys are ignored.
void TestTag::readInitialValues(const fe::Dictionary& values, const FeLinkValues&)
{
    if (auto it = values.find("name"); it != values.end()) m_name = it->second.optionalString();
}

// Assigns the fields directly, without the setters, because a freshly read object has no change to
// report. Columns are looked up by name, so the SELECT must contain each of them.
void TestTag::readRow(const FeSqliteStatement& s)
{
    m_identifier = s.int64Value(s.selectIndexForProperty("identifier"));
    m_name = s.textValue(s.selectIndexForProperty("name"));
    m_deleted = s.boolValue(s.selectIndexForProperty("deleted"));
    m_modified = s.boolValue(s.selectIndexForProperty("modified"));
}

// Uses the setters, unlike readRow, so a refresh of a live object goes through changeValue. The
// identifier is left alone.
void TestTag::updateFromStatement(const FeSqliteStatement& s)
{
    setName(s.textValue(s.selectIndexForProperty("name")));
    setDeleted(s.boolValue(s.selectIndexForProperty("deleted")));
    setModified(s.boolValue(s.selectIndexForProperty("modified")));
}

// ---- TestNote

namespace {
constexpr const char* kNoteColumns = "SELECT identifier,body,deleted,modified,item_id FROM notes";
}

const FeEntityClass& TestNote::entityClass()
{
    static const FeEntityClass sClass("Note", [] { return std::unique_ptr<FeBase>(new TestNote); });
    return sClass;
}

TestNote* TestNote::create(const fe::Dictionary& values) { return static_cast<TestNote*>(entityClass().create(values)); }

// The identifier order here becomes the order of an item's cached list when it is first loaded.
std::vector<TestNote*> TestNote::findAllByItemId(int64_t identifier)
{
    auto s = defaultDb()->statement(std::string(kNoteColumns) + " WHERE item_id = ?5 AND deleted = 0 ORDER BY identifier");
    s->bindInt64(identifier, 5);
    return s->mapResults<TestNote>();
}

// Takes the old item before the link is overwritten, since it is needed afterwards to remove the
// note from that item's list. Setting the same item again changes nothing; null detaches the note
// and only the removal runs.
void TestNote::setItem(TestItem* item)
{
    TestItem* old = m_item.get();
    if (old == item) return;
    willChangeValueForKey("item");
    m_item = item;
    markChanged();
    didChangeValueForKey("item");
    if (old) old->removingNote(this);
    if (item) item->addingNote(this);
}

void TestNote::bindToStatement(FeSqliteStatement& s) const
{
    s.bindText(m_body, 1);
    s.bindInt64(m_identifier, 2);
    s.bindBool(m_deleted, 3);
    s.bindBool(m_modified, 4);
    TestItem* item = m_item.get();
    // A note without an item stores 0 in item_id.
    s.bindInt64(item ? item->identifier() : 0, 5);
}

int64_t TestNote::insertRow(FeSqlite& db)
{
    return runInsert(db, "INSERT INTO notes (body, deleted, modified, item_id) VALUES (?1, ?3, ?4, ?5)", *this);
}

void TestNote::replaceRow(FeSqlite& db)
{
    runWithRecord(db, "REPLACE INTO notes (identifier, body, deleted, modified, item_id) VALUES (?2, ?1, ?3, ?4, ?5)", *this);
}

void TestNote::writeDeletedFlag(FeSqlite& db)
{
    auto s = db.statement("UPDATE notes SET deleted = ?3 WHERE identifier = ?2");
    s->bindBool(m_deleted, 3);
    s->bindInt64(m_identifier, 2);
    s->execute();
}

void TestNote::deleteRow(FeSqlite& db)
{
    auto s = db.statement("DELETE FROM notes WHERE identifier = ?2");
    s->bindInt64(m_identifier, 2);
    s->execute();
}

bool TestNote::reloadRow(FeSqlite& db)
{
    auto s = db.statement(std::string(kNoteColumns) + " WHERE identifier = ?2");
    s->bindInt64(m_identifier, 2);
    if (!s->step()) return false;
    updateFromStatement(*s);
    m_hasModifiedData = false;
    return true;
}

void TestNote::readInitialValues(const fe::Dictionary& values, const FeLinkValues&)
{
    if (auto it = values.find("body"); it != values.end()) m_body = it->second.optionalString();
}

void TestNote::readRow(const FeSqliteStatement& s)
{
    m_identifier = s.int64Value(s.selectIndexForProperty("identifier"));
    m_body = s.textValue(s.selectIndexForProperty("body"));
    m_deleted = s.boolValue(s.selectIndexForProperty("deleted"));
    m_modified = s.boolValue(s.selectIndexForProperty("modified"));
}

// With an owner the link is not followed and m_item stays as it is. Without one, the item comes
// from memory or the default database.
void TestNote::resolveLinks(const FeSqliteStatement& s, FeDetachedRecords* owner)
{
    int64_t itemId = s.int64Value(s.selectIndexForProperty("item_id"));
    if (!owner) m_item = TestItem::find(itemId);
}

void TestNote::updateFromStatement(const FeSqliteStatement& s)
{
    setBody(s.textValue(s.selectIndexForProperty("body")));
    setDeleted(s.boolValue(s.selectIndexForProperty("deleted")));
    setModified(s.boolValue(s.selectIndexForProperty("modified")));
}

// Leaves m_item set, which is what lets joinParentLists find the same item again later.
void TestNote::leaveParentLists()
{
    if (TestItem* item = m_item.get()) item->removingNote(this);
}

void TestNote::joinParentLists()
{
    if (TestItem* item = m_item.get()) item->addingNote(this);
}

// ---- TestItem

namespace {
constexpr const char* kItemColumns = "SELECT identifier,name,amount,stamp,blob,tag_id,deleted,modified FROM items";
}

const FeEntityClass& TestItem::entityClass()
{
    static const FeEntityClass sClass("Item", [] { return std::unique_ptr<FeBase>(new TestItem); });
    return sClass;
}

TestItem* TestItem::create(const fe::Dictionary& values) { return static_cast<TestItem*>(entityClass().create(values)); }

// The temporary string behind c_str() lives until the end of the full expression, so it is still
// valid while findOne runs.
TestItem* TestItem::find(int64_t identifier)
{
    if (FeBase* mapped = entityClass().existingObjects().find(identifier)) return static_cast<TestItem*>(mapped);
    return findOne<TestItem>((std::string(kItemColumns) + " WHERE identifier = ?6").c_str(), 6, identifier);
}

std::vector<TestItem*> TestItem::items()
{
    return FeBase::findAll<TestItem>(std::string(kItemColumns) + " WHERE deleted = 0 ORDER BY identifier");
}

std::vector<TestItem*> TestItem::itemsWithDeleted()
{
    return FeBase::findAll<TestItem>(std::string(kItemColumns) + "  ORDER BY identifier");
}

void TestItem::setTag(TestTag* tag)
{
    if (m_tag.get() == tag) return;
    willChangeValueForKey("tag");
    m_tag = tag;
    markChanged();
    didChangeValueForKey("tag");
}

// 2 against 5 gives -1, 5 against 2 gives 1. If either amount is NaN both comparisons fail and the
// answer is 0.
int TestItem::compareByAmount(const TestItem& other) const
{
    if (m_amount < other.m_amount) return -1;
    return m_amount > other.m_amount ? 1 : 0;
}

// Does not load: an unloaded list gives an empty result. The pointers are copied out, so a caller
// can loop over them while removingNote erases from m_notes.
std::vector<TestNote*> TestItem::cachedNotes() const
{
    std::vector<TestNote*> out;
    if (m_notes)
        for (const FeLink<TestNote>& link : *m_notes)
            if (TestNote* note = link.get()) out.push_back(note);
    return out;
}

std::vector<TestNote*> TestItem::notes()
{
    if (!m_notes) {
        // Created before the query, so an item without any notes also counts as loaded and is not
        // queried again.
        m_notes.emplace();
        for (TestNote* note : TestNote::findAllByItemId(m_identifier)) m_notes->push_back(note);
    }
    return cachedNotes();
}

// Loads the list first, because the note has to join the stored ones. That query may already
// return this note, hence the search before appending.
void TestItem::addingNote(TestNote* note)
{
    notes();
    if (std::find(m_notes->begin(), m_notes->end(), FeLink<TestNote>(note)) == m_notes->end()) m_notes->push_back(note);
}

// An unloaded list needs no change; it will be read from the table when first asked for.
void TestItem::removingNote(TestNote* note)
{
    if (!m_notes) return;
    m_notes->erase(std::remove(m_notes->begin(), m_notes->end(), FeLink<TestNote>(note)), m_notes->end());
}

// Eight parameters, with the identifier at ?6, not ?2 as in the other two classes.
void TestItem::bindToStatement(FeSqliteStatement& s) const
{
    s.bindText(m_name, 1);
    s.bindDouble(m_amount, 2);
    s.bindDate(m_stamp, 3);
    s.bindData(m_blob, 4);
    TestTag* tag = m_tag.get();
    s.bindInt64(tag ? tag->identifier() : 0, 5);
    s.bindInt64(m_identifier, 6);
    s.bindBool(m_deleted, 7);
    s.bindBool(m_modified, 8);
}

int64_t TestItem::insertRow(FeSqlite& db)
{
    return runInsert(db, "INSERT INTO items (name, amount, stamp, blob, tag_id, deleted, modified) VALUES (?1, ?2, ?3, ?4, ?5, ?7, ?8)", *this);
}

void TestItem::replaceRow(FeSqlite& db)
{
    runWithRecord(db,
                  "REPLACE INTO items (identifier, name, amount, stamp, blob, tag_id, deleted, modified) "
                  "VALUES (?6, ?1, ?2, ?3, ?4, ?5, ?7, ?8)",
                  *this);
}

void TestItem::writeDeletedFlag(FeSqlite& db)
{
    auto s = db.statement("UPDATE items SET deleted = ?7 WHERE identifier = ?6");
    s->bindBool(m_deleted, 7);
    s->bindInt64(m_identifier, 6);
    s->execute();
}

void TestItem::deleteRow(FeSqlite& db)
{
    auto s = db.statement("DELETE FROM items WHERE identifier = ?6");
    s->bindInt64(m_identifier, 6);
    s->execute();
}

bool TestItem::reloadRow(FeSqlite& db)
{
    auto s = db.statement(std::string(kItemColumns) + " WHERE identifier = ?6");
    s->bindInt64(m_identifier, 6);
    if (!s->step()) return false;
    updateFromStatement(*s);
    m_hasModifiedData = false;
    return true;
}

void TestItem::readInitialValues(const fe::Dictionary& values, const FeLinkValues&)
{
    if (auto it = values.find("name"); it != values.end()) m_name = it->second.optionalString();
    if (auto it = values.find("amount"); it != values.end()) m_amount = it->second.toDouble();
}

void TestItem::readRow(const FeSqliteStatement& s)
{
    m_identifier = s.int64Value(s.selectIndexForProperty("identifier"));
    m_name = s.textValue(s.selectIndexForProperty("name"));
    m_amount = s.doubleValue(s.selectIndexForProperty("amount"));
    m_stamp = s.dateValue(s.selectIndexForProperty("stamp"));
    m_blob = s.dataValue(s.selectIndexForProperty("blob"));
    m_deleted = s.boolValue(s.selectIndexForProperty("deleted"));
    m_modified = s.boolValue(s.selectIndexForProperty("modified"));
}

// With an owner, the tag is read from the statement's own database and given the same owner, so an
// item from another database does not get a tag from the default one.
void TestItem::resolveLinks(const FeSqliteStatement& s, FeDetachedRecords* owner)
{
    int64_t tagId = s.int64Value(s.selectIndexForProperty("tag_id"));
    m_tag = owner ? TestTag::find(tagId, s.database(), *owner) : TestTag::find(tagId);
}

// tag_id is not read, so a reload leaves the tag link unchanged.
void TestItem::updateFromStatement(const FeSqliteStatement& s)
{
    setName(s.textValue(s.selectIndexForProperty("name")));
    setAmount(s.doubleValue(s.selectIndexForProperty("amount")));
    setStamp(s.dateValue(s.selectIndexForProperty("stamp")));
    setBlob(s.dataValue(s.selectIndexForProperty("blob")));
    setDeleted(s.boolValue(s.selectIndexForProperty("deleted")));
    setModified(s.boolValue(s.selectIndexForProperty("modified")));
}

// bindToStatement writes the tag's identifier, and a new tag gets one only by being saved, so this
// has to precede writing the item's row.
void TestItem::saveHasOneReferences()
{
    if (TestTag* tag = m_tag.get()) tag->save();
}

// The reverse of the tag's case: each note stores this item's identifier, so the item's row must
// exist first.
void TestItem::saveHasManyReferences()
{
    for (TestNote* note : cachedNotes()) note->save();
}

void TestItem::deleteHasManyReferences()
{
    for (TestNote* note : cachedNotes()) note->deleteRecord();
}

// Drops the cache instead of changing notes, so the next notes() call reads the non-deleted ones
// afresh.
void TestItem::undeleteHasManyReferences()
{
    m_notes.reset();
}

void TestItem::removeHasManyReferences()
{
    for (TestNote* note : cachedNotes()) note->remove();
}
