/*
 * Maps a setting's name, value, identifier and its deleted and modified flags to table settings,
 * in one description built on the first call and shared by later ones.
 */
#include "TLESetting.h"

#include "TLSchema.h"

const FeEntityTable& TLESetting::entityTable()
{
    static const FeEntityTable sTable(
        FeEntityTable::Builder("Setting", "settings", &make)
            .identifier(3)
            .attribute<&TLESetting::m_name>("name", "name", 1, FeFinder::By)
            .attribute<&TLESetting::m_value>("value", "value", 2)
            .deleted(4)
            .modified(5)
            .createTable(TLSchema::kCreateSettings));
    return sTable;
}
