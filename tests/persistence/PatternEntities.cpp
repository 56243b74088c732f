/*
 * Describes three entity classes to the persistence layer and creates their tables. Each
 * entityTable() ties string keys to columns and member fields, and carries the same CREATE TABLE
 * text that createPatternTables() executes. Links name the other class's entityTable function
 * without calling it, so groups and members can refer to each other without one table's
 * construction requiring the other's.
 */
#include "PatternEntities.h"

#include "FeSqlite.h"

namespace {
const char* kLabels = "CREATE TABLE IF NOT EXISTS labels (identifier integer PRIMARY KEY, name text, deleted integer, modified integer)";
const char* kGroups =
    "CREATE TABLE IF NOT EXISTS groups (identifier integer PRIMARY KEY, uid blob, name text, budget real, deleted integer, "
    "modified integer)";
const char* kMembers =
    "CREATE TABLE IF NOT EXISTS members (identifier integer PRIMARY KEY, uid blob, name text, stamp real, tally integer, "
    "flag integer, big integer, share real, label_id integer, deleted integer, modified integer, group_id integer)";
}  // namespace

void createPatternTables(FeSqlite& db)
{
    db.execute(kLabels);
    db.execute(kGroups);
    db.execute(kMembers);
}

fe::Value newTestUid()
{
    // One sequence serves groups and members alike, and it runs on for the whole process. The
    // counter is raised before use, so the first uid ends in 1 and the second in 2; a test should
    // not count on a particular value.
    static uint8_t counter = 0;
    ++counter;
    return fe::Value(fe::Data{0xAB, 0, 0, 0, 0, 0, 0, counter});
}

const FeEntityTable& PtLabel::entityTable()
{
    // Built on the first call and kept for the life of the process; later calls return the same
    // object.
    static const FeEntityTable sTable(FeEntityTable::Builder("Label", "labels", &make)
                                          .identifier(2)
                                          .attribute<&PtLabel::m_name>("name", "name", 1, FeFinder::By)
                                          .deleted(3)
                                          .modified(4)
                                          .createTable(kLabels));
    return sTable;
}

const FeEntityTable& PtGroup::entityTable()
{
    // The "members" and "group" strings here mirror those in PtMember's belongsTo entry, so
    // renaming either key means changing both tables and the accessors that pass it.
    static const FeEntityTable sTable(FeEntityTable::Builder("Group", "groups", &make)
                                          .identifier(4)
                                          .attribute<&PtGroup::m_uid>("uid", "uid", 1, FeFinder::By, &newTestUid)
                                          .attribute<&PtGroup::m_name>("name", "name", 2, FeFinder::By)
                                          .attribute<&PtGroup::m_budget>("budget", "budget", 3)
                                          .deleted(5)
                                          .modified(6)
                                          .children<&PtGroup::m_members>("members", &PtMember::entityTable, "group")
                                          .createTable(kGroups));
    return sTable;
}

// Defined where PtMember is a complete type. Inside PtGroup's class body it is only
// forward-declared, so its base class is not yet known there.
void PtGroup::addMember(PtMember* member) { addChild("members", member); }

void PtGroup::removeMember(PtMember* member) { removeChild("members", member); }

const FeEntityTable& PtMember::entityTable()
{
    // The numbers run from 1 to 12 without a gap or repeat and do not follow the column order in
    // kMembers: identifier is the first column but has number 9, and group_id is the last with 12.
    // For links the key and the column differ, as with "label" and label_id.
    static const FeEntityTable sTable(FeEntityTable::Builder("Member", "members", &make)
                                          .identifier(9)
                                          .attribute<&PtMember::m_uid>("uid", "uid", 1, FeFinder::By, &newTestUid)
                                          .attribute<&PtMember::m_name>("name", "name", 2, FeFinder::By)
                                          .attribute<&PtMember::m_stamp>("stamp", "stamp", 3)
                                          .attribute<&PtMember::m_tally>("tally", "tally", 4, FeFinder::By)
                                          .attribute<&PtMember::m_flag>("flag", "flag", 5)
                                          .attribute<&PtMember::m_big>("big", "big", 6)
                                          .attribute<&PtMember::m_share>("share", "share", 7)
                                          .hasOne<&PtMember::m_label>("label", "label_id", 8, &PtLabel::entityTable)
                                          .deleted(10)
                                          .modified(11)
                                          .belongsTo<&PtMember::m_group>("group", "group_id", 12, &PtGroup::entityTable,
                                                                         "members", FeFinder::By)
                                          .createTable(kMembers));
    return sTable;
}
