// The SQL parameter parser: finds the ":name" parameter markers of an SQL text the way the
// engine's SQL lexer reads them, without the engine.
//
// Rules: outside literals and comments, ":" followed by a name is a parameter; the name runs to
// the first blank or delimiter (one of ; > < = ( ) , / * : ? | + - . and the start of a comment).
// ":" directly followed by a double quote, a single quote or "[" takes the quoted or bracketed
// text as the name (a doubled closing character stands for one). No parameter is found inside
// single or double quotes, square brackets, back-quotes, "--" line comments or "/* */" block
// comments; "::" is no parameter, nor is a ":" followed by a blank or nothing, nor a ":" between
// a closing and an opening double quote ("a":"b", a quoted name whose colon a query protects).
// Every occurrence counts: a name used twice is returned twice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rk::data {

struct SqlParameters {
    std::vector<std::string> names;  // in order of occurrence
    std::string text;                // the SQL with each parameter marker replaced by "?"
};

SqlParameters parseSqlParameters(std::string_view sql);

}  // namespace rk::data
