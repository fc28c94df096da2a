// TableChangeScope: how a statement that changes many rows of one table (INSERT ... SELECT,
// UPDATE, DELETE) holds that table while it works.
//
// Outside a transaction the scope takes the table's write lock for the statement's session (up to
// the budget's attempts, the budget's pause apart; none granted: the statement's "Table is locked"
// error) and starts a batch on the cursor, so that the changes reach the table together when
// commit() is called, or not at all: a scope left without commit() rolls the batch back. The lock
// is released in both cases. Inside a transaction the scope takes nothing and does nothing: the
// transaction's locks hold the table and its rollback undoes the changes.
#pragma once

#include "engine/base/exception.h"
#include "engine/storage/retry_lock.h"

namespace rk {

class Cursor;
class DataSet;

// Borrows the dataset, which must outlive the scope. Not copyable.
class TableChangeScope {
public:
    TableChangeScope(DataSet& target, const RetryBudget& budget, const ErrorDef& lockedError);
    ~TableChangeScope();
    TableChangeScope(const TableChangeScope&) = delete;
    TableChangeScope& operator=(const TableChangeScope&) = delete;

    // Applies the batch's changes to the table and releases the lock.
    void commit();

private:
    void release() noexcept;

    Cursor& m_cursor;
    bool m_batch = false;
    bool m_locked = false;
};

}  // namespace rk
