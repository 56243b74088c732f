#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"
#include "FeError.h"
#include "FeObserverToken.h"
#include "TLImageProvider.h"

class TLEAccount;

// The separator of a subcategory's full name ("Auto:Fuel").
inline constexpr char TLCategorySeparator[] = ":";

// A category: the income and expense headings transactions and splits are filed under, in a tree
// (a parent and its subcategories), and one transfer category per account ("[<account name>]").
// Stored in table categories. Seeded categories carry a well-known UID and the well-known id of
// their parent (parentUid); `parent` links to the parent's row.
//
// Names are unique across the tree in practice (the finders match any level). An account's transfer
// category is named "[<account name>]" and never has a parent. Merged data may hold loops of
// parents: every walk up the tree here stops at a category it has seen. Derived keys, observable
// like the stored ones: fullName (with name, parent and the parent's name), parentName (with parent
// and the parent's name), icon (with iconIndex).
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLECategory : public FeEntity<TLECategory> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLECategory*> categories() { return findAll(); }
    static std::vector<TLECategory*> categoriesWithDeleted() { return findAllWithDeleted(); }
    static std::vector<TLECategory*> findAllByUid(const fe::Data& value) { return findAllBy("uid", value); }
    static std::vector<TLECategory*> findAllWithDeletedByUid(const fe::Data& value) { return findAllWithDeletedBy("uid", value); }
    static TLECategory* findFirstByUid(const fe::Data& value) { return findFirstBy("uid", value); }
    // ASCII case is ignored; wildcard characters match only themselves.
    static std::vector<TLECategory*> findAllByName(const std::string& value) { return findAllBy("name", value); }
    static std::vector<TLECategory*> findAllWithDeletedByName(const std::string& value) { return findAllWithDeletedBy("name", value); }
    static TLECategory* findFirstByName(const std::string& value) { return findFirstBy("name", value); }
    static std::vector<TLECategory*> findAllByParentUid(int value) { return findAllBy("parentUid", value); }
    static std::vector<TLECategory*> findAllWithDeletedByParentUid(int value) { return findAllWithDeletedBy("parentUid", value); }
    static TLECategory* findFirstByParentUid(int value) { return findFirstBy("parentUid", value); }
    static std::vector<TLECategory*> findAllByPalmRecordId(int value) { return findAllBy("palmRecordId", value); }
    static std::vector<TLECategory*> findAllWithDeletedByPalmRecordId(int value) { return findAllWithDeletedBy("palmRecordId", value); }
    static TLECategory* findFirstByPalmRecordId(int value) { return findFirstBy("palmRecordId", value); }
    static std::vector<TLECategory*> findAllByParentId(int64_t identifier) { return findAllBy("parent", identifier); }
    static std::vector<TLECategory*> findAllWithDeletedByParentId(int64_t identifier) { return findAllWithDeletedBy("parent", identifier); }
    static TLECategory* findFirstByParentId(int64_t identifier) { return findFirstBy("parent", identifier); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeField(m_name, std::move(name), "name"); }
    // The well-known id of the parent, as the seed list gives it.
    int parentUid() const { return m_parentUid; }
    void setParentUid(int parentUid) { changeField(m_parentUid, parentUid, "parentUid"); }
    // The 16-bit well-known id of a seeded category; 0 for the user's.
    int wellKnownUid() const { return m_wellKnownUid; }
    void setWellKnownUid(int wellKnownUid) { changeField(m_wellKnownUid, wellKnownUid, "wellKnownUid"); }
    int iconIndex() const { return m_iconIndex; }
    void setIconIndex(int iconIndex) { changeField(m_iconIndex, iconIndex, "iconIndex"); }
    double budgetAmount() const { return m_budgetAmount; }
    void setBudgetAmount(double budgetAmount) { changeField(m_budgetAmount, budgetAmount, "budgetAmount"); }
    // The record's number on the handheld; stored and merged only.
    int palmRecordId() const { return m_palmRecordId; }
    void setPalmRecordId(int palmRecordId) { changeField(m_palmRecordId, palmRecordId, "palmRecordId"); }
    // The parent category, none for a top-level one; the parent caches its children.
    TLECategory* parent() const { return m_parent.get(); }
    void setParent(TLECategory* parent);

    // The cached non-deleted children (loaded on first use, identifier order); the fresh list of all.
    std::vector<TLECategory*> children();
    std::vector<TLECategory*> childrenWithDeleted();
    // Set or clear the child's parent link (which moves it between the cached lists).
    using FeTableEntity::addChild;
    using FeTableEntity::removeChild;
    using FeTableEntity::addingChild;
    using FeTableEntity::removingChild;
    void addChild(TLECategory* child);
    void removeChild(TLECategory* child);
    // The list side of that change: append when absent (loading the list) / take out of a loaded list.
    void addingChild(TLECategory* child);
    void removingChild(TLECategory* child);

    // Negative, zero or positive as this record sorts before, with or after `other` (text ignoring case, none dates first).
    int compareByName(const TLECategory& other) const { return compareByKey("name", other); }

    // The entity's rules follow here, defined in TLECategoryLogic.cpp.

    // Seeds the categories of a new database from "categories.plist" (each saved at once) and links
    // the seeded tree; one write.
    static void loadDefaults();
    // Gives every non-deleted category whose parentUid is the well-known id of a seeded category
    // that category as parent, and saves.
    static void linkWellKnownCategories();
    // None for an empty name; else the first non-deleted category of that name at any level (ASCII
    // case ignored, wildcards match only themselves); else a new category of that name, saved.
    static TLECategory* findOrCreateByName(const std::string& name);
    // None for an empty text; else the first non-deleted category whose fullName is exactly the
    // text, with no write; else the text split at its first ":" into a parent and the rest, each
    // found or made by findOrCreateByName, the rest moved under the parent and saved (an empty first
    // part takes the rest's parent away; an empty rest answers the parent). A parent that lies below
    // the moved category is first made top-level, so that no loop is made. One write.
    static TLECategory* findOrCreateByFullName(const std::string& text);
    // "New Category <n>" (localized) with the smallest n no non-deleted category's name takes.
    static std::string defaultName();
    // The non-deleted top-level categories that are not account categories, in identifier order,
    // each with its children loaded.
    static std::vector<TLECategory*> parentCategories();

    // Gives a new category its UID: the well-known one when wellKnownUid is set (any "uid" of the
    // initial values is replaced), else a new one.
    void postCreate(const fe::Dictionary& initialValues) override;

    // setParent unless `parent` is this category itself. Does not save.
    void safeSetParent(TLECategory* parent);
    // The name, or for a subcategory its parent's own name, ":" and the name (a category that is its
    // own parent shows its name).
    std::string fullName() const;
    // The parent's name; none without a parent.
    std::optional<std::string> parentName() const;
    // The image of iconIndex; null when there is none.
    std::shared_ptr<const TLImage> icon() const;
    // Full names compared ignoring case.
    int compareByFullName(const TLECategory& other) const;
    // Whether the name, or an ancestor's, contains `text` ignoring case.
    bool containsText(const std::string& text) const;
    // Whether the name begins with "[" (an account's transfer category).
    bool isAccountCategory() const;
    // The account of a transfer category: the non-deleted account whose category link this is,
    // else the one named by the name without its brackets (ASCII case ignored, wildcards match only
    // themselves); none for a category that is not an account category.
    TLEAccount* accountForCategory() const;
    // Whether it has non-deleted children (loads the list).
    bool hasChildren();
    // Whether this category is `category` or one of its ancestors.
    bool isAncestorOf(const TLECategory* category) const;

    // Key-value validation before the editor sets a value (nothing is set or saved): a name of 32 or
    // more characters is refused, none is valid; a parent that lies below this category is refused
    // (the parent itself is not compared: the editor refuses that). A refusal answers false and,
    // when `error` is given, an error of kValidationErrorDomain, code 2.
    bool validateName(const std::optional<std::string>& name, fe::Error* error) const;
    bool validateParent(const TLECategory* parent, fe::Error* error) const;

    // Soft-deletes the category with every subcategory below it, loaded or not (one write), and
    // answers the subcategories it deleted, so that the caller makes transactions forget them too.
    std::vector<TLECategory*> deleteWithSubcategories();

protected:
    std::vector<std::string> keysAffectedBy(const std::string& key) const override;
    void didChangeKey(std::string_view key) override;
    void readInitialValues(const fe::Dictionary& values, const FeLinkValues& links) override;
    // A detached reader (the merge's) links a loop of parents back to the records it already read.
    void resolveLinks(const FeSqliteStatement& statement, FeDetachedRecords* owner) override;

private:
    friend class FeEntity<TLECategory>;
    TLECategory() = default;

    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    int m_parentUid = 0;
    int m_wellKnownUid = 0;
    int m_iconIndex = 0;
    double m_budgetAmount = 0.0;
    int m_palmRecordId = 0;
    FeLink<TLECategory> m_parent;
    FeChildren m_children;

    // Follows the parent's name for the derived keys.
    void watchParent();
    FeLink<TLECategory> m_watchedParent;
    fe::ObserverToken m_parentWatch;
};
