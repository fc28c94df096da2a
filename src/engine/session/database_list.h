// DatabaseList: every live database object of the process, so that sessions of one file (and one
// session name) share one object.
//
// It holds the in-memory database "MEMORY" and the temporary database "TEMP" from its creation to
// its end; database file objects join when a session first needs them and leave (freed) when
// their last session disconnects. Lookup: a session naming "MEMORY" or "TEMP" (exactly) finds
// that database; any other session finds the object whose file name and session name equal its
// own, both compared after upper-casing. Sessions with different session names therefore never
// share an object, even on one file: they meet through the file's byte locks only.
//
// Thread-safe: one lock guards the list; finding, creating, connecting and disconnecting sessions
// run under it (LocalSession takes it).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/disk/disk_database_data.h"
#include "engine/table/database_data.h"

namespace rk {

class LocalSession;

class DatabaseList {
public:
    // The process's list (made on first use, freed at exit).
    static DatabaseList& instance();

    DatabaseList();
    ~DatabaseList();
    DatabaseList(const DatabaseList&) = delete;
    DatabaseList& operator=(const DatabaseList&) = delete;

    std::recursive_mutex& lock() { return m_lock; }
    // The object the session's settings name, or null.
    DatabaseData* find(const LocalSession& session) const;
    // The object found, else a new database file object with the session's settings, listed.
    DatabaseData& findOrCreate(const LocalSession& session);
    // A new database file object with the session's settings, listed.
    DiskDatabaseData& createFileDatabase(const LocalSession& session);
    // Frees a database file object (the process's own databases stay).
    void remove(DatabaseData& database);
    size_t size() const { return m_databases.size(); }

private:
    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<DatabaseData>> m_databases;
};

}  // namespace rk
