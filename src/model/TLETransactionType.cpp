/*
 * Maps the fields of a transaction type to the columns of table transaction_types, in one
 * description built at first use and shared from then on.
 */
#include "TLETransactionType.h"

#include "TLSchema.h"
#include "TLUid.h"

namespace {

// Passed to the table as a function, not as a value, because each call gives a different UID.
fe::Value newUid() { return fe::Value(UID_CreateAsData()); }

}  // namespace

const FeEntityTable& TLETransactionType::entityTable()
{
    // FeFinder::By marks uid, name, wellKnownUid and palmRecordId, the attributes the class has
    // finders for.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("TransactionType", "transaction_types", &make)
            .identifier(8)
            .attribute<&TLETransactionType::m_uid>("uid", "uid", 1, FeFinder::By, &newUid)
            .attribute<&TLETransactionType::m_name>("name", "name", 2, FeFinder::By)
            .attribute<&TLETransactionType::m_debitType>("debitType", "debit_type", 3)
            .attribute<&TLETransactionType::m_checkType>("checkType", "check_type", 4)
            .attribute<&TLETransactionType::m_builtIn>("builtIn", "built_in", 5)
            .attribute<&TLETransactionType::m_wellKnownUid>("wellKnownUid", "well_known_uid", 6, FeFinder::By)
            .attribute<&TLETransactionType::m_palmRecordId>("palmRecordId", "palm_record_id", 7, FeFinder::By)
            .deleted(9)
            .modified(10)
            .createTable(TLSchema::kCreateTransactionTypes));
    return sTable;
}
