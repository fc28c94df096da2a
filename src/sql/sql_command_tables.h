// CommandTables: the table components statements open for the tables they name, and the database
// components made for tables of other files.
//
// A table a statement names ([MEMORY] [file "."] table [PASSWORD "text"]) is opened through a
// table component on the query's session: over the query's database, over the process's
// in-memory database when MEMORY is written or the query works in memory, or, for a table of
// another file, over a database component made for that file. Such a database component is
// named "TEMP_DB" followed by a number (drawn again while the session has a database of that
// name), copies the multi-user and temporary-file settings of the query's database, takes the
// password given, and is silent (it asks nothing while opening).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/sql_query_context.h"

namespace rk {

class Database;
class Table;

// Ownership: owns the database components it made; the table components it makes are handed to
// the caller, who must destroy them (and the operators holding them) before this object.
// Not thread-safe.
class CommandTables {
public:
    CommandTables();
    ~CommandTables();
    CommandTables(const CommandTables&) = delete;
    CommandTables& operator=(const CommandTables&) = delete;

    // A table component (not yet open) for `table` as the statement named it. Throws the
    // components' errors (a session that cannot be activated).
    std::unique_ptr<Table> makeTable(const SqlQueryContext& query, const std::string& databaseFile,
                                     const std::string& table, bool inMemory, const std::string& password);

    // The database components made so far, in order.
    const std::vector<std::unique_ptr<Database>>& databases() const { return m_databases; }

private:
    std::vector<std::unique_ptr<Database>> m_databases;
};

}  // namespace rk
