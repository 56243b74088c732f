#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "TLEMigrationHandler.h"
#include "TempFolder.h"

namespace tl::test {

// Model tests make their files in a TempFolder.
using fe::test::TempFolder;

// Makes `database` the default connection for the scope and empties the slot afterwards.
class ScopedDefaultDatabase {
public:
    explicit ScopedDefaultDatabase(std::shared_ptr<FeSqlite> database) { FeSqlite::setDefaultDatabase(std::move(database)); }
    ~ScopedDefaultDatabase() { FeSqlite::setDefaultDatabase(nullptr); }
    ScopedDefaultDatabase(const ScopedDefaultDatabase&) = delete;
    ScopedDefaultDatabase& operator=(const ScopedDefaultDatabase&) = delete;
};

// The default database for one test: a file (":memory:" unless given) migrated to the current
// schema with the given seeders (none by default, so the tables start empty).
class MigratedDatabase {
public:
    explicit MigratedDatabase(const std::string& path = ":memory:", const std::vector<TLSeeder>& seeders = {})
        : m_db(FeSqlite::open(path)), m_scope(m_db)
    {
        if (!TLEMigrationHandler::migrate(nullptr, seeders)) throw std::runtime_error("migration failed");
    }
    const std::shared_ptr<FeSqlite>& db() const { return m_db; }
    FeSqlite* operator->() const { return m_db.get(); }

private:
    std::shared_ptr<FeSqlite> m_db;
    ScopedDefaultDatabase m_scope;
};

// Every row of a query, each as its columns' texts joined by "|" (NULL as "").
inline std::vector<std::string> rowsOf(FeSqlite& db, const std::string& sql)
{
    std::vector<std::string> out;
    for (const std::vector<std::string>& row : db.statement(sql)->execute()) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i];
        out.push_back(line);
    }
    return out;
}

// The column names of a table in their physical order.
inline std::vector<std::string> columnsOf(FeSqlite& db, const std::string& table)
{
    std::vector<std::string> out;
    for (const std::vector<std::string>& row : db.statement("SELECT name FROM pragma_table_info('" + table + "')")->execute())
        out.push_back(row[0]);
    return out;
}

}  // namespace tl::test
