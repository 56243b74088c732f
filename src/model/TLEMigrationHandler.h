#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FeError.h"

// One default list of a new database (currencies, transaction types, ...): a name for the log, the
// step that creates and saves its records on the default database, and optionally the repair run
// when an existing file opens (bringing back what the list must always hold, such as the built-in
// transaction types).
struct TLSeeder {
    std::string name;
    std::function<void()> seed;
    std::function<void()> repair = {};
};

// Brings the default database to the current schema version (TLSchema) when a document opens it:
// creates the tables of a new file and fills it with the default lists, adds the version-19 columns
// to a version-18 file, refuses files of versions 1 to 17, and stamps newer files as 19.
//
// Everything migrate does is one SQL transaction: a failure (or a failing seeder) leaves the file
// as it was. Works on the default database; main thread (the connection's) only. Class methods
// only: the handler has no state.
class TLEMigrationHandler {
public:
    // Migrates inside one transaction and, when the file started at version 0 (no table, or a
    // 0-byte file), runs `seeders` in the given order inside the same transaction; an existing file
    // that migrated gets the seeders' repairs instead, in the same order and transaction. Answers true on
    // success; false without touching `error` for a refused version (the transaction is committed,
    // having created nothing but an already present schema_info); false with `error` (when given) set
    // to code -1 of kCocoaErrorDomain, no message, when anything raised: everything is rolled back
    // and the cause is logged. A failing BEGIN raises FeSqliteException; no default database raises
    // fe::InternalInconsistency "default database not set".
    static bool migrate(fe::Error* error, const std::vector<TLSeeder>& seeders);
    // The same with defaultSeeders().
    static bool migrate(fe::Error* error = nullptr);

    // The migration steps without a transaction or seeding: to version 19, or to 18 (the tables of
    // a version-18 file; for test files and the handheld's). Answers false for versions 1 to 17,
    // having created schema_info only. After migrating, every uid and link column is indexed
    // ("CREATE INDEX IF NOT EXISTS"; the version is unchanged by it). SQLite failures raise.
    static bool migrateTo(int version);

    // The default lists of a new database, in the order their records refer to each other:
    // currencies, transaction types, classes, categories, accounts.
    static std::vector<TLSeeder> defaultSeeders();
};
