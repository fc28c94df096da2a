/*
 * Counts, per session and per table, the read and write locks held and the table version recorded
 * while they are held, plus a stack of tables in use. A session's slot is made on its first use,
 * and each table entry is made the first time any method names that table. Lock counts never drop
 * below zero. When both reach zero the version is forgotten, so the next setVersion records
 * afresh. currentVersion looks only at the table on top of the stack.
 */
#include "engine/storage/table_pages_cache_manager.h"

#include "engine/base/exception.h"

namespace rk {

DiskTablePagesCacheManager::SessionInfo& DiskTablePagesCacheManager::sessionInfo(int32_t sessionId) {
    // Ids below -2 and -1 are rejected. Index 1 is therefore never filled by a real session, and
    // slots up to id + 2 are created on first use.
    if (sessionId < -2 || sessionId == -1)
        throw Exception(error::kInvalidSessionId);
    const size_t index = static_cast<size_t>(sessionId + 2);
    if (index >= m_sessions.size())
        m_sessions.resize(index + 1);
    return m_sessions[index];
}

DiskTablePagesCacheManager::TableInfo& DiskTablePagesCacheManager::tableInfo(int32_t sessionId, const void* table) {
    SessionInfo& session = sessionInfo(sessionId);
    // Entries are matched by pointer in a linear scan; an unknown table gets a fresh entry with no
    // locks and no version.
    for (auto& info : session.tables) {
        if (info.table == table)
            return info;
    }
    session.tables.push_back(TableInfo{table});
    return session.tables.back();
}

void DiskTablePagesCacheManager::forgetWhenUnlocked(TableInfo& info) {
    // Runs after every removal, even one that found the count already at zero.
    if (info.readLocks + info.writeLocks == 0) {
        info.versionKnown = false;
        info.version = -1;
    }
}

void DiskTablePagesCacheManager::addReadLock(int32_t sessionId, const void* table) {
    ++tableInfo(sessionId, table).readLocks;
}

void DiskTablePagesCacheManager::removeReadLock(int32_t sessionId, const void* table) {
    TableInfo& info = tableInfo(sessionId, table);
    if (info.readLocks > 0)
        --info.readLocks;
    forgetWhenUnlocked(info);
}

void DiskTablePagesCacheManager::addWriteLock(int32_t sessionId, const void* table) {
    ++tableInfo(sessionId, table).writeLocks;
}

void DiskTablePagesCacheManager::removeWriteLock(int32_t sessionId, const void* table) {
    TableInfo& info = tableInfo(sessionId, table);
    if (info.writeLocks > 0)
        --info.writeLocks;
    forgetWhenUnlocked(info);
}

bool DiskTablePagesCacheManager::isVersionKnown(int32_t sessionId, const void* table) {
    return tableInfo(sessionId, table).versionKnown;
}

void DiskTablePagesCacheManager::setVersion(int32_t sessionId, const void* table, int32_t version) {
    TableInfo& info = tableInfo(sessionId, table);
    // The first version recorded while a lock is held wins until forgetWhenUnlocked clears it.
    if (info.versionKnown)
        return;
    info.versionKnown = true;
    info.version = version;
}

void DiskTablePagesCacheManager::pushTable(int32_t sessionId, const void* table) {
    // Makes the table's entry exist so currentVersion can find it.
    tableInfo(sessionId, table);
    sessionInfo(sessionId).tableStack.push_back(table);
}

void DiskTablePagesCacheManager::popTable(int32_t sessionId) {
    SessionInfo& session = sessionInfo(sessionId);
    if (!session.tableStack.empty())
        session.tableStack.pop_back();
}

std::optional<int32_t> DiskTablePagesCacheManager::currentVersion(int32_t sessionId) const {
    // Computed in 64 bits without sessionInfo, so this const lookup neither grows the vector nor
    // throws. An id with no slot has no version.
    const int64_t index = int64_t{sessionId} + 2;
    if (index < 0 || index >= static_cast<int64_t>(m_sessions.size()))
        return std::nullopt;
    const SessionInfo& session = m_sessions[static_cast<size_t>(index)];
    if (session.tableStack.empty())
        return std::nullopt;
    for (const auto& info : session.tables) {
        if (info.table != session.tableStack.back())
            continue;
        if (info.readLocks + info.writeLocks > 0 && info.versionKnown)
            return info.version;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace rk
