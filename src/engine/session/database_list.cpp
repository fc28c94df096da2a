/*
 * Keeps the process's database objects in one vector of owned pointers. The constructor lists the
 * in-memory and temporary databases first. findOrCreate() looks up a session's settings with
 * find() and, failing that, has createFileDatabase() append a disk database object configured from
 * the session. remove() erases only disk database objects, so the first two live as long as the
 * list. find() takes no lock itself; the mutating methods take the recursive lock, so a caller
 * already holding it through lock() can call them.
 */
#include "engine/session/database_list.h"

#include <algorithm>

#include "engine/memory/memory_database_data.h"
#include "engine/session/local_session.h"
#include "engine/types/collation.h"

namespace rk {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

DatabaseList& DatabaseList::instance() {
    static DatabaseList list;
    return list;
}

DatabaseList::DatabaseList() {
    m_databases.push_back(std::make_unique<MemoryDatabaseData>());
    m_databases.push_back(std::make_unique<TemporaryDatabaseData>());
}

DatabaseList::~DatabaseList() = default;

DatabaseData* DatabaseList::find(const LocalSession& session) const {
    // A session of a process database matches on the database's upper-cased file name against
    // databaseName() as given, with no session-name check.
    if (session.isProcessDatabase()) {
        for (const auto& database : m_databases) {
            if (upperCase(database->fileName()) == session.databaseName())
                return database.get();
        }
        return nullptr;
    }
    // Other sessions match only when both file name and session name agree after both sides are
    // upper-cased, e.g. "data.db" with session "s1" finds an object listed as "DATA.DB" / "S1".
    const std::string fileName = upperCase(session.databaseFileName());
    const std::string sessionName = upperCase(session.sessionName());
    for (const auto& database : m_databases) {
        if (upperCase(database->fileName()) == fileName && upperCase(database->sessionName()) == sessionName)
            return database.get();
    }
    return nullptr;
}

DatabaseData& DatabaseList::findOrCreate(const LocalSession& session) {
    Guard guard(m_lock);
    if (DatabaseData* found = find(session))
        return *found;
    return createFileDatabase(session);
}

DiskDatabaseData& DatabaseList::createFileDatabase(const LocalSession& session) {
    Guard guard(m_lock);
    auto database = std::make_unique<DiskDatabaseData>(session.databaseFileName(), session.fileSystem());
    database->setReadOnly(session.readOnly());
    database->setMaxConnections(session.maxConnections());
    database->setPassword(session.password());
    // A size the file cannot have becomes 0, which creating the file refuses.
    const auto fit = [](int32_t value) { return static_cast<uint16_t>(value > 0 && value <= 65535 ? value : 0); };
    database->setPageSize(fit(session.pageSize()));
    database->setExtentPageCount(fit(session.extentPageCount()));
    database->setSessionName(session.sessionName());
    database->setRetryBudget(session.retryBudget());
    // The reference is taken before the move; the object keeps its address because the vector owns
    // it through a unique_ptr.
    DiskDatabaseData& made = *database;
    m_databases.push_back(std::move(database));
    return made;
}

void DatabaseList::remove(DatabaseData& database) {
    Guard guard(m_lock);
    // The in-memory and temporary databases are not disk objects, so this returns early and they
    // are never freed here.
    if (dynamic_cast<DiskDatabaseData*>(&database) == nullptr)
        return;
    // Erasing the owning pointer destroys the object, so any reference to it the caller still
    // holds is dangling afterwards.
    std::erase_if(m_databases, [&](const std::unique_ptr<DatabaseData>& d) { return d.get() == &database; });
}

}  // namespace rk
