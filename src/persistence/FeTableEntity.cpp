/*
 * Implements stored records generically: each operation walks the field descriptions of the
 * record's table and acts by field role, so an entity needs no code of its own here. Finders run a
 * SELECT on the default database and return identity-mapped records, while the overload with an
 * owner reads detached ones from a given database. Links live in the child record; setLinkForKey
 * changes one and then keeps the parents' cached child lists in step. Those lists are read on
 * first use and marked loaded, and the cascades for saving, deleting, undeleting and removing walk
 * them or the rows behind them.
 */
#include "FeTableEntity.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeIdentityMap.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"

namespace {

// Binds the one search value of a finder by the field's type. A value that holds no text, date or
// data where the field needs it binds nothing, so the parameter stays NULL.
void bindFinderValue(FeSqliteStatement& s, const FeField& f, const fe::Value& value)
{
    switch (f.type) {
    case FeFieldType::Text:
        // Text goes through escapeLike here, so callers pass it plain; escaping it beforehand
        // would do so twice.
        if (const std::string* text = value.string()) s.bindText(FeEntityTable::escapeLike(*text), f.parameter);
        break;
    case FeFieldType::Int: s.bindInt(value.toInt(), f.parameter); break;
    case FeFieldType::Int64:
    // A link is searched by its target's identifier, which is how loadChildren finds the rows of
    // one parent.
    case FeFieldType::Link: s.bindInt64(value.toInt64(), f.parameter); break;
    case FeFieldType::Bool: s.bindBool(value.toBool(), f.parameter); break;
    case FeFieldType::Double: s.bindDouble(value.toDouble(), f.parameter); break;
    case FeFieldType::Date:
        if (const fe::Date* date = value.date()) s.bindDate(*date, f.parameter);
        break;
    case FeFieldType::Data:
        if (const fe::Data* data = value.data()) s.bindData(*data, f.parameter);
        break;
    }
}

// No link is 0, the same number that resolveLinks reads as no link, so a missing target survives
// writing and reading.
int64_t identifierOf(const FeTableEntity* record) { return record ? record->identifier() : 0; }

template <class N>
int compareNumbers(N a, N b)
{
    // Compares instead of subtracting, since the difference of two int64 values can overflow. It
    // needs only the less-than operator, so it serves bools too.
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// ---- Key-value access

fe::Value FeTableEntity::valueForKey(std::string_view key) const
{
    const FeField& f = table().field(key);
    switch (f.role) {
    case FeFieldRole::Identifier: return fe::Value(static_cast<long long>(m_identifier));
    case FeFieldRole::Deleted: return fe::Value(m_deleted);
    case FeFieldRole::Modified: return fe::Value(m_modified);
    case FeFieldRole::HasOne:
    // A link reads as its target's identifier, or 0 without a target; linkForKey gives the record
    // itself.
    case FeFieldRole::BelongsTo: return fe::Value(static_cast<long long>(identifierOf(f.linkGet(*this))));
    case FeFieldRole::Attribute: break;
    }
    return f.get(*this);
}

void FeTableEntity::setValueForKey(std::string_view key, const fe::Value& value)
{
    const FeField& f = table().field(key);
    switch (f.role) {
    case FeFieldRole::Identifier: FE_RAISE_INCONSISTENCY("identifier is set only by saving");
    // The flags go through their setters instead of being written to the members directly.
    case FeFieldRole::Deleted: setDeleted(value.toBool()); return;
    case FeFieldRole::Modified: setModified(value.toBool()); return;
    case FeFieldRole::HasOne:
    // A bare number cannot keep both sides of a relationship in step, so links are refused here
    // and must be set as records.
    case FeFieldRole::BelongsTo: FE_RAISE_INCONSISTENCY("the link %s is set with setLinkForKey", f.key.c_str());
    case FeFieldRole::Attribute: f.set(*this, value, f.key.c_str()); return;
    }
}

FeTableEntity* FeTableEntity::linkForKey(std::string_view key) const
{
    const FeField& f = table().field(key);
    FE_ASSERT(f.isLink(), "%s is not a link of %s", f.key.c_str(), table().name().c_str());
    return f.linkGet(*this);
}

void FeTableEntity::setLinkForKey(std::string_view key, FeTableEntity* target)
{
    const FeField& f = table().field(key);
    FE_ASSERT(f.isLink(), "%s is not a link of %s", f.key.c_str(), table().name().c_str());
    FeTableEntity* old = f.linkGet(*this);
    // Setting the same target again does nothing: no notification, no change mark, and no work on
    // the parents' lists.
    if (old == target) return;
    willChangeValueForKey(f.key);
    // The link changes between the will-change and did-change calls, so observers can see the
    // value on both sides of the change.
    f.linkAssign(*this, target);
    markChanged();
    didChangeValueForKey(f.key);
    didChangeKey(f.key);
    // The lists are adjusted only after the link has changed, because addingChild may load the new
    // parent's list, and loadChildren keeps a child only if its link already names that parent. A
    // child moving from parent 3 to 5 leaves the list of 3, if loaded, and joins the list of 5.
    if (f.role == FeFieldRole::BelongsTo) {
        if (old) old->removingChild(f.inverse, this);
        if (target) target->addingChild(f.inverse, this);
    }
}

int FeTableEntity::compareByKey(std::string_view key, const FeTableEntity& other) const
{
    const FeField& f = table().field(key);
    switch (f.role) {
    case FeFieldRole::Identifier: return compareNumbers(m_identifier, other.m_identifier);
    case FeFieldRole::Deleted: return compareNumbers(m_deleted, other.m_deleted);
    case FeFieldRole::Modified: return compareNumbers(m_modified, other.m_modified);
    case FeFieldRole::HasOne:
    // Links are ordered by target identifier, with a missing target counting as 0, not by anything
    // the target contains.
    case FeFieldRole::BelongsTo: return compareNumbers(identifierOf(f.linkGet(*this)), identifierOf(f.linkGet(other)));
    case FeFieldRole::Attribute: break;
    }
    return f.compare(*this, other);
}

// ---- Child lists

std::vector<FeTableEntity*> FeTableEntity::cached(const FeChildren& children)
{
    // Returns a separate vector, so callers can save, delete or remove children while the list
    // itself changes. Links that no longer hold a record are skipped.
    std::vector<FeTableEntity*> out;
    out.reserve(children.m_items.size());
    for (const FeLink<FeTableEntity>& link : children.m_items)
        if (FeTableEntity* child = link.get()) out.push_back(child);
    return out;
}

void FeTableEntity::loadChildren(const FeChildList& list)
{
    FeChildren& children = list.cache(*this);
    // A loaded list is not read again, which keeps children added in memory that have no row yet.
    if (children.m_loaded) return;
    std::vector<FeTableEntity*> found = findAllBy(list.childTable(), list.belongsTo, fe::Value(static_cast<long long>(m_identifier)));
    // A child moved to another parent and not saved yet still has its row here; it is in that
    // parent's list, not in this one.
    const FeField& link = list.childTable().field(list.belongsTo);
    // The pointer comparison works because the finder returns identity-mapped records: a child's
    // link and this parent are the same object when they match.
    children.m_items.clear();
    for (FeTableEntity* child : found)
        if (link.linkGet(*child) == this) children.m_items.emplace_back(child);
    // Set last, so if the query raises, the list stays unloaded and the next call tries again.
    children.m_loaded = true;
}

// Fills the same child list of many parents with a few queries instead of one for each parent.
// Null parents and new records are passed over, and lists already loaded are left as they are,
// since they may hold unsaved changes.
void FeTableEntity::loadChildrenOf(const std::vector<FeTableEntity*>& parents, std::string_view key)
{
    const FeChildList* list = nullptr;
    std::vector<FeTableEntity*> pending;
    for (FeTableEntity* parent : parents) {
        if (parent == nullptr || parent->newRecord()) continue;
        const FeChildList& own = parent->table().childList(key);
        // One child table and one link column serve the whole batch, so parents from different
        // tables cannot be mixed.
        FE_ASSERT(list == nullptr || list == &own, "loadChildrenOf needs parents of one table");
        list = &own;
        if (!own.cache(*parent).m_loaded) pending.push_back(parent);
    }
    // Also covers the case where no parent set the list pointer, which is dereferenced just below.
    if (pending.empty()) return;
    const FeEntityTable& childTable = list->childTable();
    const std::string& column = childTable.field(list->belongsTo).column;
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    // Identifiers are integers written by this code, so the list is part of the text; the same
    // condition and order as the one-parent finder.
    constexpr size_t kParentsPerQuery = 500;
    // Parents are taken in slices to bound the length of the SQL text: 1200 pending parents need
    // three queries, for 500, 500 and 200.
    for (size_t start = 0; start < pending.size(); start += kParentsPerQuery) {
        const size_t end = std::min(pending.size(), start + kParentsPerQuery);
        std::string identifiers;
        // Identifiers 4, 7 and 9 become "4,7,9".
        for (size_t i = start; i < end; ++i) identifiers += (i == start ? "" : ",") + std::to_string(pending[i]->identifier());
        auto s = db->statement("SELECT " + childTable.selectList() + " FROM " + childTable.tableName() + " WHERE " + column +
                               " IN (" + identifiers + ") AND deleted = 0 ORDER BY identifier");
        s->reset();
        std::unordered_map<int64_t, std::vector<FeTableEntity*>> byParent;
        for (FeBase* record : s->mapResults(childTable)) {
            auto* child = static_cast<FeTableEntity*>(record);
            // Groups by the link the child holds in memory, not by the parent in its row. A child
            // moved elsewhere but not yet saved therefore does not land in its old parent's list,
            // as in loadChildren.
            if (FeTableEntity* parent = child->linkForKey(list->belongsTo)) byParent[parent->identifier()].push_back(child);
        }
        for (size_t i = start; i < end; ++i) {
            FeChildren& children = list->cache(*pending[i]);
            // The lookup creates an empty entry for a parent without children, so that parent gets
            // an empty list marked loaded and is not queried again.
            const std::vector<FeTableEntity*>& found = byParent[pending[i]->identifier()];
            children.m_items.assign(found.begin(), found.end());
            children.m_loaded = true;
        }
    }
}

std::vector<FeTableEntity*> FeTableEntity::childrenForKey(std::string_view key)
{
    const FeChildList& list = table().childList(key);
    loadChildren(list);
    return cached(list.cache(*this));
}

// Queries on each call and leaves the cached list alone. It goes by the parent stored in the rows,
// so a child that was never saved is not in the result.
std::vector<FeTableEntity*> FeTableEntity::childrenWithDeletedForKey(std::string_view key)
{
    const FeChildList& list = table().childList(key);
    return findAllWithDeletedBy(list.childTable(), list.belongsTo, fe::Value(static_cast<long long>(m_identifier)));
}

bool FeTableEntity::childrenLoaded(std::string_view key) const
{
    const FeChildList& list = table().childList(key);
    // The cast is needed because cache() takes a mutable record; only the flag is read, and
    // nothing is loaded.
    return list.cache(const_cast<FeTableEntity&>(*this)).m_loaded;
}

// Works through the child's link, so setLinkForKey marks the child changed and updates the lists
// of both its old and new parent. The child must not be null.
void FeTableEntity::addChild(std::string_view key, FeTableEntity* child)
{
    child->setLinkForKey(table().childList(key).belongsTo, this);
}

void FeTableEntity::removeChild(std::string_view key, FeTableEntity* child)
{
    child->setLinkForKey(table().childList(key).belongsTo, nullptr);
}

void FeTableEntity::addingChild(std::string_view key, FeTableEntity* child)
{
    const FeChildList& list = table().childList(key);
    // The list is loaded before the child is added. Added to an unloaded list, a child without a
    // row would be lost when a later load clears and refills it.
    loadChildren(list);
    FeChildren& children = list.cache(*this);
    // The load just above may already have brought the child in, and joinParentLists may offer one
    // that never left, so duplicates are turned away here.
    for (const FeLink<FeTableEntity>& link : children.m_items)
        if (link.get() == child) return;
    children.m_items.emplace_back(child);
}

void FeTableEntity::removingChild(std::string_view key, FeTableEntity* child)
{
    FeChildren& children = table().childList(key).cache(*this);
    // An unloaded list needs no removal: when it is loaded later, loadChildren checks each child's
    // current link.
    if (!children.m_loaded) return;
    auto& items = children.m_items;
    // Entries that no longer hold a record are swept out in the same pass.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [child](const FeLink<FeTableEntity>& link) { return link.get() == child || !link; }),
                items.end());
}

// ---- Description

std::string FeTableEntity::describe(bool withLinks) const
{
    // Builds the text in two parts: the record's own values, then its links and child lists if
    // asked. Related records are described without their links, because parent and child point at
    // each other and the recursion would not end.
    std::string out;
    auto append = [&out](const std::string& part) {
        if (!out.empty()) out += ", ";
        out += part;
    };
    for (const FeField& f : table().fields()) {
        switch (f.role) {
        case FeFieldRole::Identifier:
            append(f.key + ": " + fe::format("%llu", static_cast<unsigned long long>(m_identifier)));
            break;
        case FeFieldRole::Deleted:
        case FeFieldRole::Modified: break;
        case FeFieldRole::Attribute: append(f.key + ": " + f.describe(*this)); break;
        case FeFieldRole::HasOne:
        case FeFieldRole::BelongsTo: break;
        }
    }
    append(fe::format("deleted: %i, modified: %i", m_deleted ? 1 : 0, m_modified ? 1 : 0));
    if (!withLinks) return out;
    for (const FeField& f : table().fields()) {
        if (!f.isLink()) continue;
        FeTableEntity* target = f.linkGet(*this);
        append("_" + f.key + ": " + (target ? target->describe(false) : std::string("(null)")));
    }
    for (const FeChildList& list : table().childLists()) {
        const FeChildren& children = list.cache(const_cast<FeTableEntity&>(*this));
        // An unloaded list is shown as (null) instead of being loaded, so describing a record runs
        // no query for its children.
        if (!children.m_loaded) {
            append("_" + list.key + ": (null)");
            continue;
        }
        std::string items;
        for (FeTableEntity* child : cached(children)) items += (items.empty() ? "" : ", ") + child->describe(false);
        append("_" + list.key + ": (" + items + ")");
    }
    return out;
}

std::string FeTableEntity::description() const { return describe(true); }

// ---- Rows

void FeTableEntity::bindToStatement(FeSqliteStatement& s) const
{
    // Each value goes to the parameter number its field names, so the table's SQL and its field
    // list must agree. A link is written as the target's identifier, so targets must have their
    // identifiers before this runs; saveHasOneReferences sees to that.
    for (const FeField& f : table().fields()) {
        switch (f.role) {
        case FeFieldRole::Identifier: s.bindInt64(m_identifier, f.parameter); break;
        case FeFieldRole::Deleted: s.bindBool(m_deleted, f.parameter); break;
        case FeFieldRole::Modified: s.bindBool(m_modified, f.parameter); break;
        case FeFieldRole::Attribute: f.bind(*this, s, f.parameter); break;
        case FeFieldRole::HasOne:
        case FeFieldRole::BelongsTo: s.bindInt64(identifierOf(f.linkGet(*this)), f.parameter); break;
        }
    }
}

int64_t FeTableEntity::insertRow(FeSqlite& db)
{
    auto s = db.statement(table().insertSql());
    s->reset();
    bindToStatement(*s);
    s->execute();
    // SQLite keeps one last row id per connection, so it is read before any other insert can
    // replace it. The new identifier is only returned; the record's own is not set here.
    return db.lastInsertRowId();
}

void FeTableEntity::replaceRow(FeSqlite& db)
{
    auto s = db.statement(table().replaceSql());
    s->reset();
    bindToStatement(*s);
    s->bindInt64(m_identifier, table().identifierParameter());
    s->execute();
}

// Writes only the deleted flag. Other unsaved changes stay in memory and do not reach the row.
void FeTableEntity::writeDeletedFlag(FeSqlite& db)
{
    auto s = db.statement(table().updateDeletedSql());
    s->reset();
    s->bindBool(m_deleted, table().deletedParameter());
    s->bindInt64(m_identifier, table().identifierParameter());
    s->execute();
}

// Removes the row for good, unlike writeDeletedFlag, which keeps it; the record in memory is not
// changed here.
void FeTableEntity::deleteRow(FeSqlite& db)
{
    auto s = db.statement(table().deleteSql());
    s->reset();
    s->bindInt64(m_identifier, table().identifierParameter());
    s->execute();
}

bool FeTableEntity::reloadRow(FeSqlite& db)
{
    const FeEntityTable& t = table();
    auto s = db.statement(t.findSql());
    s->reset();
    s->bindInt64(m_identifier, t.identifierParameter());
    // Without a row the record keeps its values, and the caller learns of it from the false
    // result.
    if (!s->step()) return false;
    // This call clears m_hasModifiedData, so the link check has to follow it. If the record was
    // moved from parent 3 to 5 in memory and the row still says 3, the flag ends up true.
    updateFromStatement(*s);
    // Links are kept; where the row names another target, the record must be written again.
    m_hasModifiedData = linksDifferFromRow(*s);
    return true;
}

void FeTableEntity::readInitialValues(const fe::Dictionary& values, const FeLinkValues& links)
{
    // A null value counts as missing, so an attribute given as null still receives its default, if
    // the field has one.
    auto present = [&values](const std::string& key) -> const fe::Value* {
        auto it = values.find(key);
        return it == values.end() || it->second.isNull() ? nullptr : &it->second;
    };
    for (const FeField& f : table().fields()) {
        const fe::Value* value = present(f.key);
        switch (f.role) {
        case FeFieldRole::Identifier:
            if (value) m_identifier = value->toInt64();
            break;
        case FeFieldRole::Deleted:
            if (value) m_deleted = value->toBool();
            break;
        case FeFieldRole::Modified:
            if (value) m_modified = value->toBool();
            break;
        case FeFieldRole::Attribute:
            if (value)
                f.assign(*this, *value);
            else if (f.makeDefault)
                f.assign(*this, f.makeDefault());
            break;
        case FeFieldRole::HasOne:
        case FeFieldRole::BelongsTo:
            // Set directly: a new record does not join its parent's loaded list.
            if (const fe::Value* id = present(f.key + "Id")) {
                // The number under the key plus "Id" wins over an entry in links: for a field
                // named owner, ownerId = 7 links record 7, and ownerId = 0 leaves the link empty
                // even if links holds an owner.
                int64_t identifier = id->toInt64();
                f.linkAssign(*this, identifier ? find(f.target(), identifier) : nullptr);
            } else if (auto it = links.find(f.key); it != links.end() && it->second) {
                // The cast is unchecked, so links must hold table-based records of the field's
                // target type.
                f.linkAssign(*this, static_cast<FeTableEntity*>(it->second));
            }
            break;
        }
    }
}

void FeTableEntity::readRow(const FeSqliteStatement& s)
{
    const FeEntityTable& t = table();
    // The indexes run parallel to the fields: indexes[i] is the result column of fields()[i]. A
    // column absent from the result has index -1, which reads as 0 or false for the identifier and
    // flags.
    const std::vector<int>& indexes = s.columnIndexes(&t, t.columns());
    for (size_t i = 0; i < t.fields().size(); ++i) {
        const FeField& f = t.fields()[i];
        switch (f.role) {
        case FeFieldRole::Identifier: m_identifier = s.int64Value(indexes[i]); break;
        case FeFieldRole::Deleted: m_deleted = s.boolValue(indexes[i]); break;
        case FeFieldRole::Modified: m_modified = s.boolValue(indexes[i]); break;
        case FeFieldRole::Attribute: f.read(*this, s, indexes[i]); break;
        // Links are left to resolveLinks, because finding a target may run further queries.
        case FeFieldRole::HasOne:
        case FeFieldRole::BelongsTo: break;
        }
    }
}

// Turns the identifiers in the row's link columns into records. With an owner, targets are
// detached records read from the statement's own database; without one they come from the default
// database. An identifier with no matching row gives an empty link.
void FeTableEntity::resolveLinks(const FeSqliteStatement& s, FeDetachedRecords* owner)
{
    const FeEntityTable& t = table();
    const std::vector<int>& indexes = s.columnIndexes(&t, t.columns());
    for (size_t i = 0; i < t.fields().size(); ++i) {
        const FeField& f = t.fields()[i];
        if (!f.isLink()) continue;
        int64_t identifier = s.int64Value(indexes[i]);
        FeTableEntity* target = nullptr;
        // No row has identifier 0: it is no link, and costs no query.
        if (identifier != 0) target = owner ? find(f.target(), identifier, s.database(), *owner) : find(f.target(), identifier);
        f.linkAssign(*this, target);
    }
}

// Refreshes a record already in memory from its row: attributes and the two flags, but not the
// identifier or the links.
void FeTableEntity::updateFromStatement(const FeSqliteStatement& s)
{
    const FeEntityTable& t = table();
    const std::vector<int>& indexes = s.columnIndexes(&t, t.columns());
    // If the result lacks a flag's column, the index stays -1 and the flag reads as false.
    int deletedColumn = -1;
    int modifiedColumn = -1;
    for (size_t i = 0; i < t.fields().size(); ++i) {
        const FeField& f = t.fields()[i];
        if (f.role == FeFieldRole::Attribute) f.update(*this, s, indexes[i], f.key.c_str());
        if (f.role == FeFieldRole::Deleted) deletedColumn = indexes[i];
        if (f.role == FeFieldRole::Modified) modifiedColumn = indexes[i];
    }
    setDeleted(s.boolValue(deletedColumn));
    setModified(s.boolValue(modifiedColumn));
    // Cleared after the updates above, so no change mark they may set is left on a record that now
    // matches its row.
    m_hasModifiedData = false;
}

// Tells whether a link in memory needs writing. If the row says 42 and the link is empty, the
// answer depends on record 42: if it exists, the link was taken away in memory and differs; if
// not, it could never be resolved and counts as unchanged.
bool FeTableEntity::linksDifferFromRow(const FeSqliteStatement& s) const
{
    const FeEntityTable& t = table();
    const std::vector<int>& indexes = s.columnIndexes(&t, t.columns());
    for (size_t i = 0; i < t.fields().size(); ++i) {
        const FeField& f = t.fields()[i];
        if (!f.isLink()) continue;
        const int64_t stored = s.int64Value(indexes[i]);
        FeTableEntity* target = f.linkGet(*this);
        if (stored == identifierOf(target)) continue;
        // A row naming a record that does not exist was read as no link: that is no change.
        if (target == nullptr && find(f.target(), stored) == nullptr) continue;
        return true;
    }
    return false;
}

// ---- Relationships

void FeTableEntity::saveHasOneReferences()
{
    // Targets are saved before this record's own row is written, since bindToStatement stores
    // their identifiers. Has-one targets are saved each time.
    for (const FeField& f : table().fields()) {
        if (!f.isLink()) continue;
        FeTableEntity* target = f.linkGet(*this);
        if (!target) continue;
        // A belongs-to parent is saved only while it has no row, so that its identifier is real.
        if (f.role == FeFieldRole::HasOne || target->newRecord()) target->save();
    }
}

void FeTableEntity::saveHasManyReferences()
{
    for (const FeChildList& list : table().childLists()) {
        const FeChildren& children = list.cache(*this);
        // Only loaded lists are walked, so saving a record does not read its children from the
        // database.
        if (!children.m_loaded) continue;
        for (FeTableEntity* child : cached(children)) child->save();
    }
}

void FeTableEntity::deleteHasManyReferences()
{
    for (const FeChildList& list : table().childLists()) {
        // Children that were never loaded are deleted too.
        loadChildren(list);
        // Walks a copy, since deleting a child may take it out of this very list. Children already
        // deleted are passed over.
        for (FeTableEntity* child : cached(list.cache(*this)))
            if (!child->isDeleted()) child->deleteRecord();
    }
}

void FeTableEntity::undeleteHasManyReferences()
{
    for (const FeChildList& list : table().childLists()) {
        FeChildren& children = list.cache(*this);
        // The cached list is dropped, so the next childrenForKey reads the rows afresh instead of
        // showing the list left by the deletion.
        children.m_items.clear();
        children.m_loaded = false;
        for (FeTableEntity* child : childrenWithDeletedForKey(list.key)) child->save();
    }
}

void FeTableEntity::removeHasManyReferences()
{
    for (const FeChildList& list : table().childLists()) {
        // Joins two sources: the cached list supplies children that have no row yet, and the rows
        // supply deleted children and those never loaded. With A and a new B cached, and rows for
        // A and a deleted C, the result is A, B and C. The search below keeps A from being removed
        // twice.
        std::vector<FeTableEntity*> children = cached(list.cache(*this));
        for (FeTableEntity* child : childrenWithDeletedForKey(list.key))
            if (std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
        for (FeTableEntity* child : children) child->remove();
    }
}

void FeTableEntity::leaveParentLists()
{
    // Only the parents' lists change; the record keeps its own links, so joinParentLists can find
    // the same parents and put it back.
    for (const FeField& f : table().fields())
        if (f.role == FeFieldRole::BelongsTo)
            if (FeTableEntity* parent = f.linkGet(*this)) parent->removingChild(f.inverse, this);
}

void FeTableEntity::joinParentLists()
{
    // addingChild loads a parent's list if needed and ignores a child already in it, so calling
    // this twice does no harm.
    for (const FeField& f : table().fields())
        if (f.role == FeFieldRole::BelongsTo)
            if (FeTableEntity* parent = f.linkGet(*this)) parent->addingChild(f.inverse, this);
}

// ---- Class side

std::vector<FeTableEntity*> FeTableEntity::run(const FeEntityTable& table, const std::string& sql, const FeField* field,
                                               const fe::Value* value)
{
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    auto s = db->statement(sql);
    s->reset();
    // Field and value go together: a finder with a field must pass a value, and one whose SQL
    // takes no parameter passes null for both.
    if (field) bindFinderValue(*s, *field, *value);
    std::vector<FeTableEntity*> out;
    for (FeBase* record : s->mapResults(table)) out.push_back(static_cast<FeTableEntity*>(record));
    return out;
}

FeTableEntity* FeTableEntity::create(const FeEntityTable& table, const fe::Dictionary& values, const FeLinkValues& links)
{
    return static_cast<FeTableEntity*>(table.create(values, links));
}

FeTableEntity* FeTableEntity::find(const FeEntityTable& table, int64_t identifier)
{
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    // A mapped record is returned as it stands in memory, unsaved changes included, without a
    // query or a refresh from its row.
    if (FeBase* mapped = db->existingObjectsForEntity(table.name()).find(MakeKeyForIdentifier(identifier)))
        return static_cast<FeTableEntity*>(mapped);
    // Each table searched this way needs a field with the key "identifier".
    const FeField& id = table.field("identifier");
    fe::Value value(static_cast<long long>(identifier));
    std::vector<FeTableEntity*> found = run(table, table.findSql(), &id, &value);
    return found.empty() ? nullptr : found.front();
}

// Skips the identity map altogether, so two calls for one identifier give two separate records,
// both kept by the owner.
FeTableEntity* FeTableEntity::find(const FeEntityTable& table, int64_t identifier, const std::shared_ptr<FeSqlite>& database,
                                   FeDetachedRecords& owner)
{
    // Unlike clearModified and purgeDeleted, this does not fall back to the default database when
    // none is given.
    FE_ASSERT(database != nullptr, "default database not set");
    auto s = database->statement(table.detachedFindSql());
    s->reset();
    s->bindInt64(identifier, table.detachedFindParameter());
    std::vector<FeBase*> found = s->mapResultsForSync(table, owner);
    return found.empty() ? nullptr : static_cast<FeTableEntity*>(found.front());
}

std::vector<FeTableEntity*> FeTableEntity::findAll(const FeEntityTable& table) { return run(table, table.findAllSql(), nullptr, nullptr); }

std::vector<FeTableEntity*> FeTableEntity::findAllWithDeleted(const FeEntityTable& table)
{
    return run(table, table.findAllWithDeletedSql(), nullptr, nullptr);
}

// The key chooses both the SQL and the field that decides how the value is converted, so a number
// suits a link and a text suits a text field.
std::vector<FeTableEntity*> FeTableEntity::findAllBy(const FeEntityTable& table, std::string_view key, const fe::Value& value)
{
    return run(table, table.findAllBySql(key), &table.field(key), &value);
}

std::vector<FeTableEntity*> FeTableEntity::findAllWithDeletedBy(const FeEntityTable& table, std::string_view key,
                                                                const fe::Value& value)
{
    return run(table, table.findAllWithDeletedBySql(key), &table.field(key), &value);
}

FeTableEntity* FeTableEntity::findFirstBy(const FeEntityTable& table, std::string_view key, const fe::Value& value)
{
    std::vector<FeTableEntity*> found = run(table, table.findFirstBySql(key), &table.field(key), &value);
    // Null means that no row matched.
    return found.empty() ? nullptr : found.front();
}

int FeTableEntity::count(const FeEntityTable& table)
{
    return requireDefaultDatabase()->statement(table.countSql())->executeSingleIntegerResult();
}

// Changes rows directly, by one SQL statement. Records already in memory keep their own modified
// flag until they are refreshed, and saving one would write that flag back. A null database means
// the default one.
void FeTableEntity::clearModified(const FeEntityTable& table, const std::shared_ptr<FeSqlite>& database)
{
    std::shared_ptr<FeSqlite> db = database ? database : requireDefaultDatabase();
    db->execute(table.clearModifiedSql());
}

// Also works on the rows alone: records in memory and the parents' cached lists are not touched.
void FeTableEntity::purgeDeleted(const FeEntityTable& table, const std::shared_ptr<FeSqlite>& database)
{
    std::shared_ptr<FeSqlite> db = database ? database : requireDefaultDatabase();
    db->execute(table.purgeDeletedSql());
}
