/*
 * Describes how a lookup item's fields map to the columns of its table; the description is built
 * once, on first use.
 */
#include "TLEPayeeLookupItem.h"

#include "TLSchema.h"
#include "TLUid.h"

namespace {

// Handed to the builder as a function, since a ready value would be one uid for all items.
fe::Value newUid() { return fe::Value(UID_CreateAsData()); }

}  // namespace

const FeEntityTable& TLEPayeeLookupItem::entityTable()
{
    // Only name is marked for finding, which nameDownloadedPayee relies on.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("PayeeLookupItem", "payee_lookup_items", &make)
            .identifier(5)
            .attribute<&TLEPayeeLookupItem::m_uid>("uid", "uid", 1, FeFinder::None, &newUid)
            .attribute<&TLEPayeeLookupItem::m_name>("name", "name", 2, FeFinder::By)
            .attribute<&TLEPayeeLookupItem::m_userName>("userName", "user_name", 3)
            .attribute<&TLEPayeeLookupItem::m_palmRecordId>("palmRecordId", "palm_record_id", 4)
            .deleted(6)
            .modified(7)
            .createTable(TLSchema::kCreatePayeeLookupItems));
    return sTable;
}
