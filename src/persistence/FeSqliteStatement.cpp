/*
 * Runs one SQL statement from compilation to finalization: the constructor compiles it and maps
 * column names to indexes, the bind methods fill its parameters, and step or one of the execute
 * methods runs it. The getters read the current row, so they belong after a step that answered
 * true and before the next one. Results of preparing, binding and stepping pass through
 * ThrowIfSQLiteError, which turns errors into exceptions. While tracing, renderings of the bound
 * values gather in m_boundValues and are logged when the statement runs. mapResults and
 * mapResultsForSync hand each row to an entity class to make records.
 */
#include "FeSqliteStatement.h"

#include <sqlite3.h>

#include <cmath>

#include "FeBase.h"
#include "FeDetachedRecords.h"
#include "FeEntityClass.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeSqliteException.h"

void ThrowIfSQLiteError(int result, sqlite3* database, bool trace)
{
    // Extended codes carry more bits (266 is an I/O error), so the rule applies to the primary code.
    int primary = result & 0xFF;
    // For 266 the mask leaves 10, so it is raised with code 10; 100 (row) and 101 (done) fall
    // outside the range and return.
    if (primary < 1 || primary > 99) return;
    // Copied at once, because SQLite may overwrite its message buffer on the next call. Without a
    // connection only the general text for the code is available.
    std::string message = database ? sqlite3_errmsg(database) : sqlite3_errstr(result);
    if (trace) fe::logInfo(fe::format("sqlite error %s", message.c_str()));
    int extended = database ? sqlite3_extended_errcode(database) : result;
    throw FeSqliteException(message, primary, extended);
}

namespace {

// True when nothing but blanks and comments follows the first statement.
bool onlyBlanksOrComments(sqlite3* db, const char* tail)
{
    // SQLite itself judges the tail: compiling blanks or comments succeeds but yields no
    // statement. A tail that does not compile counts as further text, so the answer is false for
    // it too.
    if (!tail || !*tail) return true;
    sqlite3_stmt* next = nullptr;
    const char* rest = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, -1, &next, &rest);
    bool empty = rc == SQLITE_OK && next == nullptr;
    sqlite3_finalize(next);
    return empty;
}

// Converting a double outside the int64 range is undefined in C++, so NaN and both limits are
// dealt with before the cast. For example, 12.9 gives 12 and -1.5 gives -1.
int64_t secondsForDate(fe::Date date)
{
    double seconds = date.sinceReference();
    if (std::isnan(seconds)) return 0;
    // 2^63 as a double; anything at or beyond it cannot be held.
    constexpr double kLimit = 9223372036854775808.0;
    if (seconds >= kLimit) return INT64_MAX;
    if (seconds <= -kLimit) return INT64_MIN;
    return static_cast<int64_t>(seconds);  // truncates toward zero
}

}  // namespace

FeSqliteStatement::FeSqliteStatement(std::shared_ptr<FeSqlite> database, const std::string& sql)
    : m_database(std::move(database)), m_text(sql)
{
    FE_ASSERT(m_database != nullptr, "rawDatabaseHandle != 0");
    m_database->checkThread();
    sqlite3* db = m_database->rawDatabaseHandle();
    m_trace = m_database->trace();
    const char* tail = nullptr;
    // The length counts the terminating NUL, which spares SQLite a copy of the text. The tail
    // points into m_text, so it stays valid after the call.
    int rc = sqlite3_prepare_v2(db, m_text.c_str(), static_cast<int>(m_text.size()) + 1, &m_statement, &tail);
    ThrowIfSQLiteError(rc, db, m_trace);
    if (!onlyBlanksOrComments(db, tail)) {
        // The statement is finalized here because a constructor that throws never runs its
        // destructor, and an unfinalized statement would keep the connection from closing. The
        // tail is copied first for the message.
        std::string rest = tail;
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        FE_RAISE_INCONSISTENCY("unused sql text '%s' ignored", rest.c_str());
    }
    // Empty or comment-only SQL compiles without an error but gives a null statement, which is
    // caught here.
    FE_ASSERT(m_statement != nullptr, "unable to create statement");
    int columns = sqlite3_column_count(m_statement);
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(m_statement, i);
        if (name) m_selectMapping[name] = i;
    }
}

// The body runs before m_database is released, so the connection is still open when the statement
// is finalized.
FeSqliteStatement::~FeSqliteStatement()
{
    // Finalizing repeats the error of a failed last step, which has already reached the caller.
    int rc = sqlite3_finalize(m_statement);
    if (rc != SQLITE_OK && m_trace)
        fe::logInfo(fe::format("finalize: %s", sqlite3_errstr(rc)));
}

void FeSqliteStatement::checkHandle() const
{
    FE_ASSERT(m_database && m_database->rawDatabaseHandle() != nullptr, "rawDatabaseHandle != 0");
}

void FeSqliteStatement::recordBinding(int index, std::string rendering) { m_boundValues[index] = std::move(rendering); }

// The map is ordered by parameter number, so a step with 5 and 'ab' bound logs "step: boundValues
// = {1 = 5, 2 = 'ab'}" whatever the order of binding.
void FeSqliteStatement::logBindings(const char* operation) const
{
    if (!m_trace || m_boundValues.empty()) return;
    std::string values = "{";
    bool first = true;
    for (const auto& [index, rendering] : m_boundValues) {
        if (!first) values += ", ";
        first = false;
        values += std::to_string(index) + " = " + rendering;
    }
    values += "}";
    fe::logInfo(fe::format("%s: boundValues = %s", operation, values.c_str()));
}

// As with every bind method, a statement that has been stepped must be reset first: SQLite refuses
// to bind to a running one, and the refusal is raised here.
void FeSqliteStatement::bindInt(int value, int index)
{
    if (m_trace) recordBinding(index, std::to_string(value));
    ThrowIfSQLiteError(sqlite3_bind_int(m_statement, index, value), m_database->rawDatabaseHandle(), m_trace);
}

void FeSqliteStatement::bindInt64(int64_t value, int index)
{
    if (m_trace) recordBinding(index, std::to_string(value));
    ThrowIfSQLiteError(sqlite3_bind_int64(m_statement, index, value), m_database->rawDatabaseHandle(), m_trace);
}

void FeSqliteStatement::bindDouble(double value, int index)
{
    // Seventeen significant digits are enough to tell any two doubles apart in the log.
    if (m_trace) recordBinding(index, fe::format("%.17g", value));
    ThrowIfSQLiteError(sqlite3_bind_double(m_statement, index, value), m_database->rawDatabaseHandle(), m_trace);
}

void FeSqliteStatement::bindBool(bool value, int index)
{
    if (m_trace) recordBinding(index, value ? "1" : "0");
    ThrowIfSQLiteError(sqlite3_bind_int(m_statement, index, value ? 1 : 0), m_database->rawDatabaseHandle(), m_trace);
}

void FeSqliteStatement::bindText(std::optional<std::string_view> value, int index)
{
    // Returning early leaves the parameter as it was, which on a reused statement is the previous
    // row's value unless clearBindings() ran.
    if (!value) return;
    if (m_trace) recordBinding(index, "'" + std::string(*value) + "'");
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text need not
    // outlive it.
    ThrowIfSQLiteError(sqlite3_bind_text64(m_statement, index, value->data(), value->size(), SQLITE_TRANSIENT, SQLITE_UTF8),
                       m_database->rawDatabaseHandle(), m_trace);
}

void FeSqliteStatement::bindDate(std::optional<fe::Date> value, int index)
{
    if (!value) return;
    int64_t seconds = secondsForDate(*value);
    if (m_trace) recordBinding(index, "date " + std::to_string(seconds));
    ThrowIfSQLiteError(sqlite3_bind_int64(m_statement, index, seconds), m_database->rawDatabaseHandle(), m_trace);
}

void FeSqliteStatement::bindData(std::optional<std::span<const uint8_t>> value, int index)
{
    if (!value) return;
    // Blobs may hold secrets (logins, check values): the trace shows their length only.
    if (m_trace) recordBinding(index, "<" + std::to_string(value->size()) + " bytes>");
    // A zero-length blob must still be a blob, not NULL: SQLite binds NULL for a null pointer.
    static const uint8_t kEmpty = 0;
    const void* bytes = value->empty() ? &kEmpty : value->data();
    ThrowIfSQLiteError(sqlite3_bind_blob64(m_statement, index, bytes, value->size(), SQLITE_TRANSIENT),
                       m_database->rawDatabaseHandle(), m_trace);
}

bool FeSqliteStatement::step()
{
    logBindings("step");
    checkHandle();
    int rc = sqlite3_step(m_statement);
    ThrowIfSQLiteError(rc, m_database->rawDatabaseHandle(), m_trace);
    return rc == SQLITE_ROW;
}

// Collects the rows until SQLite reports done, so a statement without results, such as an INSERT,
// runs fully and returns an empty list.
std::vector<std::vector<std::string>> FeSqliteStatement::execute()
{
    logBindings("execute");
    checkHandle();
    std::vector<std::vector<std::string>> rows;
    for (;;) {
        int rc = sqlite3_step(m_statement);
        ThrowIfSQLiteError(rc, m_database->rawDatabaseHandle(), m_trace);
        if (rc != SQLITE_ROW) break;
        int columns = sqlite3_column_count(m_statement);
        std::vector<std::string> row;
        row.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            // The text is fetched before its length: fetching may convert the value, and the byte
            // count then refers to the converted text.
            const unsigned char* text = sqlite3_column_text(m_statement, i);
            int bytes = sqlite3_column_bytes(m_statement, i);
            row.emplace_back(text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)) : std::string());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int FeSqliteStatement::executeSingleIntegerResult()
{
    logBindings("executeSingleIntegerResult");
    checkHandle();
    int rc = sqlite3_step(m_statement);
    ThrowIfSQLiteError(rc, m_database->rawDatabaseHandle(), m_trace);
    // A NULL in column 0 also gives 0, since SQLite converts NULL to 0, so the caller cannot tell
    // it from a missing row.
    if (rc != SQLITE_ROW || sqlite3_column_count(m_statement) < 1) return 0;
    return sqlite3_column_int(m_statement, 0);
}

void FeSqliteStatement::reset()
{
    checkHandle();
    // sqlite3_reset repeats the error of a failed last step, so resetting after such a failure
    // raises again.
    ThrowIfSQLiteError(sqlite3_reset(m_statement), m_database->rawDatabaseHandle(), m_trace);
    m_boundValues.clear();
}

void FeSqliteStatement::clearBindings()
{
    checkHandle();
    ThrowIfSQLiteError(sqlite3_clear_bindings(m_statement), m_database->rawDatabaseHandle(), m_trace);
    m_boundValues.clear();
}

int FeSqliteStatement::selectIndexForProperty(std::string_view name) const
{
    // NameHash is transparent, so the lookup takes the string_view without building a std::string.
    auto it = m_selectMapping.find(name);
    return it == m_selectMapping.end() ? -1 : it->second;
}

// The cache holds one owner's indexes at a time. A call for another owner refills the same vector,
// so a reference returned earlier then shows the new owner's indexes.
const std::vector<int>& FeSqliteStatement::columnIndexes(const void* owner, const std::vector<std::string>& columns) const
{
    if (m_indexOwner != owner || m_indexes.size() != columns.size()) {
        m_indexes.clear();
        for (const std::string& column : columns) m_indexes.push_back(selectIndexForProperty(column));
        m_indexOwner = owner;
    }
    return m_indexes;
}

bool FeSqliteStatement::isNull(int index) const
{
    // The getters that can answer nullopt ask this first, because SQLite leaves the column type
    // undefined once a value has been converted.
    return index < 0 || sqlite3_column_type(m_statement, index) == SQLITE_NULL;
}

std::optional<std::string> FeSqliteStatement::textValue(int index) const
{
    if (isNull(index)) return std::nullopt;
    const unsigned char* text = sqlite3_column_text(m_statement, index);
    FE_ASSERT(text != nullptr, "columnText != nil");
    // The byte count, not strlen: a text may hold NUL bytes.
    int bytes = sqlite3_column_bytes(m_statement, index);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
}

std::optional<fe::Date> FeSqliteStatement::dateValue(int index) const
{
    if (isNull(index)) return std::nullopt;
    return fe::Date::fromReference(sqlite3_column_double(m_statement, index));
}

std::optional<fe::Data> FeSqliteStatement::dataValue(int index) const
{
    if (isNull(index)) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_statement, index));
    int count = sqlite3_column_bytes(m_statement, index);
    // SQLite gives a null pointer for a zero-length blob. It becomes empty data rather than
    // nullopt, so it stays distinct from NULL.
    if (!bytes || count <= 0) return fe::Data();
    return fe::Data(bytes, bytes + count);
}

int FeSqliteStatement::intValue(int index) const
{
    // A stored value wider than 32 bits loses its upper bits here; identifiers are read with
    // int64Value.
    return index < 0 ? 0 : sqlite3_column_int(m_statement, index);
}

int64_t FeSqliteStatement::int64Value(int index) const
{
    return index < 0 ? 0 : sqlite3_column_int64(m_statement, index);
}

double FeSqliteStatement::doubleValue(int index) const
{
    return index < 0 ? 0.0 : sqlite3_column_double(m_statement, index);
}

bool FeSqliteStatement::boolValue(int index) const { return intValue(index) != 0; }

// Each record is made while its row is current, before the next step moves on. The vector holds
// plain pointers and does not own the records.
std::vector<FeBase*> FeSqliteStatement::mapResults(const FeEntityClass& entity)
{
    std::vector<FeBase*> out;
    while (step()) out.push_back(entity.createWithStatement(*this));
    return out;
}

// Works as mapResults does, but passes on the owner, which must live as long as the returned
// pointers are used.
std::vector<FeBase*> FeSqliteStatement::mapResultsForSync(const FeEntityClass& entity, FeDetachedRecords& owner)
{
    std::vector<FeBase*> out;
    while (step()) out.push_back(entity.createWithStatement(*this, owner));
    return out;
}
