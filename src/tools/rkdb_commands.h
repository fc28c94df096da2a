// The subcommands of rkdb. Each takes its arguments (after the subcommand's name) and returns
// the process exit code; failures are reported on standard error.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rk {
class Database;
}

namespace rk::tools {

// A wrong invocation; reported with a hint to --help.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command that cannot go on for a reason of rkdb's own (not an engine error); reported as
// "rkdb COMMAND: text".
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Command {
    const char* name;
    const char* usage;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

// The tables of the open `database` as `rkdb tables` prints them: "NAME: N records" lines in
// table-list order, read as stored (no table is opened or locked).
std::string tablesText(Database& database);

// One table's fields, indexes and constraints as `rkdb schema` prints them; nothing when the
// database has no table of that name (compared ignoring case).
std::optional<std::string> schemaText(Database& database, const std::string& tableName);

// Every subcommand, in the order --help lists them.
const std::vector<Command>& commands();

}  // namespace rk::tools
