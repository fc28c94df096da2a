/*
 * Holds a table for a statement that changes rows: it takes the write lock and starts a cursor
 * batch, or takes nothing when the dataset's database is in a transaction. commit() applies the
 * batch and drops the lock; the destructor rolls back any uncommitted batch and drops the lock,
 * swallowing errors from either.
 */
#include "sql/table_change_scope.h"

#include "components/database.h"
#include "components/dataset.h"
#include "engine/session/cursor.h"

namespace rk {

TableChangeScope::TableChangeScope(DataSet& target, const RetryBudget& budget, const ErrorDef& lockedError)
    : m_cursor(*target.cursor()) {
    if (target.database() != nullptr && target.database()->inTransaction()) {
        return;
    }
    if (!m_cursor.lockTable(TableLockKind::Write, budget.attempts, true, budget.sleepMs)) {
        throw Exception(lockedError);
    }
    m_locked = true;
    m_cursor.beginBatch();
    m_batch = true;
}

TableChangeScope::~TableChangeScope() {
    if (m_batch) {
        try {
            m_cursor.rollbackBatch();
        } catch (...) {
            // The statement's own error is on its way; the rollback's would hide it.
        }
    }
    release();
}

void TableChangeScope::commit() {
    if (m_batch) {
        // Cleared before commitBatch(), so a commit that throws is not rolled back again by the
        // destructor.
        m_batch = false;
        m_cursor.commitBatch();
    }
    release();
}

void TableChangeScope::release() noexcept {
    if (m_locked) {
        m_locked = false;
        try {
            m_cursor.unlockTable(TableLockKind::Write, true);
        } catch (...) {
        }
    }
}

}  // namespace rk
