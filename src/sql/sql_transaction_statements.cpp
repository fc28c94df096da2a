/*
 * Parses and runs the three transaction statements. Each parse() checks the leading reserved words
 * and throws on a blank command or a wrong token; COMMIT consumes every token after it and
 * remembers whether any one is FLUSH. Each execute() reports the statement as read-only with zero
 * rows affected and hands the work to the query's Database, which must exist.
 */
#include "sql/sql_transaction_statements.h"

#include "components/database.h"
#include "engine/expr/token_tests.h"

namespace rk {

void SqlStartTransaction::parse() {
    if (atEnd()) {
        throw Exception(error::kStartTransactionBlank);
    }
    if (!isWord(&token(), ReservedWord::Start)) {
        fail(error::kStartExpected, "START");
    }
    nextToken();
    if (atEnd()) {
        throw Exception(error::kStartTransactionEnd, token().line, token().column);
    }
    if (!isWord(&token(), ReservedWord::Transaction)) {
        fail(error::kTransactionExpected, "TRANSACTION");
    }
    nextToken();
}

void SqlCommit::parse() {
    if (atEnd()) {
        throw Exception(error::kCommitBlank);
    }
    if (!isWord(&token(), ReservedWord::Commit)) {
        fail(error::kCommitExpected, "COMMIT");
    }
    // Every remaining token is consumed, so COMMIT accepts any trailing words: COMMIT WORK FLUSH
    // sets m_flush, while COMMIT WORK leaves it false.
    while (nextToken()) {
        m_flush = m_flush || isWord(&token(), ReservedWord::Flush);
    }
}

void SqlRollback::parse() {
    if (atEnd()) {
        throw Exception(error::kRollbackBlank);
    }
    if (!isWord(&token(), ReservedWord::Rollback)) {
        fail(error::kRollbackExpected, "ROLLBACK");
    }
    nextToken();
}

}  // namespace rk

namespace rk {

namespace {

// The query's database component, which the transaction statements work on.
Database& transactionDatabase(SqlQueryContext& query) {
    // A query without a Database component throws instead of running the statement.
    if (Database* database = query.database()) {
        return *database;
    }
    throw Exception(error::kStatementNotSupported, "a transaction without a database");
}

}  // namespace

void SqlStartTransaction::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    transactionDatabase(query("START TRANSACTION")).startTransaction();
}

void SqlCommit::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    transactionDatabase(query("COMMIT")).commit(m_flush);
}

void SqlRollback::execute(bool, bool& readOnly) {
    readOnly = true;
    m_rowsAffected = 0;
    transactionDatabase(query("ROLLBACK")).rollback();
}

}  // namespace rk
