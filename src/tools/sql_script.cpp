#include "tools/sql_script.h"

namespace rk::tools {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// From the opening character at `position`, the position after the literal's closing one (the
// end of the script for a literal left open).
std::size_t skipLiteral(std::string_view script, std::size_t position) {
    const char opening = script[position];
    const char closing = opening == '[' ? ']' : opening;
    std::size_t i = position + 1;
    while (i < script.size()) {
        const char c = script[i];
        if (opening == '`' && c == '\\') {
            i += 2;
        } else if (c == closing && i + 1 < script.size() && script[i + 1] == closing) {
            i += 2;
        } else if (c == closing) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return script.size();
}

// The statement of script[start, end) whose first character is at `first`, placed as in the
// script.
ScriptStatement placedStatement(std::string_view script, std::size_t first, std::size_t end) {
    ScriptStatement statement;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < first; ++i) {
        if (script[i] == '\n') {
            ++statement.line;
            lineStart = i + 1;
        }
    }
    statement.text.assign(static_cast<std::size_t>(statement.line - 1), '\n');
    statement.text.append(first - lineStart, ' ');
    statement.text.append(script.substr(first, end - first));
    return statement;
}

}  // namespace

std::vector<ScriptStatement> splitScript(std::string_view script) {
    std::vector<ScriptStatement> statements;
    std::size_t first = std::string_view::npos;  // the current statement's first character
    std::size_t i = 0;
    const auto endStatement = [&](std::size_t end) {
        if (first != std::string_view::npos)
            statements.push_back(placedStatement(script, first, end));
        first = std::string_view::npos;
    };
    while (i < script.size()) {
        const char c = script[i];
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            const std::size_t end = script.find('\n', i);
            i = end == std::string_view::npos ? script.size() : end + 1;
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            const std::size_t end = script.find("*/", i + 2);
            i = end == std::string_view::npos ? script.size() : end + 2;
        } else if (c == ';') {
            endStatement(i);
            ++i;
        } else if (isBlank(c)) {
            ++i;
        } else {
            if (first == std::string_view::npos)
                first = i;
            i = (c == '\'' || c == '"' || c == '[' || c == '`') ? skipLiteral(script, i) : i + 1;
        }
    }
    endStatement(script.size());
    return statements;
}

}  // namespace rk::tools
