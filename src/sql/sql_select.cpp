/*
 * Parses one SELECT by walking the statement's tokens clause by clause, in the fixed order SELECT,
 * select list, INTO, FROM, WHERE, GROUP BY, HAVING, ORDER BY. The results go into the member
 * fields, which buildTree later hands to the tree builder. FROM references are read by a small
 * recursive descent: parseReference reads one primary, then folds any following joins into it, and
 * parsePrimary recurses for parenthesised references. A derived table is parsed by a nested
 * SqlUnion over the same lexer. The select list must be complete before any condition is parsed,
 * because parseCondition rewrites pseudonyms from it.
 */
#include "sql/sql_select.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "engine/expr/token_tests.h"
#include "engine/expr/value_nodes.h"
#include "sql/operators/relational_operator.h"
#include "sql/select_tree_builder.h"
#include "sql/sql_union.h"

namespace rk {

namespace {

// INTO names may be reserved words, so that MEMORY and IMMEDIATE can be read here and tested
// afterwards.
constexpr TokenTypes kIntoNameTypes{TokenType::String, TokenType::QuotedString, TokenType::BracketedString,
                                    TokenType::ReservedWord, TokenType::Parameter};
// A reference may also start with "(", for a nested reference or a parenthesised derived table.
constexpr TokenTypes kReferenceStartTypes{TokenType::String,       TokenType::QuotedString, TokenType::BracketedString,
                                          TokenType::ReservedWord, TokenType::Parameter,    TokenType::LeftParenthesis};
// Tokens that can start a select-list item: anything but a separator or the end.
constexpr TokenTypes kItemStartTypes{TokenType::String,    TokenType::QuotedString,   TokenType::BracketedString,
                                     TokenType::Int,       TokenType::Float,          TokenType::ReservedWord,
                                     TokenType::Parameter, TokenType::LeftParenthesis};

}  // namespace

SqlSelect::~SqlSelect() = default;

// The tree builder reads the parse structures of this object, so build is only meaningful after
// parse().
std::unique_ptr<RelationalOperator> SqlSelect::buildTree(const TreeBuild& build) {
    return SelectTreeBuilder(*this, build).build();
}

void SqlSelect::parse() {
    // An empty statement is refused before any token is read, with its own error.
    if (lexer().tokenCount() == 0) {
        throw Exception(error::kBlankSelect);
    }
    requireToken();
    if (!isWord(&token(), ReservedWord::Select)) {
        fail(error::kSelectExpected);
    }
    nextRequiredToken();
    // ALL is the default and only consumed; DISTINCT sets the flag.
    if (isWord(&token(), ReservedWord::All)) {
        nextRequiredToken();
    } else if (isWord(&token(), ReservedWord::Distinct)) {
        m_distinct = true;
        nextRequiredToken();
    }
    if (isWord(&token(), ReservedWord::Top)) {
        // The row count may be 0 and the first row must be at least 1, so "TOP 0" is accepted but
        // "TOP 5, 0" is not.
        nextTokenOfTypes({TokenType::Int, TokenType::Parameter}, error::kTopRowCountExpected);
        m_topRowCount = parseTopValue(error::kTopRowCountExpected, 0);
        nextToken();
        if (token().type == TokenType::Comma) {
            nextTokenOfTypes({TokenType::Int, TokenType::Parameter}, error::kTopFirstRowExpected);
            m_topFirstRow = parseTopValue(error::kTopFirstRowExpected, 1);
            nextToken();
        }
        // After TOP a select list must follow, so the end of the statement here is the early-end
        // error.
        requireToken();
    }
    parseSelectList();
    if (isWord(&token(), ReservedWord::Into)) {
        parseInto();
    }
    parseFrom();
    if (isWord(&token(), ReservedWord::Where)) {
        nextRequiredToken();
        // Parsed after the select list, so a WHERE on a pseudonym reads the column it names.
        m_where = parseCondition();
    }
    if (isWord(&token(), ReservedWord::Group)) {
        nextRequiredToken();
        if (!isWord(&token(), ReservedWord::By)) {
            fail(error::kGroupByExpected, "BY");
        }
        nextRequiredToken();
        m_groupBy = parseFieldList();
    }
    if (isWord(&token(), ReservedWord::Having)) {
        nextRequiredToken();
        m_having = parseCondition();
    }
    if (isWord(&token(), ReservedWord::Order)) {
        parseOrderBy();
    }
}

// A literal is read whole with from_chars into 64 bits, so a sign or text after the digits fails.
// A parameter must be a non-null number with no fraction. The final range check covers both paths:
// "3000000000" parses but exceeds the int32 maximum and fails, and a parameter of 2.5 fails while
// 3.0 gives 3.
int32_t SqlSelect::parseTopValue(const ErrorDef& error, int32_t minimum) {
    int64_t value = 0;
    const Token& at = token();
    if (at.type == TokenType::Int) {
        const auto [end, status] = std::from_chars(at.text.data(), at.text.data() + at.text.size(), value);
        if (status != std::errc() || end != at.text.data() + at.text.size()) {
            fail(error);
        }
    } else {
        if (!at.paramValue || at.paramValue->isNull() || !at.paramValue->isNumeric()) {
            fail(error);
        }
        const Variant& parameter = *at.paramValue;
        const double number = parameter.asDouble();
        // Written as a negated range test so that NaN, for which both comparisons are false, also
        // fails.
        if (!(number >= minimum && number <= std::numeric_limits<int32_t>::max()) || number != std::floor(number)) {
            fail(error);
        }
        value = static_cast<int64_t>(number);
    }
    if (value < minimum || value > std::numeric_limits<int32_t>::max()) {
        fail(error);
    }
    return static_cast<int32_t>(value);
}

void SqlSelect::parseSelectList() {
    // With "*" the list stays empty and no duplicates are marked; a following token is still
    // required, normally FROM.
    if (isSign(&token(), "*")) {
        m_selectAll = true;
        nextToken();
        requireToken();
        return;
    }
    if (!kItemStartTypes.contains(token().type)) {
        fail(error::kSelectListExpected);
    }
    parseSelectItem();
    while (token().type == TokenType::Comma) {
        nextTokenOfTypes(kItemStartTypes, error::kSelectItemExpected);
        parseSelectItem();
    }
    requireToken();
    markDuplicates();
}

// The form qualifier "." "*" is recognised by looking at the current token and the two after it,
// without consuming anything, before falling back to a value expression.
void SqlSelect::parseSelectItem() {
    SelectListItem item;
    const Token* following = lexer().peekToken(1);
    const Token* star = lexer().peekToken(2);
    if (isNameToken(token()) && following && following->type == TokenType::Dot && isSign(star, "*")) {
        item.qualifier = token().text;
        item.qualifiedStar = true;
        // Consumes the qualifier, the dot and the star.
        nextToken();
        nextToken();
        nextToken();
        m_selectList.push_back(std::move(item));
        return;
    }
    std::unique_ptr<Expression> value = parseValueExpression();
    if (!value) {
        fail(error::kSelectExpressionExpected);
    }
    // A bare column is stored by name and its expression object dropped; only computed values keep
    // an expression.
    if (value->isField()) {
        const ColumnName name = value->fieldName();
        item.qualifier = name.qualifier;
        item.columnName = name.name;
    } else {
        item.isExpression = true;
        item.expression = std::move(value);
    }
    if (isWord(&token(), ReservedWord::As)) {
        nextRequiredToken();
        if (!isNameToken(token())) {
            fail(error::kSelectPseudonymExpected);
        }
        item.pseudonym = token().text;
        nextToken();
    } else if (isNameToken(token())) {
        item.pseudonym = token().text;
        nextToken();
    }
    m_selectList.push_back(std::move(item));
}

// Only plain columns take part; qualified stars and expressions are skipped both as repeats and as
// earlier matches. A repeat matches an earlier item on both qualifier and column name.
void SqlSelect::markDuplicates() {
    // Checks the column names and the pseudonyms of every item, including the one being renamed,
    // so a generated name never collides with either.
    const auto nameInUse = [this](const std::string& name) {
        for (const SelectListItem& item : m_selectList) {
            if (sameName(item.columnName, name) || sameName(item.pseudonym, name)) {
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < m_selectList.size(); ++i) {
        SelectListItem& item = m_selectList[i];
        if (item.isExpression || item.qualifiedStar) {
            continue;
        }
        bool repeated = false;
        for (size_t k = 0; k < i && !repeated; ++k) {
            const SelectListItem& earlier = m_selectList[k];
            repeated = !earlier.isExpression && !earlier.qualifiedStar && sameName(earlier.qualifier, item.qualifier) &&
                       sameName(earlier.columnName, item.columnName);
        }
        if (!repeated) {
            continue;
        }
        // The repeat reads the same column through an expression of its own.
        auto column = newExpression();
        column->setRoot(std::make_unique<FieldNode>(item.qualifier, item.columnName));
        item.isExpression = true;
        item.isDuplicate = true;
        item.expression = std::move(column);
        if (item.pseudonym.empty()) {
            // Worked example: for "SELECT a, a, a" the second item becomes a_1. For the third, a_1
            // is now in use as a pseudonym, so it becomes a_2. A pseudonym given in the text is
            // kept as is.
            for (int n = 1;; ++n) {
                std::string candidate = item.columnName + "_" + std::to_string(n);
                if (!nameInUse(candidate)) {
                    item.pseudonym = std::move(candidate);
                    break;
                }
            }
        }
    }
}

void SqlSelect::parseInto() {
    m_into.given = true;
    nextTokenOfTypes(kIntoNameTypes, error::kIntoTableExpected);
    // The MEMORY and IMMEDIATE prefixes are only recognised in this order; IMMEDIATE is only
    // looked for after MEMORY.
    if (isWord(&token(), ReservedWord::Memory)) {
        m_into.inMemory = true;
        nextTokenOfTypes(kIntoNameTypes, error::kIntoTableExpected);
        if (isWord(&token(), ReservedWord::Immediate)) {
            m_into.immediate = true;
            nextTokenOfTypes(kIntoNameTypes, error::kIntoTableExpected);
        }
    }
    if (!isNameToken(token()) && token().type != TokenType::Parameter) {
        fail(error::kIntoTableExpected);
    }
    m_into.table = nameText(token());
    nextToken();
    if (token().type == TokenType::Dot) {
        nextTokenOfTypes(kIntoNameTypes, error::kIntoQualifiedTableExpected);
        if (!isNameToken(token()) && token().type != TokenType::Parameter) {
            fail(error::kIntoQualifiedTableExpected);
        }
        // With a dot, the first name read becomes the database and the second the table.
        m_into.database = std::move(m_into.table);
        m_into.table = nameText(token());
        nextToken();
    }
}

void SqlSelect::parseFrom() {
    requireToken();
    if (!isWord(&token(), ReservedWord::From)) {
        fail(error::kFromExpected, "FROM");
    }
    // The first reference and later ones report different errors, both for a bad starting token
    // and for an unreadable reference.
    nextTokenOfTypes(kReferenceStartTypes, error::kFromFirstTableExpected);
    m_from.push_back(parseReference(error::kFromFirstReferenceInvalid));
    while (token().type == TokenType::Comma) {
        nextTokenOfTypes(kReferenceStartTypes, error::kFromLaterTableExpected);
        m_from.push_back(parseReference(error::kFromLaterReferenceInvalid));
    }
}

TableReference SqlSelect::parseReference(const ErrorDef& invalid) {
    std::optional<TableReference> reference = parsePrimary();
    if (!reference) {
        fail(invalid);
    }
    // Each join wraps the reference read so far as its left side, so "a JOIN b JOIN c" becomes ((a
    // JOIN b) JOIN c).
    while (parseJoin(*reference)) {
    }
    return std::move(*reference);
}

std::optional<TableReference> SqlSelect::parsePrimary() {
    NestingGuard guard(*this);
    TableReference reference;
    // A parenthesised SELECT is handed to the union object starting at the "(" itself, so that set
    // operators inside the parentheses are read too.
    if (isWord(&token(), ReservedWord::Select) ||
        (token().type == TokenType::LeftParenthesis && isWord(lexer().peekToken(1), ReservedWord::Select))) {
        // A derived table; in parentheses it may hold set operators.
        reference.kind = TableReferenceKind::Derived;
        reference.derived = std::make_unique<SqlUnion>(lexer(), context());
        reference.derived->parse();
        // The nested command advanced the shared lexer, so the current token is read again from
        // it.
        syncToken();
        reference.alias = parseAlias();
        return reference;
    }
    if (token().type == TokenType::LeftParenthesis) {
        nextToken();
        requireToken();
        std::optional<TableReference> inner = parsePrimary();
        if (!inner) {
            fail(error::kParenthesisedReferenceExpected);
        }
        while (parseJoin(*inner)) {
        }
        reference = std::move(*inner);
        // The closing parenthesis is consumed when present, and only then is an alias read after
        // it; an alias given there replaces the inner one.
        if (token().type == TokenType::RightParenthesis) {
            nextToken();
            if (std::string alias = parseAlias(); !alias.empty()) {
                reference.alias = std::move(alias);
            }
        }
        return reference;
    }
    // Anything else starts no primary; nullopt lets the caller choose its own error.
    if (!isWord(&token(), ReservedWord::Memory) && !isNameToken(token()) && token().type != TokenType::Parameter) {
        return std::nullopt;
    }
    TableName name;
    parseTableNameInto(name, {error::kJoinTableExpected, error::kJoinTableExpected, error::kReferencePasswordExpected});
    reference.kind = TableReferenceKind::Table;
    reference.databaseFile = std::move(name.database);
    reference.tableName = std::move(name.table);
    reference.alias = std::move(name.alias);
    reference.password = std::move(name.password);
    reference.inMemory = name.inMemory;
    return reference;
}

// Used after every join word, so LEFT must be followed by a word such as OUTER or JOIN.
void SqlSelect::nextJoinWord(const ErrorDef& error) {
    nextTokenOfTypes({TokenType::ReservedWord}, error);
}

bool SqlSelect::parseJoin(TableReference& reference) {
    JoinKind kind = JoinKind::Inner;
    bool natural = false;
    // CROSS takes no ON or USING clause. Without CROSS, NATURAL may come first, then INNER or an
    // outer kind with optional OUTER.
    if (isWord(&token(), ReservedWord::Cross)) {
        kind = JoinKind::Cross;
        nextJoinWord(error::kCrossUnexpectedToken);
    } else {
        bool joinWord = false;
        if (isWord(&token(), ReservedWord::Natural)) {
            natural = joinWord = true;
            nextJoinWord(error::kNaturalUnexpectedToken);
        }
        const auto outerJoin = [this](ReservedWord word, JoinKind joinKind, const ErrorDef& error, JoinKind& into) {
            if (!isWord(&token(), word)) {
                return false;
            }
            into = joinKind;
            nextJoinWord(error);
            if (isWord(&token(), ReservedWord::Outer)) {
                nextJoinWord(error::kOuterUnexpectedToken);
            }
            return true;
        };
        if (isWord(&token(), ReservedWord::Inner)) {
            joinWord = true;
            nextJoinWord(error::kInnerUnexpectedToken);
        } else if (outerJoin(ReservedWord::Left, JoinKind::Left, error::kLeftUnexpectedToken, kind) ||
                   outerJoin(ReservedWord::Right, JoinKind::Right, error::kRightUnexpectedToken, kind) ||
                   outerJoin(ReservedWord::Full, JoinKind::Full, error::kFullUnexpectedToken, kind)) {
            joinWord = true;
        }
        // With no join word and no JOIN, nothing has been consumed and the reference is complete.
        if (!joinWord && !isWord(&token(), ReservedWord::Join)) {
            return false;
        }
    }
    if (!isWord(&token(), ReservedWord::Join)) {
        fail(error::kJoinExpected, "JOIN");
    }
    nextTokenOfTypes(kReferenceStartTypes, error::kJoinTableExpected);
    std::optional<TableReference> right = parsePrimary();
    if (!right) {
        fail(error::kJoinTableExpected);
    }
    TableReference join;
    join.kind = TableReferenceKind::Join;
    join.joinKind = kind;
    join.natural = natural;
    // The reference read so far moves into the new join node, which then replaces it.
    join.left = std::make_unique<TableReference>(std::move(reference));
    join.right = std::make_unique<TableReference>(std::move(*right));
    // ON and USING are both optional for inner and outer joins and are never read after CROSS or
    // NATURAL.
    if (kind != JoinKind::Cross && !natural) {
        if (isWord(&token(), ReservedWord::On)) {
            nextRequiredToken();
            join.onCondition = parseCondition();
        } else if (isWord(&token(), ReservedWord::Using)) {
            nextRequiredToken();
            if (token().type != TokenType::LeftParenthesis) {
                fail(error::kUsingOpenExpected, "(");
            }
            nextToken();
            join.usingColumns = parseFieldNameList();
            if (token().type != TokenType::RightParenthesis) {
                // At the end of the statement, the early-end error comes before the name-list
                // error.
                requireToken();
                fail(error::kNameListUnexpectedToken);
            }
            nextToken();
        }
    }
    reference = std::move(join);
    return true;
}

std::unique_ptr<Expression> SqlSelect::parseCondition() {
    std::unique_ptr<Expression> condition = parseConditionExpression();
    // Pseudonyms are only rewritten when there is an explicit list. The same rewriting serves
    // WHERE, HAVING and ON, since all three come through here.
    if (!m_selectAll) {
        std::vector<SelectListEntry> entries;
        entries.reserve(m_selectList.size());
        for (const SelectListItem& item : m_selectList) {
            entries.push_back(item.entry());
        }
        condition->replacePseudonyms(entries);
    }
    return condition;
}

}  // namespace rk
