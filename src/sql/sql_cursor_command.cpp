/*
 * Runs row-yielding statements and reads their ORDER BY list. execute() builds the operator tree
 * through prepareTree(), then runTree() gives it an INTO target, opens and locks its tables,
 * executes it and unlocks them. When the top is a table leaf, runTree() also copies its rows into
 * the INTO target with copyInto(). Any failure on this path frees m_tree, so resultTable() and
 * resultCursor() then return null. parseOrderBy() fills m_orderBy from tokens, and applyOrderBy()
 * later turns such a list into the semicolon-separated column lists the tree's setOrderBy() takes.
 */
#include "sql/sql_cursor_command.h"

#include <charconv>
#include <cmath>

#include "components/definition_conversions.h"
#include "components/table.h"
#include "engine/expr/token_tests.h"
#include "sql/operators/relational_operator.h"

namespace rk {

namespace {

// The column type a copied column takes: an autoincrement column's values are plain numbers in
// the copy.
ColumnType copiedColumnType(ColumnType type) {
    switch (type) {
        case ColumnType::AutoInc:
        case ColumnType::AutoIncInteger:
            return ColumnType::Integer;
        case ColumnType::AutoIncShortInt:
            return ColumnType::ShortInt;
        case ColumnType::AutoIncSmallInt:
            return ColumnType::SmallInt;
        case ColumnType::AutoIncLargeInt:
            return ColumnType::LargeInt;
        case ColumnType::AutoIncByte:
            return ColumnType::Byte;
        case ColumnType::AutoIncWord:
            return ColumnType::Word;
        case ColumnType::AutoIncCardinal:
            return ColumnType::Cardinal;
        default:
            return type;
    }
}

// Only these kinds may start a sort item; nextTokenOfTypes() refuses other kinds, and
// parseOrderBy() then refuses reserved words other than date parts with its own error.
constexpr TokenTypes kSortStartTypes{TokenType::String, TokenType::QuotedString, TokenType::BracketedString,
                                     TokenType::Int,    TokenType::ReservedWord, TokenType::Parameter};

// The whole text must be an int64: "12" gives 12, but "12x" (text left over) and
// "99999999999999999999" (out of range) give nullopt.
std::optional<int64_t> integerOf(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

SqlCursorCommand::~SqlCursorCommand() = default;

bool SqlCursorCommand::requestsLive() {
    // A value set through setRequestLive() overrides the query's own request.
    return m_requestLive ? *m_requestLive : query("SELECT").requestLive();
}

void SqlCursorCommand::prepareTree() {
    SqlQueryContext& context = query("SELECT");
    // Any previous tree is freed before the new one is built, so two trees never hold tables at
    // once.
    m_tree.reset();
    m_tree = buildTree(TreeBuild{context, m_tables, requestsLive(), m_outerOperator, m_outerCursor});
}

void SqlCursorCommand::execute(bool needCursor, bool& readOnly) {
    // Reset first, so a run that fails reports no affected rows.
    m_rowsAffected = 0;
    try {
        prepareTree();
    } catch (...) {
        m_tree.reset();
        throw;
    }
    runTree(needCursor, &readOnly);
}

void SqlCursorCommand::runTree(bool needCursor, bool* readOnly) {
    SqlQueryContext& context = query("SELECT");
    try {
        RelationalOperator& top = *m_tree;
        const bool leaf = top.kind() == RelationalOperator::Kind::Table;
        // With INTO and neither a database nor MEMORY given, the target goes to the query's
        // database; it is in memory when INTO MEMORY was written or the query works in memory.
        if (m_into.given && !top.materialised()) {
            ResultTarget target;
            target.table = m_into.table;
            target.database = m_into.database;
            if (!m_into.inMemory && target.database.empty()) {
                target.database = context.databaseName();
            }
            target.inMemory = m_into.inMemory || context.inMemory();
            target.immediate = m_into.immediate;
            top.setInto(std::move(target));
        }
        if (!top.openTables()) {
            throw Exception(error::kSelectTablesLocked);
        }
        top.lockTables(context.tableLockBudget());
        try {
            top.execute(needCursor);
        } catch (...) {
            // An error while unlocking is swallowed, so the exception from execution is the one
            // rethrown.
            try {
                top.unlockTables();
            } catch (const Exception&) {
                // The failure of the execution is the one reported.
            }
            throw;
        }
        top.unlockTables();
        // Example: with a live request, a table leaf and no INTO, the result is editable; with a
        // live request, a non-leaf top and no INTO, it is read-only; without a live request it is
        // always read-only.
        const bool resultReadOnly = !requestsLive() || (!leaf && !m_into.given);
        // A leaf's result is the base table itself, so its rows are copied into the target; any
        // other top wrote the target itself, and its record count is the row count.
        if (m_into.given && leaf) {
            m_rowsAffected = copyInto(context, top.resultTable());
        } else if (m_into.given) {
            m_rowsAffected = static_cast<int32_t>(top.getRecordCount());
        }
        if (Table* result = resultTable()) {
            result->setReadOnly(resultReadOnly);
        }
        if (readOnly != nullptr) {
            *readOnly = resultReadOnly;
        }
    } catch (...) {
        m_tree.reset();
        throw;
    }
}

int32_t SqlCursorCommand::copyInto(SqlQueryContext& context, Table& source) {
    try {
        Table target;
        target.setSessionName(context.sessionName());
        // An in-memory target gets no database name; otherwise INTO's database is used, or the
        // query's when INTO names none.
        if (m_into.inMemory || context.inMemory()) {
            target.setInMemory(true);
        } else {
            target.setDatabaseName(m_into.database.empty() ? context.databaseName() : m_into.database);
        }
        target.setTableName(m_into.table);
        const Cursor& from = *source.cursor();
        AdvFieldDefs fields;
        engineToAdv(from.visibleFields(), {}, {}, fields);
        // Autoincrement columns become plain, so the copy keeps the source values.
        for (int i = 0; i < fields.count(); ++i) {
            fields.at(i).columnType = copiedColumnType(fields.at(i).columnType);
        }
        target.advFieldDefs().assign(fields);
        // The copy is created without indexes.
        target.advIndexDefs().clear();
        target.createTable();
        target.open();
        int32_t rows = 0;
        for (source.first(); !source.eof(); source.next()) {
            target.append();
            target.copyRecordFrom(source);
            target.post();
            ++rows;
        }
        target.close();
        // Rewinds the source so the caller reads the result from its first row.
        source.first();
        return rows;
    } catch (const std::exception& failure) {
        // Any std::exception from creating or filling the copy is rethrown as 10403, carrying its
        // message.
        throw Exception(error::kIntoCopyFailed, failure.what());
    }
}

Table* SqlCursorCommand::resultTable() const {
    return m_tree && m_tree->materialised() ? &m_tree->resultTable() : nullptr;
}

Cursor* SqlCursorCommand::resultCursor() const {
    return m_tree && m_tree->materialised() ? m_tree->resultCursor() : nullptr;
}

void SqlCursorCommand::applyOrderBy(RelationalOperator& tree, const std::vector<SortSpecification>& orderBy) {
    if (orderBy.empty()) {
        return;
    }
    // A materialised result names its columns by their display names, made unique first, so
    // that a qualified name finds its own column among equal names.
    const bool leaf = tree.kind() == RelationalOperator::Kind::Table;
    // Only a non-leaf top's columns are renamed; a leaf keeps its field names.
    if (!leaf) {
        tree.makeUniqueNames();
    }
    std::string columns;
    std::string descending;
    for (const SortSpecification& sort : orderBy) {
        std::string name;
        // For an unqualified number n, a non-leaf top uses the display name of projected column n
        // - 1: ORDER BY 2 reads projected[1].
        if (sort.columnNumber && sort.qualifier.empty()) {
            name = tree.projectedColumnName(*sort.columnNumber);
            if (!leaf) {
                const std::vector<int32_t> projected = tree.resultColumns();
                name = tree.column(projected[static_cast<size_t>(*sort.columnNumber - 1)]).displayName;
            }
        } else {
            // A qualified number such as t.2 is looked up as the column named "2".
            const std::string written = sort.columnNumber ? std::to_string(*sort.columnNumber) : sort.columnName;
            std::vector<int32_t> found;
            tree.findField(written, sort.qualifier, false, found, false);
            if (found.empty()) {
                throw Exception(error::kOrderColumnNotFound,
                                sort.qualifier.empty() ? written : sort.qualifier + "." + written);
            }
            // A plain column before a computed one of the same name.
            int32_t column = found.front();
            for (int32_t candidate : found) {
                if (!tree.column(candidate).isExpression) {
                    column = candidate;
                    break;
                }
            }
            const FieldLink& link = tree.column(column);
            // A leaf sorts by field name; any other top sorts by display name, falling back to the
            // field name when that is empty.
            name = leaf || link.displayName.empty() ? link.name : link.displayName;
        }
        // Example: ORDER BY a, b DESC gives columns "a;b" and descending "b".
        const auto append = [](std::string& list, const std::string& item) {
            if (!list.empty()) {
                list += ';';
            }
            list += item;
        };
        append(columns, name);
        if (sort.descending) {
            append(descending, name);
        }
    }
    tree.setOrderBy(columns, descending, "");
}

void SqlCursorCommand::parseOrderBy() {
    m_orderBy.clear();
    nextRequiredToken();
    if (!isWord(&token(), ReservedWord::By)) {
        fail(error::kOrderByExpected, "BY");
    }
    nextTokenOfTypes(kSortStartTypes, error::kOrderColumnExpected);
    bool first = true;
    while (true) {
        const ErrorDef& invalid =
            first ? error::kOrderFirstSpecificationInvalid : error::kOrderLaterSpecificationInvalid;
        SortSpecification& sort = m_orderBy.emplace_back();
        const Token& at = token();
        if (at.type == TokenType::Int) {
            // An integer that does not fit int64 makes the item invalid.
            sort.columnNumber = integerOf(at.text);
            if (!sort.columnNumber) {
                fail(invalid);
            }
            nextToken();
        } else if (at.type == TokenType::Parameter) {
            // A parameter names a column by its text, or by number when it holds an integer.
            if (!at.paramValue || at.paramValue->isNull()) {
                fail(invalid);
            }
            const Variant& value = *at.paramValue;
            if (value.isNumeric()) {
                // Integral numbers only, within what a double holds exactly.
                const double number = value.asDouble();
                // The bound is 2^53. A NaN fails the negated comparison, so it is refused too.
                // Example: 3.0 names column 3, while 2.5 is refused.
                if (!(std::fabs(number) <= 9007199254740992.0) || number != std::floor(number)) {
                    fail(invalid);
                }
                sort.columnNumber = static_cast<int64_t>(number);
            } else {
                sort.columnName = value.asString();
            }
            nextToken();
        } else if (isNameToken(at) || isDatePartWord(&at)) {
            sort.columnName = at.text;
            nextToken();
            if (token().type == TokenType::Dot) {
                nextRequiredToken();
                if (!isNameToken(token()) && !isDatePartWord(&token())) {
                    fail(error::kOrderQualifiedColumnExpected);
                }
                // In t.a, the first word t becomes the qualifier and a the column.
                sort.qualifier = std::move(sort.columnName);
                sort.columnName = token().text;
                nextToken();
            }
        } else {
            fail(invalid);
        }
        // ASC only repeats the default ascending order.
        if (isWord(&token(), ReservedWord::Asc)) {
            nextToken();
        } else if (isWord(&token(), ReservedWord::Desc)) {
            sort.descending = true;
            nextToken();
        }
        // Any token other than a comma ends the list, and the cursor stays on that token for the
        // caller.
        if (token().type != TokenType::Comma) {
            return;
        }
        first = false;
        nextTokenOfTypes(kSortStartTypes, error::kOrderLaterColumnExpected);
    }
}

}  // namespace rk
