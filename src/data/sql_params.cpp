#include "data/sql_params.h"

namespace rk::data {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters that end a bare parameter name (as they begin a new token of the lexer).
bool endsName(char c) {
    switch (c) {
        case ';':
        case '>':
        case '<':
        case '=':
        case '(':
        case ')':
        case ',':
        case '/':
        case '*':
        case ':':
        case '?':
        case '|':
        case '+':
        case '-':
        case '.':
            return true;
        default:
            return isBlank(c);
    }
}

// From `position` at an opening quote or bracket, the position after its closing character
// (a doubled closing character stands for one, a back-quote literal takes the character after a
// backslash as it is); `content` receives the text between. An unclosed literal runs to the end.
std::size_t skipLiteral(std::string_view sql, std::size_t position, std::string* content) {
    const char opening = sql[position];
    const char closing = opening == '[' ? ']' : opening;
    std::size_t i = position + 1;
    while (i < sql.size()) {
        const char c = sql[i];
        if (opening == '`' && c == '\\' && i + 1 < sql.size()) {
            if (content != nullptr) {
                content->push_back(sql[i + 1]);
            }
            i += 2;
            continue;
        }
        if (c == closing) {
            if (i + 1 < sql.size() && sql[i + 1] == closing) {
                if (content != nullptr) {
                    content->push_back(closing);
                }
                i += 2;
                continue;
            }
            return i + 1;
        }
        if (content != nullptr) {
            content->push_back(c);
        }
        ++i;
    }
    return sql.size();
}

}  // namespace

SqlParameters parseSqlParameters(std::string_view sql) {
    SqlParameters result;
    std::size_t i = 0;
    std::size_t copied = 0;  // text before this position is in result.text
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
            continue;
        }
        if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
            continue;
        }
        if (c == '\'' || c == '"' || c == '[' || c == '`') {
            i = skipLiteral(sql, i, nullptr);
            continue;
        }
        if (c != ':') {
            ++i;
            continue;
        }
        if (i + 1 < sql.size() && sql[i + 1] == ':') {
            i += 2;
            continue;
        }
        // A colon between two double-quoted texts ("a":"b", the form a query gives the colons of
        // its quoted names to keep them from being read as parameters) belongs to the names.
        if (i > 0 && sql[i - 1] == '"' && i + 1 < sql.size() && sql[i + 1] == '"') {
            ++i;
            continue;
        }
        std::string name;
        std::size_t end = i + 1;
        if (end < sql.size() && (sql[end] == '"' || sql[end] == '\'' || sql[end] == '[')) {
            end = skipLiteral(sql, end, &name);
        } else {
            while (end < sql.size() && !endsName(sql[end])) {
                name.push_back(sql[end]);
                ++end;
            }
        }
        if (!name.empty()) {
            result.text.append(sql.substr(copied, i - copied));
            result.text.push_back('?');
            copied = end;
            result.names.push_back(std::move(name));
        }
        i = end > i + 1 ? end : i + 1;
    }
    result.text.append(sql.substr(copied));
    return result;
}

}  // namespace rk::data
