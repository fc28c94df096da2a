// The subcommands of rkdb that rewrite a database file: `repair` (a copy of every table into a
// fresh file put in the file's place, components/copying_repairer.h) and `compact` (the free
// pages at the end of the file given back). Listed in rkdb_commands.cpp's table.
#pragma once

#include <string>
#include <vector>

namespace rk::tools {

inline constexpr const char* kRepairHelp =
    "Repairs the file: copies every table with its records and indexes into FILE.tmp, reading a\n"
    "    snapshot of the file (FILE.tmp-source) while the file itself is held open for rkdb alone and\n"
    "    never written, then puts the copy in the file's place in one step. Prints what could not be\n"
    "    copied (records, fields, tables), one line each, and then the name the file as it was is kept\n"
    "    under (FILE.damaged, FILE.damaged2, ...); or 'ok' when nothing was lost.\n"
    "  --wait SECONDS     how long to wait while another program holds the database lock (default 5)";
inline constexpr const char* kCompactHelp =
    "Gives the free pages at the end of the file back to the file system, with the file open for rkdb\n"
    "    alone, and prints 'Size: B bytes before, A bytes after'. Refuses a file that needs repair.\n"
    "  --wait SECONDS     how long to wait while another program holds the database lock (default 5)";

int runRepair(const std::vector<std::string>& args);
int runCompact(const std::vector<std::string>& args);

}  // namespace rk::tools
