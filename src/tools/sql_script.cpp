#include "tools/sql_script.h"

#include <cctype>
#include <utility>

namespace rk::tools {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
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

// Lines counted through the script as its statements are found, so that each statement is placed
// without counting the text before it again.
class LineCounter {
public:
    explicit LineCounter(std::string_view script) : m_script(script) {}

    // The statement of script[first, end), its first character at `first` (not before the
    // previous statement's), placed as in the script.
    ScriptStatement place(std::size_t first, std::size_t end) {
        for (; m_counted < first; ++m_counted) {
            if (m_script[m_counted] == '\n') {
                ++m_line;
                m_lineStart = m_counted + 1;
            }
        }
        ScriptStatement statement;
        statement.line = m_line;
        statement.text.assign(static_cast<std::size_t>(m_line - 1), '\n');
        statement.text.append(first - m_lineStart, ' ');
        statement.text.append(m_script.substr(first, end - first));
        return statement;
    }

private:
    std::string_view m_script;
    std::size_t m_counted = 0;
    int m_line = 1;
    std::size_t m_lineStart = 0;
};

// Scans `script`, giving every statement to `statements` with whether a ";" ends it; returns
// whether the script ends inside a comment left open.
template <typename Consumer>
bool scanScript(std::string_view script, Consumer&& statements) {
    LineCounter lines(script);
    std::size_t first = std::string_view::npos;  // the current statement's first character
    std::size_t i = 0;
    bool openComment = false;
    const auto endStatement = [&](std::size_t end, bool ended) {
        if (first != std::string_view::npos)
            statements(lines.place(first, end), ended, end);
        first = std::string_view::npos;
    };
    while (i < script.size()) {
        const char c = script[i];
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            const std::size_t end = script.find('\n', i);
            i = end == std::string_view::npos ? script.size() : end + 1;
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            const std::size_t end = script.find("*/", i + 2);
            openComment = end == std::string_view::npos;
            i = openComment ? script.size() : end + 2;
        } else if (c == ';') {
            endStatement(i, true);
            ++i;
        } else if (isBlank(c)) {
            ++i;
        } else {
            if (first == std::string_view::npos)
                first = i;
            // As in the lexer, a quote inside a word ("it's") continues the word.
            const bool opensLiteral =
                (c == '\'' || c == '"' || c == '[' || c == '`') && !(i > 0 && isWordCharacter(script[i - 1]));
            i = opensLiteral ? skipLiteral(script, i) : i + 1;
        }
    }
    const bool unended = first != std::string_view::npos;
    endStatement(script.size(), false);
    return openComment || unended;
}

}  // namespace

std::vector<ScriptStatement> splitScript(std::string_view script) {
    std::vector<ScriptStatement> statements;
    scanScript(script,
               [&](ScriptStatement statement, bool, std::size_t) { statements.push_back(std::move(statement)); });
    return statements;
}

EndedStatements splitEndedStatements(std::string_view script) {
    EndedStatements result;
    const bool rest = scanScript(script, [&](ScriptStatement statement, bool ended, std::size_t end) {
        if (!ended)
            return;
        result.statements.push_back(std::move(statement));
        result.restStart = end + 1;
    });
    result.restPending = rest;
    return result;
}

}  // namespace rk::tools
