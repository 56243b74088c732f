/*
 * Maps institution records to the table financial_institutes, tying each field to a key and a
 * column. The mapping is built on the first call and the same object is returned afterwards.
 */
#include "TLEFinancialInstitute.h"

#include "TLSchema.h"

const FeEntityTable& TLEFinancialInstitute::entityTable()
{
    // Attributes hold the numbers 1 to 11, and identifier, deleted and modified 12 to 14, with
    // none used twice. Only iUid and name are marked FeFinder::By, the two keys the class's
    // finders search.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("FinancialInstitute", "financial_institutes", &make)
            .identifier(12)
            .attribute<&TLEFinancialInstitute::m_iUid>("iUid", "i_uid", 1, FeFinder::By)
            .attribute<&TLEFinancialInstitute::m_name>("name", "name", 2, FeFinder::By)
            .attribute<&TLEFinancialInstitute::m_lastUpdate>("lastUpdate", "last_update", 3)
            .attribute<&TLEFinancialInstitute::m_lastProfileUpdate>("lastProfileUpdate", "last_profile_update", 4)
            .attribute<&TLEFinancialInstitute::m_infoVersion>("infoVersion", "info_version", 5)
            .attribute<&TLEFinancialInstitute::m_url>("url", "url", 6)
            .attribute<&TLEFinancialInstitute::m_org>("org", "org", 7)
            .attribute<&TLEFinancialInstitute::m_fid>("fid", "fid", 8)
            .attribute<&TLEFinancialInstitute::m_appId>("appId", "app_id", 9)
            .attribute<&TLEFinancialInstitute::m_appVer>("appVer", "app_ver", 10)
            .attribute<&TLEFinancialInstitute::m_profile>("profile", "profile", 11)
            .deleted(13)
            .modified(14)
            .createTable(TLSchema::kCreateFinancialInstitutes));
    return sTable;
}
