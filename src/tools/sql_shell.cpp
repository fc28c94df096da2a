/*
 * Runs an interactive SQL session through libedit's readline. Each typed line is either a session
 * command (only when no statement is pending and the line starts with '.') or is appended to the
 * pending text, which splitEndedStatements cuts into ended statements run in order through
 * ShellActions. Shell holds the pending text and a History, which loads the history file when it
 * is built and rewrites the file after each non-blank line. attempt wraps every action, so an
 * error prints on standard error and the loop goes on. runShell names the program to readline,
 * prints the greeting and runs the loop until end of input or .quit.
 */
#include "tools/sql_shell.h"

#include <editline/readline.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "engine/base/exception.h"
#include "tools/rkdb_commands.h"
#include "tools/sql_script.h"

namespace rk::tools {
namespace {

// The continuation prompt is chosen whenever m_pending is not empty.
const char* const kPrompt = "sql> ";
const char* const kContinuationPrompt = "...> ";
// Passed to stifle_history: older entries beyond this count are dropped from memory, and so from
// the file written back.
const int kHistoryLines = 1000;

const char* const kShellHelp =
    "Statements end with ';' and may take several lines; the rows of each are printed when it ends.\n"
    ".tables          the tables and their records\n"
    ".schema TABLE    the fields, indexes and constraints of TABLE\n"
    ".help            this text\n"
    ".quit            ends the session, as the end of input (Ctrl-D) does\n";

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Makes `folder` and the folders above it (mode 0700) where they are missing.
bool makeFolders(const std::string& folder) {
    // The search starts at 1 so a leading '/' makes no empty first part; "/a/b" tries "/a", then
    // "/a/b" on the npos pass, where substr takes the whole string. EEXIST counts as success; any
    // other mkdir error stops with errno left set.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// The history of the terminal's line editor: read from its file when the session starts, written
// back after every line.
class History {
public:
    // Without a history file, history is kept only in memory for the session. read_history's
    // result is not checked, so a file that does not exist yet starts an empty history.
    History() : m_file(shellHistoryFile()) {
        using_history();
        stifle_history(kHistoryLines);
        if (m_file)
            read_history(m_file->c_str());
    }

    // The line always enters the in-memory history; the whole file is rewritten after each line.
    // After the first failure m_failed stops further writes, so the error is printed once.
    void add(const std::string& line) {
        add_history(line.c_str());
        if (!m_file || m_failed)
            return;
        // shellHistoryFile only builds absolute paths, so a '/' is always found and the part
        // before it is the folder.
        const std::size_t slash = m_file->rfind('/');
        // Cleared so a stale errno from earlier calls is not reported; when nothing sets it, EIO
        // is named instead.
        errno = 0;
        if (makeFolders(m_file->substr(0, slash)) && write_history(m_file->c_str()) == 0)
            return;
        m_failed = true;
        std::cerr << "rkdb sql: the history cannot be kept in " << *m_file << ": "
                  << std::strerror(errno != 0 ? errno : EIO) << '\n';
    }

private:
    std::optional<std::string> m_file;
    bool m_failed = false;
};

class Shell {
public:
    explicit Shell(const ShellActions& actions) : m_actions(actions) {}

    int run() {
        for (;;) {
            // Flushed so rows printed by the previous statement appear before readline draws the
            // prompt.
            std::cout << std::flush;
            std::unique_ptr<char, decltype(&std::free)> line(
                readline(m_pending.empty() ? kPrompt : kContinuationPrompt), &std::free);
            // readline gives null at end of input (Ctrl-D); the line feed puts the terminal's next
            // prompt on a fresh line.
            if (!line) {
                std::cout << '\n';
                return 0;
            }
            const std::string text = line.get();
            // Blank lines stay out of the history but are still appended below, so a pending
            // statement keeps waiting.
            if (!trimmed(text).empty())
                m_history.add(text);
            // Dot commands are recognised only at the start of a statement; typing ".tables" after
            // an unended "select" adds it to the SQL text.
            if (m_pending.empty() && trimmed(text).rfind('.', 0) == 0) {
                if (!command(trimmed(text)))
                    return 0;
                continue;
            }
            // readline strips the line feed; putting it back ends "--" comments at the line end
            // and keeps line numbers right.
            m_pending += text;
            m_pending += '\n';
            runEnded();
        }
    }

private:
    // Runs the statements of the pending text that a ";" has ended, keeping what follows them
    // while it waits for more lines.
    void runEnded() {
        // Example: "select 1; select x; select 2;" with the second failing prints the first result
        // and the error, never runs the third, and drops everything pending.
        const EndedStatements ended = splitEndedStatements(m_pending);
        for (const ScriptStatement& statement : ended.statements) {
            if (!attempt([&] { std::cout << m_actions.runStatement(statement.text); })) {
                m_pending.clear();
                return;
            }
        }
        // A rest of only blanks and ended comments is dropped, so the prompt goes back to "sql> ".
        m_pending = ended.restPending ? m_pending.substr(ended.restStart) : std::string();
    }

    // One of the session's own commands; false for .quit.
    bool command(const std::string& line) {
        // Example: ".schema  films " gives name ".schema" and argument "films".
        const std::size_t blank = line.find_first_of(" \t");
        const std::string name = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? std::string() : trimmed(line.substr(blank));
        if (name == ".quit" || name == ".exit")
            return false;
        // Errors are printed by attempt and the session continues either way, so only .quit and
        // .exit return false.
        attempt([&] {
            if (name == ".help") {
                std::cout << kShellHelp;
            } else if (name == ".tables" && argument.empty()) {
                std::cout << m_actions.tables();
            } else if (name == ".schema" && !argument.empty()) {
                const std::optional<std::string> schema = m_actions.schema(argument);
                if (!schema)
                    throw Failure("no table '" + argument + "'");
                std::cout << *schema;
            } else if (name == ".tables" || name == ".schema") {
                throw Failure(name == ".tables" ? ".tables takes nothing more" : ".schema needs a table name");
            } else {
                throw Failure("unknown command " + name + " (.help lists them)");
            }
        });
        return true;
    }

    // Runs `step`, printing its error; whether it succeeded.
    template <typename Step>
    bool attempt(Step&& step) {
        try {
            step();
            return true;
        } catch (const Exception& e) {
            std::cout << std::flush;
            std::cerr << e.message() << std::endl;
        } catch (const std::exception& e) {
            std::cout << std::flush;
            std::cerr << e.what() << std::endl;
        }
        return false;
    }

    // Held by reference: the ShellActions must outlive the Shell, as runShell's argument does.
    const ShellActions& m_actions;
    History m_history;
    // Text typed since the last ended statement, each line ending in '\n'; empty means a new
    // statement starts.
    std::string m_pending;
};

}  // namespace

// Only absolute values are used: an empty or relative XDG_STATE_HOME falls back to HOME. Example:
// XDG_STATE_HOME="/s" gives "/s/reelkeep/rkdb_history".
std::optional<std::string> shellHistoryFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/reelkeep/rkdb_history";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/reelkeep/rkdb_history";
    return std::nullopt;
}

int runShell(const ShellActions& actions, const std::string& databaseFile) {
    rl_readline_name = "rkdb";
    std::cout << "rkdb sql on " << databaseFile << ": statements end with ';', .help lists the commands.\n";
    // The History member reads the file here, after the greeting has been printed.
    Shell shell(actions);
    return shell.run();
}

}  // namespace rk::tools
