/*
 * Parses and runs CREATE INDEX and DROP INDEX. parse() walks the tokens from the statement's first
 * word and fills either the index definition or the index name, along with the target table.
 * execute() then opens the target and adds or deletes the index. It reports zero rows and a
 * read-only result, and it relies on parse() having run first.
 */
#include "sql/ddl_index_statements.h"

#include "components/table.h"
#include "engine/expr/token_tests.h"

namespace rk {

void DdlCreateIndex::parse() {
    if (atEnd()) {
        throw Exception(error::kCreateIndexBlank);
    }
    nextRequiredToken();  // past CREATE
    if (isWord(&token(), ReservedWord::Unique)) {
        m_index.unique = true;
        nextRequiredToken();
        if (!isWord(&token(), ReservedWord::Index)) {
            fail(error::kCreateIndexKeywordAfterUnique);
        }
    } else if (!isWord(&token(), ReservedWord::Index)) {
        fail(error::kIndexKeywordExpected);
    }
    nextRequiredToken();
    m_index.name = takeName(error::kCreateIndexNameExpected, false);
    // An end right after the index name has its own error, thrown at the current token's position
    // before ON is checked.
    if (atEnd()) {
        throw Exception(error::kCreateIndexOnExpected, "", token().line, token().column);
    }
    if (!isWord(&token(), ReservedWord::On)) {
        fail(error::kCreateIndexOnWordExpected);
    }
    nextRequiredToken();
    m_target = parseTableName(false);
    m_index.columns = parseIndexColumns(error::kCreateIndexOpenExpected);
}

void DdlDropIndex::parse() {
    if (atEnd()) {
        throw Exception(error::kDropIndexEndOfCommand, token().line, token().column);
    }
    // Every step of DROP INDEX must land on a token, so each advance checks for the end and throws
    // 30278 there.
    const auto next = [this] {
        nextToken();
        if (atEnd()) {
            throw Exception(error::kDropIndexEndOfCommand, token().line, token().column);
        }
    };
    next();  // DROP, then INDEX
    next();
    const std::string first = takeName(error::kDropIndexTableExpected, false);
    if (atEnd()) {
        throw Exception(error::kDropIndexEndOfCommand, token().line, token().column);
    }
    // A dot means the table.name form, so the first name was the table: Orders.ByDate gives table
    // Orders and index ByDate.
    if (token().type == TokenType::Dot) {
        next();
        m_target.table = first;
        m_indexName = takeName(error::kDropIndexTableExpected, false);
    } else {
        if (!isWord(&token(), ReservedWord::On)) {
            fail(error::kDropIndexOnExpected);
        }
        next();
        m_indexName = first;
        // MEMORY before the table name targets the in-memory database.
        if (isWord(&token(), ReservedWord::Memory)) {
            m_target.inMemory = true;
            next();
        }
        m_target.table = takeName(error::kDropIndexTableExpected, false);
    }
    if (isWord(&token(), ReservedWord::Password)) {
        nextTokenOfTypes({TokenType::QuotedString, TokenType::Parameter}, error::kDropIndexPasswordExpected);
        m_target.password = nameText(token());
        nextToken();
    }
}

}  // namespace rk

namespace rk {

void DdlCreateIndex::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    CommandTables tables;
    std::unique_ptr<Table> table = makeTarget(tables, "CREATE INDEX");
    AdvIndexDefs definitions;
    // The SQL definition goes through the engine's index definition list so that its field,
    // descending and case-insensitive lists come out as addIndex() expects; the only entry is at
    // 0.
    addIndexDefinition(definitions, m_index);
    const AdvIndexDef& index = definitions.at(0);
    table->addIndex(index.name, index.fields, index.descFields, index.caseInsFields, index.options);
}

void DdlDropIndex::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    CommandTables tables;
    std::unique_ptr<Table> table = makeTarget(tables, "DROP INDEX");
    table->deleteIndex(m_indexName);
}

}  // namespace rk
