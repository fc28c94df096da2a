/*
 * Builds and reopens the database's system files on top of the disk page manager. create() writes
 * the directory, the sessions file and the table list in the system session and commits them as
 * one unit. open() finds both files again through the directory's entries.
 */
#include "engine/storage/system_files.h"

#include "engine/base/exception.h"

namespace rk {

SystemFiles::SystemFiles(DiskPageManager& manager)
    : m_manager(manager), m_directory(manager), m_tableList(manager), m_sessions(manager) {}

void SystemFiles::create(int32_t maxConnections) {
    PageNo sessions = kNoPage;
    try {
        m_directory.create();
        sessions = m_sessions.createFile(maxConnections);
        m_directory.addEntry(SystemFileKind::ActiveSessions, sessions);
        m_directory.addEntry(SystemFileKind::TableList, m_tableList.createFile());
        m_tableList.save();
        m_directory.save();
        m_manager.applyChanges(kSystemSession);
    } catch (...) {
        // Any failure, including one inside applyChanges(), discards the system session's pending
        // changes before the same exception is passed on.
        m_manager.cancelChanges(kSystemSession);
        throw;
    }
    // Its pages are in the file now.
    m_sessions.open(sessions);
}

void SystemFiles::open() {
    m_directory.load();
    const PageNo sessions = m_directory.findEntry(SystemFileKind::ActiveSessions);
    const PageNo tableList = m_directory.findEntry(SystemFileKind::TableList);
    // Either entry missing from the directory means the file is not a database of this format.
    if (sessions == kNoPage || tableList == kNoPage)
        throw Exception(error::kInvalidDatabaseFormat);
    m_sessions.open(sessions);
    m_tableList.open(tableList);
    m_tableList.load();
}

}  // namespace rk
