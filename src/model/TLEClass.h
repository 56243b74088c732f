#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"
#include "TLImageProvider.h"

// A class: a flat classification of transactions and splits beside the category tree, which
// reports and budgets can group by. Stored in table classes; seeded classes carry a well-known UID
// (six zero bytes and their 16-bit id), classes the user makes a new one. Records belong to the
// default connection's identity map (see FeBase); main thread only.
class TLEClass : public FeEntity<TLEClass> {
public:
    static const FeEntityTable& entityTable();

    // All non-deleted classes / all classes, in identifier order.
    static std::vector<TLEClass*> classes() { return findAll(); }
    static std::vector<TLEClass*> classesWithDeleted() { return findAllWithDeleted(); }
    static std::vector<TLEClass*> findAllByUid(const fe::Data& uid) { return findAllBy("uid", uid); }
    static std::vector<TLEClass*> findAllWithDeletedByUid(const fe::Data& uid) { return findAllWithDeletedBy("uid", uid); }
    static TLEClass* findFirstByUid(const fe::Data& uid) { return findFirstBy("uid", uid); }
    // Names match ignoring the case of ASCII letters; wildcard characters match only themselves.
    static std::vector<TLEClass*> findAllByName(const std::string& name) { return findAllBy("name", name); }
    static std::vector<TLEClass*> findAllWithDeletedByName(const std::string& name) { return findAllWithDeletedBy("name", name); }
    static TLEClass* findFirstByName(const std::string& name) { return findFirstBy("name", name); }
    static std::vector<TLEClass*> findAllByPalmRecordId(int id) { return findAllBy("palmRecordId", id); }
    static std::vector<TLEClass*> findAllWithDeletedByPalmRecordId(int id) { return findAllWithDeletedBy("palmRecordId", id); }
    static TLEClass* findFirstByPalmRecordId(int id) { return findFirstBy("palmRecordId", id); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeField(m_name, std::move(name), "name"); }
    // The 16-bit well-known id of a seeded class; 0 for classes the user made.
    int wellKnownUid() const { return m_wellKnownUid; }
    void setWellKnownUid(int id) { changeField(m_wellKnownUid, id, "wellKnownUid"); }
    double budgetAmount() const { return m_budgetAmount; }
    void setBudgetAmount(double amount) { changeField(m_budgetAmount, amount, "budgetAmount"); }
    // The record's number on the handheld; stored and merged only.
    int palmRecordId() const { return m_palmRecordId; }
    void setPalmRecordId(int id) { changeField(m_palmRecordId, id, "palmRecordId"); }

    // Seeds the classes of a new database from the resource "classes.plist"; each is saved at once.
    static void loadDefaults();
    // None for an empty name; else the first non-deleted class of that name (ASCII case ignored);
    // else a new, unsaved class of that name (saved with whatever refers to it).
    static TLEClass* findOrCreateByName(const std::string& name);

    // Gives a new class its UID: the well-known one when wellKnownUid is set, else a new one.
    void postCreate(const fe::Dictionary& initialValues) override;

    // The names compared ignoring case.
    int compareByName(const TLEClass& other) const { return compareByKey("name", other); }
    // Whether the name contains `text`, ignoring case.
    bool containsText(const std::string& text) const;

    // What lists of categories ask of their items: a class is a category without children or icon.
    std::string fullName() const { return m_name.value_or(std::string()); }
    bool hasChildren() const { return false; }
    std::shared_ptr<const TLImage> icon() const { return nullptr; }

private:
    friend class FeEntity<TLEClass>;
    TLEClass() = default;

    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    int m_wellKnownUid = 0;
    double m_budgetAmount = 0.0;
    int m_palmRecordId = 0;
};
