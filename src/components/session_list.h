// SessionList: every session component of the process, the default session among them, and the
// one process-wide session lock behind which databases open and close.
//
// The list starts on first use (instance()) with the default session, named "Default", and with
// the engine's list of database objects, so that "MEMORY" and "TEMP" resolve from the start. It
// ends with the program: the sessions still listed then are deactivated (their databases closed,
// those the sessions made freed) and the default session is freed. A session needed after the
// end throws 20007.
//
// Sessions register themselves when made and leave when destroyed. Names are found ignoring case;
// the empty name finds the default session. Automatic session names take the lowest free number
// of the list's number set.
//
// Thread-safe: the list and its number set have a lock of their own; the session lock is a
// recursive mutex the sessions enter through Session::lockSession().
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rk {

class Session;

class SessionList {
public:
    // The process's list; throws 20007 once the program has ended it.
    static SessionList& instance();

    SessionList(const SessionList&) = delete;
    SessionList& operator=(const SessionList&) = delete;

    // The session of that name (ignoring case); the default session for the empty name; or null.
    Session* findSession(std::string_view name) const;
    // Like findSession(); throws 20002 when there is none.
    Session& getSession(std::string_view name) const;
    Session& defaultSession() const { return *m_defaultSession; }
    // The sessions in the order they were made, the default session first.
    std::vector<Session*> sessions() const;

    std::recursive_mutex& sessionLock() { return m_sessionLock; }

    // The address the error of a database file that cannot be repaired asks the user to contact.
    const std::string& supportAddress() const { return m_supportAddress; }
    void setSupportAddress(std::string address) { m_supportAddress = std::move(address); }

private:
    friend class Session;
    SessionList();
    ~SessionList();

    void add(Session& session);
    void remove(Session& session);
    // The lowest free number of automatic session names, taken; and given back.
    int takeAutoNameNumber();
    void releaseAutoNameNumber(int number);

    mutable std::mutex m_listLock;
    std::vector<Session*> m_sessions;
    std::vector<bool> m_autoNameNumbers;
    std::recursive_mutex m_sessionLock;
    std::string m_supportAddress = "Reelkeep support";
    std::unique_ptr<Session> m_defaultSession;
};

}  // namespace rk
