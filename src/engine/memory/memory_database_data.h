// The process's own databases, which never touch a database file: "MEMORY", whose tables live in
// memory with full insert, update and delete, and "TEMP", whose temporary tables (materialised
// query results, tables of components marked temporary) only grow by appends and move their
// records and index pages to temporary files when memory gets short. The engine makes one of each
// at start-up and keeps them to the end, so that both names always resolve.
//
// Neither database has a page manager of its own: each table has one (process_table_data.h). A
// session's commit and rollback therefore reach the pages of every table. Object ids come from a
// counter starting at 0 (the first id handed out is 1), advanced under the database lock.
// Sessions are numbered 0; no other process ever sees these databases, so a session that asks to
// share one is told it cannot (its multi-user setting is turned off).
//
// The table list is the created tables: a table object that getTableData() made for a name but
// that was never created is not a table (tableNames() leaves it out). Destroying the database
// frees every table it still holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/database_data.h"

namespace rk {

// Thread-safe through the database lock (database_data.h).
class ProcessDatabaseData : public DatabaseData {
public:
    ~ProcessDatabaseData() override;

    void addSession(DataSession& session) override;
    std::vector<std::string> tableNames() override;
    int32_t nextObjectId() override;
    // Commits the session's pages of every table.
    void applyChanges(int32_t sessionId, bool flush) override;
    // Drops the session's uncommitted pages of every table and rebuilds its stale temporary
    // indexes.
    void cancelChanges(int32_t sessionId) override;

protected:
    explicit ProcessDatabaseData(std::string_view name);

private:
    int32_t m_lastObjectId = 0;
};

// "MEMORY": tables held in memory (memory_table_data.h).
class MemoryDatabaseData final : public ProcessDatabaseData {
public:
    MemoryDatabaseData();

protected:
    std::unique_ptr<TableData> createTableData(std::string_view name) override;
};

// "TEMP": temporary tables (temporary_table_data.h).
class TemporaryDatabaseData final : public ProcessDatabaseData {
public:
    TemporaryDatabaseData();

protected:
    std::unique_ptr<TableData> createTableData(std::string_view name) override;
};

}  // namespace rk
