#include "BWDatabaseCleaner.h"

#include "FeEntityTable.h"
#include "FeException.h"
#include "FeField.h"
#include "FeSqlite.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLEFinancialInstitute.h"
#include "TLEPayee.h"
#include "TLEPayeeLookupItem.h"
#include "TLEScheduledTransaction.h"
#include "TLESetting.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"

namespace {

// The children that go with a purged row, run before the table's own purge.
const char kPurgeSplitsOfPurgedAccounts[] =
    "DELETE FROM splits WHERE transaction_id IN (SELECT identifier FROM transactions WHERE account_id IN "
    "(SELECT identifier FROM accounts WHERE deleted = 1))";
const char kPurgeTransactionsOfPurgedAccounts[] =
    "DELETE FROM transactions WHERE account_id IN (SELECT identifier FROM accounts WHERE deleted = 1)";
// UNION keeps each category once, so a loop of parents ends.
const char kPurgeSubcategories[] =
    "WITH RECURSIVE purged(identifier) AS (SELECT identifier FROM categories WHERE deleted = 1 UNION "
    "SELECT categories.identifier FROM categories JOIN purged ON categories.parent_id = purged.identifier) "
    "DELETE FROM categories WHERE identifier IN (SELECT identifier FROM purged)";
const char kPurgeSplitsOfPurgedTransactions[] =
    "DELETE FROM splits WHERE transaction_id IN (SELECT identifier FROM transactions WHERE deleted = 1)";

}  // namespace

const std::vector<const FeEntityTable*>& BWDatabaseCleaner::cleanedTables()
{
    static const std::vector<const FeEntityTable*> sTables = {
        &TLEAccount::entityTable(),       &TLECategory::entityTable(),
        &TLEClass::entityTable(),         &TLECurrency::entityTable(),
        &TLEFinancialInstitute::entityTable(), &TLEPayee::entityTable(),
        &TLEScheduledTransaction::entityTable(), &TLESplit::entityTable(),
        &TLETransaction::entityTable(),   &TLETransactionType::entityTable(),
        &TLEPayeeLookupItem::entityTable(),
    };
    return sTables;
}

const std::vector<const FeEntityTable*>& BWDatabaseCleaner::entityTables()
{
    static const std::vector<const FeEntityTable*> sTables = [] {
        std::vector<const FeEntityTable*> tables = cleanedTables();
        tables.push_back(&TLESetting::entityTable());
        return tables;
    }();
    return sTables;
}

void BWDatabaseCleaner::cleanUpDB(FeSqlite& database)
{
    for (const FeEntityTable* table : cleanedTables()) {
        if (table == &TLEAccount::entityTable()) {
            database.execute(kPurgeSplitsOfPurgedAccounts);
            database.execute(kPurgeTransactionsOfPurgedAccounts);
        } else if (table == &TLECategory::entityTable()) {
            database.execute(kPurgeSubcategories);
        } else if (table == &TLETransaction::entityTable()) {
            database.execute(kPurgeSplitsOfPurgedTransactions);
        }
        database.execute(table->purgeDeletedSql());
    }
    clearLinksToMissingRows(database, cleanedTables());
}

void BWDatabaseCleaner::clearModifiedFromDB(FeSqlite& database)
{
    for (const FeEntityTable* table : cleanedTables()) database.execute(table->clearModifiedSql());
}

void BWDatabaseCleaner::clearLinksToMissingRows(FeSqlite& database, const std::vector<const FeEntityTable*>& targets)
{
    for (const FeEntityTable* table : entityTables()) {
        for (const FeField& field : table->fields()) {
            if (!field.isLink()) continue;
            const FeEntityTable& target = field.target();
            bool wanted = false;
            for (const FeEntityTable* t : targets) wanted = wanted || t == &target;
            if (!wanted) continue;
            database.execute(fe::format("UPDATE %s SET %s = 0 WHERE %s <> 0 AND %s NOT IN (SELECT identifier FROM %s)",
                                        table->tableName().c_str(), field.column.c_str(), field.column.c_str(),
                                        field.column.c_str(), target.tableName().c_str()));
        }
    }
}
