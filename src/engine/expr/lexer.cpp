/*
 * Turns SQL text into statements of tokens. The Splitter scans the text once and sends each
 * character to a comment skipper, to the statement end at ";" or to scanCharacter, which finishes,
 * starts or extends tokens. readQuoted takes a quoted literal whole. finishToken decides whether a
 * token is a float, a parameter or a reserved word, and resolveParameter swaps a marker for a copy
 * of its value. The Lexer keeps the statements and moves a cursor over them, clamping each index
 * it is given.
 */
#include "engine/expr/lexer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "engine/base/exception.h"

namespace rk {
namespace {

struct Position {
    int32_t line = 1;
    int32_t column = 1;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Only these four bytes separate tokens; any other control byte is part of a word.
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Length in bytes of the UTF-8 character starting at `pos`. A byte that does not start a
// well-formed sequence counts as a character of its own.
size_t charLength(std::string_view text, size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // Continuation bytes and 0xC0/0xC1 get length 0, and the check below turns that into one byte.
    // A sequence cut short by the end of the text also counts as one byte.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length <= 1 || pos + length > text.size()) {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// Splits SQL text into statements. Scans the text once by characters (a multi-byte character is
// never split: every character that separates tokens is ASCII). Columns count characters; a line
// feed starts a new line, a carriage return does not move the position.
class Splitter {
public:
    // `params` may be null, in which case any parameter marker throws 30358.
    Splitter(std::string_view text, const SQLParams* params) : m_text(text), m_params(params) {}

    // A ";" ends the statement before it is consumed. Statements are created only by startToken,
    // so text holding only whitespace, comments or ";" yields none.
    std::vector<SQLCommand> split() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            const char next = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0';
            if (c == ';') {
                endStatement();
                consume();
            } else if (c == '-' && next == '-') {
                finishToken();
                skipLineComment();
            } else if (c == '/' && next == '*') {
                finishToken();
                skipBlockComment();
            } else {
                scanCharacter(c);
            }
        }
        endStatement();
        return std::move(m_commands);
    }

private:
    std::string_view currentChar() const { return m_text.substr(m_pos, charLength(m_text, m_pos)); }
    char peek(size_t offset = 0) const { return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : '\0'; }

    // Moves past the current character, keeping the position.
    void consume() {
        const char c = m_text[m_pos];
        m_pos += charLength(m_text, m_pos);
        if (c == '\n') {
            // Line and column stop at INT32_MAX instead of overflowing.
            m_position.line = std::min(m_position.line, INT32_MAX - 1) + 1;
            m_position.column = 1;
        } else if (c != '\r') {
            m_position.column = std::min(m_position.column, INT32_MAX - 1) + 1;
        }
    }

    void skipLineComment() {
        while (m_pos < m_text.size() && m_text[m_pos] != '\n') {
            consume();
        }
        if (m_pos < m_text.size()) {
            consume();
        }
    }

    // An unclosed block comment runs to the end of the text.
    void skipBlockComment() {
        consume();
        consume();
        while (m_pos < m_text.size() && !(m_text[m_pos] == '*' && peek(1) == '/')) {
            consume();
        }
        if (m_pos < m_text.size()) {
            consume();
            consume();
        }
    }

    Token& token() { return m_commands.back().tokens.back(); }

    // Decides whether `c` ends the token in progress and starts a new one. Operator characters
    // always split. A "." splits except inside a number, so "1.5" stays whole while "t.col"
    // becomes three tokens. A lone "." keeps a following digit, so ".5" is a number. "+" and "-"
    // split a word, and split a number except right after an exponent letter, so "1e-5" is one
    // token and "1-5" is three. Inside a token, the type is only String, Int or Dot.
    bool beginsToken(char c) {
        if (!m_inToken) {
            return !isWhiteSpace(c);
        }
        if (std::string_view("><=(),/*:?|").find(c) != std::string_view::npos) {
            return true;
        }
        const TokenType type = token().type;
        if (c == '.') {
            return type != TokenType::Int;
        }
        if (type == TokenType::Dot) {
            return !isDigit(c) && !isWhiteSpace(c);
        }
        if (c == '+' || c == '-') {
            return type == TokenType::String || (type == TokenType::Int && m_previous != 'E' && m_previous != 'e');
        }
        return false;
    }

    void scanCharacter(char c) {
        const bool white = isWhiteSpace(c);
        const bool begins = beginsToken(c);
        // Whitespace or a token-starting character first closes the token in progress.
        if (m_inToken && (white || begins)) {
            finishToken();
        }
        if (begins) {
            // startToken consumes whatever it takes, so this path returns before the consume()
            // below.
            startToken(c);
            return;
        }
        if (!white && m_inToken) {
            appendToToken();
        }
        // m_previous holds the last character taken, which lets beginsToken recognise an exponent
        // sign.
        m_previous = c;
        consume();
    }

    void appendToToken() {
        Token& current = token();
        const std::string_view ch = currentChar();
        const char c = ch[0];
        // ".5" becomes Int at its first digit. For "12abc", the "a" throws 30062 with that
        // character and its position. Letters after a word token, as in "abc12", are accepted.
        if (current.type == TokenType::Dot && isDigit(c)) {
            current.type = TokenType::Int;
        } else if (current.type == TokenType::Int && !isDigit(c) && c != '.' && c != 'E' && c != 'e' && c != '+' &&
                   c != '-') {
            throw Exception(error::kInvalidNumericSymbol, ch, m_position.line, m_position.column);
        }
        current.text += ch;
    }

    // Starts a token at the current character and moves past what it takes.
    void startToken(char c) {
        // The first token after a ";" opens the next statement and resets the parenthesis depth.
        if (!m_statementOpen) {
            m_commands.emplace_back();
            m_statementOpen = true;
            m_depth = 0;
        }
        Token& current = m_commands.back().tokens.emplace_back();
        current.text = currentChar();
        current.line = m_position.line;
        current.column = m_position.column;
        m_inToken = true;
        m_backQuoted = false;
        m_previous = c;

        const char next = peek(1);
        if (c == '\'' || c == '"') {
            readQuoted(TokenType::QuotedString, c);
            return;
        }
        if (c == '[') {
            readQuoted(TokenType::BracketedString, ']');
            return;
        }
        if (c == '`') {
            m_backQuoted = true;
            readQuoted(TokenType::String, '`');
            return;
        }
        // For :"my name" the token text becomes ":my name". finishToken then sees the leading ":"
        // and resolves it as a named parameter.
        if (c == ':' && (next == '"' || next == '\'' || next == '[')) {
            consume();  // the colon stays the text; the quote after it opens the literal
            readQuoted(TokenType::String, next == '[' ? ']' : next);
            return;
        }

        switch (c) {
            case '(':
                current.type = TokenType::LeftParenthesis;
                // The depth counts open parentheses across the statement, and the last position of
                // each kind is kept only for the error report.
                ++m_depth;
                m_lastLeftParenthesis = m_position;
                break;
            case ')':
                current.type = TokenType::RightParenthesis;
                --m_depth;
                m_lastRightParenthesis = m_position;
                break;
            case '.':
                current.type = TokenType::Dot;
                break;
            case ',':
                current.type = TokenType::Comma;
                break;
            default:
                current.type = isDigit(c) ? TokenType::Int : TokenType::String;
                break;
        }
        consume();

        // Single-character operators end their token at once. "a=-1" gives "a", "=", "-", "1".
        if (std::string_view("(),-+*/=").find(c) != std::string_view::npos) {
            finishToken();
        } else if (c == '|' || c == '<' || c == '>') {
            // "||", "<=", "<>" and ">=" take their second character. Any other "<", ">" or "|"
            // stands alone.
            if ((c == '|' && next == '|') || (c == '<' && (next == '=' || next == '>')) || (c == '>' && next == '=')) {
                current.text += next;
                m_previous = next;
                consume();
            }
            finishToken();
        }
    }

    // Reads a quoted literal whose opening character is current (for ":" before a quote, the colon
    // has been taken and the quote is current). A doubled `closer` stands for itself; inside
    // back-quotes a backslash takes the next character literally. The token's text is the content
    // (after the ":" of a quoted parameter name).
    void readQuoted(TokenType type, char closer) {
        Token& current = token();
        current.type = type;
        // The ":" of a quoted parameter name is kept; the opening quote is dropped.
        if (current.text != ":") {
            current.text.clear();
        }
        // The opening position is kept so that an unterminated literal is reported where it
        // starts.
        m_literalStart = {current.line, current.column};
        m_literalOpen = true;
        consume();
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            // In back-quotes the backslash is dropped and the next character is taken as is, even
            // if it is a back-quote.
            if (m_backQuoted && c == '\\') {
                consume();
                if (m_pos < m_text.size()) {
                    current.text += currentChar();
                    consume();
                }
                continue;
            }
            if (c == closer) {
                consume();
                // A doubled closer stands for one closer, so 'it''s' reads as it's and "]]" inside
                // brackets as "]". If no single closer is found before the end of the text,
                // m_literalOpen stays true.
                if (peek() != closer) {
                    m_literalOpen = false;
                    break;
                }
                current.text += closer;
                consume();
                continue;
            }
            current.text += currentChar();
            consume();
        }
        m_previous = closer;
        finishToken();
        if (closer == ']' || closer == '`') {
            current.reservedWord = ReservedWord::None;
        }
    }

    void finishToken() {
        if (!m_inToken) {
            return;
        }
        m_inToken = false;
        Token& current = token();
        if (current.type == TokenType::Int) {
            // "1.5" and "2e3" become Float, while "12" stays Int. Punctuation and quoted tokens
            // need no further classification.
            if (current.text.find_first_of(".eE") != std::string::npos) {
                current.type = TokenType::Float;
            }
            return;
        }
        if (current.type != TokenType::String) {
            return;
        }
        // A back-quoted word is a name: it never becomes a parameter marker. A quoted parameter
        // name that runs to the end of the text is reported as the unterminated string it is.
        if (!m_backQuoted && !m_literalOpen && !current.text.empty() &&
            (current.text[0] == ':' || current.text[0] == '?')) {
            resolveParameter(current);
            return;
        }
        if (const auto word = findReservedWord(current.text)) {
            current.type = TokenType::ReservedWord;
            current.reservedWord = *word;
        }
    }

    void resolveParameter(Token& current) {
        const SQLParam* param = nullptr;
        // A named marker loses its ":" and takes the first parameter of that name.
        if (current.text[0] == ':') {
            current.text.erase(0, 1);
            param = m_params ? m_params->findParam(current.text) : nullptr;
        } else {
            // The positional counter is never reset between statements. The n-th "?" of the whole
            // text takes item n-1 and is renamed, so the second "?" becomes "Param2".
            if (m_params && m_positional < m_params->count()) {
                param = &m_params->item(m_positional);
            }
            ++m_positional;
            current.text = "Param" + std::to_string(m_positional);
        }
        if (!param) {
            throw Exception(error::kParameterNotFound, current.text);
        }
        current.type = TokenType::Parameter;
        // The value is copied into a shared constant Variant, so copies of the token share one
        // value.
        current.paramValue = std::make_shared<const Variant>(param->value);
    }

    // The parenthesis check comes before the literal check, so "f((a" reports 30059 at the second
    // "(". A ";" inside parentheses also ends the statement, so "(a; b)" fails on the first one.
    void endStatement() {
        finishToken();
        m_statementOpen = false;
        const int depth = m_depth;
        m_depth = 0;
        if (depth > 0) {
            throw Exception(error::kMissingRightParenthesis, m_lastLeftParenthesis.line, m_lastLeftParenthesis.column);
        }
        if (depth < 0) {
            throw Exception(error::kUnexpectedRightParenthesis, m_lastRightParenthesis.line,
                            m_lastRightParenthesis.column);
        }
        m_previous = ' ';
        if (m_literalOpen) {
            throw Exception(error::kUnterminatedString, m_literalStart.line, m_literalStart.column);
        }
    }

    std::string_view m_text;
    const SQLParams* m_params;
    std::vector<SQLCommand> m_commands;
    size_t m_pos = 0;
    Position m_position;
    bool m_inToken = false;
    bool m_backQuoted = false;  // the token in progress was quoted with back-quotes
    bool m_statementOpen = false;
    int m_depth = 0;
    Position m_lastLeftParenthesis;
    Position m_lastRightParenthesis;
    Position m_literalStart;
    bool m_literalOpen = false;
    char m_previous = ' ';
    int m_positional = 0;
};

}  // namespace

// The Splitter reads the stored copy of the text through a view, and only during this call.
Lexer::Lexer(std::string sqlText, const SQLParams* params) : m_sqlText(std::move(sqlText)) {
    m_commands = Splitter(m_sqlText, params).split();
}

SQLCommand* Lexer::currentCommand() {
    return m_currentCommand >= 0 && m_currentCommand < commandCount() ? &m_commands[m_currentCommand] : nullptr;
}

const SQLCommand* Lexer::currentCommand() const {
    return m_currentCommand >= 0 && m_currentCommand < commandCount() ? &m_commands[m_currentCommand] : nullptr;
}

// From -1 this moves to 0. At the end it stays at commandCount(), so repeated calls keep returning
// false.
bool Lexer::nextCommand() {
    if (m_currentCommand < commandCount()) {
        ++m_currentCommand;
    }
    return m_currentCommand < commandCount();
}

bool Lexer::setCurrentCommandNo(int no) {
    // With three statements, setCurrentCommandNo(7) stores 3 and returns false.
    m_currentCommand = std::clamp(no, -1, commandCount());
    return currentCommand() != nullptr;
}

int Lexer::tokenCount() const {
    const SQLCommand* command = currentCommand();
    return command ? static_cast<int>(command->tokens.size()) : 0;
}

namespace {

bool copyToken(const SQLCommand* command, int index, Token& token) {
    if (command && index >= 0 && index < static_cast<int>(command->tokens.size())) {
        token = command->tokens[static_cast<size_t>(index)];
        return true;
    }
    // On a miss the caller's token is reset to a default one, so stale contents never remain.
    token = Token();
    return false;
}

}  // namespace

bool Lexer::getCurrentToken(Token& token) const {
    const SQLCommand* command = currentCommand();
    return copyToken(command, command ? command->currentToken : 0, token);
}

bool Lexer::lookAhead(Token& token) const {
    const SQLCommand* command = currentCommand();
    return copyToken(command, command ? command->currentToken + 1 : 0, token);
}

// Starting at index 0, this returns token 1; token 0 is read with getCurrentToken(). With two
// tokens at index 1, it returns false and leaves the cursor at 2.
bool Lexer::getNextToken(Token& token) {
    const bool found = lookAhead(token);
    if (SQLCommand* command = currentCommand()) {
        command->currentToken = std::min(command->currentToken + 1, static_cast<int>(command->tokens.size()));
    }
    return found;
}

const Token* Lexer::tokenAt(int no) const {
    const SQLCommand* command = currentCommand();
    if (!command || no < 0 || no >= static_cast<int>(command->tokens.size())) {
        return nullptr;
    }
    return &command->tokens[static_cast<size_t>(no)];
}

const Token* Lexer::peekToken(int offset) const {
    const SQLCommand* command = currentCommand();
    // `offset` may be negative; tokenAt() returns null for any position outside the statement.
    return command ? tokenAt(command->currentToken + offset) : nullptr;
}

int Lexer::getCurrentTokenNo() const {
    const SQLCommand* command = currentCommand();
    return command ? command->currentToken : 0;
}

bool Lexer::setCurrentTokenNo(int no) {
    SQLCommand* command = currentCommand();
    if (!command) {
        return false;
    }
    // The clamp allows -1 ("before the first token"), but the result is judged on the unclamped
    // `no`.
    command->currentToken = std::clamp(no, -1, static_cast<int>(command->tokens.size()));
    return no >= 0 && no < static_cast<int>(command->tokens.size());
}

bool Lexer::setCurrentTokenNo(int no, Token& token) {
    // The result comes from getCurrentToken(), which checks the clamped position.
    setCurrentTokenNo(no);
    return getCurrentToken(token);
}

void Lexer::addCommand() {
    m_commands.emplace_back();
    m_currentCommand = commandCount() - 1;
}

void Lexer::addToken(const Token& token) {
    if (!currentCommand()) {
        addCommand();
    }
    SQLCommand* command = currentCommand();
    command->tokens.push_back(token);
    // The appended token becomes current, so further addToken() calls keep the cursor on the last
    // token.
    command->currentToken = static_cast<int>(command->tokens.size()) - 1;
}

}  // namespace rk
