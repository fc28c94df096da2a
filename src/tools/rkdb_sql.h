// `rkdb sql`: runs SQL statements on a database file through the query component and prints
// their results.
#pragma once

#include <string>
#include <vector>

namespace rk::tools {

// The command: its arguments after "sql"; returns the exit code.
int runSql(const std::vector<std::string>& args);

// The command's usage line (after "rkdb ") and its help text, as `rkdb --help` and
// `rkdb sql --help` show them.
extern const char* const kSqlUsage;
extern const char* const kSqlHelp;

}  // namespace rk::tools
