// Session: a named group of database components. Databases bind to a session by its name
// (SessionName), find each other in it, and open and close behind the process-wide session lock.
//
// Protocol. A session is inactive until something needs it (activation calls onStartup, checks
// the name and activates the default session first); deactivating it closes its databases and
// frees those it made itself. openDatabase() finds a database of the session by name, or makes a
// temporary one (silent, with no file: the names "MEMORY" and "TEMP" reach the engine's
// in-memory and temporary databases), opens it and counts one more user; closeDatabase() counts
// one less and, at none, closes a database that does not keep its connection (a temporary one is
// freed).
//
// Names. SessionName is unique among sessions (ignoring case) and changes only while the
// session is inactive. With AutoSessionName a session names itself "<component name>_<n>" with
// the lowest free number n of the session list (counted from 1), and gives that name to every
// database and dataset of its owner; only one session per owner may do so.
//
// Destroying a session other than the default one closes its databases and moves them to the
// default session (they keep their SessionName); the temporary ones it made are freed.
//
// Not thread-safe beyond the session lock: sessions and their databases live on the program's
// main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/component.h"

namespace rk {

class Database;
class SessionList;

class Session : public Component {
public:
    // Registers with the process's session list. Throws DatabaseError when another session of
    // `owner` names itself automatically.
    explicit Session(ComponentOwner* owner = nullptr);
    ~Session() override;

    bool active() const { return m_active; }
    // Activates (calls onStartup; throws DatabaseError without a session name) or deactivates
    // (closes every database of the session). While the owner loads, the value is kept for
    // the end of loading.
    void setActive(bool active);
    // The first session of the list, named "Default".
    bool isDefault() const { return m_default; }

    const std::string& sessionName() const { return m_sessionName; }
    // Throws DatabaseError while active, for a name another session has, and while
    // AutoSessionName is set.
    void setSessionName(std::string name);
    bool autoSessionName() const { return m_autoSessionName; }
    // Setting needs an inactive session and no other session on the owner.
    void setAutoSessionName(bool on);
    // Copied into KeepConnection of the databases the session makes itself.
    bool keepConnections() const { return m_keepConnections; }
    void setKeepConnections(bool keep) { m_keepConnections = keep; }

    // Called each time the session is activated.
    std::function<void(Session&)> onStartup;

    // The first call enters the process-wide session lock and activates the session; nested
    // calls only count; the matching last unlockSession() leaves the lock.
    void lockSession();
    void unlockSession();

    // With an owner: the first database of `owner` in this session that has HandleShared set
    // and that name; otherwise, or when there is none, the first database of that name (ignoring
    // case; the empty name finds only a temporary database without a name). Null when none.
    Database* findDatabase(std::string_view name, const ComponentOwner* owner = nullptr) const;
    // The database of that name, made (temporary) when there is none, opened and counted.
    Database& openDatabase(std::string_view name, const ComponentOwner* owner = nullptr);
    void closeDatabase(Database& database);
    // The databases bound to the session, in the order they joined.
    const std::vector<Database*>& databases() const { return m_databases; }

protected:
    void nameChanged() override;
    void loaded() override;

private:
    friend class Database;
    friend class SessionList;
    struct DefaultTag {};
    Session(SessionList& list, DefaultTag);

    void activate();
    void deactivate();
    void applyAutoName();
    void setNameInternal(std::string name);
    // Databases join and leave as they bind to sessions.
    void addDatabase(Database& database);
    void removeDatabase(Database& database);
    // Frees a temporary database the session made.
    void freeDatabase(Database& database);
    bool owns(const Database& database) const;

    SessionList& m_list;
    bool m_active = false;
    bool m_streamedActive = false;
    bool m_keepConnections = true;
    bool m_default = false;
    bool m_autoSessionName = false;
    bool m_naming = false;
    bool m_destroying = false;
    std::string m_sessionName;
    int m_autoNameNumber = -1;
    int m_lockCount = 0;
    std::vector<Database*> m_databases;
    std::vector<std::unique_ptr<Database>> m_madeDatabases;
};

// RAII: lockSession() for a scope.
class SessionLockGuard {
public:
    explicit SessionLockGuard(Session& session) : m_session(session) { m_session.lockSession(); }
    ~SessionLockGuard() { m_session.unlockSession(); }
    SessionLockGuard(const SessionLockGuard&) = delete;
    SessionLockGuard& operator=(const SessionLockGuard&) = delete;

private:
    Session& m_session;
};

}  // namespace rk
