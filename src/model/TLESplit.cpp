/*
 * Describes table splits and sets a split's three links by key. Class and category are has-one
 * links; the transaction is a belongs-to link, tied to the "splits" list that
 * TLETransaction::entityTable declares from the other side.
 */
#include "TLESplit.h"

#include "TLECategory.h"
#include "TLEClass.h"
#include "TLETransaction.h"
#include "TLSchema.h"

const FeEntityTable& TLESplit::entityTable()
{
    // The linked tables are passed as functions, not called here: this table and the transaction's
    // refer to each other, so building one inside the other would recurse.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("Split", "splits", &make)
            .identifier(7)
            .attribute<&TLESplit::m_amount>("amount", "amount", 1)
            .attribute<&TLESplit::m_memo>("memo", "memo", 2)
            .attribute<&TLESplit::m_splitIndex>("splitIndex", "split_index", 3)
            .attribute<&TLESplit::m_transferUid>("transferUid", "transfer_uid", 4)
            .hasOne<&TLESplit::m_splitClass>("splitClass", "split_class_id", 5, &TLEClass::entityTable)
            .hasOne<&TLESplit::m_category>("category", "category_id", 6, &TLECategory::entityTable)
            .deleted(8)
            .modified(9)
            .belongsTo<&TLESplit::m_transaction>("transaction", "transaction_id", 10, &TLETransaction::entityTable, "splits", FeFinder::By)
            .createTable(TLSchema::kCreateSplits));
    return sTable;
}

// The key is the link's name in entityTable, not its column name.
void TLESplit::setSplitClass(TLEClass* splitClass) { setLinkForKey("splitClass", splitClass); }

void TLESplit::setCategory(TLECategory* category) { setLinkForKey("category", category); }

void TLESplit::setTransaction(TLETransaction* transaction) { setLinkForKey("transaction", transaction); }
