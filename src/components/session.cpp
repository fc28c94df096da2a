/*
 * Keeps a named session's list of databases, opens and closes them with reference counts, and
 * activates and deactivates the session under the session list's lock. Each session registers with
 * the process-wide SessionList, which also hands out automatic name numbers and provides the
 * default session that others activate first and pass their databases to when destroyed. Databases
 * the session made itself are owned in m_madeDatabases and are also listed in m_databases with
 * every other bound database. freeDatabase is the only place that destroys a made database early.
 */
#include "components/session.h"

#include <algorithm>
#include <exception>

#include "components/component_messages.h"
#include "components/database.h"
#include "components/database_error.h"
#include "components/session_list.h"
#include "engine/base/format.h"
#include "engine/types/collation.h"

namespace rk {

namespace {

bool listed(const std::vector<Database*>& databases, const Database* database) {
    return std::find(databases.begin(), databases.end(), database) != databases.end();
}

}  // namespace

// The check runs before add(), so a constructor that throws never leaves the session in the list.
Session::Session(ComponentOwner* owner) : Component(owner), m_list(SessionList::instance()) {
    if (owner != nullptr) {
        for (Component* component : owner->components()) {
            auto* other = dynamic_cast<Session*>(component);
            if (other != nullptr && other != this && other->m_autoSessionName)
                fail(messageWith(messages::kSessionOnAutoNamedOwner, other->m_sessionName));
        }
    }
    m_list.add(*this);
}

Session::Session(SessionList& list, DefaultTag) : m_list(list), m_sessionName(messages::kDefaultSessionName) {
    m_list.add(*this);
}

Session::~Session() {
    // Set before deactivating, so the closes and frees made during destruction can tell that the
    // session is going away.
    m_destroying = true;
    try {
        deactivate();
    } catch (...) {
        // Destruction goes on: each database has been given its chance to close.
    }
    // Made databases are destroyed here; the remaining ones are handed on below.
    m_madeDatabases.clear();
    if (m_default) {
        // Only at the end of the program: the databases left lose their session.
        for (Database* database : m_databases)
            database->m_session = nullptr;
    } else {
        Session& fallback = m_list.defaultSession();
        for (Database* database : m_databases) {
            database->m_session = &fallback;
            fallback.addDatabase(*database);
        }
    }
    m_databases.clear();
    if (m_autoNameNumber >= 0)
        m_list.releaseAutoNameNumber(m_autoNameNumber);
    // Nested locks hold the mutex only once, so one unlock releases whatever lockSession still
    // holds.
    if (m_lockCount > 0)
        m_list.sessionLock().unlock();
    m_list.remove(*this);
}

void Session::setActive(bool active) {
    if (loading()) {
        // Kept until loaded(), because while the owner loads, the name properties may not be set
        // yet.
        m_streamedActive = active;
        return;
    }
    if (active == m_active)
        return;
    if (active)
        activate();
    else
        deactivate();
}

void Session::activate() {
    // lockSession() already holds this lock when it calls activate(), so the session lock must
    // allow the same thread to enter it again.
    std::lock_guard guard(m_list.sessionLock());
    // A session made before the program ended its session list cannot start after.
    SessionList::instance();
    if (m_active)
        return;
    // The handler runs before the name check, so it can still supply a session name, since the
    // session is not active yet.
    if (onStartup)
        onStartup(*this);
    if (m_sessionName.empty())
        fail(messages::kSessionNameMissing);
    if (!m_default)
        m_list.defaultSession().activate();
    m_active = true;
}

void Session::deactivate() {
    std::lock_guard guard(m_list.sessionLock());
    std::exception_ptr first;
    // Closing may free databases (and their datasets may close others): walk a copy.
    const std::vector<Database*> databases = m_databases;
    for (Database* database : databases) {
        if (!listed(m_databases, database))
            continue;
        try {
            if (database->temporary() && owns(*database))
                freeDatabase(*database);
            else
                database->close();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    m_active = false;
    if (first)
        std::rethrow_exception(first);
}

void Session::setSessionName(std::string name) {
    // m_naming lets applyAutoName() set the name through setNameInternal while a user's call is
    // refused.
    if (m_autoSessionName && !m_naming)
        fail(messages::kAutoSessionNameSet);
    setNameInternal(std::move(name));
}

void Session::setNameInternal(std::string name) {
    // Checked before the active test, so setting the same name again is allowed even while active.
    if (name == m_sessionName)
        return;
    if (m_active)
        fail(messages::kSessionActive);
    // Names are compared in upper case, so "Work" and "WORK" count as duplicates.
    const std::string wanted = upperCase(name);
    for (Session* other : m_list.sessions()) {
        if (other != this && upperCase(other->m_sessionName) == wanted)
            fail(messageWith(messages::kDuplicateSessionName, name));
    }
    m_sessionName = std::move(name);
}

void Session::setAutoSessionName(bool on) {
    if (on == m_autoSessionName)
        return;
    if (!on) {
        m_autoSessionName = false;
        // The number goes back to the list, which can then give it to the next session that names
        // itself automatically.
        m_list.releaseAutoNameNumber(m_autoNameNumber);
        m_autoNameNumber = -1;
        return;
    }
    if (m_active)
        fail(messages::kSessionActive);
    if (owner() != nullptr) {
        for (Component* component : owner()->components()) {
            if (component != this && dynamic_cast<Session*>(component) != nullptr)
                fail(messages::kAutoSessionNameShared);
        }
    }
    m_autoNameNumber = m_list.takeAutoNameNumber();
    m_autoSessionName = true;
    // If the name is refused, the flag and the number are rolled back, so the session is as it was
    // before the call.
    try {
        applyAutoName();
    } catch (...) {
        m_autoSessionName = false;
        m_list.releaseAutoNameNumber(m_autoNameNumber);
        m_autoNameNumber = -1;
        throw;
    }
}

void Session::applyAutoName() {
    // The list's numbers start at 0 and the name shows them from 1, so number 0 appears as 1. If
    // formatting fails, the component's own name is used.
    const FormatArg args[] = {FormatArg(name()), FormatArg(m_autoNameNumber + 1)};
    std::string autoName = formatText(messages::kAutoSessionNameFormat, args).value_or(name());
    m_naming = true;
    try {
        setNameInternal(autoName);
    } catch (...) {
        m_naming = false;
        throw;
    }
    m_naming = false;
    // While loading, components are not renamed yet; loaded() calls this again when loading ends.
    if (owner() == nullptr || loading())
        return;
    for (Component* component : owner()->components()) {
        auto* bound = dynamic_cast<SessionBound*>(component);
        // Components already bound under this name are not set again.
        if (bound != nullptr && bound->sessionName() != autoName)
            bound->setSessionName(autoName);
    }
}

void Session::nameChanged() {
    if (m_autoSessionName)
        applyAutoName();
}

void Session::loaded() {
    // The name is applied before activation, because activation needs a name and the name cannot
    // change once the session is active.
    if (m_autoSessionName)
        applyAutoName();
    if (m_streamedActive)
        setActive(true);
}

void Session::lockSession() {
    if (m_lockCount == 0) {
        m_list.sessionLock().lock();
        try {
            // If activation fails, the lock is released and the count stays 0, so no unlock is
            // owed.
            activate();
        } catch (...) {
            m_list.sessionLock().unlock();
            throw;
        }
    }
    ++m_lockCount;
}

void Session::unlockSession() {
    // An unlock with no matching lock is ignored.
    if (m_lockCount == 0)
        return;
    if (--m_lockCount == 0)
        m_list.sessionLock().unlock();
}

Database* Session::findDatabase(std::string_view name, const ComponentOwner* owner) const {
    const std::string wanted = upperCase(name);
    const auto matches = [&](const Database* database) {
        if (database->databaseName().empty())
            return name.empty() && database->temporary();
        return upperCase(database->databaseName()) == wanted;
    };
    // The first pass prefers a database of the same owner that shares its handle. The second pass
    // takes any database with that name.
    if (owner != nullptr) {
        for (Database* database : m_databases) {
            if (database->owner() == owner && database->handleShared() && matches(database))
                return database;
        }
    }
    for (Database* database : m_databases) {
        if (matches(database))
            return database;
    }
    return nullptr;
}

Database& Session::openDatabase(std::string_view name, const ComponentOwner* owner) {
    SessionLockGuard guard(*this);
    Database* database = findDatabase(name, owner);
    Database* made = nullptr;
    if (database == nullptr) {
        auto fresh = std::make_unique<Database>();
        fresh->m_databaseName = name;
        fresh->m_sessionName = m_sessionName;
        fresh->m_keepConnection = m_keepConnections;
        fresh->m_temporary = true;
        fresh->m_silentMode = true;
        // A new database may already be bound to another session; it is moved into this one.
        if (fresh->m_session != this) {
            fresh->m_session->removeDatabase(*fresh);
            addDatabase(*fresh);
            fresh->m_session = this;
        }
        made = fresh.get();
        m_madeDatabases.push_back(std::move(fresh));
        database = made;
    }
    try {
        database->open();
    } catch (...) {
        if (made != nullptr)
            freeDatabase(*made);
        throw;
    }
    // The count grows only after a successful open, so each successful openDatabase needs one
    // closeDatabase.
    ++database->m_refCount;
    return *database;
}

void Session::closeDatabase(Database& database) {
    // The count never goes below zero, so extra closes are harmless.
    if (database.m_refCount > 0)
        --database.m_refCount;
    // A database stays open while it is still in use, set to keep its connection, or being
    // destroyed itself.
    if (database.m_refCount > 0 || database.m_keepConnection || database.m_destroying)
        return;
    if (database.temporary() && owns(database))
        freeDatabase(database);
    else
        database.close();
}

void Session::addDatabase(Database& database) {
    if (!listed(m_databases, &database))
        m_databases.push_back(&database);
}

void Session::removeDatabase(Database& database) {
    std::erase(m_databases, &database);
}

bool Session::owns(const Database& database) const {
    return std::any_of(m_madeDatabases.begin(), m_madeDatabases.end(),
                       [&](const std::unique_ptr<Database>& made) { return made.get() == &database; });
}

void Session::freeDatabase(Database& database) {
    auto it = std::find_if(m_madeDatabases.begin(), m_madeDatabases.end(),
                           [&](const std::unique_ptr<Database>& made) { return made.get() == &database; });
    if (it == m_madeDatabases.end())
        return;
    // The entry leaves the list before the database is destroyed, so anything checking owns()
    // during the destruction already sees it as gone.
    std::unique_ptr<Database> freed = std::move(*it);
    m_madeDatabases.erase(it);
    freed.reset();
}

}  // namespace rk
