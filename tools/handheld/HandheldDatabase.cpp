/*
 * Builds a small SQLite database in a temporary file and hands it back as bytes in memory. The
 * entry point checks the version, reserves a unique file name, has the file filled in one
 * transaction, reads it whole and then removes it. The connection is closed before the read,
 * because the filling function owns it and has returned by then. Each step reports failure as
 * false plus a text in the shared error string, and the first failure ends the work.
 */
#include "HandheldDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// The handheld's tables as it creates them, in its order (the stored file format).
constexpr const char* kTables[] = {
    "CREATE TABLE IF NOT EXISTS schema_info (version integer)",
    "CREATE TABLE IF NOT EXISTS currencies (identifier integer PRIMARY KEY, symbol text, currency_id integer, "
    "conversion real, deleted integer, modified integer)",
    "CREATE TABLE IF NOT EXISTS settings (identifier integer PRIMARY KEY, name text, value blob, deleted integer, "
    "modified integer)",
    "CREATE TABLE IF NOT EXISTS transaction_types (identifier integer PRIMARY KEY, uid blob, name text, debit_type "
    "integer, check_type integer, built_in integer, well_known_uid integer, palm_record_id integer, deleted integer, "
    "modified integer)",
    "CREATE TABLE IF NOT EXISTS classes (identifier integer PRIMARY KEY, uid blob, name text, well_known_uid integer, "
    "budget_amount real, palm_record_id integer, deleted integer, modified integer)",
    "CREATE TABLE IF NOT EXISTS payees (identifier integer PRIMARY KEY, uid blob, name text, budget_amount real, "
    "palm_record_id integer, memorized_transaction_id integer, deleted integer, modified integer)",
    "CREATE TABLE IF NOT EXISTS categories (identifier integer PRIMARY KEY, uid blob, name text, parent_uid integer, "
    "well_known_uid integer, icon_index integer, budget_amount real, palm_record_id integer, deleted integer, "
    "modified integer, parent_id integer)",
    "CREATE TABLE IF NOT EXISTS accounts (identifier integer PRIMARY KEY, uid blob, name text, name_modified integer, "
    "type_index integer, type_index_modified integer, bank text, bank_modified integer, number text, number_modified "
    "integer, specific text, specific_modified integer, beginning_balance real, beginning_balance_modified integer, "
    "icon_index integer, icon_index_modified integer, include_in_master_balance integer, "
    "include_in_master_balance_modified integer, online integer, online_modified integer, last_ending_balance real, "
    "last_ending_balance_modified integer, last_statement_closing_date real, last_statement_closing_date_modified "
    "integer, current_beginning_balance real, current_beginning_balance_modified integer, current_ending_balance "
    "real, current_ending_balance_modified integer, current_statement_date real, current_statement_date_modified "
    "integer, online_login blob, online_login_modified integer, fi_uid integer, fi_uid_modified integer, bank_id "
    "text, bank_id_modified integer, dt_end text, dt_end_modified integer, currency_id integer, currency_modified "
    "integer, category_id integer, category_modified integer, deleted integer, modified integer)",
    "CREATE TABLE IF NOT EXISTS splits (identifier integer PRIMARY KEY, amount real, memo text, split_index integer, "
    "transfer_uid blob, split_class_id integer, category_id integer, deleted integer, modified integer, "
    "transaction_id integer)",
    "CREATE TABLE IF NOT EXISTS transactions (identifier integer PRIMARY KEY, uid blob, palm_record_id integer, "
    "amount real, memo text, payee_name text, date real, specific text, pending_reconcile integer, status integer, "
    "base_amount real, accepted integer, kind integer, split_transfer integer, split_transfer_index integer, "
    "transfer_uid blob, fit_id text, payee_lookup_item_uid blob, match_uid blob, transaction_class_id integer, "
    "category_id integer, original_currency_id integer, type_id integer, deleted integer, modified integer, "
    "account_id integer)",
    "CREATE TABLE IF NOT EXISTS scheduled_transactions (identifier integer PRIMARY KEY, uid blob, palm_record_id "
    "integer, date real, next_date real, frequency integer, repeat_count integer, entry_type integer, "
    "alarm_days_before integer, transaction_id integer, deleted integer, modified integer)",
    "CREATE TABLE IF NOT EXISTS financial_institutes (identifier integer PRIMARY KEY, i_uid integer, name text, "
    "last_update real, last_profile_update real, info_version integer, url text, org text, fid text, app_id text, "
    "app_ver text, profile text, deleted integer, modified integer)",
    "CREATE TABLE IF NOT EXISTS payee_lookup_items (identifier integer PRIMARY KEY, uid blob, name text, user_name "
    "text, palm_record_id integer, deleted integer, modified integer)",
};

// What version 19 adds to the accounts.
constexpr const char* kVersion19[] = {
    "ALTER TABLE  accounts add current_online_ending_balance real",
    "ALTER TABLE  accounts add current_online_ending_balance_modified integer",
};

// Lets a unique_ptr close the connection on each return path. Closing with a transaction still
// open rolls it back, so an early return needs no ROLLBACK of its own.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Runs SQL that takes no parameters and returns no rows of interest. The message from sqlite3_exec
// is allocated by SQLite, so it is copied into `error` before being freed; freeing null is
// harmless.
bool run(sqlite3* db, const std::string& sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Inserts one row with the value bound as a blob, so its bytes are stored as they are, including
// any zero bytes. The identifier is left out, so SQLite assigns it: in a new table the first call
// gets 1 and the second 2.
bool addSetting(sqlite3* db, const char* name, const std::string& value, std::string& error)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO settings (name, value, deleted, modified) VALUES (?1, ?2, 0, 0)", -1,
                           &statement, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so `name` must stay valid until
    // the statement is finalized. The value is copied instead.
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
    bool done = sqlite3_step(statement) == SQLITE_DONE;
    // The error text is fetched before finalizing, since later SQLite calls on the connection may
    // replace it. The statement must be finalized on both outcomes, or sqlite3_close would refuse
    // to close the connection.
    if (!done) error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return done;
}

// Fills the file at `path`, which may exist with zero length, as SQLite takes an empty file for a
// new database. Everything between BEGIN and COMMIT is kept or dropped together.
bool build(const std::string& path, const std::string& name, const std::string& serial, int version,
           std::string& error)
{
    sqlite3* raw = nullptr;
    int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes ownership before the result is checked, because a failed open usually still yields a
    // handle that has to be closed. Only when SQLite could not allocate one is it null, and then
    // there is no handle to ask for a message.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (opened != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : "out of memory";
        return false;
    }
    if (!run(db.get(), "BEGIN", error)) return false;
    for (const char* sql : kTables)
        if (!run(db.get(), sql, error)) return false;
    // These statements alter a table made by the loop above, so they must come second. They append
    // their columns after the existing ones, which keeps the column order of version 18 as the
    // start of version 19.
    if (version >= 19)
        for (const char* sql : kVersion19)
            if (!run(db.get(), sql, error)) return false;
    // Clearing the table first leaves exactly one version row, whatever the table held before.
    if (!run(db.get(), "DELETE FROM schema_info", error) ||
        !run(db.get(), "INSERT INTO schema_info (version) VALUES (" + std::to_string(version) + ")", error))
        return false;
    if (!addSetting(db.get(), "HHDeviceName", name, error) ||
        !addSetting(db.get(), "HHDeviceUniqueSerial", serial, error))
        return false;
    return run(db.get(), "COMMIT", error);
}

}  // namespace

// Sets `bytes` only once the file has been built, so a refused version or a failed build leaves
// the caller's vector as it was.
bool HandheldDatabase::make(const std::string& name, const std::string& serial, int schemaVersion,
                            std::vector<uint8_t>& bytes, std::string& error)
{
    // Checked before anything touches the disk, so a refused version leaves no temporary file.
    if (schemaVersion != 18 && schemaVersion != 19) {
        error = "the handheld knows schema versions 18 and 19 only";
        return false;
    }
    // An empty TMPDIR counts as unset. With TMPDIR=/var/tmp the pattern is
    // /var/tmp/handheld-XXXXXX.
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/handheld-XXXXXX";
    // mkstemp overwrites the six X characters in place, so it needs a writable, zero-terminated
    // copy; `pattern` stays intact for the error text.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // Creates the file as well as choosing its name, so no other process can claim the same name
    // in between. SQLite opens the file by path, so the descriptor itself is not needed.
    int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        error = "cannot make a temporary file in " + pattern;
        return false;
    }
    ::close(fd);
    std::string path = buffer.data();
    bool made = build(path, name, serial, schemaVersion, error);
    if (made) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A stream that could not be opened has its fail state set without end-of-file, which is
        // what this test catches.
        if (!in.good() && !in.eof()) {
            error = "cannot read back " + path;
            made = false;
        }
    }
    ::unlink(path.c_str());
    ::unlink((path + "-journal").c_str());
    // Both unlinks run after success and failure alike. A rollback journal normally does not exist
    // by now, and the result of removing it is ignored.
    return made;
}
