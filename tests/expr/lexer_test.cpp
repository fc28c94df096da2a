/*
 * Tests the SQL lexer, which splits its text into statements of tokens when it is constructed and
 * then lets a parser walk them with a cursor made of a current statement and a current token. The
 * helpers read every statement in the order a parser uses: nextCommand first, then
 * getCurrentToken, then getNextToken until it fails. Tokens are reduced to their kind and text for
 * comparison. Parameter values and lexing errors are settled inside the constructor, so changing
 * the parameters afterwards does not reach the tokens.
 */
#include "engine/expr/lexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/base/exception.h"

namespace rk {
namespace {

using T = TokenType;

// What a test compares of a token: its kind and text.
struct Lexed {
    TokenType type;
    std::string text;
    // The defaulted equality lets ElementsAreArray compare a whole expected token list with what
    // was lexed.
    bool operator==(const Lexed&) const = default;
};

// gtest calls this to print a Lexed in failure messages, with the kind shown as its enum number.
void PrintTo(const Lexed& lexed, std::ostream* out) {
    *out << "{" << static_cast<int>(lexed.type) << ", \"" << lexed.text << "\"}";
}

// Every statement's tokens, read through the lexer's cursor as a parser does.
std::vector<std::vector<Token>> statementsOf(Lexer& lexer) {
    std::vector<std::vector<Token>> statements;
    Token token;
    // nextCommand must come first, because before it getCurrentToken fails; getCurrentToken yields
    // the first token and getNextToken yields the rest until it returns false past the last one.
    while (lexer.nextCommand()) {
        auto& tokens = statements.emplace_back();
        for (bool more = lexer.getCurrentToken(token); more; more = lexer.getNextToken(token)) {
            tokens.push_back(token);
        }
    }
    return statements;
}

std::vector<Token> tokensOf(const std::string& sql, const SQLParams* params = nullptr) {
    Lexer lexer(sql, params);
    const auto statements = statementsOf(lexer);
    // A case given to tokensOf must form exactly one statement; when none was found an empty list
    // comes back, so later checks fail instead of reading past the end.
    EXPECT_EQ(statements.size(), 1u) << sql;
    return statements.empty() ? std::vector<Token>() : statements.front();
}

std::vector<Lexed> lexed(const std::string& sql) {
    std::vector<Lexed> result;
    for (const Token& token : tokensOf(sql)) {
        result.push_back({token.type, token.text});
    }
    return result;
}

TEST(LexerTest, SplitsStatementsAtSemicolonsOutsideLiteralsAndComments) {
    const struct {
        std::string sql;
        std::vector<size_t> tokensPerStatement;
    } cases[] = {
        {"select 1; select 2;", {2, 2}},
        {"", {}},
        {"  \t\r\n", {}},
        {";", {}},
        {";; select 1 ;;", {2}},
        {"select ';' ; x", {2, 1}},
        {"select [a;b], `c;d`", {4}},
        {"select 1 -- ; 2\n", {2}},
        {"select /* ; */ 1", {2}},
        {"-- only a comment", {}},
        {"select 1 /* unclosed ; comment", {2}},
    };
    // Statements that would be empty, whether from lone or doubled semicolons, whitespace or a
    // comment, are dropped. A semicolon inside quotes, brackets, back-quotes or comments does not
    // split, and an unclosed block comment runs to the end of the text without an error.
    for (const auto& c : cases) {
        Lexer lexer(c.sql, nullptr);
        std::vector<size_t> counts;
        for (const auto& tokens : statementsOf(lexer)) {
            counts.push_back(tokens.size());
        }
        EXPECT_EQ(counts, c.tokensPerStatement) << c.sql;
        // commandCount counts only the statements that have tokens, so it matches the number of
        // expected entries, for example 1 for ";; select 1 ;;".
        EXPECT_EQ(lexer.commandCount(), static_cast<int>(c.tokensPerStatement.size())) << c.sql;
    }
}

TEST(LexerTest, TokenKindsAndTexts) {
    const struct {
        std::string sql;
        std::vector<Lexed> tokens;
    } cases[] = {
        {"WHERE a<>b", {{T::ReservedWord, "WHERE"}, {T::String, "a"}, {T::String, "<>"}, {T::String, "b"}}},
        {"a||b", {{T::String, "a"}, {T::String, "||"}, {T::String, "b"}}},
        {"x>=-1", {{T::String, "x"}, {T::String, ">="}, {T::String, "-"}, {T::Int, "1"}}},
        {"a<=b<c>d|e",
         {{T::String, "a"},
          {T::String, "<="},
          {T::String, "b"},
          {T::String, "<"},
          {T::String, "c"},
          {T::String, ">"},
          {T::String, "d"},
          {T::String, "|"},
          {T::String, "e"}}},
        {"a+b-c*d/e=f",
         {{T::String, "a"},
          {T::String, "+"},
          {T::String, "b"},
          {T::String, "-"},
          {T::String, "c"},
          {T::String, "*"},
          {T::String, "d"},
          {T::String, "/"},
          {T::String, "e"},
          {T::String, "="},
          {T::String, "f"}}},
        {"1.5E+3", {{T::Float, "1.5E+3"}}},
        {"2e-5-1", {{T::Float, "2e-5"}, {T::String, "-"}, {T::Int, "1"}}},
        {"1-2+3", {{T::Int, "1"}, {T::String, "-"}, {T::Int, "2"}, {T::String, "+"}, {T::Int, "3"}}},
        {".5 12", {{T::Float, ".5"}, {T::Int, "12"}}},
        {"t.col", {{T::String, "t"}, {T::Dot, "."}, {T::String, "col"}}},
        {"f(a, 2)",
         {{T::String, "f"},
          {T::LeftParenthesis, "("},
          {T::String, "a"},
          {T::Comma, ","},
          {T::Int, "2"},
          {T::RightParenthesis, ")"}}},
        {"'it''s' \"say \"\"hi\"\"\"", {{T::QuotedString, "it's"}, {T::QuotedString, "say \"hi\""}}},
        {"'' \"a;--b\"", {{T::QuotedString, ""}, {T::QuotedString, "a;--b"}}},
        {"[my field] [a]]b]", {{T::BracketedString, "my field"}, {T::BracketedString, "a]b"}}},
        {"`a\\`b` `c``d` `e\\\\`", {{T::String, "a`b"}, {T::String, "c`d"}, {T::String, "e\\"}}},
        {"'a'b", {{T::QuotedString, "a"}, {T::String, "b"}}},
        {"select a --note\nfrom t",
         {{T::ReservedWord, "select"}, {T::String, "a"}, {T::ReservedWord, "from"}, {T::String, "t"}}},
        {"a/*x*/b", {{T::String, "a"}, {T::String, "b"}}},
        {"end-exec", {{T::ReservedWord, "end"}, {T::String, "-"}, {T::ReservedWord, "exec"}}},
        {"\xC3\xA4.\xC3\xA9\xE2\x82\xAC",
         {{T::String, "\xC3\xA4"}, {T::Dot, "."}, {T::String, "\xC3\xA9\xE2\x82\xAC"}}},
    };
    // Operators, including two-character ones, come out as String tokens. A sign is never part of
    // a number except after an exponent, so "2e-5-1" gives 2e-5, "-" and 1. Quotes escape by
    // doubling, brackets double "]", and back-quotes accept either a backslash or a doubled
    // back-quote. "end-exec" splits at the hyphen into two reserved words.
    for (const auto& c : cases) {
        EXPECT_THAT(lexed(c.sql), ::testing::ElementsAreArray(c.tokens)) << c.sql;
    }
}

TEST(LexerTest, PositionsCountLinesAndCharacters) {
    // Columns count characters: "é" and "€" take one column each. A carriage return takes none, a
    // tab one; comments and literals spanning lines move the line on.
    const std::string sql =
        "\xC3\xA9,\xE2\x82\xAC x\r\n"
        "\ty /* a\n"
        "b */ z 'p\n"
        "q' w -- c\n"
        "  v";
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {1, 3}, {1, 5}, {2, 2},
                                                       {3, 6}, {3, 8}, {4, 4}, {5, 3}};
    std::vector<std::pair<int, int>> positions;
    for (const Token& token : tokensOf(sql)) {
        positions.emplace_back(token.line, token.column);
    }
    EXPECT_EQ(positions, expected);
}

TEST(LexerTest, EveryTableEntryIsAReservedWordInAnyCase) {
    // Each table entry must round-trip through findReservedWord and, once lowercased, lex as a
    // single reserved token carrying that word number.
    for (int i = 0; i < kReservedWordCount; ++i) {
        const auto word = static_cast<ReservedWord>(i);
        const std::string text(reservedWordText(word));
        ASSERT_FALSE(text.empty()) << i;
        EXPECT_EQ(findReservedWord(text), word) << text;
        if (text == "END-EXEC") {
            continue;  // the lexer splits it at the hyphen
        }
        std::string lower = text;
        for (char& c : lower) {
            // The cast to unsigned char keeps std::tolower away from negative values, which it
            // does not accept.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto tokens = tokensOf(lower);
        ASSERT_EQ(tokens.size(), 1u) << lower;
        EXPECT_EQ(tokens[0].type, T::ReservedWord) << lower;
        EXPECT_EQ(tokens[0].reservedWord, word) << lower;
        EXPECT_TRUE(isReservedWord(tokens[0], word));
        // Passing None to isReservedWord accepts any reserved word token.
        EXPECT_TRUE(isReservedWord(tokens[0], ReservedWord::None));
    }
    EXPECT_EQ(reservedWordText(ReservedWord::Absolute), "ABSOLUTE");
    EXPECT_EQ(reservedWordText(ReservedWord::Select), "SELECT");
    EXPECT_EQ(reservedWordText(ReservedWord::RndUp), "RNDUP");
    // None has empty text, which findReservedWord never matches.
    EXPECT_EQ(reservedWordText(ReservedWord::None), "");
}

TEST(LexerTest, QuotedOrNearlyMatchingWordsAreNotReserved) {
    const auto tokens = tokensOf(
        "SeLeCt [select] 'select' \"from\" `select` `selects` selects sel \xC5\xBF"
        "elect");
    // Brackets and both quote kinds stop a word from being reserved, and so do "selects", "sel"
    // and the last word with its non-ASCII first letter; only the mixed-case SeLeCt is matched.
    ASSERT_EQ(tokens.size(), 9u);
    EXPECT_EQ(tokens[0].reservedWord, ReservedWord::Select);
    EXPECT_EQ(tokens[1].type, T::BracketedString);
    EXPECT_EQ(tokens[2].type, T::QuotedString);
    EXPECT_EQ(tokens[3].type, T::QuotedString);
    // A back-quoted reserved word is a name: reserved kind, but no word number.
    EXPECT_EQ(tokens[4].type, T::ReservedWord);
    EXPECT_EQ(tokens[4].reservedWord, ReservedWord::None);
    EXPECT_FALSE(isReservedWord(tokens[4], ReservedWord::Select));
    for (size_t i : {1, 2, 3, 5, 6, 7, 8}) {
        EXPECT_FALSE(isReservedWord(tokens[i], ReservedWord::None)) << tokens[i].text;
        EXPECT_EQ(tokens[i].reservedWord, ReservedWord::None) << tokens[i].text;
    }
    // Empty text and overlong text both find nothing.
    EXPECT_EQ(findReservedWord(""), std::nullopt);
    EXPECT_EQ(findReservedWord(std::string(1000, 'A')), std::nullopt);
}

class LexerParameterTest : public ::testing::Test {
protected:
    // Each call appends a parameter with a string value; the order of the calls is the order in
    // which "?" markers take them.
    void add(const std::string& name, const std::string& value) {
        SQLParam& param = m_params.addParam();
        param.name = name;
        param.value.setAsString(value);
    }

    SQLParams m_params;
};

TEST_F(LexerParameterTest, EveryOccurrenceOfANameTakesTheFirstParameterOfThatName) {
    add("theTxt", "%Lee%");
    add("THETXT", "other");
    add("\xC3\x84rger", "umlaut");
    // Name lookup ignores case and the first match wins: :THETXT and :thetxt both get "%Lee%" from
    // theTxt, although a THETXT parameter exists. Each token keeps its name as written, and the
    // non-ASCII name given in another case is found too.
    const auto tokens =
        tokensOf("Star1 LIKE :theTxt OR Star2 LIKE :THETXT OR Star3 LIKE :thetxt and :\xC3\xA4rger", &m_params);
    std::vector<std::string> names;
    std::vector<std::string> values;
    for (const Token& token : tokens) {
        if (token.type == T::Parameter) {
            names.push_back(token.text);
            values.push_back(token.paramValue->asString());
        } else {
            EXPECT_EQ(token.paramValue, nullptr);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"theTxt", "THETXT", "thetxt", "\xC3\xA4rger"}));
    EXPECT_EQ(values, (std::vector<std::string>{"%Lee%", "%Lee%", "%Lee%", "umlaut"}));
}

TEST_F(LexerParameterTest, QuestionMarksTakeParametersInOrderAcrossStatements) {
    add("x", "first");
    add("y", "second");
    add("z", "third");
    // "?" markers take parameters by position, whatever their names, and the count runs on across
    // the semicolon, so the marker in the second statement is Param3 and gets "third".
    Lexer lexer("a=? and b=?; c=?", &m_params);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& tokens : statementsOf(lexer)) {
        for (const Token& token : tokens) {
            if (token.type == T::Parameter) {
                seen.emplace_back(token.text, token.paramValue->asString());
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"Param1", "first"}, {"Param2", "second"}, {"Param3", "third"}}));
}

TEST_F(LexerParameterTest, QuotedNamesAndBackQuotedWords) {
    add("my param", "1");
    add("?", "2");
    add("a]b", "3");
    // A parameter name may be double-quoted, single-quoted or bracketed, with the same escapes as
    // literals: "]]" inside brackets gives "]".
    const auto tokens = tokensOf(":\"my param\" :'?' :[a]]b] `?` `:x`", &m_params);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].type, T::Parameter);
    EXPECT_EQ(tokens[0].text, "my param");
    EXPECT_EQ(tokens[1].text, "?");
    EXPECT_EQ(tokens[1].paramValue->asString(), "2");
    EXPECT_EQ(tokens[2].text, "a]b");
    EXPECT_EQ(tokens[2].paramValue->asString(), "3");
    // Back-quotes make names: neither word is a parameter marker, and no "?" value was used.
    EXPECT_EQ(tokens[3].type, T::String);
    EXPECT_EQ(tokens[3].text, "?");
    EXPECT_EQ(tokens[4].type, T::String);
    EXPECT_EQ(tokens[4].text, ":x");
    try {
        // Four double quotes after the colon form a quoted name holding one escaped quote, so the
        // lookup is for a name that no parameter has.
        tokensOf("x = :\"\"\"\"", &m_params);
        ADD_FAILURE();
    } catch (const Exception& error) {
        EXPECT_EQ(error.text(), "Value for parameter '\"' not found");
    }
}

TEST_F(LexerParameterTest, ValuesAreCopiedWithTheirTypeAndStayValues) {
    // A value containing quotes, a semicolon and a comment marker stays one parameter value and is
    // not lexed as SQL.
    add("v", "1'); drop table t; --");
    m_params.addParam().name = "n";
    m_params.item(1).value.setAsInteger(42);
    // No value is set here, so the token must come out with a null value.
    m_params.addParam().name = "none";
    Lexer lexer("select * from t where a = :v and b=:v and c = :n and d = :none", &m_params);
    // The lexer already exists when the parameters change, and clearing m_params later also leaves
    // the tokens intact, so each token owns the value it was given at construction.
    m_params.item(0).value.setAsString("changed");  // after splitting: the tokens keep their copy
    m_params.item(1).value.setAsInteger(7);
    const auto statements = statementsOf(lexer);
    m_params.clear();
    ASSERT_EQ(statements.size(), 1u);
    std::vector<const Token*> parameters;
    for (const Token& token : statements[0]) {
        if (token.type == T::Parameter) {
            parameters.push_back(&token);
        }
    }
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0]->paramValue->asString(), "1'); drop table t; --");
    EXPECT_EQ(parameters[1]->paramValue->asString(), "1'); drop table t; --");
    // The integer parameter keeps its integer type instead of becoming text.
    EXPECT_EQ(parameters[2]->paramValue->dataType(), StorageType::Integer);
    EXPECT_EQ(parameters[2]->paramValue->asInteger(), 42);
    EXPECT_TRUE(parameters[3]->paramValue->isNull());
}

TEST_F(LexerParameterTest, MissingParametersAreErrors) {
    add("a", "1");
    const struct {
        std::string sql;
        std::string text;
    } cases[] = {
        {"x = :b", "Value for parameter 'b' not found"},
        {"x = :", "Value for parameter '' not found"},
        {"x = ? or y = ?", "Value for parameter 'Param2' not found"},
        {"x = :a:b", "Value for parameter 'b' not found"},
    };
    // Constructing the lexer is enough to raise a missing parameter. A bare ":" looks up an empty
    // name, the second "?" is Param2, and ":a:b" reads two markers and fails on b.
    for (const auto& c : cases) {
        try {
            Lexer lexer(c.sql, &m_params);
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const Exception& error) {
            EXPECT_EQ(error.code(), 30358) << c.sql;
            EXPECT_EQ(error.text(), c.text) << c.sql;
        }
    }
}

TEST(LexerTest, ErrorsNameTheirPosition) {
    const struct {
        std::string sql;
        int code;
        std::string text;
    } cases[] = {
        {"12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3"},
        {"x\n 1.5\xC3\xA9", 30062, "Invalid numeric symbol '\xC3\xA9' at line 2, column 5"},
        {".5x", 30062, "Invalid numeric symbol 'x' at line 1, column 3"},
        {"12'a'", 30062, "Invalid numeric symbol ''' at line 1, column 3"},
        {"select (1", 30059, "Missing symbol ')' at line 1, column 8"},
        {"select ((1)", 30059, "Missing symbol ')' at line 1, column 9"},
        {"select (1; select 2", 30059, "Missing symbol ')' at line 1, column 8"},
        {"select 1)", 30060, "Unexpected symbol ')' found at line 1, column 9"},
        {"x\n  (a))", 30060, "Unexpected symbol ')' found at line 2, column 6"},
        {"select 1; select 'abc", 30061, "Unterminated string at line 1, column 18"},
        {"a = \"x''", 30061, "Unterminated string at line 1, column 5"},
        {"[abc", 30061, "Unterminated string at line 1, column 1"},
        {"`a\\`", 30061, "Unterminated string at line 1, column 1"},
        {" :'name", 30061, "Unterminated string at line 1, column 2"},
        {"select ('a", 30059, "Missing symbol ')' at line 1, column 8"},
        {":p", 30358, "Value for parameter 'p' not found"},
        {"a = ?", 30358, "Value for parameter 'Param1' not found"},
    };
    // Even with no parameter list, markers are looked up and fail. Columns count from the start of
    // the line, not of the statement: in "select 1; select 'abc" the quote is at column 18. An
    // unmatched "(" does not reach across a semicolon, and a numeric error names the first
    // character that cannot continue the number.
    for (const auto& c : cases) {
        try {
            Lexer lexer(c.sql, nullptr);
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const Exception& error) {
            EXPECT_EQ(error.code(), c.code) << c.sql;
            EXPECT_EQ(error.text(), c.text) << c.sql;
        }
    }
}

TEST(LexerTest, CursorWalksBackTracksAndStopsAtTheEnds) {
    Lexer lexer("a b c; d", nullptr);
    Token token;
    // Before nextCommand every cursor call fails and the token is reset to kind None.
    EXPECT_FALSE(lexer.getCurrentToken(token));  // before the first statement
    EXPECT_EQ(token.type, T::None);
    EXPECT_FALSE(lexer.getNextToken(token));
    EXPECT_FALSE(lexer.setCurrentTokenNo(0));

    ASSERT_TRUE(lexer.nextCommand());
    EXPECT_EQ(lexer.tokenCount(), 3);
    // lookAhead shows the next token without moving the cursor.
    ASSERT_TRUE(lexer.lookAhead(token));
    EXPECT_EQ(token.text, "b");
    ASSERT_TRUE(lexer.getCurrentToken(token));
    EXPECT_EQ(token.text, "a");
    ASSERT_TRUE(lexer.getNextToken(token));
    EXPECT_EQ(token.text, "b");
    const int mark = lexer.getCurrentTokenNo();
    ASSERT_TRUE(lexer.getNextToken(token));
    EXPECT_EQ(token.text, "c");
    // At the last token lookAhead fails and clears the token to None with empty text.
    EXPECT_FALSE(lexer.lookAhead(token));
    EXPECT_EQ(token.type, T::None);
    EXPECT_TRUE(token.text.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(lexer.getNextToken(token));  // moves past the end, and stays there
    }
    EXPECT_FALSE(lexer.getCurrentToken(token));
    // Stepping past the end leaves the position at tokenCount, 3 here, however many more steps are
    // taken.
    EXPECT_EQ(lexer.getCurrentTokenNo(), 3);

    ASSERT_TRUE(lexer.setCurrentTokenNo(mark, token));
    EXPECT_EQ(token.text, "b");
    // A negative jump fails but leaves the cursor before the first token, so the next getNextToken
    // yields "a".
    EXPECT_FALSE(lexer.setCurrentTokenNo(-5, token));
    EXPECT_EQ(token.type, T::None);
    ASSERT_TRUE(lexer.getNextToken(token));  // from before the first token to the first
    EXPECT_EQ(token.text, "a");
    // A jump past the end fails and leaves no current token.
    EXPECT_FALSE(lexer.setCurrentTokenNo(1000));
    EXPECT_FALSE(lexer.getCurrentToken(token));

    ASSERT_TRUE(lexer.nextCommand());
    ASSERT_TRUE(lexer.getCurrentToken(token));
    EXPECT_EQ(token.text, "d");
    EXPECT_EQ(lexer.getCurrentCommandNo(), 1);
    EXPECT_FALSE(lexer.nextCommand());
    EXPECT_FALSE(lexer.nextCommand());
    EXPECT_FALSE(lexer.getCurrentToken(token));
    // Once past the last statement there are no tokens to count.
    EXPECT_EQ(lexer.tokenCount(), 0);

    // Each statement keeps its own position, so statement 0 comes back at the end where the failed
    // jump left it, 3.
    ASSERT_TRUE(lexer.setCurrentCommandNo(0));  // back to the first statement, where it was left
    EXPECT_EQ(lexer.getCurrentTokenNo(), 3);
}

TEST(LexerTest, AddedTokensFormStatementsOfTheirOwn) {
    Lexer lexer("", nullptr);
    EXPECT_EQ(lexer.commandCount(), 0);
    Token token;
    token.type = T::String;
    token.text = "x";
    // With no statement yet, addToken creates one.
    lexer.addToken(token);  // adds a statement when there is none
    EXPECT_EQ(lexer.commandCount(), 1);
    // addCommand opens a new statement, and the tokens added after it fill that statement.
    lexer.addCommand();
    token.text = "y";
    lexer.addToken(token);
    token.text = "z";
    lexer.addToken(token);
    EXPECT_EQ(lexer.commandCount(), 2);
    EXPECT_EQ(lexer.tokenCount(), 2);
    // After adding, the current token is the last one added.
    ASSERT_TRUE(lexer.getCurrentToken(token));
    EXPECT_EQ(token.text, "z");
    ASSERT_TRUE(lexer.setCurrentTokenNo(0, token));
    EXPECT_EQ(token.text, "y");
}

}  // namespace
}  // namespace rk
