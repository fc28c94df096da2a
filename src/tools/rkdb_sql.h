// `rkdb sql`: runs SQL statements on a database file and prints the rows of the last result.
#pragma once

#include <string>
#include <vector>

#include "engine/types/variant.h"

namespace rk::tools {

// The command: its arguments after "sql"; returns the exit code.
int runSql(const std::vector<std::string>& args);

// A value in the engine's text form: integers in decimal, floats in the shortest text that reads
// back to the same number, truth values "True" / "False", dates "YYYY-MM-DD", times
// "HH:MM:SS[.mmm]", date-times "YYYY-MM-DD HH:MM:SS[.mmm]", texts as they are, binary values in
// hexadecimal. NULL gives `nullText`.
std::string valueText(const Variant& value, const std::string& nullText);

// `text` for one field of a tab-separated line: tab, line feed, carriage return and backslash
// written as \t, \n, \r and \\.
std::string escapeField(const std::string& text);

}  // namespace rk::tools
