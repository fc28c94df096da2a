/*
 * Parses and runs INSERT, UPDATE and DELETE. INSERT keeps its target, an optional column list and
 * either VALUES rows of expressions or a SqlUnion query. Running it opens the target table and
 * posts each row inside a TableChangeScope that is committed only after the last row. UPDATE and
 * DELETE turn their tokens into a "SELECT * FROM ..." parsed on a private lexer. When they run,
 * that query's live result is scanned, and each row is changed through a second table on the
 * target, positioned by bookmark. runChanges turns cursor refusals into engine exceptions, and
 * UPDATE reruns its whole scan on a lock refusal within the context's retry budget.
 */
#include "sql/sql_data_statements.h"

#include <chrono>
#include <exception>
#include <thread>

#include "components/engine_error.h"
#include "components/table.h"
#include "engine/expr/expr_node.h"
#include "engine/expr/token_tests.h"
#include "engine/session/cursor.h"
#include "sql/table_change_scope.h"

namespace rk {

namespace {

// Builds a token for the generated row query and gives it the line and column of `at`, so an error
// in the made-up SELECT points at the statement's own token.
Token makeToken(TokenType type, std::string text, const Token& at, ReservedWord word = ReservedWord::None) {
    Token token;
    token.type = type;
    token.reservedWord = word;
    token.text = std::move(text);
    token.line = at.line;
    token.column = at.column;
    return token;
}

// A column of INSERT or UPDATE: a name, or a reserved word used as one (Year, Date).
bool isColumnToken(const Token& token) {
    // A quoted string is accepted as a column name as well.
    return isName(&token) || token.type == TokenType::QuotedString || token.type == TokenType::ReservedWord;
}

}  // namespace

// --- INSERT ---

void SqlInsert::parse() {
    // An empty command has no token to place the error at, so it carries no position.
    if (atEnd()) {
        throw Exception(error::kInsertBlank);
    }
    m_line = token().line;
    m_column = token().column;
    if (!nextToken()) {
        throw Exception(error::kInsertEndAfterInsert, token().line, token().column);
    }
    if (!isWord(&token(), ReservedWord::Into)) {
        fail(error::kInsertIntoExpected, "INTO");
    }
    nextRequiredToken();
    // The error set gives INSERT its own messages for a missing table name, a missing memory table
    // and a missing password.
    parseTableNameInto(m_target, {error::kInsertTableExpected, error::kInsertMemoryTableExpected,
                                  error::kInsertPasswordExpected, false});
    // The end-of-statement error names what the statement ended after: the password if one was
    // parsed, else the table.
    if (atEnd()) {
        throw Exception(m_target.password.empty() ? error::kInsertEndAfterTable : error::kInsertEndAfterPassword,
                        token().line, token().column);
    }
    // A "(" after the table starts either a column list or an enclosed query. The next token
    // decides: SELECT or another "(" means a query, as in INSERT INTO t (SELECT ...). Anything
    // else starts a column list.
    if (token().type == TokenType::LeftParenthesis) {
        nextRequiredToken();
        if (isWord(&token(), ReservedWord::Select) || token().type == TokenType::LeftParenthesis) {
            // The enclosed query must end with ")", which parseSource checks. Nothing else is read
            // after it.
            parseSource(true);
            return;
        }
        // Each pass reads one name, then either ")" ends the list or "," asks for another name;
        // (a, b) collects a then b.
        while (true) {
            if (!isColumnToken(token())) {
                fail(error::kInsertColumnExpected);
            }
            m_columns.push_back(token().text);
            nextRequiredToken();
            if (token().type == TokenType::RightParenthesis) {
                break;
            }
            if (token().type != TokenType::Comma) {
                fail(error::kInsertColumnSeparatorExpected);
            }
            nextRequiredToken();
        }
        // A column list must be followed by VALUES or a query, so reaching the end here is an
        // error.
        if (!nextToken()) {
            throw Exception(error::kInsertEndAfterColumns, token().line, token().column);
        }
    }
    // This is the token after the table, or the token after ")" when a column list was read.
    if (isWord(&token(), ReservedWord::Values)) {
        parseValues();
    } else if (isWord(&token(), ReservedWord::Select)) {
        parseSource(false);
    } else if (token().type == TokenType::LeftParenthesis) {
        // A query in parentheses after a column list, as in INSERT INTO t (a) (SELECT x FROM s).
        nextRequiredToken();
        parseSource(true);
    } else {
        fail(error::kInsertValuesOpenExpected);
    }
}

// Each pass starts on the token before a row's "(": VALUES for the first row, the comma after the
// previous row for the others.
void SqlInsert::parseValues() {
    do {
        nextRequiredToken();
        if (token().type != TokenType::LeftParenthesis) {
            fail(error::kInsertValuesOpenExpected);
        }
        // A copy of the row's "(" token, used to place a count mismatch error at the row.
        const Token rowStart = token();
        // The row is appended first and then filled through the reference. No other row is added
        // until the next pass, so the reference stays valid.
        Row& row = m_rows.emplace_back();
        while (true) {
            if (!nextToken()) {
                throw Exception(error::kInsertEndInValues, token().line, token().column);
            }
            // The parsed value leaves the current token just after itself, so the checks below
            // look at token() without advancing. A null result means no value could be read there,
            // as in "( , 1)".
            std::unique_ptr<Expression> value = parseValueExpression();
            if (!value) {
                fail(error::kInsertValueExpected);
            }
            row.push_back(std::move(value));
            if (atEnd()) {
                throw Exception(error::kInsertEndInValues, token().line, token().column);
            }
            // ")" ends the row. After a comma, the nextToken at the top of the loop moves past it.
            if (token().type == TokenType::RightParenthesis) {
                break;
            }
            if (token().type != TokenType::Comma) {
                fail(error::kInsertColumnSeparatorExpected);
            }
        }
        // Every row, not only the first: a short row would otherwise fill other columns than
        // those named.
        if (!m_columns.empty() && row.size() != m_columns.size()) {
            throw Exception(error::kInsertValueCountMismatch, static_cast<int>(m_columns.size()),
                            static_cast<int>(row.size()), rowStart.line, rowStart.column);
        }
        // Steps past ")", so that the loop condition can see whether a "," announces another row.
        nextToken();
    } while (token().type == TokenType::Comma);
}

void SqlInsert::parseSource(bool enclosed) {
    NestingGuard guard(*this);
    // The query is parsed on this statement's own lexer in a nested context, so it consumes the
    // statement's tokens. syncToken then moves this command's current token to where the query
    // stopped.
    m_source = std::make_unique<SqlUnion>(lexer(), nestedContext());
    m_source->parse();
    syncToken();
    if (enclosed) {
        if (token().type != TokenType::RightParenthesis) {
            requireToken();
            throw Exception(error::kInsertSelectCloseExpected, token().line, token().column);
        }
        // Steps past the closing ")".
        nextToken();
    }
}

// --- UPDATE and DELETE ---

SqlRowStatement::~SqlRowStatement() = default;

void SqlRowStatement::parseRowQuery(std::vector<Token> tokens) {
    // A fresh lexer holding one command made of `tokens` lets the SELECT parser read them as a
    // statement of its own. The lexer is kept as a member because the SELECT is built on it.
    m_rowLexer = std::make_unique<Lexer>(std::string(), nullptr);
    m_rowLexer->addCommand();
    for (const Token& token : tokens) {
        m_rowLexer->addToken(token);
    }
    m_rowLexer->setCurrentTokenNo(0);
    m_rowQuery = std::make_unique<SqlSelect>(*m_rowLexer, nestedContext());
    m_rowQuery->parse();
    // Any token the SELECT left unread is rejected, for example a second condition after WHERE.
    if (const Token* extra = m_rowLexer->peekToken()) {
        throw Exception(error::kSelectTrailingToken, extra->text, extra->line, extra->column);
    }
}

// Reads "column" or "qualifier.column" and leaves the current token just past it. For example,
// x.Price gives qualifier "x" and column "Price".
SqlAssignment SqlUpdate::parseColumn() {
    requireToken();
    if (!isColumnToken(token())) {
        fail(error::kInsertColumnExpected);
    }
    SqlAssignment assignment;
    assignment.column = token().text;
    nextRequiredToken();
    if (token().type == TokenType::Dot) {
        nextRequiredToken();
        if (!isColumnToken(token())) {
            fail(error::kInsertColumnExpected);
        }
        // When a dot follows, the name read first was the qualifier, so it moves over and the name
        // after the dot becomes the column.
        assignment.qualifier = assignment.column;
        assignment.column = token().text;
        nextRequiredToken();
    }
    return assignment;
}

void SqlUpdate::parse() {
    if (atEnd()) {
        throw Exception(error::kUpdateBlank);
    }
    // The UPDATE token is kept so that every generated token of the row query takes its position.
    const Token updateToken = token();
    nextRequiredToken();
    parseTableNameInto(m_target,
                       {error::kUpdateTableExpected, error::kUpdateTableExpected, error::kTablePasswordExpected});
    if (atEnd()) {
        throw Exception(error::kUpdateEndOfCommand, token().line, token().column);
    }
    if (!isWord(&token(), ReservedWord::Set)) {
        fail(error::kUpdateSetExpected, "SET");
    }
    if (!nextToken()) {
        throw Exception(error::kUpdateEndOfCommand, token().line, token().column);
    }
    // A "(" right after SET selects the row form: a column list, "=", then one subquery that gives
    // every value. Otherwise the statement lists column = value pairs, and in the row form each
    // assignment's value stays null.
    if (token().type == TokenType::LeftParenthesis) {
        nextRequiredToken();
        while (true) {
            m_assignments.push_back(parseColumn());
            if (token().type == TokenType::RightParenthesis) {
                break;
            }
            if (token().type != TokenType::Comma) {
                fail(error::kUpdateRowCloseExpected, ")");
            }
            nextRequiredToken();
        }
        if (!nextToken()) {
            throw Exception(error::kUpdateEndOfCommand, token().line, token().column);
        }
        if (!isSign(&token(), "=")) {
            fail(error::kUpdateRowEqualsExpected, "=");
        }
        nextRequiredToken();
        // The subquery is parsed on this statement's lexer, and syncToken moves the current token
        // past it. An empty expression means nothing usable followed "=".
        m_rowValues = newExpression();
        m_rowValues->parseSubqueryValue(lexer(), *this);
        syncToken();
        if (m_rowValues->isEmpty()) {
            fail(error::kUpdateValueExpected);
        }
    } else {
        while (true) {
            SqlAssignment assignment = parseColumn();
            if (!isSign(&token(), "=")) {
                fail(error::kUpdateEqualsExpected, "=");
            }
            if (!nextToken()) {
                throw Exception(error::kUpdateEndOfCommand, token().line, token().column);
            }
            assignment.value = parseValueExpression();
            if (!assignment.value) {
                fail(error::kUpdateValueExpected);
            }
            m_assignments.push_back(std::move(assignment));
            // A comma after a value continues the list. Anything else ends it and is checked
            // below.
            if (token().type != TokenType::Comma) {
                break;
            }
            nextRequiredToken();
        }
    }
    // Only WHERE or the end of the statement may follow the assignments. Everything from WHERE on
    // is moved unchanged into the row query.
    if (!atEnd() && !isWord(&token(), ReservedWord::Where)) {
        fail(error::kSelectTrailingToken);
    }

    // SELECT * FROM [MEMORY] ["file" "."] table [alias] [PASSWORD "text"] [WHERE ...]
    std::vector<Token> query;
    // The target is rebuilt as a FROM clause. For example, UPDATE MEMORY t x SET a = 1 WHERE b > 2
    // gives SELECT * FROM MEMORY t x WHERE b > 2. Names are added as bracketed strings, so a name
    // spelled like a reserved word is still read as a name.
    query.push_back(makeToken(TokenType::ReservedWord, "SELECT", updateToken, ReservedWord::Select));
    query.push_back(makeToken(TokenType::String, "*", updateToken));
    query.push_back(makeToken(TokenType::ReservedWord, "FROM", updateToken, ReservedWord::From));
    if (m_target.inMemory) {
        query.push_back(makeToken(TokenType::ReservedWord, "MEMORY", updateToken, ReservedWord::Memory));
    }
    if (!m_target.database.empty()) {
        query.push_back(makeToken(TokenType::BracketedString, m_target.database, updateToken));
        query.push_back(makeToken(TokenType::Dot, ".", updateToken));
    }
    query.push_back(makeToken(TokenType::BracketedString, m_target.table, updateToken));
    if (!m_target.alias.empty()) {
        query.push_back(makeToken(TokenType::BracketedString, m_target.alias, updateToken));
    }
    if (!m_target.password.empty()) {
        query.push_back(makeToken(TokenType::ReservedWord, "PASSWORD", updateToken, ReservedWord::Password));
        query.push_back(makeToken(TokenType::QuotedString, m_target.password, updateToken));
    }
    // Copies the rest of the statement, the WHERE condition included, which uses up this command's
    // tokens.
    while (!atEnd()) {
        query.push_back(token());
        nextToken();
    }
    parseRowQuery(std::move(query));
}

void SqlDelete::parse() {
    if (atEnd()) {
        throw Exception(error::kDeleteBlank, token().line, token().column);
    }
    // DELETE FROM t WHERE c is read as SELECT * FROM t WHERE c.
    std::vector<Token> query;
    query.push_back(makeToken(TokenType::ReservedWord, "SELECT", token(), ReservedWord::Select));
    query.push_back(makeToken(TokenType::String, "*", token()));
    // Only the DELETE word is replaced, by SELECT *. Every later token from FROM on is copied as
    // it stands, so a missing FROM fails in the SELECT parser.
    while (nextToken()) {
        query.push_back(token());
    }
    parseRowQuery(std::move(query));
    const std::vector<TableReference>& from = rowQuery().from();
    // The target is taken from the query's first FROM entry, and only when that entry is a plain
    // table. Otherwise m_target keeps its default.
    if (!from.empty() && from.front().kind == TableReferenceKind::Table) {
        const TableReference& table = from.front();
        m_target = {table.databaseFile, table.tableName, table.alias, table.password, table.inMemory};
    }
}

// --- Running the statements ---

namespace {

// Starts a new record, fills it with `assign` and posts it; an insert that fails is cancelled.
template <typename Assign>
void postNewRecord(Table& table, Assign&& assign) {
    // append starts a new record. cancel discards the half-filled record before the exception goes
    // on, so the table is not left in insert state.
    table.append();
    try {
        assign();
        table.post();
    } catch (...) {
        table.cancel();
        throw;
    }
}

// A record or table lock another session holds refused a change.
bool isLockRefusal(const EngineError& error) {
    // Compares the raw error code with the two lock results of EditResult.
    return error.errorCode() == static_cast<int32_t>(EditResult::RecordLocked) ||
           error.errorCode() == static_cast<int32_t>(EditResult::TableLocked);
}

// Runs a statement's work so that a record refused by the cursor reaches the caller as the
// engine's exception rather than the dataset's wrapper: the failed check's own (NOT NULL, unique
// key, range, ...), "Cannot lock record" for a record another session holds and the statement's
// `tableLocked` for a table another session holds. The other refusals, which have no engine
// error of their own, pass as they are.
template <typename Work>
void runChanges(const ErrorDef& tableLocked, Work&& work) {
    try {
        work();
    } catch (const EngineError& refusal) {
        if (refusal.cause()) {
            std::rethrow_exception(refusal.cause());
        }
        switch (static_cast<EditResult>(refusal.errorCode())) {
            case EditResult::RecordLocked:
                throw Exception(error::kLockRecordFailed);
            case EditResult::TableLocked:
                throw Exception(tableLocked);
            default:
                throw;
        }
    }
}

// The field number (from 0) of a column the statement names; 30115 "Field '%s' not found".
int fieldNumber(const Table& table, const std::string& column) {
    // fieldNo() counts from 1, so the first field's 1 becomes 0.
    const data::Field* field = table.findField(column);
    if (field == nullptr) {
        throw Exception(error::kCursorFieldNotFound, column);
    }
    return field->fieldNo() - 1;
}

// Leaves the checks of a record to the engine: the dataset's own check of required fields would
// refuse a NULL before the engine's NOT NULL constraint could, with a message of its own.
void leaveChecksToEngine(Table& table) {
    // Clears the required flag on every field of this open table component only.
    for (int i = 0; i < table.fields().count(); ++i) {
        table.fields().at(i).setRequired(false);
    }
}

}  // namespace

std::vector<int> SqlInsert::targetFields(Table& table, size_t count) const {
    std::vector<int> fields;
    if (!m_columns.empty()) {
        for (const std::string& column : m_columns) {
            fields.push_back(fieldNumber(table, column));
        }
        // For VALUES, parse already enforces this count. For a query, `count` is the query's
        // column count: INSERT INTO t (a, b) SELECT x FROM s fails with 2 against 1.
        if (fields.size() != count) {
            throw Exception(error::kInsertValueCountMismatch, static_cast<int>(fields.size()), static_cast<int>(count),
                            m_line, m_column);
        }
        return fields;
    }
    // Without a column list, values fill fields from the first. Three values into a five-field
    // table go to fields 0, 1 and 2, and six values throw.
    if (count > static_cast<size_t>(table.fieldCount())) {
        throw Exception(error::kInsertValueCountMismatch, table.fieldCount(), static_cast<int>(count), m_line,
                        m_column);
    }
    for (size_t i = 0; i < count; ++i) {
        fields.push_back(static_cast<int>(i));
    }
    return fields;
}

void SqlInsert::execute(bool, bool& readOnly) {
    // readOnly is reported as true and the count starts at 0, so a failed statement reports no
    // rows.
    readOnly = true;
    m_rowsAffected = 0;
    SqlQueryContext& context = query("INSERT");
    CommandTables tables;
    std::unique_ptr<Table> table =
        tables.makeTable(context, m_target.database, m_target.table, m_target.inMemory, m_target.password);
    table->open();
    // Called after open, so that it reaches the opened table's fields.
    leaveChecksToEngine(*table);
    runChanges(error::kInsertTableLocked, [&] {
        if (m_source) {
            insertQueryRows(context, *table);
        } else {
            insertValues(context, *table);
        }
    });
}

void SqlInsert::insertValues(SqlQueryContext& context, Table& table) {
    // The rows go in together: a row that fails leaves none of the statement's rows behind.
    std::vector<std::vector<int>> fields;
    fields.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        fields.push_back(targetFields(table, row.size()));
    }
    // commit is reached only after the last row has posted. A throw from any row skips it.
    TableChangeScope scope(table, context.changeLockBudget(), error::kInsertTableLocked);
    int32_t inserted = 0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        postNewRecord(table, [&] {
            for (size_t i = 0; i < row.size(); ++i) {
                const Variant value = row[i]->getValue(true);
                table.setFieldValue(fields[r][i], value);
            }
        });
        ++inserted;
    }
    scope.commit();
    // The count is set only after commit, so it stays 0 when any row fails.
    m_rowsAffected = inserted;
}

void SqlInsert::insertQueryRows(SqlQueryContext& context, Table& table) {
    // The rows are read from a private copy, so that a query over the target itself sees the rows
    // as they were before the statement.
    m_source->setRequestLive(false);
    bool sourceReadOnly = true;
    m_source->execute(true, sourceReadOnly);
    Table* source = m_source->resultTable();
    // A null result means there is nothing to read: no row is inserted and the count stays 0.
    if (source == nullptr) {
        return;
    }
    // Columns map by position: the source's column i goes to fields[i].
    const std::vector<int> fields = targetFields(table, static_cast<size_t>(source->fieldCount()));
    TableChangeScope scope(table, context.changeLockBudget(), error::kInsertTableLocked);
    int32_t inserted = 0;
    for (source->first(); !source->eof(); source->next()) {
        postNewRecord(table, [&] {
            for (size_t i = 0; i < fields.size(); ++i) {
                Variant value;
                source->getFieldValue(static_cast<int>(i), value);
                table.setFieldValue(fields[i], value);
            }
        });
        ++inserted;
    }
    scope.commit();
    m_rowsAffected = inserted;
}

Table& SqlRowStatement::openRows() {
    // A live request asks for the table's own rows. A null result, or one reported read-only,
    // cannot be changed row by row.
    m_rowQuery->setRequestLive(true);
    bool readOnly = true;
    m_rowQuery->execute(true, readOnly);
    Table* rows = m_rowQuery->resultTable();
    if (rows == nullptr || readOnly) {
        // Only a query of one table with a condition gives the table's own rows.
        throw Exception(error::kStatementNotSupported, "a change of rows that are not one table's own");
    }
    return *rows;
}

std::unique_ptr<Table> SqlRowStatement::openTarget(CommandTables& tables, std::string_view statement) {
    std::unique_ptr<Table> target =
        tables.makeTable(query(statement), m_target.database, m_target.table, m_target.inMemory, m_target.password);
    target->open();
    leaveChecksToEngine(*target);
    return target;
}

void SqlUpdate::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    SqlQueryContext& context = query("UPDATE");
    Table& rows = openRows();
    CommandTables tables;
    std::unique_ptr<Table> target = openTarget(tables, "UPDATE");
    std::vector<int> fields;
    for (const SqlAssignment& assignment : m_assignments) {
        // A qualifier must name the target table or its alias, compared by sameName. With table t
        // and alias x, both t.a and x.a pass, but y.a throws.
        if (!assignment.qualifier.empty() && !sameName(assignment.qualifier, m_target.table) &&
            !sameName(assignment.qualifier, m_target.alias)) {
            throw Exception(error::kSqlTableQualifierInvalid, m_target.table, m_target.alias, assignment.qualifier);
        }
        // Field numbers are resolved once on the target, before the scan. In the row form they
        // follow the listed columns, matching the subquery's values by position.
        fields.push_back(fieldNumber(*target, assignment.column));
    }
    // The values are computed from the row as the scan reads it.
    CursorBinding* binding = rows.cursor()->columnBinding();
    for (SqlAssignment& assignment : m_assignments) {
        if (assignment.value) {
            assignment.value->bindToCursor(binding);
        }
    }
    if (m_rowValues) {
        m_rowValues->bindToCursor(binding);
    }
    const RetryBudget retry = context.updateRetryBudget();
    runChanges(error::kUpdateTableLocked, [&] {
        // Each attempt reruns the whole scan, from rows.first(). Only lock refusals are retried,
        // up to retry.attempts tries with retry.sleepMs between them: 3 attempts give at most
        // three scans and two sleeps. A budget of 0 or 1 still makes one attempt, and the final
        // refusal goes on to runChanges.
        for (int attempt = 1;; ++attempt) {
            try {
                m_rowsAffected = updateRows(context, rows, *target, fields);
                return;
            } catch (const EngineError& e) {
                if (!isLockRefusal(e) || attempt >= retry.attempts) {
                    throw;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(retry.sleepMs));
        }
    });
}

int32_t SqlUpdate::updateRows(SqlQueryContext& context, Table& rows, Table& target, const std::vector<int>& fields) {
    TableChangeScope scope(target, context.changeLockBudget(), error::kUpdateTableLocked);
    // Every value of a row is computed before any field is set, so each assignment sees the row as
    // it was read. SET a = b, b = a therefore swaps the two columns.
    std::vector<Variant> values(fields.size());
    int32_t changed = 0;
    // The loop header has no step, because the body calls rows.next() itself before it changes the
    // row.
    for (rows.first(); !rows.eof();) {
        // The scan's current record, which the value expressions read.
        const std::span<const uint8_t> image = rows.activeRecordImage();
        if (m_rowValues) {
            // The subquery reads the row as its enclosing row.
            m_rowValues->setRecordBuffer(image);
            m_rowValues->setRecordBuffer(image, true);
            m_rowValues->evaluateRow();
            // The subquery's value i goes to fields[i].
            for (size_t i = 0; i < values.size(); ++i) {
                values[i] = m_rowValues->getRowValue(static_cast<int32_t>(i));
            }
        } else {
            for (size_t i = 0; i < values.size(); ++i) {
                // In this form values[i] comes from m_assignments[i], so assignments, fields and
                // values share one index. Each value is non-null here, because only the row form
                // leaves values null.
                m_assignments[i].value->setRecordBuffer(image);
                m_assignments[i].value->setRecordBuffer(image, true);
                values[i] = m_assignments[i].value->getValue(true);
            }
        }
        // The scan moves on before the row changes, so that a change moving the row in the
        // scan's order (or out of its filter) neither skips nor repeats a row.
        const data::Bookmark mark = rows.bookmark();
        rows.next();
        // The change goes through the second table, positioned on the row the scan just left.
        target.gotoBookmark(mark);
        target.edit();
        try {
            for (size_t i = 0; i < fields.size(); ++i) {
                target.setFieldValue(fields[i], values[i]);
            }
            target.post();
        } catch (...) {
            // cancel drops a half-done edit before the exception goes on, so the target is not
            // left in edit state.
            target.cancel();
            throw;
        }
        ++changed;
    }
    // Committed only once every row in the scan has changed. The count is returned only after
    // that.
    scope.commit();
    return changed;
}

void SqlDelete::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    SqlQueryContext& context = query("DELETE");
    Table& rows = openRows();
    CommandTables tables;
    std::unique_ptr<Table> target = openTarget(tables, "DELETE");
    runChanges(error::kUpdateTableLocked, [&] {
        // The scope sits inside the work, so lock refusals from creating it are also translated.
        // DELETE reports a table lock with UPDATE's error.
        TableChangeScope scope(*target, context.changeLockBudget(), error::kUpdateTableLocked);
        int32_t deleted = 0;
        for (rows.first(); !rows.eof();) {
            // The bookmark is taken and the scan moves on before the delete, so removing the row
            // does not disturb the scan.
            const data::Bookmark mark = rows.bookmark();
            rows.next();
            target->gotoBookmark(mark);
            target->deleteRecord();
            ++deleted;
        }
        scope.commit();
        // Set only after commit, so a failed delete reports 0 rows.
        m_rowsAffected = deleted;
    });
}

}  // namespace rk
