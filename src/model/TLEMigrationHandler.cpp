/*
 * Turns the schema version stored in the default database into table, column and index statements,
 * then into default or repaired records. migrate opens the transaction, notes whether the file is
 * new, leaves the schema work to migrateTo and then runs either the seeds or the repairs. An
 * exception from any of these steps ends in the rollback. The stored version picks the path: 0
 * takes every step, 18 only the additions, 19 neither tables nor additions, and all three get
 * their indexes checked.
 */
#include "TLEMigrationHandler.h"

#include <exception>
#include <memory>

#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeTransaction.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLETransactionType.h"
#include "TLSchema.h"

namespace {

std::shared_ptr<FeSqlite> requireDefaultDatabase()
{
    std::shared_ptr<FeSqlite> db = FeSqlite::defaultDatabase();
    FE_ASSERT(db != nullptr, "default database not set");
    return db;
}

// The index name is built from table and column: payees and uid give payees_uid_index on payees
// (uid). IF NOT EXISTS matters because migrateTo comes here for files that already have their
// indexes too.
void createIndexes(FeSqlite& db)
{
    for (const TLSchema::IndexedColumn& indexed : TLSchema::kIndexedColumns) {
        db.execute(fe::format("CREATE INDEX IF NOT EXISTS %s_%s_index ON %s (%s)", indexed.table, indexed.column,
                              indexed.table, indexed.column));
    }
}

}  // namespace

bool TLEMigrationHandler::migrate(fe::Error* error) { return migrate(error, defaultSeeders()); }

bool TLEMigrationHandler::migrate(fe::Error* error, const std::vector<TLSeeder>& seeders)
{
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    FeTransaction transaction(db);
    bool migrated = false;
    try {
        // Read before migrateTo stamps the file; a file without schema_info reads 0.
        const bool newFile = db->schemaVersion() == 0;
        // migrateTo fetches the default database itself; its statements fall under this
        // transaction because that is the database the transaction was opened on.
        migrated = migrateTo(TLSchema::kCurrentVersion);
        if (migrated && newFile) {
            // seed is called untested, so a seeder must have one: an empty std::function throws,
            // which rolls back the new tables as well. Only repair may be left empty.
            for (const TLSeeder& seeder : seeders) seeder.seed();
        } else if (migrated) {
            for (const TLSeeder& seeder : seeders)
                if (seeder.repair) seeder.repair();
        }
    } catch (const std::exception& e) {
        fe::logError(fe::format("database migration failed, nothing changed: %s", e.what()));
        try {
            transaction.rollback();
        } catch (const std::exception& rollbackFailure) {
            // SQLite may have ended the transaction itself (a full disk, an I/O error); the file is
            // then already back where it was.
            fe::logError(fe::format("rolling back the migration: %s", rollbackFailure.what()));
        }
        if (error) *error = fe::Error{fe::kCocoaErrorDomain, -1, ""};
        return false;
    }
    transaction.commit();
    return migrated;
}

bool TLEMigrationHandler::migrateTo(int version)
{
    FE_ASSERT(version == TLSchema::kOldestMigratableVersion || version == TLSchema::kCurrentVersion,
              "no migration to schema version %d", version);
    std::shared_ptr<FeSqlite> db = requireDefaultDatabase();
    db->execute(TLSchema::kCreateSchemaInfo);
    const int stored = db->schemaVersion();
    // 0 passes because it marks a new file; 17 stops here, before any entity table, index or
    // stamp.
    if (stored != 0 && stored < TLSchema::kOldestMigratableVersion) return false;

    if (stored < TLSchema::kOldestMigratableVersion) {
        for (const TLSchema::Table& table : TLSchema::kEntityTables) db->execute(table.createSql);
        db->setSchemaVersion(TLSchema::kOldestMigratableVersion);
    }
    // stored still holds the value read at the start, not the 18 just stamped. A new file (0)
    // therefore gets the version-18 tables and then the additions, while a file at 19 skips both.
    if (version >= TLSchema::kCurrentVersion && stored < TLSchema::kCurrentVersion) {
        for (const char* addition : TLSchema::kVersion19Additions) db->execute(addition);
    }
    if (stored > version) {
        fe::logWarning(fe::format("the database has schema version %d, newer than this program's %d; stamped %d",
                                  stored, version, version));
    }
    db->setSchemaVersion(version);
    // Indexes come last because SQLite refuses one on a table or column that does not exist yet.
    createIndexes(*db);
    return true;
}

// Only transaction types and accounts bring a repair, so an existing file runs just those two,
// types first.
std::vector<TLSeeder> TLEMigrationHandler::defaultSeeders()
{
    // Each list's entity adds its seeder here, keeping this order: accounts refer to a currency and
    // a category, categories and transactions to classes and types.
    return {
        {"currencies", [] { TLECurrency::loadDefaults(); }},
        {"transaction types", &TLETransactionType::loadDefaults, &TLETransactionType::restoreBuiltInTypes},
        {"classes", &TLEClass::loadDefaults},
        {"categories", &TLECategory::loadDefaults},
        {"accounts", [] { TLEAccount::loadDefaults(); }, &TLEAccount::createCategoriesForAllAccounts},
    };
}
