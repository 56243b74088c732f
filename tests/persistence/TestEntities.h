/*
 * Declares three linked records that plug into FeBase by overriding its row, link and cascade
 * hooks. Public setters pass through changeValue or an explicit change notice, while the protected
 * overrides do the SQL and the reading of rows. An item points to one tag and keeps an optional
 * list of notes; each note points back to its item. The note's link is the side that is stored, so
 * notes are moved with setItem or addNote, and addingNote and removingNote just keep the lists in
 * step.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FeBase.h"
#include "FeDetachedRecords.h"

// Three small entities written by hand against FeBase's hooks, for testing the base algorithms:
// a tag; an item with a has-one link to a tag and a cached list of notes; a note that belongs to
// an item. A note whose body is "fail" cannot be stored (a CHECK constraint), which lets a test
// make a child's save fail.
class TestItem;

// Call it once on a database without these tables: the statements have no IF NOT EXISTS, so a
// second call fails.
void createTestTables(FeSqlite& database);

class TestTag : public FeBase {
public:
    static const FeEntityClass& entityClass();
    const FeEntityClass& entity() const override { return entityClass(); }

    static TestTag* create(const fe::Dictionary& values = {});
    static TestTag* find(int64_t identifier);
    // Reads from the given database and passes the result to `owner`'s mapping; null when there is
    // no such row.
    static TestTag* find(int64_t identifier, const std::shared_ptr<FeSqlite>& database, FeDetachedRecords& owner);

    const std::optional<std::string>& name() const { return m_name; }
    // The key string must match the property name, since it is what changeValue is told has
    // changed.
    void setName(std::optional<std::string> name) { changeValue(m_name, std::move(name), "name"); }

protected:
    int64_t insertRow(FeSqlite& database) override;
    void replaceRow(FeSqlite& database) override;
    void writeDeletedFlag(FeSqlite& database) override;
    void deleteRow(FeSqlite& database) override;
    bool reloadRow(FeSqlite& database) override;
    void readInitialValues(const fe::Dictionary& values, const FeLinkValues& links) override;
    void readRow(const FeSqliteStatement& statement) override;
    void updateFromStatement(const FeSqliteStatement& statement) override;

public:
    // Binds every field, so it suits only SQL that reaches the class's highest parameter number.
    void bindToStatement(FeSqliteStatement& statement) const override;

private:
    std::optional<std::string> m_name;
};

class TestNote : public FeBase {
public:
    static const FeEntityClass& entityClass();
    const FeEntityClass& entity() const override { return entityClass(); }

    static TestNote* create(const fe::Dictionary& values = {});
    // Leaves out notes flagged as deleted; the result is in identifier order.
    static std::vector<TestNote*> findAllByItemId(int64_t identifier);

    const std::optional<std::string>& body() const { return m_body; }
    void setBody(std::optional<std::string> body) { changeValue(m_body, std::move(body), "body"); }
    // Null for a note that has no item.
    TestItem* item() const { return m_item.get(); }
    // Belongs-to: moves the note between the items' cached lists.
    void setItem(TestItem* item);

    void bindToStatement(FeSqliteStatement& statement) const override;

protected:
    int64_t insertRow(FeSqlite& database) override;
    void replaceRow(FeSqlite& database) override;
    void writeDeletedFlag(FeSqlite& database) override;
    void deleteRow(FeSqlite& database) override;
    bool reloadRow(FeSqlite& database) override;
    void readInitialValues(const fe::Dictionary& values, const FeLinkValues& links) override;
    void readRow(const FeSqliteStatement& statement) override;
    void resolveLinks(const FeSqliteStatement& statement, FeDetachedRecords* owner) override;
    void updateFromStatement(const FeSqliteStatement& statement) override;
    // The pair takes the note out of its item's cached list and puts it back, without changing the
    // link itself.
    void leaveParentLists() override;
    void joinParentLists() override;

private:
    friend class TestItem;
    std::optional<std::string> m_body;
    // Stored as item_id, with 0 for none. Both cached lists must follow whenever it changes, which
    // setItem sees to.
    FeLink<TestItem> m_item;
};

class TestItem : public FeBase {
public:
    static const FeEntityClass& entityClass();
    const FeEntityClass& entity() const override { return entityClass(); }

    static TestItem* create(const fe::Dictionary& values = {});
    static TestItem* find(int64_t identifier);
    // Leaves out items flagged as deleted; itemsWithDeleted() keeps them. Both order by
    // identifier.
    static std::vector<TestItem*> items();
    static std::vector<TestItem*> itemsWithDeleted();

    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeValue(m_name, std::move(name), "name"); }
    double amount() const { return m_amount; }
    void setAmount(double amount) { changeValue(m_amount, amount, "amount"); }
    const std::optional<fe::Date>& stamp() const { return m_stamp; }
    void setStamp(std::optional<fe::Date> stamp) { changeValue(m_stamp, std::move(stamp), "stamp"); }
    const std::optional<fe::Data>& blob() const { return m_blob; }
    void setBlob(std::optional<fe::Data> blob) { changeValue(m_blob, std::move(blob), "blob"); }
    TestTag* tag() const { return m_tag.get(); }
    void setTag(TestTag* tag);
    // Ascending amount: negative when this item's amount is the smaller.
    int compareByAmount(const TestItem& other) const;

    // The cached list of non-deleted notes, loaded on first use.
    std::vector<TestNote*> notes();
    // Tells whether the list is cached, without loading it.
    bool notesLoaded() const { return m_notes.has_value(); }
    // Goes through the note, so its link and both items' lists change together. `note` must not be
    // null.
    void addNote(TestNote* note) { note->setItem(this); }
    // List upkeep for TestNote: these two do not touch the note's link, so calling one directly
    // leaves link and list disagreeing.
    void addingNote(TestNote* note);
    void removingNote(TestNote* note);

    void bindToStatement(FeSqliteStatement& statement) const override;

protected:
    int64_t insertRow(FeSqlite& database) override;
    void replaceRow(FeSqlite& database) override;
    void writeDeletedFlag(FeSqlite& database) override;
    void deleteRow(FeSqlite& database) override;
    bool reloadRow(FeSqlite& database) override;
    void readInitialValues(const fe::Dictionary& values, const FeLinkValues& links) override;
    void readRow(const FeSqliteStatement& statement) override;
    void resolveLinks(const FeSqliteStatement& statement, FeDetachedRecords* owner) override;
    void updateFromStatement(const FeSqliteStatement& statement) override;
    void saveHasOneReferences() override;
    void saveHasManyReferences() override;
    void deleteHasManyReferences() override;
    // Forgets the cached list, while the save, delete and remove hooks walk through it.
    void undeleteHasManyReferences() override;
    void removeHasManyReferences() override;

private:
    // What is in the cache now, empty if it was not loaded; notes() is the one that loads.
    std::vector<TestNote*> cachedNotes() const;

    std::optional<std::string> m_name;
    double m_amount = 0.0;
    std::optional<fe::Date> m_stamp;
    std::optional<fe::Data> m_blob;
    FeLink<TestTag> m_tag;
    // No value means not loaded yet; an empty vector means loaded and without notes. Keep the two
    // apart, or items without notes would be queried each time.
    std::optional<std::vector<FeLink<TestNote>>> m_notes;
};
