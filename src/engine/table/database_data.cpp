/*
 * Holds one database's attached sessions and its open table objects, guarding both with a
 * recursive mutex so public methods may call each other while holding it. Tables are matched by
 * name after upper-casing, and getTableData() creates a missing one through the storage's
 * createTableData() and keeps ownership of it. Commit and rollback go to the page manager when
 * there is one; rollback then has every open table refresh that session's indexes.
 */
#include "engine/table/database_data.h"

#include <algorithm>

#include "engine/table/table_data.h"
#include "engine/types/collation.h"

namespace rk {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

DatabaseData::DatabaseData(std::string fileName) : m_fileName(std::move(fileName)) {}

DatabaseData::~DatabaseData() = default;

void DatabaseData::addSession(DataSession& session) {
    Guard guard(m_lock);
    // The id is reset to 0 on every attach, even for a session already in the list. The list
    // itself never holds a session twice.
    session.setSessionId(0);
    if (std::find(m_sessions.begin(), m_sessions.end(), &session) == m_sessions.end())
        m_sessions.push_back(&session);
}

void DatabaseData::removeSession(DataSession& session) {
    Guard guard(m_lock);
    std::erase(m_sessions, &session);
}

std::vector<std::string> DatabaseData::tableNames() {
    Guard guard(m_lock);
    std::vector<std::string> names;
    names.reserve(m_tables.size());
    for (const auto& table : m_tables)
        names.push_back(table->name());
    return names;
}

bool DatabaseData::tableExists(std::string_view name) {
    Guard guard(m_lock);
    const std::string wanted = upperCase(name);
    // Goes through the virtual tableNames() rather than m_tables, so a storage that overrides it
    // can report tables that have no open object. The recursive mutex lets that call lock again.
    const std::vector<std::string> names = tableNames();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return upperCase(n) == wanted; });
}

TableData* DatabaseData::findTableData(std::string_view name) const {
    const std::string wanted = upperCase(name);
    for (const auto& table : m_tables) {
        if (upperCase(table->name()) == wanted)
            return table.get();
    }
    return nullptr;
}

TableData& DatabaseData::getTableData(std::string_view name) {
    Guard guard(m_lock);
    if (TableData* table = findTableData(name))
        return *table;
    // The table is held by unique_ptr, so the returned reference stays valid when the vector later
    // grows; only freeTableData() ends it.
    m_tables.push_back(createTableData(name));
    return *m_tables.back();
}

void DatabaseData::freeTableData(TableData& table) {
    Guard guard(m_lock);
    // Destroys the table object, so references to it held elsewhere no longer point to a live
    // object.
    std::erase_if(m_tables, [&](const std::unique_ptr<TableData>& t) { return t.get() == &table; });
}

void DatabaseData::applyChanges(int32_t sessionId, bool flush) {
    Guard guard(m_lock);
    // Without a page manager there is nothing to write, and the commit does nothing.
    if (m_pageManager != nullptr)
        m_pageManager->applyChanges(sessionId, flush);
}

void DatabaseData::cancelChanges(int32_t sessionId) {
    Guard guard(m_lock);
    if (m_pageManager != nullptr)
        m_pageManager->cancelChanges(sessionId);
    // This runs after the pages are dropped, so the tables rebuild from the state the rollback
    // left.
    for (const auto& table : m_tables)
        table->refreshSessionIndexes(sessionId);
}

}  // namespace rk
