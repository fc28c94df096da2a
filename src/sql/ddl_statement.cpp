/*
 * Shared parsing helpers for the table DDL statements: names, signed integers, constant values,
 * column definitions, AUTOINC options and index column lists, plus the conversion of a parsed
 * index into the engine's index definition. Each helper starts at the current token and stops at
 * the first token it did not consume, so callers chain them and test what follows. Failures throw
 * through fail() or with the offending token's text and position.
 */
#include "sql/ddl_statement.h"

#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "components/table.h"
#include "engine/base/compression.h"
#include "engine/expr/expr_node.h"
#include "engine/expr/token_tests.h"
#include "engine/types/data_types.h"

namespace rk {

namespace {

// Common SQL type names and the engine's type each is taken as.
struct TypeAlias {
    std::string_view name;
    ColumnType type;
};
// Consulted only after the engine's own type names fail, so an engine name wins over an alias;
// DECIMAL and NUMERIC become doubles, and TEXT becomes a memo.
constexpr std::array<TypeAlias, 6> kTypeAliases{{
    {"INT", ColumnType::Integer},
    {"BIGINT", ColumnType::LargeInt},
    {"REAL", ColumnType::Single},
    {"DECIMAL", ColumnType::Double},
    {"NUMERIC", ColumnType::Double},
    {"TEXT", ColumnType::Memo},
}};

// The autoincrement variant of a base integer type written inside AUTOINC ( ... ).
ColumnType autoIncVariant(ColumnType base) {
    // Only these seven integer types have autoincrement counterparts; anything else gives None,
    // which the caller turns into the unsupported-type error.
    switch (base) {
        case ColumnType::ShortInt:
            return ColumnType::AutoIncShortInt;
        case ColumnType::SmallInt:
            return ColumnType::AutoIncSmallInt;
        case ColumnType::Integer:
            return ColumnType::AutoIncInteger;
        case ColumnType::LargeInt:
            return ColumnType::AutoIncLargeInt;
        case ColumnType::Byte:
            return ColumnType::AutoIncByte;
        case ColumnType::Word:
            return ColumnType::AutoIncWord;
        case ColumnType::Cardinal:
            return ColumnType::AutoIncCardinal;
        default:
            return ColumnType::None;
    }
}

bool isWordToken(const Token& token) {
    // Type names and option words may arrive as plain words or as reserved words, so both token
    // kinds count.
    return token.type == TokenType::String || token.type == TokenType::ReservedWord;
}

ColumnType typeByName(std::string_view name) {
    const ColumnType type = columnTypeByName(name);
    if (type != ColumnType::None) {
        return type;
    }
    for (const TypeAlias& alias : kTypeAliases) {
        if (sameName(alias.name, name)) {
            return alias.type;
        }
    }
    return ColumnType::None;
}

// Words that start an index element of CREATE TABLE rather than a column.
bool startsIndexElement(const Token& token) {
    // These words are not accepted by takeName() as reserved-word names, even where reserved words
    // are allowed.
    return isWord(&token, ReservedWord::Primary) || isWord(&token, ReservedWord::Unique) ||
           isWord(&token, ReservedWord::Index);
}

}  // namespace

std::string DdlTableStatement::takeName(const ErrorDef& error, bool reservedAllowed) {
    requireToken();
    // With reservedAllowed a reserved word may serve as the name, but never PRIMARY, UNIQUE or
    // INDEX.
    const bool reserved = token().type == TokenType::ReservedWord && !startsIndexElement(token());
    if (!isNameToken(token()) && !(reservedAllowed && reserved)) {
        fail(error);
    }
    std::string name = token().text;
    nextToken();
    return name;
}

int64_t DdlTableStatement::takeInteger(const ErrorDef& error) {
    requireToken();
    bool negative = false;
    if (isSign(&token(), "-") || isSign(&token(), "+")) {
        negative = token().text == "-";
        nextRequiredToken();
    }
    if (token().type != TokenType::Int) {
        fail(error);
    }
    // The lexer keeps an integer's text; one beyond 64 bits is no integer here.
    int64_t value = 0;
    for (char c : token().text) {
        const int digit = c - '0';
        // The bound is tested before each multiply-add: with value 922337203685477580 and digit 8
        // the limit (INT64_MAX - 8) / 10 is 922337203685477579, so the integer fails instead of
        // wrapping, while digit 7 still fits.
        if (digit < 0 || digit > 9 || value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            fail(error);
        }
        value = value * 10 + digit;
    }
    nextToken();
    // Negation comes after the check, so the most negative 64-bit value cannot be written: its
    // magnitude already fails above.
    return negative ? -value : value;
}

Variant DdlTableStatement::takeConstantValue(const ErrorDef& error) {
    requireToken();
    const Token start = token();
    std::unique_ptr<Expression> value = parseValueExpression();
    if (!value) {
        throw Exception(error, start.text, start.line, start.column);
    }
    return value->getValue(true);
}

SqlColumnDefinition DdlTableStatement::parseColumnDefinition(const ErrorDef& separator) {
    SqlColumnDefinition column;
    column.field.name = takeName(error::kColumnNameExpected, true);
    parseColumnType(column);
    // Options follow the type in any order until a comma, a closing parenthesis or the end of the
    // statement; any other word raises the separator error the caller passed.
    while (!atEnd() && token().type != TokenType::Comma && token().type != TokenType::RightParenthesis) {
        const Token word = token();
        // NOT must be followed by NULL; NOT NULL and NULL both set nullabilityGiven, which records
        // that the text stated nullability.
        if (isWord(&word, ReservedWord::Not)) {
            nextToken();
            requireToken();
            if (!isWord(&token(), ReservedWord::Null)) {
                fail(error::kNotNullExpected);
            }
            column.field.required = true;
            column.nullabilityGiven = true;
            nextToken();
        } else if (isWord(&word, ReservedWord::Null)) {
            column.field.required = false;
            column.nullabilityGiven = true;
            nextToken();
        } else if (isWord(&word, ReservedWord::Default)) {
            // A second DEFAULT on one column is an error naming the column, while the other
            // options may repeat, the last one winning.
            if (column.defaultGiven) {
                throw Exception(error::kDefaultDeclaredTwice, column.field.name);
            }
            nextRequiredToken();
            // NOW, written as the reserved word or as a quoted 'NOW' in any case, is stored as the
            // text NOW instead of being evaluated as a constant.
            if (isWord(&token(), ReservedWord::Now) ||
                (token().type == TokenType::QuotedString && sameName(token().text, "NOW"))) {
                column.field.defaultValue.setAsString("NOW");
                nextToken();
            } else {
                column.field.defaultValue = takeConstantValue(error::kColumnValueExpected);
            }
            column.defaultGiven = true;
        } else if (isWord(&word, ReservedWord::MinValue) || isWord(&word, ReservedWord::MaxValue)) {
            nextToken();
            if (atEnd()) {
                throw Exception(error::kColumnLimitEndOfCommand, token().line, token().column);
            }
            const bool minimum = word.reservedWord == ReservedWord::MinValue;
            (minimum ? column.field.minValue : column.field.maxValue) = takeConstantValue(error::kColumnValueExpected);
            (minimum ? column.minValueGiven : column.maxValueGiven) = true;
        } else if (isWord(&word, ReservedWord::NoMinValue) || isWord(&word, ReservedWord::NoMaxValue)) {
            // NOMINVALUE and NOMAXVALUE store an empty Variant and still count as given, recording
            // that the text removed the limit.
            const bool minimum = word.reservedWord == ReservedWord::NoMinValue;
            (minimum ? column.field.minValue : column.field.maxValue) = Variant();
            (minimum ? column.minValueGiven : column.maxValueGiven) = true;
            nextToken();
        } else if (isWord(&word, ReservedWord::BlobBlockSize)) {
            nextToken();
            // The size must be 0 to FieldDef::kMaxSize; the error reuses the autoincrement integer
            // message, thrown at the option word with the value as its text.
            const int64_t size = takeInteger(error::kAutoIncIntegerExpected);
            if (size < 0 || size > FieldDef::kMaxSize) {
                throw Exception(error::kAutoIncIntegerExpected, std::to_string(size), word.line, word.column);
            }
            column.field.blobBlockSize = static_cast<int32_t>(size);
        } else if (isWord(&word, ReservedWord::BlobCompressionMode)) {
            nextToken();
            const int64_t mode = takeInteger(error::kAutoIncIntegerExpected);
            if (mode < 0 || mode > FieldDef::kMaxCompressionMode) {
                throw Exception(error::kAutoIncIntegerExpected, std::to_string(mode), word.line, word.column);
            }
            column.field.blobCompressionMode = static_cast<uint8_t>(mode);
        } else if (isWord(&word, ReservedWord::BlobCompressionAlgorithm)) {
            nextRequiredToken();
            // The algorithm may be a word or a quoted string; any other token, or a name
            // compressionAlgorithmFromName() does not know, is an error.
            const auto algorithm = isWordToken(token()) || token().type == TokenType::QuotedString
                                       ? compressionAlgorithmFromName(token().text)
                                       : std::nullopt;
            if (!algorithm) {
                fail(error::kBlobAlgorithmExpected);
            }
            column.field.blobCompressionAlgorithm = static_cast<uint8_t>(*algorithm);
            nextToken();
        } else if (isWord(&word, ReservedWord::Primary)) {
            nextToken();
            if (isWord(&token(), ReservedWord::Key)) {
                nextToken();
            }
            column.primaryKey = true;
        } else if (isWord(&word, ReservedWord::Unique)) {
            nextToken();
            column.unique = true;
        } else {
            fail(separator);
        }
    }
    return column;
}

void DdlTableStatement::parseColumnType(SqlColumnDefinition& column) {
    requireToken();
    if (!isWordToken(token())) {
        fail(error::kColumnTypeExpected);
    }
    const Token typeToken = token();
    ColumnType type = typeByName(typeToken.text);
    nextToken();
    // Two-word names: DOUBLE PRECISION, CHARACTER VARYING.
    if (isWord(&typeToken, ReservedWord::Double) && isWord(&token(), ReservedWord::Precision)) {
        nextToken();
    } else if (isWord(&typeToken, ReservedWord::Character)) {
        type = ColumnType::Char;
        if (isWord(&token(), ReservedWord::Varying)) {
            type = ColumnType::String;
            nextToken();
        }
    }
    if (type == ColumnType::None) {
        throw Exception(error::kUnknownColumnType, typeToken.text, typeToken.line, typeToken.column);
    }
    column.field.columnType = type;

    const bool decimal = sameName(typeToken.text, "DECIMAL") || sameName(typeToken.text, "NUMERIC") ||
                         isWord(&typeToken, ReservedWord::Dec);
    if (decimal) {
        // Precision and scale are read and left: the value is kept as a floating-point number.
        if (token().type == TokenType::LeftParenthesis) {
            nextRequiredToken();
            takeInteger(error::kColumnSizeExpected);
            if (token().type == TokenType::Comma) {
                nextRequiredToken();
                takeInteger(error::kColumnSizeExpected);
            }
            requireToken();
            if (token().type != TokenType::RightParenthesis) {
                fail(error::kColumnSizeCloseExpected, ")");
            }
            nextToken();
        }
        return;
    }
    if (isAutoIncColumnType(type)) {
        if (token().type == TokenType::LeftParenthesis) {
            parseAutoIncOptions(column);
        }
        return;
    }
    // Text types other than GUID, and byte types, require a size in parentheses from 1 to
    // FieldDef::kMaxSize, so a size of 0 fails at the type word; other types leave the next token
    // untouched.
    if ((isTextColumnType(type) && type != ColumnType::Guid) || isBytesColumnType(type)) {
        requireToken();
        if (token().type != TokenType::LeftParenthesis) {
            fail(error::kColumnSizeOpenExpected);
        }
        nextRequiredToken();
        const int64_t size = takeInteger(error::kColumnSizeExpected);
        if (size < 1 || size > FieldDef::kMaxSize) {
            throw Exception(error::kColumnSizeExpected, std::to_string(size), typeToken.line, typeToken.column);
        }
        requireToken();
        if (token().type != TokenType::RightParenthesis) {
            fail(error::kColumnSizeCloseExpected, ")");
        }
        nextToken();
        column.field.size = static_cast<int32_t>(size);
        column.sizeGiven = true;
    }
}

void DdlTableStatement::parseAutoIncOptions(SqlColumnDefinition& column) {
    AdvFieldDef& field = column.field;
    // Only the generic AutoInc type may name a base integer type inside its parentheses; for
    // example AUTOINC(INTEGER) becomes AutoIncInteger.
    const bool baseTypeAllowed = field.columnType == ColumnType::AutoInc;
    // INITIALVALUE names the first value given; the table's counter holds the value before it.
    std::optional<int64_t> firstValue;
    nextToken();
    while (true) {
        if (atEnd()) {
            throw Exception(error::kAutoIncEndOfCommand, token().line, token().column);
        }
        const Token word = token();
        if (word.type == TokenType::RightParenthesis) {
            nextToken();
            // The conversion waits for the closing parenthesis, so an INCREMENT written after
            // INITIALVALUE still counts: INITIALVALUE 100, INCREMENT 5 stores 95, and an increment
            // of 0 is taken as 1.
            if (firstValue) {
                const int64_t step = field.autoincIncrement != 0 ? field.autoincIncrement : 1;
                field.autoincInitialValue = *firstValue - step;
            }
            return;
        }
        // Commas between options are optional and skipped, so AUTOINC(INCREMENT 2 CYCLED) reads
        // the same as AUTOINC(INCREMENT 2, CYCLED).
        if (word.type == TokenType::Comma) {
            nextToken();
            continue;
        }
        if (!isWordToken(word)) {
            fail(error::kAutoIncUnexpectedToken);
        }
        nextToken();
        switch (word.reservedWord) {
            case ReservedWord::Increment:
                field.autoincIncrement = takeInteger(error::kAutoIncIntegerExpected);
                continue;
            case ReservedWord::InitialValue:
            case ReservedWord::StartValue:
                firstValue = takeInteger(error::kAutoIncIntegerExpected);
                continue;
            case ReservedWord::MinValue:
                field.autoincMinValue = takeInteger(error::kAutoIncIntegerExpected);
                continue;
            case ReservedWord::MaxValue:
                field.autoincMaxValue = takeInteger(error::kAutoIncIntegerExpected);
                continue;
            case ReservedWord::NoMinValue:
                field.autoincMinValue = 0;
                continue;
            case ReservedWord::NoMaxValue:
                field.autoincMaxValue = std::numeric_limits<int64_t>::max();
                continue;
            case ReservedWord::Cycled:
                field.autoincCycled = true;
                continue;
            case ReservedWord::NoCycled:
                field.autoincCycled = false;
                continue;
            default:
                break;
        }
        // A word that is no option is tried as a base type. An unknown word, or any type name on a
        // non-generic column, raises the unexpected-word error. A known non-integer type raises
        // the unsupported-type error.
        const ColumnType base = typeByName(word.text);
        if (!baseTypeAllowed || base == ColumnType::None) {
            throw Exception(error::kAutoIncUnexpectedWord, word.text, word.line, word.column);
        }
        const ColumnType variant = autoIncVariant(base);
        if (variant == ColumnType::None) {
            throw Exception(error::kAutoIncUnsupportedType, word.text, word.line, word.column);
        }
        field.columnType = variant;
    }
}

// The list must open with a parenthesis (otherwise the caller's error) and holds at least one
// column; each column may carry ASC or DESC and then NOCASE, in that order.
std::vector<SqlIndexColumn> DdlTableStatement::parseIndexColumns(const ErrorDef& open) {
    requireToken();
    if (token().type != TokenType::LeftParenthesis) {
        fail(open);
    }
    nextRequiredToken();
    std::vector<SqlIndexColumn> columns;
    while (true) {
        SqlIndexColumn& column = columns.emplace_back();
        column.name = takeName(error::kColumnNameExpected, true);
        if (isWord(&token(), ReservedWord::Asc) || isWord(&token(), ReservedWord::Desc)) {
            column.descending = token().reservedWord == ReservedWord::Desc;
            nextToken();
        }
        if (isWord(&token(), ReservedWord::NoCase)) {
            column.caseInsensitive = true;
            nextToken();
        }
        requireToken();
        if (token().type == TokenType::RightParenthesis) {
            nextToken();
            return columns;
        }
        // Anything after a column other than a comma or a closing parenthesis is the separator
        // error; a trailing comma fails with the column-name error.
        if (token().type != TokenType::Comma) {
            fail(error::kColumnSeparatorExpected);
        }
        nextRequiredToken();
    }
}

std::string SqlIndexDefinition::effectiveName() const {
    if (!name.empty()) {
        return name;
    }
    // An unnamed index is named from a prefix plus each column, primary taking precedence: a
    // primary key over ID and Code is C_PK$ID$Code, a unique index over Code is C_Unique$Code, and
    // any other index is i$Code.
    std::string generated = primary ? "C_PK" : unique ? "C_Unique" : "i";
    for (const SqlIndexColumn& column : columns) {
        generated += "$" + column.name;
    }
    return generated;
}

}  // namespace rk

namespace rk {

namespace {

// Joins the accepted columns' names with semicolons; when none is accepted the result is empty,
// and DESC on B alone in (A, B) gives B.
std::string joinNames(const std::vector<SqlIndexColumn>& columns, bool (*take)(const SqlIndexColumn&)) {
    std::string names;
    for (const SqlIndexColumn& column : columns) {
        if (take(column)) {
            names += (names.empty() ? "" : ";") + column.name;
        }
    }
    return names;
}

}  // namespace

void addIndexDefinition(AdvIndexDefs& indexes, const SqlIndexDefinition& index) {
    AdvIndexDef& definition = indexes.add();
    definition.name = index.effectiveName();
    definition.fields = joinNames(index.columns, [](const SqlIndexColumn&) { return true; });
    definition.descFields = joinNames(index.columns, [](const SqlIndexColumn& c) { return c.descending; });
    definition.caseInsFields = joinNames(index.columns, [](const SqlIndexColumn& c) { return c.caseInsensitive; });
    definition.options.set(data::IndexOption::Primary, index.primary);
    // A primary key is marked unique as well.
    definition.options.set(data::IndexOption::Unique, index.unique || index.primary);
}

std::unique_ptr<Table> DdlTableStatement::makeTarget(CommandTables& tables, std::string_view statement) const {
    return tables.makeTable(query(statement), m_target.database, m_target.table, m_target.inMemory, m_target.password);
}

}  // namespace rk
