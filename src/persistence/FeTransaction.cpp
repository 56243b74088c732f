/*
 * Brackets a connection's work in BEGIN and COMMIT or ROLLBACK, and uses the connection's write
 * log to bring records in memory back in line after a rollback. The two end flags ensure that a
 * transaction ends once.
 */
#include "FeTransaction.h"

#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeWriteScope.h"

FeTransaction::FeTransaction() : FeTransaction(FeSqlite::defaultDatabase()) {}

FeTransaction::FeTransaction(std::shared_ptr<FeSqlite> database) : m_database(std::move(database))
{
    FE_ASSERT(m_database != nullptr, "default database not set");
    if (m_database->trace()) fe::logInfo("beginning transaction");
    // If this throws, as inside an open transaction, the destructor does not run, so the outer
    // transaction is not rolled back.
    m_database->execute("BEGIN");
    // BEGIN succeeded, so no transaction was open: nothing recorded before can be rolled back.
    FeWriteScope::forgetWrites(*m_database, 0);
    m_mark = FeWriteScope::writeMark(*m_database);
}

FeTransaction::~FeTransaction()
{
    if (m_committed || m_rolledBack) return;
    try {
        rollback();
    } catch (const std::exception& e) {
        fe::logError(fe::format("rolling back transaction: %s", e.what()));
    }
}

void FeTransaction::commit()
{
    FE_ASSERT(!m_committed && !m_rolledBack, "the transaction has already ended");
    if (m_database->trace()) fe::logInfo("ending transaction");
    try {
        m_database->execute("COMMIT");
    } catch (...) {
        // Cannot throw, so the rethrow below still carries the COMMIT error.
        rollbackAfterFailure();
        throw;
    }
    m_committed = true;
    FeWriteScope::forgetWrites(*m_database, m_mark);
}

void FeTransaction::rollback()
{
    if (m_rolledBack || m_committed) return;
    // Set before executing, so a ROLLBACK that throws is not tried again by the destructor.
    m_rolledBack = true;
    if (m_database->trace()) fe::logInfo("rolling back transaction");
    try {
        m_database->execute("ROLLBACK");
    } catch (...) {
        // SQLite may already have ended the transaction itself, which makes ROLLBACK fail; the
        // records still need restoring.
        FeWriteScope::undoWrites(*m_database, m_mark);
        throw;
    }
    FeWriteScope::undoWrites(*m_database, m_mark);
}

void FeTransaction::rollbackAfterFailure() noexcept
{
    try {
        rollback();
    } catch (const std::exception& e) {
        fe::logError(fe::format("rolling back after a failed commit: %s", e.what()));
    }
}
