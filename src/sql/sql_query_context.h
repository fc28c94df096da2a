// SqlQueryContext: what the SQL processor needs of the query it runs statements for.
//
// A query dataset hands its SQL text to an SqlProcessor (sql_processor.h) and reads back the
// result of the last statement. The processor and its statements reach the query only through
// this interface: the session and database component whose tables the statements open, whether
// the query works in the process's in-memory database, whether it asks for an editable ("live")
// result, its parameter values and the session's last autoincrement values. The query component
// implements it; tests and `rkdb sql` implement it over a Database component of their own.
#pragma once

#include <string>

#include "engine/expr/expr_bindings.h"
#include "engine/expr/sql_params.h"
#include "engine/storage/retry_lock.h"

namespace rk {

class Database;

// Not owned by the processor; it must outlive the processor's runs. Not thread-safe.
class SqlQueryContext {
public:
    virtual ~SqlQueryContext() = default;

    // The session the query's datasets use (a session name of the components' session list).
    virtual std::string sessionName() const = 0;
    // The database name the query's tables are opened on ("MEMORY" for an in-memory query).
    virtual std::string databaseName() const = 0;
    // The query's database component, when it has one (null otherwise); statements copy its
    // multi-user and temporary-file settings into the database components they make.
    virtual Database* database() const = 0;
    // The query works in the process's in-memory database.
    virtual bool inMemory() const = 0;
    // The query asks for an editable result.
    virtual bool requestLive() const = 0;

    // Fills `params` (already cleared) with the query's parameters, in order, before each run.
    virtual void fillParams(SQLParams& params) { static_cast<void>(params); }
    // Where LASTAUTOINC reads the session's last autoincrement values; null: nowhere.
    virtual AutoIncValues* autoIncValues() const { return nullptr; }
    // How often and how long apart statements try to lock the tables they read: 900 attempts
    // 100 ms apart.
    virtual RetryBudget tableLockBudget() const { return RetryBudget{900, 100}; }
    // How often and how long apart INSERT ... SELECT, UPDATE and DELETE outside a transaction try
    // to lock the table they change: 1125 attempts 80 ms apart.
    virtual RetryBudget changeLockBudget() const { return RetryBudget{1125, 80}; }
    // How often and how long apart UPDATE runs its rows again when a record or table lock held by
    // another session stopped it: 15 runs 100 ms apart.
    virtual RetryBudget updateRetryBudget() const { return RetryBudget{15, 100}; }
};

}  // namespace rk
