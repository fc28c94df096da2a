/*
 * Implements the process's own databases: ProcessDatabaseData locks the database for each
 * operation and passes a session's commit or rollback to every table's pages, while
 * MemoryDatabaseData and TemporaryDatabaseData differ only in the kind of table object they create
 * for a name.
 */
#include "engine/memory/memory_database_data.h"

#include "engine/memory/memory_table_data.h"
#include "engine/memory/temporary_table_data.h"

namespace rk {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Relies on every table of these databases being a ProcessTableData, as made by the
// createTableData() overrides below.
ProcessTableData& processTable(TableData& table) {
    return static_cast<ProcessTableData&>(table);
}

}  // namespace

ProcessDatabaseData::ProcessDatabaseData(std::string_view name) : DatabaseData(std::string(name)) {}

ProcessDatabaseData::~ProcessDatabaseData() {
    // The tables go while the database is whole: they lock it and ask it for ids.
    while (!tables().empty())
        freeTableData(*tables().back());
}

void ProcessDatabaseData::addSession(DataSession& session) {
    Guard guard(lock());
    session.setMultiUser(false);
    DatabaseData::addSession(session);
}

std::vector<std::string> ProcessDatabaseData::tableNames() {
    Guard guard(lock());
    std::vector<std::string> names;
    for (const auto& table : tables()) {
        // Tables made for a name but never created are left out.
        if (table->inUse())
            names.push_back(table->name());
    }
    return names;
}

int32_t ProcessDatabaseData::nextObjectId() {
    Guard guard(lock());
    return ++m_lastObjectId;
}

void ProcessDatabaseData::applyChanges(int32_t sessionId, bool flush) {
    Guard guard(lock());
    (void)flush;
    for (const auto& table : tables())
        processTable(*table).commitPages(sessionId);
}

void ProcessDatabaseData::cancelChanges(int32_t sessionId) {
    Guard guard(lock());
    for (const auto& table : tables())
        processTable(*table).dropPages(sessionId);
    // The tables drop their pages before the base class cancels the session.
    DatabaseData::cancelChanges(sessionId);
}

MemoryDatabaseData::MemoryDatabaseData() : ProcessDatabaseData(kMemoryDatabaseName) {}

std::unique_ptr<TableData> MemoryDatabaseData::createTableData(std::string_view name) {
    return std::make_unique<MemoryTableData>(*this, std::string(name));
}

TemporaryDatabaseData::TemporaryDatabaseData() : ProcessDatabaseData(kTemporaryDatabaseName) {}

std::unique_ptr<TableData> TemporaryDatabaseData::createTableData(std::string_view name) {
    return std::make_unique<TemporaryTableData>(*this, std::string(name));
}

}  // namespace rk
