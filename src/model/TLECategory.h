#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

// A category: the income and expense headings transactions and splits are filed under, in a tree
// (a parent and its subcategories), and one transfer category per account ("[<account name>]").
// Stored in table categories. Seeded categories carry a well-known UID and the well-known id of
// their parent (parentUid); `parent` links to the parent's row.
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
};
