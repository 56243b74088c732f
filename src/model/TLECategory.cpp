/*
 * Maps the category's fields to the columns of its table and ties categories into a tree through
 * one self-referencing link. The typed link methods hand their work to the key-based ones of the
 * base class, so their "parent" and "children" keys must match the names given in the table.
 */
#include "TLECategory.h"

#include "TLSchema.h"
#include "TLUid.h"

namespace {

// Generates the table's uid value; postCreate assigns m_uid again, with the well-known UID for a
// seeded category.
fe::Value newUid() { return fe::Value(UID_CreateAsData()); }

}  // namespace

const FeEntityTable& TLECategory::entityTable()
{
    // Built once, on the first call. Both links take entityTable as a function pointer: calling it
    // here would re-enter this static's own initialization.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("Category", "categories", &make)
            .identifier(8)
            .attribute<&TLECategory::m_uid>("uid", "uid", 1, FeFinder::By, &newUid)
            .attribute<&TLECategory::m_name>("name", "name", 2, FeFinder::By)
            .attribute<&TLECategory::m_parentUid>("parentUid", "parent_uid", 3, FeFinder::By)
            .attribute<&TLECategory::m_wellKnownUid>("wellKnownUid", "well_known_uid", 4)
            .attribute<&TLECategory::m_iconIndex>("iconIndex", "icon_index", 5)
            .attribute<&TLECategory::m_budgetAmount>("budgetAmount", "budget_amount", 6)
            .attribute<&TLECategory::m_palmRecordId>("palmRecordId", "palm_record_id", 7, FeFinder::By)
            .deleted(9)
            .modified(10)
            .belongsTo<&TLECategory::m_parent>("parent", "parent_id", 11, &TLECategory::entityTable, "children", FeFinder::By)
            .children<&TLECategory::m_children>("children", &TLECategory::entityTable, "parent")
            .createTable(TLSchema::kCreateCategories));
    return sTable;
}

void TLECategory::setParent(TLECategory* parent) { setLinkForKey("parent", parent); }

std::vector<TLECategory*> TLECategory::children() { return childrenAs<TLECategory>("children"); }

std::vector<TLECategory*> TLECategory::childrenWithDeleted() { return childrenWithDeletedAs<TLECategory>("children"); }

// The two-argument overload is inherited; without the header's using-declarations this one would
// hide it.
void TLECategory::addChild(TLECategory* child) { addChild("children", child); }

void TLECategory::removeChild(TLECategory* child) { removeChild("children", child); }

void TLECategory::addingChild(TLECategory* child) { addingChild("children", child); }

void TLECategory::removingChild(TLECategory* child) { removingChild("children", child); }
