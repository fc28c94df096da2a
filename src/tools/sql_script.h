// Splitting an SQL script into its statements, so that `rkdb sql` can run them one at a time and
// tell where a failing one is. Statements end at ";" as the engine's lexer ends them: a ";" inside
// a literal ('...', "...", [...], `...`, with a doubled closing character standing for one and a
// backslash escaping inside back-quotes; a quote inside a word opens none) or inside a comment ("--" to the end of the
// line, "/*" to
// "*/") ends nothing. A statement holding nothing but blanks and comments is left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rk::tools {

struct ScriptStatement {
    // The statement's text, preceded by as many line feeds and blanks as put its first character
    // where it is in the script: the engine's messages then give the script's lines and columns.
    std::string text;
    // The line of the statement's first character, from 1.
    int line = 1;
};

std::vector<ScriptStatement> splitScript(std::string_view script);

// A script read so far, as a terminal session reads it line by line: the statements a ";" has
// ended, and where the text after the last of them starts.
struct EndedStatements {
    std::vector<ScriptStatement> statements;
    // The position after the ";" of the last statement (0 when none has ended).
    std::size_t restStart = 0;
    // Whether the rest holds the start of a statement (a literal left open included) or a comment
    // left open, and so waits for more lines; a rest of blanks and ended comments does not.
    bool restPending = false;
};

EndedStatements splitEndedStatements(std::string_view script);

}  // namespace rk::tools
