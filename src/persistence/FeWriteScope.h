#pragma once

#include <cstddef>
#include <memory>

class FeBase;
class FeEntityClass;
class FeSqlite;

// The unit of atomic writing of the entity layer. Every save, delete, undelete, remove and load opens
// one; only the outermost one of a connection counts. Its SAVEPOINT is opened at the first row
// written (a save that writes nothing costs nothing) and nests inside an open transaction.
//
// release() releases the savepoint and then posts the queued notifications in order. A scope left
// without release() (an exception) rolls the savepoint back and brings the records it wrote back in
// line with the file; it posts nothing. The destructor never throws.
//
// FeTransaction uses undoWrites for its own rollback. Connection's thread only.
class FeWriteScope {
public:
    explicit FeWriteScope(std::shared_ptr<FeSqlite> database);
    ~FeWriteScope();
    FeWriteScope(const FeWriteScope&) = delete;
    FeWriteScope& operator=(const FeWriteScope&) = delete;

    void release();

    // Opens the outermost scope's savepoint unless it is open.
    static void willWrite(FeSqlite& database);
    enum class Kind { Inserted, Rewritten, FlagWritten, Removed };
    // Records a write for undoing on rollback; `displaced` is the record an insert pushed out of
    // its identity-map entry.
    static void noteWrite(FeSqlite& database, FeBase& record, Kind kind, FeBase* displaced = nullptr);
    // Queues (inside a scope) or posts (outside) a notification of `record`, when the class's
    // switch is on.
    static void queueNotification(FeSqlite& database, const FeEntityClass& entity, const char* name, FeBase& record);

    // The position in the connection's write record to which a transaction can roll back.
    static size_t writeMark(FeSqlite& database);
    static void forgetWrites(FeSqlite& database, size_t mark);
    // Brings the records written since `mark` back in line with the (rolled-back) file. Never throws.
    static void undoWrites(FeSqlite& database, size_t mark) noexcept;

private:
    void rollback() noexcept;

    std::shared_ptr<FeSqlite> m_database;
    bool m_released = false;
};
