/*
 * Describes table transactions and forwards typed access to links and splits to the entity base by
 * key. The class, category, original currency and type are has-one links, the account is a
 * belongs-to link, and the splits are children that point back through their own "transaction"
 * link. The strings passed by the methods must therefore agree with the names in entityTable, and
 * the name of the split list also with TLESplit::entityTable.
 */
#include "TLETransaction.h"

#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLESplit.h"
#include "TLETransactionType.h"
#include "TLSchema.h"
#include "TLUid.h"

namespace {

// Given to the table as a function, not as a value: the table is built once, so a value made there
// would be the same UID for every new record.
fe::Value newUid() { return fe::Value(UID_CreateAsData()); }

}  // namespace

const FeEntityTable& TLETransaction::entityTable()
{
    // The transferUid and matchUid entries are plain attributes, not links, so the table ties no
    // record to them; a twin has to be looked up by its UID, as TLESplit::transferTransaction
    // does. The child list names "transaction", the split's link back to this record, and that
    // name must change on both sides together.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("Transaction", "transactions", &make)
            .identifier(23)
            .attribute<&TLETransaction::m_uid>("uid", "uid", 1, FeFinder::By, &newUid)
            .attribute<&TLETransaction::m_palmRecordId>("palmRecordId", "palm_record_id", 2)
            .attribute<&TLETransaction::m_amount>("amount", "amount", 3)
            .attribute<&TLETransaction::m_memo>("memo", "memo", 4)
            .attribute<&TLETransaction::m_payeeName>("payeeName", "payee_name", 5)
            .attribute<&TLETransaction::m_date>("date", "date", 6)
            .attribute<&TLETransaction::m_specific>("specific", "specific", 7)
            .attribute<&TLETransaction::m_pendingReconcile>("pendingReconcile", "pending_reconcile", 8)
            .attribute<&TLETransaction::m_status>("status", "status", 9)
            .attribute<&TLETransaction::m_baseAmount>("baseAmount", "base_amount", 10)
            .attribute<&TLETransaction::m_accepted>("accepted", "accepted", 11)
            .attribute<&TLETransaction::m_kind>("kind", "kind", 12)
            .attribute<&TLETransaction::m_splitTransfer>("splitTransfer", "split_transfer", 13)
            .attribute<&TLETransaction::m_splitTransferIndex>("splitTransferIndex", "split_transfer_index", 14)
            .attribute<&TLETransaction::m_transferUid>("transferUid", "transfer_uid", 15)
            .attribute<&TLETransaction::m_fitId>("fitId", "fit_id", 16)
            .attribute<&TLETransaction::m_payeeLookupItemUid>("payeeLookupItemUid", "payee_lookup_item_uid", 17)
            .attribute<&TLETransaction::m_matchUid>("matchUid", "match_uid", 18)
            .hasOne<&TLETransaction::m_transactionClass>("transactionClass", "transaction_class_id", 19, &TLEClass::entityTable)
            .hasOne<&TLETransaction::m_category>("category", "category_id", 20, &TLECategory::entityTable)
            .hasOne<&TLETransaction::m_originalCurrency>("originalCurrency", "original_currency_id", 21, &TLECurrency::entityTable)
            .hasOne<&TLETransaction::m_type>("type", "type_id", 22, &TLETransactionType::entityTable)
            .deleted(24)
            .modified(25)
            .belongsTo<&TLETransaction::m_account>("account", "account_id", 26, &TLEAccount::entityTable, "transactions", FeFinder::By)
            .children<&TLETransaction::m_splits>("splits", &TLESplit::entityTable, "transaction")
            .createTable(TLSchema::kCreateTransactions));
    return sTable;
}

void TLETransaction::setTransactionClass(TLEClass* transactionClass) { setLinkForKey("transactionClass", transactionClass); }

void TLETransaction::setCategory(TLECategory* category) { setLinkForKey("category", category); }

void TLETransaction::setOriginalCurrency(TLECurrency* originalCurrency) { setLinkForKey("originalCurrency", originalCurrency); }

// The key is "type", the link's name in the table; "type_id" is only its column.
void TLETransaction::setType(TLETransactionType* type) { setLinkForKey("type", type); }

// The account is set through the same call as the has-one links, although the table declares it as
// a belongs-to link with "transactions" as the list on the account's side.
void TLETransaction::setAccount(TLEAccount* account) { setLinkForKey("account", account); }

// The type argument has to match the table declared for "splits" in entityTable, since the key
// alone does not tell the compiler what the children are.
std::vector<TLESplit*> TLETransaction::splits() { return childrenAs<TLESplit>("splits"); }

void TLETransaction::loadSplitsOf(const std::vector<TLETransaction*>& transactions)
{
    // A vector of derived pointers does not convert to a vector of base pointers, so a new one is
    // built. Only the pointers are copied; the records stay the same, and an empty input passes on
    // an empty list.
    loadChildrenOf(std::vector<FeTableEntity*>(transactions.begin(), transactions.end()), "splits");
}

// Deleted splits are included here, so code that sums or shows the current parts of a transaction
// wants splits() instead.
std::vector<TLESplit*> TLETransaction::splitsWithDeleted() { return childrenWithDeletedAs<TLESplit>("splits"); }

void TLETransaction::addSplit(TLESplit* split) { addChild("splits", split); }

void TLETransaction::removeSplit(TLESplit* split) { removeChild("splits", split); }

// Calls addingChild, not the addChild used by addSplit; the two are separate operations of the
// base and must not be swapped. The same holds for removingSplit and removeSplit.
void TLETransaction::addingSplit(TLESplit* split) { addingChild("splits", split); }

void TLETransaction::removingSplit(TLESplit* split) { removingChild("splits", split); }
