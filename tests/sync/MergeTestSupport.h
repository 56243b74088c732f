#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FeException.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "HandheldDatabase.h"
#include "ModelTestSupport.h"
#include "SyncLogicClass.h"
#include "TLEMigrationHandler.h"

namespace mergetest {

// The blob literal of a test UID: seven zero bytes and n.
inline std::string uid(int n) { return fe::format("X'%016X'", n); }

inline std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sets an environment variable for the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old) ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A private home (so the base folder and the users list are the test's own), a handheld's file as
// a fresh device sends it and an empty desktop database of the current schema. Rows are put in
// and read back with SQL.
class MergeTest : public ::testing::Test {
protected:
    MergeTest()
        : m_home("HOME", m_folder.path()), m_config("XDG_CONFIG_HOME", m_folder.file("config")),
          m_handheld(m_folder.file("handheld.db")), m_desktop(m_folder.file("desktop.tldatabase"))
    {
        makeHandheld("Anna", "0042");
        makeDesktop(m_desktop);
    }

    void makeHandheld(const std::string& name, const std::string& serial, int version = 19)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(HandheldDatabase::make(name, serial, version, bytes, error)) << error;
        writeBytes(m_handheld, bytes);
    }

    // Test set-up needs no durability: without a flush per statement the tests run many times faster.
    static std::shared_ptr<FeSqlite> openForSetUp(const std::string& path)
    {
        std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
        db->execute("PRAGMA synchronous = OFF");
        return db;
    }

    static void makeDesktop(const std::string& path)
    {
        std::shared_ptr<FeSqlite> db = openForSetUp(path);
        tl::test::ScopedDefaultDatabase scope(db);
        ASSERT_TRUE(TLEMigrationHandler::migrateTo(19));
    }

    static void sql(const std::string& path, const std::string& text)
    {
        std::shared_ptr<FeSqlite> db = openForSetUp(path);
        db->execute(text);
    }
    static std::vector<std::string> rows(const std::string& path, const std::string& query)
    {
        std::shared_ptr<FeSqlite> db = FeSqlite::open(path);
        return tl::test::rowsOf(*db, query);
    }
    static std::string row(const std::string& path, const std::string& query)
    {
        std::vector<std::string> found = rows(path, query);
        return found.empty() ? "(none)" : found.front();
    }
    // Runs `work` with the file as the default connection (for the entities' own writers).
    static void withDefault(const std::string& path, const std::function<void()>& work)
    {
        tl::test::ScopedDefaultDatabase scope(openForSetUp(path));
        work();
    }

    // The sync controller's sequence for a device whose desktop file exists.
    int sync(int mode = 0)
    {
        SyncLogicClass logic(m_handheld);
        if (logic.fileStatus() != 0) return logic.fileStatus();
        logic.setDesktopDB(m_desktop);
        if (logic.checkForSamePassword() != 0) return -1;
        return logic.performiPhoneSync(mode);
    }

    // A synchronisation ends with one file, nothing in it deleted or marked changed.
    void expectOneCleanFile()
    {
        EXPECT_EQ(bytesOf(m_desktop), bytesOf(m_handheld));
        for (const char* table : {"accounts", "categories", "classes", "currencies", "financial_institutes", "payees",
                                  "scheduled_transactions", "splits", "transactions", "transaction_types",
                                  "payee_lookup_items", "settings"}) {
            SCOPED_TRACE(table);
            EXPECT_EQ("0", row(m_desktop, std::string("SELECT count(*) FROM ") + table + " WHERE deleted = 1 OR modified = 1"));
        }
    }

    tl::test::TempFolder m_folder;
    ScopedVariable m_home;
    ScopedVariable m_config;
    std::string m_handheld;
    std::string m_desktop;
};

}  // namespace mergetest
