// The SQL lexer: splits the text of an SQL script, or of a stand-alone expression such as a
// filter, into statements of tokens, once, when it is created.
//
// Statements end at ";" (an empty statement yields nothing). Tokens carry their line and column.
// Parameter markers (":name", ":"quoted name"", "?") are resolved while splitting: each marker
// becomes a Parameter token holding a copy of its value; every occurrence of a name takes the
// value of the first parameter of that name, and the n-th "?" takes the n-th parameter of the
// list. Parsers then walk the tokens of one statement at a time with a cursor and may move it
// back to back-track.
#pragma once

#include <string>
#include <vector>

#include "engine/expr/sql_params.h"
#include "engine/expr/token.h"

namespace rk {

// One statement: its tokens and the index of the current one.
struct SQLCommand {
    std::vector<Token> tokens;
    int currentToken = 0;
};

// Owns its statements and tokens (and so the tokens' parameter values); does not own the
// parameter list, which is read only while the constructor runs. Not thread-safe.
// Invariant: the current statement index lies in [-1, commandCount()]; only an index below
// commandCount() names a statement, and only a token index in [0, tokenCount()) names a token;
// every accessor checks both, so no position can read outside the statements.
class Lexer {
public:
    // Splits `sqlText`, resolving parameter markers from `params` (may be null). The current
    // statement is then before the first one. Throws rk::Exception:
    //   30059 "Missing symbol ')' at line %d, column %d" (at the last "(" of the statement),
    //   30060 "Unexpected symbol ')' found at line %d, column %d" (at the last ")"),
    //   30061 "Unterminated string at line %d, column %d" (at the opening quote),
    //   30062 "Invalid numeric symbol '%s' at line %d, column %d" (a number followed by another
    //         character, e.g. "12abc"),
    //   30358 "Value for parameter '%s' not found" (a marker without parameter).
    Lexer(std::string sqlText, const SQLParams* params);

    const std::string& sqlText() const { return m_sqlText; }
    int commandCount() const { return static_cast<int>(m_commands.size()); }

    // Moves to the next statement; false once there is none.
    bool nextCommand();
    int getCurrentCommandNo() const { return m_currentCommand; }
    // Makes statement `no` current (clamped to [-1, commandCount()]); false if it names none.
    bool setCurrentCommandNo(int no);

    // Token count of the current statement (0 when there is none).
    int tokenCount() const;

    // Copies the current token into `token`. Past the end of the statement (or with no current
    // statement) `token` becomes an empty None token and the result is false.
    bool getCurrentToken(Token& token) const;
    // Copies the token after the current one without moving, as getCurrentToken().
    bool lookAhead(Token& token) const;
    // lookAhead(), then moves to the next token, also when there was none, so that
    // getCurrentToken() reports the end.
    bool getNextToken(Token& token);

    // The token `offset` places after the current one in the current statement, without copying
    // it; null when there is none there. Valid until tokens are added.
    const Token* peekToken(int offset = 0) const;
    // Token `no` of the current statement, or null.
    const Token* tokenAt(int no) const;

    int getCurrentTokenNo() const;
    // Moves the current token to `no` (clamped to [-1, tokenCount()]); true if it names a token.
    bool setCurrentTokenNo(int no);
    // As setCurrentTokenNo(no), also copying the token there as getCurrentToken() does.
    bool setCurrentTokenNo(int no, Token& token);

    // Build token lists that do not come from text: addCommand() appends an empty statement and
    // makes it current; addToken() appends to the current statement (adding one if there is none)
    // and makes the new token current.
    void addCommand();
    void addToken(const Token& token);

private:
    SQLCommand* currentCommand();
    const SQLCommand* currentCommand() const;

    std::string m_sqlText;
    std::vector<SQLCommand> m_commands;
    int m_currentCommand = -1;
};

}  // namespace rk
