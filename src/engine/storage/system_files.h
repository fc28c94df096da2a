// SystemFiles: the internal files every database has, made with the database and opened with it.
//
// A new database gets, in the engine's own session right after its file is created: the system
// directory at page 2, the active sessions file (a direct file of one byte per connection), the
// table list, and directory entries naming the last two; the session is then committed. Opening
// a database loads the directory, opens both files from its entries and loads the table list.
#pragma once

#include <cstdint>

#include "engine/storage/active_sessions_file.h"
#include "engine/storage/system_directory.h"

namespace rk {

// Owned by the database object next to its disk page manager, which must outlive it. Not
// thread-safe.
class SystemFiles {
public:
    explicit SystemFiles(DiskPageManager& manager);

    // Creates the system files of a new, empty database and commits them. Throws 30392 when the
    // database already has pages in use, and the internal files' errors.
    void create(int32_t maxConnections);
    // Opens the system files of an existing database. Throws 20237 when the directory names no
    // table list or sessions file, and the internal files' errors for damaged ones.
    void open();

    SystemDirectory& directory() { return m_directory; }
    TableListFile& tableList() { return m_tableList; }
    ActiveSessionsFile& sessions() { return m_sessions; }

private:
    DiskPageManager& m_manager;
    SystemDirectory m_directory;
    TableListFile m_tableList;
    ActiveSessionsFile m_sessions;
};

}  // namespace rk
