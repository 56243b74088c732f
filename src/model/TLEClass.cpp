/*
 * Maps class records to the table classes and finds, seeds and creates them. The mapping is built
 * once, and both seeding and lookups by key work from it; creation by name looks for a live record
 * first.
 */
#include "TLEClass.h"

#include "FeResources.h"
#include "FeUnicode.h"
#include "TLSchema.h"
#include "TLUid.h"

namespace {

fe::Value newUid() { return fe::Value(UID_CreateAsData()); }

}  // namespace

const FeEntityTable& TLEClass::entityTable()
{
    static const FeEntityTable sTable(
        FeEntityTable::Builder("Class", "classes", &make)
            .identifier(6)
            .attribute<&TLEClass::m_uid>("uid", "uid", 1, FeFinder::By, &newUid)
            .attribute<&TLEClass::m_name>("name", "name", 2, FeFinder::By)
            .attribute<&TLEClass::m_wellKnownUid>("wellKnownUid", "well_known_uid", 3)
            .attribute<&TLEClass::m_budgetAmount>("budgetAmount", "budget_amount", 4)
            .attribute<&TLEClass::m_palmRecordId>("palmRecordId", "palm_record_id", 5, FeFinder::By)
            .deleted(7)
            .modified(8)
            .createTable(TLSchema::kCreateClasses));
    return sTable;
}

void TLEClass::loadDefaults() { FeBase::load(entityTable(), fe::resourcePath("classes.plist")); }

TLEClass* TLEClass::findOrCreateByName(const std::string& name)
{
    if (name.empty()) return nullptr;
    if (TLEClass* found = findFirstByName(name)) return found;
    // Reached only when no live class has the name, so a deleted namesake does not prevent a new
    // one.
    return create({{"name", name}});
}

void TLEClass::postCreate(const fe::Dictionary&)
{
    // Replaces whatever UID the record held; a well-known id of 0 counts as unset.
    m_uid = m_wellKnownUid != 0 ? UID_WellKnownAsData(static_cast<uint16_t>(m_wellKnownUid)) : UID_CreateAsData();
}

bool TLEClass::containsText(const std::string& text) const
{
    // A class without a name contains no text, not even an empty one.
    return m_name && fe::containsIgnoringCase(*m_name, text);
}
