/*
 * Starts a program with forkpty, so its standard input, output and error are the slave of a new
 * pseudo-terminal while m_master holds the master. send, readUntil and wait all go through
 * readSome, which polls the master and appends the program's output to m_buffer without carriage
 * returns. readUntil takes text off the front of m_buffer up to a marker; wait leaves what remains
 * for rest(). Time limits count quiet rounds, and any round that brings new output starts the
 * count again.
 */
#include "support/terminal_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace rk::test {

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 const std::vector<std::string>& unset) {
    // The argument vector is built before the fork, so the child only changes its environment and
    // calls execv.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    // The window is 50 rows by 200 columns, the size the program sees for its terminal.
    m_pid = ::forkpty(&m_master, nullptr, nullptr, &size);
    if (m_pid < 0)
        throw std::runtime_error("forkpty failed");
    if (m_pid == 0) {
        for (const auto& name : unset)
            ::unsetenv(name.c_str());
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

TerminalSession::~TerminalSession() {
    // m_pid is -1 once wait() has reaped the program, so nothing is killed twice.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
}

void TerminalSession::send(const std::string& text) {
    // Typing ahead of a line editor that has not yet taken the terminal over would be echoed by
    // the terminal as well as by the editor: wait until the terminal reads key by key.
    for (int quiet = 0; quiet < 6000; ++quiet) {
        termios mode{};
        if (::tcgetattr(m_master, &mode) != 0 || (mode.c_lflag & ICANON) == 0)
            break;
        readSome(10);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(m_master, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot type into the terminal");
        written += static_cast<std::size_t>(n);
    }
}

bool TerminalSession::readSome(int milliseconds) {
    pollfd fd{m_master, POLLIN, 0};
    const int ready = ::poll(&fd, 1, milliseconds);
    // An interrupted poll counts as still running with nothing read.
    if (ready < 0 && errno == EINTR)
        return true;
    // A timeout (0) returns true, the program still running; a poll error returns false.
    if (ready <= 0)
        return ready == 0;
    char chunk[4096];
    const ssize_t n = ::read(m_master, chunk, sizeof chunk);
    if (n <= 0)
        return false;  // EIO: the program closed its side of the terminal
    for (ssize_t i = 0; i < n; ++i) {
        if (chunk[i] != '\r')
            m_buffer += chunk[i];
    }
    return true;
}

std::string TerminalSession::readUntil(const std::string& marker) {
    // quiet counts 100 ms rounds that added nothing, so 600 is about a minute of silence; example:
    // 599 empty rounds, then one byte, and quiet goes back to 0.
    for (int quiet = 0; quiet < 600;) {
        const std::size_t found = m_buffer.find(marker);
        if (found != std::string::npos) {
            // The marker is included in the returned text and removed from m_buffer with it, so
            // the next call starts after it.
            std::string shown = m_buffer.substr(0, found + marker.size());
            m_buffer.erase(0, found + marker.size());
            return shown;
        }
        const std::size_t before = m_buffer.size();
        if (!readSome(100))
            throw std::runtime_error("the program ended before showing '" + marker + "'; it showed: " + m_buffer);
        quiet = m_buffer.size() == before ? quiet + 1 : 0;
    }
    throw std::runtime_error("the program did not show '" + marker + "'; it showed: " + m_buffer);
}

int TerminalSession::wait() {
    // The terminal reports the end of input once the program and its children have closed it.
    bool closed = false;
    // Reads until the master reports the end of output, giving up after about a minute with no new
    // output.
    for (int quiet = 0; quiet < 600 && !closed;) {
        const std::size_t before = m_buffer.size();
        closed = !readSome(100);
        quiet = m_buffer.size() == before ? quiet + 1 : 0;
    }
    int status = 0;
    // The program is killed and reaped before throwing, and m_pid is set to -1 so the destructor
    // does not kill it again.
    if (!closed) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        throw std::runtime_error("the program did not end; it showed: " + m_buffer);
    }
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace rk::test
