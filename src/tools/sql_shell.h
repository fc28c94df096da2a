// The terminal session of `rkdb sql`: statements typed at a prompt with line editing and a history
// kept across sessions (libedit), each statement run when its ";" is typed, and a few commands of
// the session itself (.tables, .schema, .help, .quit).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace rk::tools {

// What the session does with what is typed. Each function returns the text to print and throws the
// engine's errors (rk::Exception) or a Failure of rkdb's own for what it refuses.
struct ShellActions {
    // Runs one statement: its rows, or how many rows it changed.
    std::function<std::string(const std::string& sql)> runStatement;
    // The tables of the database (.tables).
    std::function<std::string()> tables;
    // One table's fields, indexes and constraints (.schema TABLE); nothing for an unknown table.
    std::function<std::optional<std::string>(const std::string& table)> schema;
};

// The file the history is kept in: $XDG_STATE_HOME/reelkeep/rkdb_history, or
// $HOME/.local/state/reelkeep/rkdb_history when XDG_STATE_HOME is unset or not an absolute path;
// nothing without either.
std::optional<std::string> shellHistoryFile();

// Reads statements from the terminal on standard input until .quit or the end of input (Ctrl-D).
// The prompt is "sql> ", and "...> " while a statement waits for more lines; statements end at a ";"
// outside literals and comments, several may stand on one line. A statement that fails prints the
// engine's message on standard error, and the rest of what was typed with it is dropped; the
// session goes on at the next prompt. Every line typed is added to the history, which is written
// after each line (its folder made when missing); a history that cannot be written is said once.
// `databaseFile` names the file in the greeting. Returns the exit code (0).
int runShell(const ShellActions& actions, const std::string& databaseFile);

}  // namespace rk::tools
