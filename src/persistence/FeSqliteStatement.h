#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FeDate.h"
#include "FeValue.h"

struct sqlite3;
struct sqlite3_stmt;
class FeBase;
class FeDetachedRecords;
class FeEntityClass;
class FeSqlite;

// Raises FeSqliteException with the connection's current message when `result` is an SQLite error
// (primary code 1..99 after masking off the extended bits); 0, 100 (row) and 101 (done) pass.
// With `trace` the error is logged first.
void ThrowIfSQLiteError(int result, sqlite3* database, bool trace);

// The key of the identity maps: the row's 64-bit identifier itself.
inline int64_t MakeKeyForIdentifier(int64_t identifier) { return identifier; }

// One prepared statement of a connection, made for one use: prepared, bound, run, destroyed.
// Holds its connection (which stays open while the statement exists); owned by whoever made it.
// Parameters are bound by their 1-based number (the number after the question mark); columns are
// found by their result-column name through selectIndexForProperty. SQLite errors raise
// FeSqliteException; misuse raises fe::InternalInconsistency. Connection's thread only.
//
// Encodings: bool as 0/1; dates as int64 whole seconds since 2001-01-01 GMT, truncated toward zero
// (NaN binds 0, out-of-range values the nearest int64), read back as a double; strings as UTF-8;
// an absent string, date or data binds nothing, so the parameter stays NULL.
class FeSqliteStatement {
public:
    FeSqliteStatement(std::shared_ptr<FeSqlite> database, const std::string& sql);
    ~FeSqliteStatement();
    FeSqliteStatement(const FeSqliteStatement&) = delete;
    FeSqliteStatement& operator=(const FeSqliteStatement&) = delete;

    // Value first, parameter number second.
    void bindInt(int value, int index);
    void bindInt64(int64_t value, int index);
    void bindDouble(double value, int index);
    void bindBool(bool value, int index);
    void bindText(std::optional<std::string_view> value, int index);
    void bindDate(std::optional<fe::Date> value, int index);
    void bindData(std::optional<std::span<const uint8_t>> value, int index);

    // Advances to the next row: true when a row is available, false when done.
    bool step();
    // Runs to completion; each row as the texts of its columns (a NULL column as "").
    std::vector<std::vector<std::string>> execute();
    // Steps once: column 0 of the first row as int, 0 when there is no row or no column.
    int executeSingleIntegerResult();
    // Rewinds; bound values stay bound.
    void reset();
    // Sets every parameter back to NULL, so that a statement used for many rows keeps nothing of
    // the previous row where the next binds nothing (an absent text, date or data).
    void clearBindings();

    // The index of the result column of that name (a later column of the same name wins), -1 when
    // there is none. Every getter answers its empty value for -1 and for NULL.
    int selectIndexForProperty(std::string_view name) const;
    std::optional<std::string> textValue(int index) const;
    std::optional<fe::Date> dateValue(int index) const;
    std::optional<fe::Data> dataValue(int index) const;
    int intValue(int index) const;
    int64_t int64Value(int index) const;
    double doubleValue(int index) const;
    bool boolValue(int index) const;
    bool isNull(int index) const;
    // The indexes of `columns` in the result (each as selectIndexForProperty answers), worked out
    // once per statement for `owner` (an entity's table), so that reading many rows looks no name up.
    const std::vector<int>& columnIndexes(const void* owner, const std::vector<std::string>& columns) const;

    // Steps to the end, one record per row through the entity's createWithStatement: identity-mapped
    // records of the default database, a mapped one refreshed from its row.
    std::vector<FeBase*> mapResults(const FeEntityClass& entity);
    template <class T>
    std::vector<T*> mapResults()
    {
        std::vector<T*> out;
        for (FeBase* record : mapResults(T::entityClass())) out.push_back(static_cast<T*>(record));
        return out;
    }
    // The same with fresh records outside every identity map, owned by `owner`.
    std::vector<FeBase*> mapResultsForSync(const FeEntityClass& entity, FeDetachedRecords& owner);
    template <class T>
    std::vector<T*> mapResultsForSync(FeDetachedRecords& owner)
    {
        std::vector<T*> out;
        for (FeBase* record : mapResultsForSync(T::entityClass(), owner)) out.push_back(static_cast<T*>(record));
        return out;
    }

    const std::shared_ptr<FeSqlite>& database() const { return m_database; }
    const std::string& text() const { return m_text; }
    bool trace() const { return m_trace; }

private:
    void checkHandle() const;
    void recordBinding(int index, std::string rendering);
    void logBindings(const char* operation) const;

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::shared_ptr<FeSqlite> m_database;
    sqlite3_stmt* m_statement = nullptr;
    std::string m_text;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> m_selectMapping;
    std::map<int, std::string> m_boundValues;
    mutable const void* m_indexOwner = nullptr;
    mutable std::vector<int> m_indexes;
    bool m_trace = false;
};
