/*
 * Declares entities whose getters read plain fields, while their setters hand the change to the
 * FeEntity base together with a string key. The same keys drive the finders, comparisons and child
 * lists, and each must match an entry in the class's entityTable(). Constructors are private, with
 * FeEntity as a friend, so outside code obtains instances through the base rather than by
 * constructing them.
 */
#pragma once

#include <optional>
#include <string>

#include "FeEntity.h"

// Small table-driven entities for testing the entity pattern: a label; a group with a child list
// of members; a member with one attribute of every type, a has-one link to a label and a
// belongs-to link to its group.
class PtGroup;
// PtGroup's methods mention PtMember before its class body appears, so this declaration has to
// stay ahead of PtGroup.
class PtMember;

void createPatternTables(FeSqlite& database);
fe::Value newTestUid();

class PtLabel : public FeEntity<PtLabel> {
public:
    static const FeEntityTable& entityTable();
    static PtLabel* findFirstByName(const std::string& name) { return findFirstBy("name", name); }

    const std::optional<std::string>& name() const { return m_name; }
    // The field and the key must belong together, here m_name and "name". The key is only a
    // string, so the compiler will not notice a mismatched pair.
    void setName(std::optional<std::string> name) { changeValue(m_name, std::move(name), "name"); }

private:
    friend class FeEntity<PtLabel>;
    PtLabel() = default;
    std::optional<std::string> m_name;
};

class PtGroup : public FeEntity<PtGroup> {
public:
    static const FeEntityTable& entityTable();
    static std::vector<PtGroup*> groups() { return findAll(); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeValue(m_name, std::move(name), "name"); }
    double budget() const { return m_budget; }
    void setBudget(double budget) { changeValue(m_budget, budget, "budget"); }

    std::vector<PtMember*> members() { return childrenAs<PtMember>("members"); }
    std::vector<PtMember*> membersWithDeleted() { return childrenWithDeletedAs<PtMember>("members"); }
    void addMember(PtMember* member);
    void removeMember(PtMember* member);

private:
    friend class FeEntity<PtGroup>;
    PtGroup() = default;
    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    double m_budget = 0.0;
    // No method here touches this field directly; the children entry in entityTable() connects it
    // to the key "members", which the accessors pass.
    FeChildren m_members;
};

class PtMember : public FeEntity<PtMember> {
public:
    static const FeEntityTable& entityTable();
    static PtMember* findFirstByName(const std::string& name) { return findFirstBy("name", name); }
    static std::vector<PtMember*> findAllByName(const std::string& name) { return findAllBy("name", name); }
    // Searches by the link's key "group", not its column name group_id, and takes the bare
    // identifier, so the caller needs no PtGroup pointer.
    static std::vector<PtMember*> findAllByGroupId(int64_t identifier) { return findAllBy("group", identifier); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeValue(m_name, std::move(name), "name"); }
    const std::optional<fe::Date>& stamp() const { return m_stamp; }
    void setStamp(std::optional<fe::Date> stamp) { changeValue(m_stamp, std::move(stamp), "stamp"); }
    int tally() const { return m_tally; }
    void setTally(int tally) { changeValue(m_tally, tally, "tally"); }
    bool flag() const { return m_flag; }
    void setFlag(bool flag) { changeValue(m_flag, flag, "flag"); }
    int64_t big() const { return m_big; }
    void setBig(int64_t big) { changeValue(m_big, big, "big"); }
    double share() const { return m_share; }
    void setShare(double share) { changeValue(m_share, share, "share"); }
    PtLabel* label() const { return m_label.get(); }
    // Unlike changeValue, this call does not name the field. The hasOne entry in entityTable() is
    // what leads from "label" to m_label, and belongsTo does the same for "group" and m_group.
    void setLabel(PtLabel* label) { setLinkForKey("label", label); }
    PtGroup* group() const { return m_group.get(); }
    void setGroup(PtGroup* group) { setLinkForKey("group", group); }

    int compareByName(const PtMember& other) const { return compareByKey("name", other); }
    int compareByStamp(const PtMember& other) const { return compareByKey("stamp", other); }

private:
    friend class FeEntity<PtMember>;
    PtMember() = default;
    // The uid, name and stamp can be absent, which is distinct from an empty value. The numbers
    // and the flag have no such state and start at zero or false.
    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    std::optional<fe::Date> m_stamp;
    int m_tally = 0;
    bool m_flag = false;
    int64_t m_big = 0;
    double m_share = 0.0;
    FeLink<PtLabel> m_label;
    FeLink<PtGroup> m_group;
};
