// Fuzz target for the SQL parameter parser of the dataset framework (data/sql_params.h), which
// reads every SQL text a query is given: any input must end in a list of names and a text, and
// what holds for every text must hold: each name is non-empty and stands for one ":" at least,
// the text is never longer than the SQL (each marker of two characters or more becomes one "?"),
// a marker's "?" replaces a ":" (the text keeps fewer colons), and a word and a blank put before
// the SQL change nothing but the text's start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/sql_params.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    const rk::data::SqlParameters parsed = rk::data::parseSqlParameters(sql);

    const auto colons = [](const std::string& text) { return std::count(text.begin(), text.end(), ':'); };
    check(parsed.text.size() <= sql.size());
    check(static_cast<std::ptrdiff_t>(parsed.names.size()) <= colons(sql));
    check(colons(parsed.text) + static_cast<std::ptrdiff_t>(parsed.names.size()) <= colons(sql));
    check(parsed.text.size() + parsed.names.size() <= sql.size());
    check(std::count(parsed.text.begin(), parsed.text.end(), '?') >= static_cast<std::ptrdiff_t>(parsed.names.size()));
    for (const std::string& name : parsed.names) {
        check(!name.empty());
    }

    const rk::data::SqlParameters prefixed = rk::data::parseSqlParameters("x " + sql);
    check(prefixed.names == parsed.names);
    check(prefixed.text == "x " + parsed.text);
    return 0;
}
