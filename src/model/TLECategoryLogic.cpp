#include "TLECategory.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeIdentityMap.h"
#include "FeLocalized.h"
#include "FeResources.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeUnicode.h"
#include "FeWriteScope.h"
#include "TLEAccount.h"
#include "TLIcons.h"
#include "TLUid.h"

namespace {

constexpr char kResourceName[] = "categories.plist";
constexpr char kInvalidNameMessage[] =
    "That is not a valid category name. A category name must not be more than 32 characters long.";
constexpr char kInvalidParentMessage[] = "You cannot set the parent of a category to once of its children.";
// The longest accepted name has one character less.
constexpr size_t kNameLimit = 32;

// Code points of a UTF-8 text (a stray byte counts as one).
size_t characterCount(std::string_view text)
{
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// The text without its first and last characters (whole UTF-8 sequences); empty when it has fewer
// than two.
std::string innerText(std::string_view text)
{
    if (characterCount(text) < 2) return {};
    size_t begin = 1;
    while (begin < text.size() && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) ++begin;
    size_t end = text.size() - 1;
    while (end > begin && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(begin, end - begin));
}

// The detached categories read so far in one chain of parent links (a merge reader), by row
// identifier: a chain that loops in merged data links back to the record already read instead of
// reading its rows again without end.
struct DetachedChain {
    FeDetachedRecords* owner = nullptr;
    std::unordered_map<int64_t, TLECategory*> read;
};
DetachedChain* sDetachedChain = nullptr;

}  // namespace

// ---- Class side

void TLECategory::loadDefaults()
{
    FeWriteScope scope(requireDefaultDatabase());
    FeBase::load(entityTable(), fe::resourcePath(kResourceName));
    linkWellKnownCategories();
    scope.release();
}

void TLECategory::linkWellKnownCategories()
{
    FeWriteScope scope(requireDefaultDatabase());
    for (TLECategory* category : categories()) {
        if (category->m_wellKnownUid == 0) continue;
        for (TLECategory* child : findAllByParentUid(category->m_wellKnownUid)) child->safeSetParent(category);
        // Writes the children too: they are in its loaded list now.
        category->save();
    }
    scope.release();
}

TLECategory* TLECategory::findOrCreateByName(const std::string& name)
{
    if (name.empty()) return nullptr;
    if (TLECategory* found = findFirstByName(name)) return found;
    TLECategory* made = create({{"name", name}});
    made->save();
    return made;
}

TLECategory* TLECategory::findOrCreateByFullName(const std::string& text)
{
    if (text.empty()) return nullptr;
    for (TLECategory* category : categories())
        if (category->fullName() == text) return category;

    const size_t colon = text.find(TLCategorySeparator);
    const std::string first = text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);

    FeWriteScope scope(requireDefaultDatabase());
    TLECategory* parent = findOrCreateByName(first);
    if (rest.empty()) {
        if (parent) parent->save();
        scope.release();
        return parent;
    }
    if (parent) parent->save();
    TLECategory* child = findOrCreateByName(rest);
    // Moving a category under one of its own descendants would close a loop: the descendant
    // leaves the moved category's branch first, so the text's path holds afterwards.
    if (parent && parent != child && child->isAncestorOf(parent)) {
        parent->safeSetParent(nullptr);
        parent->save();
    }
    child->safeSetParent(parent);
    child->save();
    scope.release();
    return child;
}

std::string TLECategory::defaultName()
{
    std::set<std::string> taken;
    for (TLECategory* category : categories())
        if (category->m_name) taken.insert(*category->m_name);
    // The number goes where the (translated) text has its "%d"; the text is never a format.
    const std::string pattern = fe::localized("New Category %d");
    const size_t slot = pattern.find("%d");
    // Counting goes on past any bound: the names taken are finitely many.
    for (long long n = 1;; ++n) {
        std::string name = slot == std::string::npos ? pattern + " " + std::to_string(n)
                                                     : pattern.substr(0, slot) + std::to_string(n) + pattern.substr(slot + 2);
        if (taken.count(name) == 0) return name;
    }
}

std::vector<TLECategory*> TLECategory::parentCategories()
{
    std::vector<TLECategory*> out;
    for (TLECategory* category : categories()) {
        if (category->parent() || category->isAccountCategory()) continue;
        category->children();
        out.push_back(category);
    }
    return out;
}

// ---- Instance side

void TLECategory::postCreate(const fe::Dictionary&)
{
    m_uid = m_wellKnownUid != 0 ? UID_WellKnownAsData(static_cast<uint16_t>(m_wellKnownUid)) : UID_CreateAsData();
}

void TLECategory::safeSetParent(TLECategory* parent)
{
    if (parent == this) return;
    setParent(parent);
}

std::string TLECategory::fullName() const
{
    std::string own = m_name.value_or(std::string());
    const TLECategory* p = parent();
    if (!p || p == this) return own;
    return p->m_name.value_or(std::string()) + TLCategorySeparator + own;
}

std::optional<std::string> TLECategory::parentName() const
{
    const TLECategory* p = parent();
    return p ? p->m_name : std::nullopt;
}

std::shared_ptr<const TLImage> TLECategory::icon() const { return TLIcons::iconForIndex(m_iconIndex); }

int TLECategory::compareByFullName(const TLECategory& other) const
{
    return fe::compareIgnoringCase(fullName(), other.fullName());
}

bool TLECategory::containsText(const std::string& text) const
{
    std::unordered_set<const TLECategory*> seen;
    for (const TLECategory* c = this; c && seen.insert(c).second; c = c->parent())
        if (c->m_name && fe::containsIgnoringCase(*c->m_name, text)) return true;
    return false;
}

bool TLECategory::isAccountCategory() const { return m_name && !m_name->empty() && (*m_name)[0] == '['; }

TLEAccount* TLECategory::accountForCategory() const
{
    // The link is looked for without refreshing mapped accounts from their rows (which would drop
    // their unsaved changes, the account being named among them): records in memory by their
    // links, the rest by their rows.
    std::vector<FeBase*> inMemory = TLEAccount::existingObjects().records();
    for (FeBase* record : TLEAccount::newObjects().records()) inMemory.push_back(record);
    for (FeBase* record : inMemory) {
        auto* account = static_cast<TLEAccount*>(record);
        if (!account->isDeleted() && account->category() == this) return account;
    }
    if (!newRecord()) {
        auto linked = requireDefaultDatabase()->statement(
            "SELECT identifier FROM accounts WHERE category_id = ?1 AND deleted = 0 ORDER BY identifier");
        linked->bindInt64(m_identifier, 1);
        std::vector<int64_t> identifiers;
        while (linked->step()) identifiers.push_back(linked->int64Value(0));
        for (int64_t identifier : identifiers)
            if (!TLEAccount::existingObjects().find(identifier)) return TLEAccount::find(identifier);
    }
    if (!isAccountCategory()) return nullptr;
    const std::string name = innerText(*m_name);
    return name.empty() ? nullptr : TLEAccount::findFirstByName(name);
}

bool TLECategory::hasChildren() { return !children().empty(); }

bool TLECategory::validateName(const std::optional<std::string>& name, fe::Error* error) const
{
    if (!name || characterCount(*name) < kNameLimit) return true;
    if (error) *error = fe::Error{fe::kValidationErrorDomain, 2, fe::localized(kInvalidNameMessage)};
    return false;
}

bool TLECategory::validateParent(const TLECategory* parent, fe::Error* error) const
{
    if (!parent || !isAncestorOf(parent->parent())) return true;
    if (error) *error = fe::Error{fe::kValidationErrorDomain, 2, fe::localized(kInvalidParentMessage)};
    return false;
}

bool TLECategory::isAncestorOf(const TLECategory* category) const
{
    std::unordered_set<const TLECategory*> seen;
    for (const TLECategory* c = category; c && seen.insert(c).second; c = c->parent())
        if (c == this) return true;
    return false;
}

std::vector<TLECategory*> TLECategory::deleteWithSubcategories()
{
    std::vector<TLECategory*> below;
    std::unordered_set<const TLECategory*> seen{this};
    for (size_t i = 0; i <= below.size(); ++i) {
        TLECategory* from = i == 0 ? this : below[i - 1];
        for (TLECategory* child : from->children())
            if (seen.insert(child).second) below.push_back(child);
    }
    deleteRecord();
    below.erase(std::remove_if(below.begin(), below.end(), [](TLECategory* c) { return !c->isDeleted(); }), below.end());
    return below;
}

// ---- Observation and links

std::vector<std::string> TLECategory::keysAffectedBy(const std::string& key) const
{
    if (key == "name") return {"fullName"};
    if (key == "parent") return {"fullName", "parentName"};
    if (key == "iconIndex") return {"icon"};
    return {};
}

void TLECategory::didChangeKey(std::string_view key)
{
    if (key == "parent") watchParent();
}

void TLECategory::readInitialValues(const fe::Dictionary& values, const FeLinkValues& links)
{
    FeEntity<TLECategory>::readInitialValues(values, links);
    watchParent();
}

void TLECategory::resolveLinks(const FeSqliteStatement& statement, FeDetachedRecords* owner)
{
    if (!owner) {
        FeEntity<TLECategory>::resolveLinks(statement, owner);
        watchParent();
        return;
    }
    // Detached: every find reads a new record, so a loop of parents would never end by itself.
    DetachedChain chain{owner, {}};
    DetachedChain* outer = sDetachedChain;
    const bool starts = !outer || outer->owner != owner;
    if (starts) sDetachedChain = &chain;
    struct Restore {
        DetachedChain* outer;
        bool starts;
        ~Restore()
        {
            if (starts) sDetachedChain = outer;
        }
    } restore{outer, starts};
    sDetachedChain->read[m_identifier] = this;
    const int64_t parentId = statement.int64Value(statement.selectIndexForProperty("parent_id"));
    TLECategory* parent = nullptr;
    if (parentId != 0) {
        auto it = sDetachedChain->read.find(parentId);
        parent = it != sDetachedChain->read.end() ? it->second : find(parentId, statement.database(), *owner);
    }
    m_parent = parent;
    watchParent();
}

void TLECategory::watchParent()
{
    TLECategory* p = parent();
    if (p == m_watchedParent.get()) return;
    m_parentWatch.reset();
    m_watchedParent = p;
    if (!p || p == this) return;
    // fullName shows the parent's name: a rename of the parent changes it (and re-sorts lists).
    m_parentWatch = p->observeValue("name", [this](fe::Observable&, const std::string&) {
        willChangeValueForKey("fullName");
        didChangeValueForKey("fullName");
        willChangeValueForKey("parentName");
        didChangeValueForKey("parentName");
    });
}
