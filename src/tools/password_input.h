// How the command-line tools obtain a database password. A password is never taken from the
// command line, where every user could read it in the process list.
#pragma once

#include <optional>
#include <string>

namespace rk {
class Database;
}

namespace rk::tools {

// The password from the environment variable RKDB_PASSWORD when it is set; otherwise, when
// standard input is a terminal, one typed at `prompt` without echo; otherwise nothing.
std::optional<std::string> readPassword(const std::string& prompt);

// RKDB_PASSWORD, or the empty text when it is not set.
std::string environmentPassword();

// Whether RKDB_PASSWORD is set (to anything, the empty text included).
bool passwordInEnvironment();

// Gives `database` (before it opens) the password of RKDB_PASSWORD and, for a file that refuses
// it, a prompt on the terminal: a password typed there is tried once more; with RKDB_PASSWORD set
// the refusal stands, and without a terminal the open fails with a Failure saying a password is
// needed.
void usePasswordOfUser(Database& database);

}  // namespace rk::tools
