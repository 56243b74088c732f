/*
 * Holds one SQLite connection together with the per-entity state that lives on it: mapped records,
 * new records and a notification centre, each store made on first request. Connections come from
 * the static open functions as shared_ptr, and SQL runs through statements made by
 * createStatement. Failures to open raise FeSqliteException. Two process-wide slots, guarded by
 * one mutex, publish a default and a sync database; their getters refuse a caller on a thread
 * other than the one that made the connection.
 */
#include "FeSqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "FeBase.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeSqliteException.h"
#include "FeSqliteStatement.h"

namespace {

// Guards the two pointers only, and is held just long enough to copy or swap them; work on a
// database happens outside it.
std::mutex sSlotMutex;
std::shared_ptr<FeSqlite> sDatabase;
std::shared_ptr<FeSqlite> sDatabaseSync;

// SQLite keeps ":memory:" in memory and gives an empty path a temporary database of its own, so
// neither has a file to create or unlink.
bool isFilePath(const std::string& path) { return !path.empty() && path != ":memory:"; }

bool somethingExists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link whose target is missing still counts as
    // existing.
    return ::lstat(path.c_str(), &st) == 0;
}

int traceCallback(unsigned type, void*, void*, void* sql)
{
    // For this event SQLite passes the unexpanded SQL text, so bound values show as parameters
    // such as ?1 and do not reach the log.
    if (type == SQLITE_TRACE_STMT && sql) fe::logInfo(fe::format("%s", static_cast<const char*>(sql)));
    return 0;
}

// Settings every connection gets, above all for files that come from a peer: a crafted schema must
// not run unsafe functions or corrupt the file through writable-schema tricks, and no extension is
// loaded.
void harden(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_extended_result_codes(db, 1);
}

// Opens with sqlite3_open_v2; a failed open closes its handle before raising.
sqlite3* openHandle(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. The handle is null
        // only when SQLite could not allocate it.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        int extended = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close(db);
        // The low byte of a result code is its primary code: 270 & 0xFF is 14, SQLITE_CANTOPEN. A
        // value outside 1 to 99 is reported as SQLITE_ERROR, with the full code kept as the
        // extended one.
        if ((rc & 0xFF) >= 1 && (rc & 0xFF) <= 99) throw FeSqliteException(message, rc & 0xFF, extended);
        throw FeSqliteException(message, SQLITE_ERROR, rc);
    }
    harden(db);
    return db;
}

}  // namespace

std::shared_ptr<FeSqlite> FeSqlite::open(const std::string& path, bool autoDelete)
{
    // The statements below cannot move into the constructor: createStatement calls
    // shared_from_this, which works only once a shared_ptr owns the object.
    auto database = std::make_shared<FeSqlite>(Token{}, path, autoDelete);
    // Files are copied and sent whole, so a file that arrives in WAL mode is turned back.
    std::vector<std::vector<std::string>> rows = database->createStatement("PRAGMA journal_mode")->execute();
    if (!rows.empty() && !rows[0].empty() && rows[0][0] == "wal") database->execute("PRAGMA journal_mode=DELETE");
    database->schemaVersion();
    return database;
}

FeSqlite::FeSqlite(Token, const std::string& path, bool autoDelete)
    : m_path(path), m_thread(fe::currentThread()), m_autoDelete(autoDelete)
{
    // Decided before the file is made, since afterwards the path would exist in either case.
    m_new = !somethingExists(path);
    if (m_new && isFilePath(path)) {
        // Financial data: the file is private to its user from its first byte.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // O_EXCL fails if something has appeared at the path since the check, so that file is
        // refused rather than adopted. SQLite takes the empty file made here as a new database.
        if (fd < 0) throw FeSqliteException("unable to open database file", SQLITE_CANTOPEN, SQLITE_CANTOPEN);
        ::close(fd);
    }
    // A connection serves one thread only (checked by us), so the engine needs no mutex of its own.
    m_db = openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

std::shared_ptr<FeSqlite> FeSqlite::openReadOnly(const std::string& path, int busyTimeoutMilliseconds)
{
    return std::make_shared<FeSqlite>(ReadOnlyToken{}, path, busyTimeoutMilliseconds);
}

FeSqlite::FeSqlite(ReadOnlyToken, const std::string& path, int busyTimeoutMilliseconds)
    : m_path(path), m_thread(fe::currentThread())
{
    // Without the create flag a missing file is an error. The journal mode is left as it is, since
    // changing it would need write access.
    m_db = openHandle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    // A negative timeout is raised to 0, with which SQLite reports a locked database at once
    // instead of waiting.
    sqlite3_busy_timeout(m_db, std::max(busyTimeoutMilliseconds, 0));
}

FeSqlite::~FeSqlite()
{
    // Records go first: nothing of theirs may outlive the connection that owns them.
    m_pending.clear();
    m_writes.clear();
    m_entities.clear();
    if (m_db) {
        int rc = sqlite3_close(m_db);
        // sqlite3_close refuses while a statement is not finalized. A destructor should not throw,
        // so the failure is only logged.
        if (rc != SQLITE_OK) fe::logError(fe::format("closing %s: %s", m_path.c_str(), sqlite3_errstr(rc)));
    }
    if (m_autoDelete && isFilePath(m_path)) ::unlink(m_path.c_str());
}

std::unique_ptr<FeSqliteStatement> FeSqlite::createStatement(const std::string& sql)
{
    auto statement = std::make_unique<FeSqliteStatement>(shared_from_this(), sql);
    FE_ASSERT(statement != nullptr, "failed to create FeSqliteStatement");
    return statement;
}

std::unique_ptr<FeSqliteStatement> FeSqlite::statement(const std::string& sql) { return createStatement(sql); }

void FeSqlite::execute(const std::string& sql)
{
    std::unique_ptr<FeSqliteStatement> statement = createStatement(sql);
    FE_ASSERT(statement != nullptr, "statement != nil");
    statement->execute();
}

int64_t FeSqlite::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

void FeSqlite::setTrace(bool trace)
{
    // Remembered because schemaVersion needs the current setting to switch tracing off and back
    // on.
    m_trace = trace;
    if (trace)
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, traceCallback, nullptr);
    else
        sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

int FeSqlite::schemaVersion()
{
    // Tracing is paused so that this query stays out of the log. The catch swallows fe::Exception,
    // so the restore at the end also runs after a failed query.
    bool savedTrace = m_trace;
    if (savedTrace) setTrace(false);
    int version = 0;
    try {
        version = createStatement("SELECT version FROM schema_info limit 1")->executeSingleIntegerResult();
    } catch (const fe::Exception&) {
        // Above all: the table does not exist yet. Any failure reads as a file without a version.
        version = 0;
    }
    if (savedTrace) setTrace(true);
    return version;
}

void FeSqlite::setSchemaVersion(int version)
{
    // Clearing the table first keeps it to one row, which schemaVersion relies on when it reads
    // with limit 1. The table must exist already: unlike schemaVersion, nothing here catches a
    // failure.
    execute("DELETE FROM schema_info");
    std::unique_ptr<FeSqliteStatement> statement = createStatement("INSERT INTO schema_info (version) VALUES (?1)");
    statement->bindInt(version, 1);
    statement->execute();
}

FeSqlite::EntityStore& FeSqlite::store(const std::string& entity)
{
    // Each store sits behind its own unique_ptr, so references handed out stay valid as other
    // entities are added. An unknown name is not an error; it gets a new, empty store.
    std::unique_ptr<EntityStore>& slot = m_entities[entity];
    if (!slot) slot = std::make_unique<EntityStore>();
    return *slot;
}

FeIdentityMap& FeSqlite::existingObjectsForEntity(const std::string& entity) { return store(entity).existing; }

FeNewObjectSet& FeSqlite::newObjectsForEntity(const std::string& entity) { return store(entity).newObjects; }

fe::NotificationCenter& FeSqlite::notificationCenterForEntity(const std::string& entity) { return store(entity).center; }

void FeSqlite::saveAllForEntity(const std::string& entity)
{
    EntityStore& s = store(entity);
    // Mapped records go first: a first save moves a new record into the identity map, so the other
    // order would save it twice. Both loops run over snapshots because saving changes the
    // containers. An exception from save ends the call with the remaining records unsaved.
    for (FeBase* record : s.existing.records()) record->save();
    for (FeBase* record : s.newObjects.records()) record->save();
}

void FeSqlite::checkThread() const
{
    if (fe::currentThread() != m_thread) FE_RAISE_INCONSISTENCY("Only the creating thread can access the database");
}

std::shared_ptr<FeSqlite> FeSqlite::defaultDatabase()
{
    std::shared_ptr<FeSqlite> database;
    {
        std::lock_guard guard(sSlotMutex);
        // The copy keeps the database alive even if another thread replaces the slot right after.
        // An empty slot answers null without a thread check.
        database = sDatabase;
    }
    if (database) database->checkThread();
    return database;
}

void FeSqlite::setDefaultDatabase(std::shared_ptr<FeSqlite> database)
{
    std::shared_ptr<FeSqlite> old;
    {
        std::lock_guard guard(sSlotMutex);
        // Closing under the lock would be risky: std::mutex is not recursive, so a record's
        // destructor that asked for the default or sync database would deadlock.
        old = std::move(sDatabase);
        sDatabase = std::move(database);
    }
    // `old` may be the last reference: it closes here, outside the lock.
}

std::shared_ptr<FeSqlite> FeSqlite::syncDatabase()
{
    std::shared_ptr<FeSqlite> database;
    {
        std::lock_guard guard(sSlotMutex);
        database = sDatabaseSync;
    }
    if (database) database->checkThread();
    return database;
}

void FeSqlite::setSyncDatabase(std::shared_ptr<FeSqlite> database)
{
    // Declared outside the block so that, as with the default slot, a last reference is released
    // after the mutex.
    std::shared_ptr<FeSqlite> old;
    {
        std::lock_guard guard(sSlotMutex);
        old = std::move(sDatabaseSync);
        sDatabaseSync = std::move(database);
    }
}

bool FeSqlite::isValidDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    // Read-only, so testing a path never creates a file there. Even after a failed open the handle
    // must be closed.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    harden(db);
    sqlite3_stmt* statement = nullptr;
    // Opening does not yet read the file; preparing this query loads the schema, which is where a
    // file of another format fails. A file of zero length passes, since SQLite treats it as an
    // empty database.
    int rc = sqlite3_prepare_v2(db, "select name from sqlite_master where type='table'", -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return false;
    }
    // The rows themselves do not matter; stepping to the end makes SQLite read the whole table
    // list.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // Message and code are taken before finalize and close, after which the handle can no longer
    // be asked.
    std::string message = sqlite3_errmsg(db);
    int extended = sqlite3_extended_errcode(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // A failure while stepping raises instead of answering false, which is kept for files that
    // cannot be opened or prepared. For example, 266 (a read error) is raised with primary code
    // 10, SQLITE_IOERR.
    if (rc != SQLITE_DONE) throw FeSqliteException(message, rc & 0xFF, extended);
    return true;
}
