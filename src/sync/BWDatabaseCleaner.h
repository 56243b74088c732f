#pragma once

#include <memory>
#include <vector>

class FeEntityTable;
class FeSqlite;

// What every synchronisation does to the file that wins before it is copied over the other: the
// soft-deleted rows are purged and the modified flags cleared, in eleven tables in this order:
// accounts, categories, classes, currencies, financial institutions, payees, scheduled
// transactions, splits, transactions, transaction types, payee lookup items (the settings table is
// neither purged nor cleared here).
//
// Purging uses each table's own text ("DELETE FROM <table> WHERE deleted=1") and takes the rows'
// children with them, deleted or not: the transactions of a purged account with their splits, the
// subcategories of a purged category at every depth (a loop of parents ends), the splits of a
// purged transaction. Afterwards every link that points at a row no longer there becomes 0, since
// SQLite gives the identifier of a removed last row to the next new one.
//
// Runs on the given connection (either file), inside the caller's transaction if one is open.
// SQLite failures raise FeSqliteException. The connection's thread only.
class BWDatabaseCleaner {
public:
    static void cleanUpDB(FeSqlite& database);
    static void clearModifiedFromDB(FeSqlite& database);
    // Sets to 0 every link column, of any table, that holds the identifier of a row missing from
    // one of `targets`.
    static void clearLinksToMissingRows(FeSqlite& database, const std::vector<const FeEntityTable*>& targets);

    // The eleven tables in the order above.
    static const std::vector<const FeEntityTable*>& cleanedTables();
    // All twelve entity tables.
    static const std::vector<const FeEntityTable*>& entityTables();
};
