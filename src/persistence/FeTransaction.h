#pragma once

#include <cstddef>
#include <memory>

class FeSqlite;

// One SQL transaction on a connection (the default database unless given): "BEGIN" when made,
// "COMMIT" only through commit(). Leaving the scope without commit() rolls back, so nothing lands
// unless the work got as far as commit(). Transactions do not nest (SQLite refuses the inner BEGIN).
//
// After a rollback, the records written inside are brought back in line with the file: those
// inserted leave the identity map, unsaved and dirty again; those rewritten, soft-deleted or
// removed are re-read from their rows.
//
// Failures: BEGIN, COMMIT and ROLLBACK raise FeSqliteException; a failed COMMIT rolls back first.
// The destructor never throws (it logs a failed rollback). Connection's thread only.
class FeTransaction {
public:
    FeTransaction();
    explicit FeTransaction(std::shared_ptr<FeSqlite> database);
    ~FeTransaction();
    FeTransaction(const FeTransaction&) = delete;
    FeTransaction& operator=(const FeTransaction&) = delete;

    void commit();
    // Executes "ROLLBACK" once; later calls (and the destructor) do nothing.
    void rollback();

    bool isRolledBack() const { return m_rolledBack; }
    bool isCommitted() const { return m_committed; }

private:
    void rollbackAfterFailure() noexcept;

    std::shared_ptr<FeSqlite> m_database;
    size_t m_mark = 0;
    bool m_rolledBack = false;
    bool m_committed = false;
};
