#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "FeIdentityMap.h"
#include "FeLink.h"
#include "FeNotificationCenter.h"
#include "FeThread.h"
#include "FeWriteScope.h"

struct sqlite3;
class FeBase;
class FeSqliteStatement;

// One open SQLite database file, with the stored-entity bookkeeping of each entity on it: the
// identity map, the set of records never inserted, and a private notification centre (observers of
// one connection never hear another's records).
//
// Ownership: connections are shared (std::shared_ptr); each statement holds its connection, so the
// file closes only after the last statement is gone. The connection owns every record of its maps
// and sets; they are destroyed with it. The two process-wide slots (default and sync database) hold
// a reference each.
//
// Threads: a connection belongs to the thread that opened it. defaultDatabase(), syncDatabase() and
// every statement preparation check it and raise fe::InternalInconsistency elsewhere.
//
// Failures: SQLite errors raise FeSqliteException ("SQLite Exception").
//
// Files are opened in rollback-journal mode (never WAL, since files are copied and sent whole),
// with defensive mode on, schema functions untrusted and extension loading off. A file the
// connection creates gets mode 0600.
class FeSqlite : public std::enable_shared_from_this<FeSqlite> {
    struct Token {};
    struct ReadOnlyToken {};

public:
    // Opens (creating when missing) the database at `path`; with autoDelete the file is removed when
    // the connection goes. ":memory:" opens a private in-memory database.
    static std::shared_ptr<FeSqlite> open(const std::string& path, bool autoDelete = false);
    FeSqlite(Token, const std::string& path, bool autoDelete);
    // Opens the existing database at `path` for reading only: nothing is created (a missing file
    // raises FeSqliteException), nothing is written, not even to turn a WAL file back. A statement
    // that meets a lock held elsewhere waits at most `busyTimeoutMilliseconds` (0: not at all)
    // before it fails with SQLITE_BUSY. For a quick look at a file that another program, or another
    // connection of this one, may be using.
    static std::shared_ptr<FeSqlite> openReadOnly(const std::string& path, int busyTimeoutMilliseconds);
    FeSqlite(ReadOnlyToken, const std::string& path, int busyTimeoutMilliseconds);
    ~FeSqlite();
    FeSqlite(const FeSqlite&) = delete;
    FeSqlite& operator=(const FeSqlite&) = delete;

    // A new statement for one SQL statement; prepared at once (no cache).
    std::unique_ptr<FeSqliteStatement> createStatement(const std::string& sql);
    std::unique_ptr<FeSqliteStatement> statement(const std::string& sql);
    // Prepares, runs to completion and discards one statement.
    void execute(const std::string& sql);

    int64_t lastInsertRowId() const;
    const std::string& path() const { return m_path; }
    // True when nothing (file or folder) existed at the path before this connection opened it.
    bool newDatabase() const { return m_new; }
    sqlite3* rawDatabaseHandle() const { return m_db; }
    bool trace() const { return m_trace; }
    void setTrace(bool trace);

    // The version kept in table schema_info; 0 when the table or its row is missing, or on any error.
    int schemaVersion();
    void setSchemaVersion(int version);

    // The per-entity containers, made empty on first request. `entity` is the entity name
    // ("Account", "Class", ...).
    FeIdentityMap& existingObjectsForEntity(const std::string& entity);
    FeNewObjectSet& newObjectsForEntity(const std::string& entity);
    fe::NotificationCenter& notificationCenterForEntity(const std::string& entity);
    // Saves every mapped record of the entity, then every record never inserted.
    void saveAllForEntity(const std::string& entity);

    // Raises fe::InternalInconsistency "Only the creating thread can access the database" off the
    // creating thread.
    void checkThread() const;

    // The process-wide slots. The getters answer null when empty and run checkThread() when set.
    static std::shared_ptr<FeSqlite> defaultDatabase();
    static void setDefaultDatabase(std::shared_ptr<FeSqlite> database);
    static std::shared_ptr<FeSqlite> syncDatabase();
    static void setSyncDatabase(std::shared_ptr<FeSqlite> database);

    // True when the file at `path` can be read as an SQLite database. Opens it read-only: a missing
    // path answers false and creates nothing; an empty file is a valid database.
    static bool isValidDatabase(const std::string& path);

private:
    friend class FeWriteScope;
    friend class FeTransaction;

    struct EntityStore {
        FeIdentityMap existing;
        FeNewObjectSet newObjects;
        fe::NotificationCenter center;
    };
    EntityStore& store(const std::string& entity);

    // What a rolled-back write must undo in memory (see FeWriteScope).
    using WriteKind = FeWriteScope::Kind;
    struct WriteEntry {
        FeLink<FeBase> record;
        WriteKind kind;
        std::string entity;
        int64_t identifier;
        FeLink<FeBase> displaced;
    };
    struct PendingNotification {
        fe::NotificationCenter* center;
        std::string name;
        FeLink<FeBase> record;
    };

    sqlite3* m_db = nullptr;
    std::string m_path;
    fe::ThreadId m_thread;
    bool m_autoDelete = false;
    bool m_new = false;
    bool m_trace = false;
    std::unordered_map<std::string, std::unique_ptr<EntityStore>> m_entities;

    // Write scopes: one SAVEPOINT per outermost save, delete, undelete, remove or load that writes,
    // opened at its first write.
    int m_writeDepth = 0;
    bool m_writeFailed = false;
    bool m_savepointOpen = false;
    bool m_savepointInTransaction = false;
    size_t m_savepointMark = 0;
    std::vector<WriteEntry> m_writes;
    std::vector<PendingNotification> m_pending;
};
