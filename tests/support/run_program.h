// Runs a program for a test and collects what it printed and how it ended.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rk::test {

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args`, standard input from /dev/null, and the current environment plus
// `env` (NAME, value pairs; a value replaces an inherited one). Variables named in `unset` are
// removed.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         const std::vector<std::string>& unset = {});

}  // namespace rk::test
