/*
 * Describes how a payee's fields map to the columns of its table, and sets the memorized
 * transaction through the same key that the mapping declares.
 */
#include "TLEPayee.h"

#include "TLETransaction.h"
#include "TLSchema.h"
#include "TLUid.h"

namespace {

fe::Value newUid() { return fe::Value(UID_CreateAsData()); }

}  // namespace

const FeEntityTable& TLEPayee::entityTable()
{
    // Built on the first call and shared by all later ones. FeFinder::By marks name and
    // palmRecordId, the two keys that the class's find functions pass.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("Payee", "payees", &make)
            .identifier(6)
            .attribute<&TLEPayee::m_uid>("uid", "uid", 1, FeFinder::None, &newUid)
            .attribute<&TLEPayee::m_name>("name", "name", 2, FeFinder::By)
            .attribute<&TLEPayee::m_budgetAmount>("budgetAmount", "budget_amount", 3)
            .attribute<&TLEPayee::m_palmRecordId>("palmRecordId", "palm_record_id", 4, FeFinder::By)
            .hasOne<&TLEPayee::m_memorizedTransaction>("memorizedTransaction", "memorized_transaction_id", 5, &TLETransaction::entityTable)
            .deleted(7)
            .modified(8)
            .createTable(TLSchema::kCreatePayees));
    return sTable;
}

// The key must stay equal to the one given to hasOne.
void TLEPayee::setMemorizedTransaction(TLETransaction* memorizedTransaction) { setLinkForKey("memorizedTransaction", memorizedTransaction); }
