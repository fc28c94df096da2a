// Runs a program on a pseudo-terminal, as a user at a terminal would, so that tests can type into
// an interactive program and read what it shows.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace rk::test {

// One program on the slave side of a new pseudo-terminal (its standard input, output and error),
// 200 columns wide. The test holds the master side: what it sends is typed, what the program
// writes (and the terminal echoes) is read back with carriage returns removed. Destroying a
// session that is still running kills the program.
class TerminalSession {
public:
    // Starts `program` with `args` and the current environment plus `env` (a value replaces an
    // inherited one), without the variables named in `unset`. Throws std::runtime_error when the
    // terminal or the process cannot be made.
    TerminalSession(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env = {},
                    const std::vector<std::string>& unset = {});
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Types `text` (a line ends with "\r", as the Enter key sends it; "\x04" is Ctrl-D) once the
    // program reads the terminal key by key (a line editor waiting), or after a minute in which
    // it did not.
    void send(const std::string& text);
    // Everything shown since the last call up to and including the first `marker`; throws
    // std::runtime_error with what was shown when the program ends first or shows nothing new for
    // a minute (a program stuck waiting, never a measure of speed).
    std::string readUntil(const std::string& marker);
    // Waits for the program to end; its exit code, -1 when it did not exit normally. What it
    // showed meanwhile is rest().
    int wait();
    const std::string& rest() const { return m_buffer; }

private:
    // Reads what is there within `milliseconds`; false at the end of the program's output.
    bool readSome(int milliseconds);

    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_buffer;
};

}  // namespace rk::test
