/*
 * Keeps one process-wide registry of sessions, created on first call to instance() as a
 * function-local static and destroyed at program exit. The constructor starts the engine's
 * DatabaseList and then makes the default session. The destructor deactivates every listed
 * session, frees the default one and sets g_ended, after which instance() throws. Lookups,
 * registration and automatic-name numbers all go through m_listLock.
 */
#include "components/session_list.h"

#include <algorithm>

#include "components/database.h"
#include "components/session.h"
#include "engine/base/exception.h"
#include "engine/session/database_list.h"
#include "engine/types/collation.h"

namespace rk {

namespace {
// Set once the process's list has ended.
bool g_ended = false;
}  // namespace

SessionList& SessionList::instance() {
    static SessionList list;
    // The static object still exists in storage after its destructor ran, so this flag is what
    // turns a late call into an error.
    if (g_ended)
        throw Exception(error::kEngineNotInitialized);
    return list;
}

SessionList::SessionList() {
    // The engine's database list starts first, so that it ends after the sessions that use it.
    DatabaseList::instance();
    m_defaultSession.reset(new Session(*this, Session::DefaultTag{}));
}

SessionList::~SessionList() {
    // Iterates a copy taken under the lock, so m_listLock is not held while each session
    // deactivates and a change to m_sessions cannot disturb the loop.
    for (Session* session : sessions()) {
        try {
            session->deactivate();
        } catch (...) {
            // The program is ending: what could not be closed is dropped with the engine's list.
        }
    }
    m_defaultSession.reset();
    g_ended = true;
}

Session* SessionList::findSession(std::string_view name) const {
    if (name.empty())
        return m_defaultSession.get();
    // Both sides are upper-cased, so "main" finds a session named "Main".
    const std::string wanted = upperCase(name);
    std::lock_guard guard(m_listLock);
    for (Session* session : m_sessions) {
        if (upperCase(session->sessionName()) == wanted)
            return session;
    }
    return nullptr;
}

Session& SessionList::getSession(std::string_view name) const {
    Session* session = findSession(name);
    if (session == nullptr)
        throw Exception(error::kInvalidSessionName, name);
    return *session;
}

std::vector<Session*> SessionList::sessions() const {
    std::lock_guard guard(m_listLock);
    return m_sessions;
}

void SessionList::add(Session& session) {
    std::lock_guard guard(m_listLock);
    // The first session added, whichever it is, is the one marked default.
    if (m_sessions.empty())
        session.m_default = true;
    m_sessions.push_back(&session);
}

void SessionList::remove(Session& session) {
    std::lock_guard guard(m_listLock);
    std::erase(m_sessions, &session);
}

int SessionList::takeAutoNameNumber() {
    std::lock_guard guard(m_listLock);
    // Takes the lowest false slot: for {true, false, true} it returns 1 and marks it; for {true,
    // true} it returns 2 and appends a slot.
    auto free = std::find(m_autoNameNumbers.begin(), m_autoNameNumbers.end(), false);
    const auto number = static_cast<int>(free - m_autoNameNumbers.begin());
    if (free == m_autoNameNumbers.end())
        m_autoNameNumbers.push_back(true);
    else
        *free = true;
    return number;
}

void SessionList::releaseAutoNameNumber(int number) {
    std::lock_guard guard(m_listLock);
    // Negative or never-taken numbers are ignored.
    if (number >= 0 && static_cast<size_t>(number) < m_autoNameNumbers.size())
        m_autoNameNumbers[static_cast<size_t>(number)] = false;
}

}  // namespace rk
