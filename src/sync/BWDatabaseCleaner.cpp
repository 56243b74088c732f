/*
 * Removes soft-deleted rows for good, clears modified flags and sets dangling links to 0, table by
 * table from the entity descriptions. cleanUpDB deletes children first, then the flagged rows,
 * notes which tables shrank and hands those to clearLinksToMissingRows. That last step can also be
 * called alone by code that has deleted rows itself. No state is kept between calls apart from the
 * two fixed table lists.
 */
#include "BWDatabaseCleaner.h"

#include "FeEntityTable.h"
#include "FeException.h"
#include "FeField.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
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
// Has to follow the purge of the splits: that one finds its rows through these transactions and
// would match nothing once they were gone.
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
    // Settings come in here only, so their links are checked although their rows are never purged.
    static const std::vector<const FeEntityTable*> sTables = [] {
        std::vector<const FeEntityTable*> tables = cleanedTables();
        tables.push_back(&TLESetting::entityTable());
        return tables;
    }();
    return sTables;
}

void BWDatabaseCleaner::cleanUpDB(FeSqlite& database)
{
    // Only the tables that lost rows are looked for in other tables' links: each look is a scan.
    std::vector<const FeEntityTable*> shrunk;
    // changes() tells the row count of the latest delete on the connection, so it is read before
    // anything else runs. A table may enter the list twice, for example splits after accounts and
    // again after transactions; only membership is tested later.
    auto run = [&](const std::string& sql, const FeEntityTable& table) {
        database.execute(sql);
        if (database.statement("SELECT changes()")->executeSingleIntegerResult() > 0) shrunk.push_back(&table);
    };
    for (const FeEntityTable* table : cleanedTables()) {
        // EXISTS stops at the first flagged row. Skipping the table skips its child purges too,
        // which select by the same flag and would find nothing.
        const std::string anyDeleted = "SELECT EXISTS (SELECT 1 FROM " + table->tableName() + " WHERE deleted = 1)";
        if (database.statement(anyDeleted)->executeSingleIntegerResult() == 0) continue;
        if (table == &TLEAccount::entityTable()) {
            run(kPurgeSplitsOfPurgedAccounts, TLESplit::entityTable());
            run(kPurgeTransactionsOfPurgedAccounts, TLETransaction::entityTable());
        } else if (table == &TLECategory::entityTable()) {
            // This text starts from the flagged categories and deletes them along with their
            // descendants, so the table's own purge below finds none left.
            run(kPurgeSubcategories, *table);
        } else if (table == &TLETransaction::entityTable()) {
            run(kPurgeSplitsOfPurgedTransactions, TLESplit::entityTable());
        }
        // The flagged rows go last because the child purges look them up.
        run(table->purgeDeletedSql(), *table);
    }
    // One pass after the last purge checks links against the final contents.
    if (!shrunk.empty()) clearLinksToMissingRows(database, shrunk);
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
            // Comparing addresses is enough: entityTable() returns a reference to the description,
            // and the field's target is compared with that same object.
            for (const FeEntityTable* t : targets) wanted = wanted || t == &target;
            if (!wanted) continue;
            // A category with parent_id 12 gets 0 when no category 12 is left. Columns holding 0
            // or NULL fail the first condition and are not rewritten.
            database.execute(fe::format("UPDATE %s SET %s = 0 WHERE %s <> 0 AND %s NOT IN (SELECT identifier FROM %s)",
                                        table->tableName().c_str(), field.column.c_str(), field.column.c_str(),
                                        field.column.c_str(), target.tableName().c_str()));
        }
    }
}
