/*
 * Parses and runs the table statements: each parse walks the tokens from the statement's first
 * word and fills m_target and the statement's own fields, and each execute builds a Table
 * component for the target through makeTarget and makes one engine call on it. Execute reads only
 * what parse stored, so parse comes first. ALTER TABLE ADD, DROP and MODIFY differ from the rest:
 * they read the stored definitions, edit them in memory and rebuild the table through
 * restructureTable. Engine failures thrown as std::exception come back as the statement's own
 * error, with the engine's message inside it.
 */
#include "sql/ddl_table_statements.h"

#include "components/table.h"
#include "engine/expr/expr_node.h"
#include "engine/expr/token_tests.h"

namespace rk {

// Each pass of the loop reads one element and leaves the cursor on the token after it. Only ","
// starts another pass, so ")" ends the list and anything else fails with kColumnSeparatorExpected.
void DdlCreateTable::parse() {
    if (atEnd()) {
        throw Exception(error::kCreateTableBlank);
    }
    nextRequiredToken();  // CREATE, then TABLE (the processor has seen both)
    nextRequiredToken();
    if (isWord(&token(), ReservedWord::If)) {
        nextTokenOfTypes({}, error::kCreateTableNotExpected);
        if (!isWord(&token(), ReservedWord::Not)) {
            fail(error::kCreateTableNotExpected, "NOT");
        }
        nextTokenOfTypes({}, error::kCreateTableExistsExpected);
        if (!isWord(&token(), ReservedWord::Exists)) {
            fail(error::kCreateTableExistsExpected, "EXISTS");
        }
        // Set only once both NOT and EXISTS have been checked, so a lone IF fails before the flag
        // changes.
        m_ifClause = true;
        nextRequiredToken();
    }
    m_target = parseTableName(false);
    requireToken();
    if (token().type != TokenType::LeftParenthesis) {
        fail(error::kCreateTableOpenExpected, "(");
    }
    do {
        nextRequiredToken();
        // These three words always start an index element, which is why a column cannot be named
        // by them.
        if (isWord(&token(), ReservedWord::Primary) || isWord(&token(), ReservedWord::Unique) ||
            isWord(&token(), ReservedWord::Index)) {
            parseIndexElement();
        } else {
            m_columns.push_back(parseColumnDefinition(error::kColumnSeparatorExpected));
        }
        requireToken();
        if (token().type != TokenType::Comma && token().type != TokenType::RightParenthesis) {
            fail(error::kColumnSeparatorExpected);
        }
    } while (token().type == TokenType::Comma);
    // Plain nextToken, not nextRequiredToken, because the statement may end right after ")".
    nextToken();
    // Column-level PRIMARY KEY or UNIQUE becomes a one-column unique index with both column flags
    // off, appended after the element indexes. For example, "id INTEGER PRIMARY KEY" adds
    // {primary, unique, [id]}. It has no name, so addIndexDefinition gives it a generated one.
    for (const SqlColumnDefinition& column : m_columns) {
        if (column.primaryKey || column.unique) {
            SqlIndexDefinition& index = m_indexes.emplace_back();
            index.primary = column.primaryKey;
            index.unique = true;
            index.columns.push_back({column.field.name, false, false});
        }
    }
}

// The name is optional only after PRIMARY [KEY], where it is read whenever the next token is not
// "(". INDEX and UNIQUE INDEX always need a name.
void DdlCreateTable::parseIndexElement() {
    SqlIndexDefinition& index = m_indexes.emplace_back();
    if (isWord(&token(), ReservedWord::Primary)) {
        index.primary = true;
        index.unique = true;
        nextRequiredToken();
        if (isWord(&token(), ReservedWord::Key)) {
            nextRequiredToken();
        }
        if (token().type != TokenType::LeftParenthesis) {
            index.name = takeName(error::kTableIndexNameExpected, false);
        }
    } else {
        if (isWord(&token(), ReservedWord::Unique)) {
            index.unique = true;
            nextRequiredToken();
            if (!isWord(&token(), ReservedWord::Index)) {
                fail(error::kIndexKeywordExpected);
            }
        }
        // Steps past INDEX. This is either the bare INDEX word or the one checked after UNIQUE.
        nextRequiredToken();
        index.name = takeName(error::kTableIndexNameExpected, false);
    }
    index.columns = parseIndexColumns(error::kIndexColumnsOpenExpected);
}

// The action word picks the branch. After RENAME, a following TO means the table is renamed;
// anything else is a column rename, with an optional COLUMN word. For example, "RENAME Year TO Yr"
// stores oldName "Year" and newName "Yr". Column names may be reserved words (true); the new table
// name may not (false).
void DdlAlterTable::parse() {
    if (atEnd()) {
        throw Exception(error::kAlterTableBlank);
    }
    nextRequiredToken();  // ALTER, then TABLE
    nextRequiredToken();
    m_target = parseTableName(false);
    requireToken();
    const Token word = token();
    if (word.type != TokenType::ReservedWord) {
        fail(error::kAlterActionExpected);
    }
    switch (word.reservedWord) {
        case ReservedWord::Add:
        case ReservedWord::Modify:
            m_action = word.reservedWord == ReservedWord::Add ? AlterAction::Add : AlterAction::Modify;
            nextRequiredToken();
            parseColumnList();
            return;
        case ReservedWord::Drop:
            m_action = AlterAction::Drop;
            nextRequiredToken();
            parseDropList();
            return;
        case ReservedWord::Rename:
            nextRequiredToken();
            if (isWord(&token(), ReservedWord::To)) {
                m_action = AlterAction::RenameTable;
                nextRequiredToken();
                m_newName = takeName(error::kTableNameExpected, false);
                return;
            }
            m_action = AlterAction::RenameColumn;
            if (isWord(&token(), ReservedWord::Column)) {
                nextRequiredToken();
            }
            m_oldName = takeName(error::kColumnNameExpected, true);
            requireToken();
            if (!isWord(&token(), ReservedWord::To)) {
                fail(error::kAlterRenameToExpected, "TO");
            }
            nextRequiredToken();
            m_newName = takeName(error::kColumnNameExpected, true);
            return;
        default:
            fail(error::kAlterActionWordExpected);
    }
}

// Without "(" this reads a single column, after an optional COLUMN word, and leaves the cursor
// after its last attribute. With "(" it reads a comma-separated list and steps past ")".
void DdlAlterTable::parseColumnList() {
    if (token().type != TokenType::LeftParenthesis) {
        if (isWord(&token(), ReservedWord::Column)) {
            nextRequiredToken();
        }
        m_columns.push_back(parseColumnDefinition(error::kColumnSeparatorExpected));
        return;
    }
    do {
        nextRequiredToken();
        m_columns.push_back(parseColumnDefinition(error::kColumnSeparatorExpected));
        requireToken();
        if (token().type != TokenType::Comma && token().type != TokenType::RightParenthesis) {
            fail(error::kColumnSeparatorExpected);
        }
    } while (token().type == TokenType::Comma);
    nextToken();
}

// Same two forms as parseColumnList, but each item is only a column name, which may be a reserved
// word.
void DdlAlterTable::parseDropList() {
    if (token().type != TokenType::LeftParenthesis) {
        if (isWord(&token(), ReservedWord::Column)) {
            nextRequiredToken();
        }
        m_dropNames.push_back(takeName(error::kColumnNameExpected, true));
        return;
    }
    do {
        nextRequiredToken();
        m_dropNames.push_back(takeName(error::kColumnNameExpected, true));
        requireToken();
        if (token().type != TokenType::Comma && token().type != TokenType::RightParenthesis) {
            fail(error::kColumnSeparatorExpected);
        }
    } while (token().type == TokenType::Comma);
    nextToken();
}

// Unlike CREATE TABLE, IF is followed directly by EXISTS here.
void DdlDropTable::parse() {
    if (atEnd()) {
        throw Exception(error::kDropTableBlank);
    }
    nextRequiredToken();  // DROP, then TABLE
    nextRequiredToken();
    if (isWord(&token(), ReservedWord::If)) {
        nextTokenOfTypes({}, error::kDropTableExistsExpected);
        if (!isWord(&token(), ReservedWord::Exists)) {
            fail(error::kDropTableExistsExpected, "EXISTS");
        }
        m_ifClause = true;
        nextRequiredToken();
    }
    m_target = parseTableName(false);
}

// The TABLE word is optional; the token after TRUNCATE is taken as the table name when it is not
// TABLE.
void DdlTruncateTable::parse() {
    if (atEnd()) {
        throw Exception(error::kTruncateBlank);
    }
    nextRequiredToken();
    if (isWord(&token(), ReservedWord::Table)) {
        nextRequiredToken();
    }
    m_target = parseTableName(false);
}

// As in TRUNCATE, TABLE is optional. The new name is a plain name, not a full table reference.
void DdlRenameTable::parse() {
    if (atEnd()) {
        throw Exception(error::kRenameBlank);
    }
    nextRequiredToken();
    if (isWord(&token(), ReservedWord::Table)) {
        nextRequiredToken();
    }
    m_target = parseTableName(false);
    requireToken();
    if (!isWord(&token(), ReservedWord::To)) {
        fail(error::kRenameToExpected, "TO");
    }
    nextRequiredToken();
    m_newName = takeName(error::kTableNameExpected, false);
}

}  // namespace rk

namespace rk {

namespace {

// Runs a change of the table itself; a failure is reported by the statement's own error around
// the engine's message.
// Removes the indexes that have `column` among their columns.
void dropIndexesOver(AdvIndexDefs& indexes, const std::string& column) {
    // The survivors are copied into `kept` and assigned back in one step, so no index is removed
    // while the loop still walks indexes.at(i). An index over several columns goes as soon as any
    // one of them is the dropped column.
    AdvIndexDefs kept;
    for (int i = 0; i < indexes.count(); ++i) {
        const AdvIndexDef& index = indexes.at(i);
        bool uses = false;
        for (const std::string& name : data::splitFieldNames(index.fields)) {
            uses = uses || sameName(name, column);
        }
        if (!uses) {
            kept.add() = index;
        }
    }
    indexes.assign(kept);
}

// Any std::exception from `action` is rethrown as `error`, carrying the text of what().
template <typename Action>
void wrapFailure(const ErrorDef& error, Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        throw Exception(error, std::string(e.what()));
    }
}

}  // namespace

// An existing table is a silent no-op under IF NOT EXISTS and kTableAlreadyExists otherwise. The
// component's definitions are cleared before they are filled, so the new table gets only the
// parsed columns, in written order, and the parsed indexes, element indexes first.
void DdlCreateTable::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    CommandTables tables;
    std::unique_ptr<Table> table = makeTarget(tables, "CREATE TABLE");
    if (table->exists()) {
        if (m_ifClause) {
            return;
        }
        throw Exception(error::kTableAlreadyExists, m_target.table);
    }
    AdvFieldDefs& fields = table->advFieldDefs();
    fields.clear();
    for (const SqlColumnDefinition& column : m_columns) {
        fields.add() = column.field;
    }
    AdvIndexDefs& indexes = table->advIndexDefs();
    indexes.clear();
    for (const SqlIndexDefinition& index : m_indexes) {
        addIndexDefinition(indexes, index);
    }
    wrapFailure(error::kCreateTableFailed, [&] { table->createTable(); });
}

// Renames go straight to the engine. ADD, DROP and MODIFY take the rebuild path.
void DdlAlterTable::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    CommandTables tables;
    std::unique_ptr<Table> table = makeTarget(tables, "ALTER TABLE");
    switch (m_action) {
        case AlterAction::RenameColumn:
            wrapFailure(error::kAlterTableFailed, [&] { table->renameField(m_oldName, m_newName); });
            return;
        case AlterAction::RenameTable:
            wrapFailure(error::kAlterTableFailed, [&] { table->renameTable(m_newName); });
            return;
        case AlterAction::Add:
        case AlterAction::Drop:
        case AlterAction::Modify:
            changeColumns(*table);
            return;
    }
}

// The stored definitions are read first so the edits apply to the current layout. Every check
// throws before restructureTable runs, so a failing name leaves the table unbuilt even if earlier
// columns of the same statement were already edited in memory.
void DdlAlterTable::changeColumns(Table& table) {
    table.readTableDefinitions();
    AdvFieldDefs& fields = table.advFieldDefs();
    switch (m_action) {
        case AlterAction::Add:
            for (const SqlColumnDefinition& column : m_columns) {
                if (fields.find(column.field.name) != nullptr) {
                    throw Exception(error::kAlterFieldExists, column.field.name);
                }
                fields.add() = column.field;
            }
            break;
        case AlterAction::Drop:
            // Dropping a column also removes every index that uses it, so no index is left naming
            // a missing field.
            for (const std::string& name : m_dropNames) {
                if (fields.find(name) == nullptr) {
                    throw Exception(error::kAlterFieldNotFound, name);
                }
                fields.remove(name);
                dropIndexesOver(table.advIndexDefs(), name);
            }
            break;
        case AlterAction::Modify:
            for (const SqlColumnDefinition& column : m_columns) {
                AdvFieldDef* field = fields.find(column.field.name);
                if (field == nullptr) {
                    throw Exception(error::kAlterFieldNotFound, column.field.name);
                }
                // The column keeps its identity, so that its values follow it into the new layout.
                const int32_t objectId = field->objectId;
                *field = column.field;
                field->objectId = objectId;
            }
            break;
        default:
            return;
    }
    // Two failure routes: a thrown exception becomes kAlterTableFailed, while a false result
    // becomes kAlterRestructureFailed with the text the rebuild wrote to `log`.
    std::string log;
    bool done = false;
    wrapFailure(error::kAlterTableFailed, [&] { done = table.restructureTable(log); });
    if (!done) {
        throw Exception(error::kAlterRestructureFailed, log);
    }
}

// Only an existing table is deleted.
void DdlDropTable::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    CommandTables tables;
    std::unique_ptr<Table> table = makeTarget(tables, "DROP TABLE");
    if (table->exists()) {
        wrapFailure(error::kDropTableFailed, [&] { table->deleteTable(); });
    }
}

// There is no existence check here; whatever emptyTable throws comes back as kTruncateFailed.
void DdlTruncateTable::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    CommandTables tables;
    std::unique_ptr<Table> table = makeTarget(tables, "TRUNCATE");
    wrapFailure(error::kTruncateFailed, [&] { table->emptyTable(); });
}

// Makes the same engine call as ALTER TABLE ... RENAME TO.
void DdlRenameTable::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    CommandTables tables;
    std::unique_ptr<Table> table = makeTarget(tables, "RENAME TABLE");
    table->renameTable(m_newName);
}

}  // namespace rk
