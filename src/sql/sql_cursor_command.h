// SqlCursorCommand: the base of statements that yield rows (a SELECT and a query expression of
// SELECTs), with their ORDER BY list and INTO target, and how such a statement runs.
//
// Running (execute()): the statement builds its operator tree (buildTree(), the relational
// operators of sql/operators), gives an INTO target to a top that will materialise, opens and
// locks the tree's tables, executes the tree and unlocks them in every case, then copies a live
// result into an INTO target. The result is the top operator's result table: the base table
// itself when the query asked for a live result of a single table (editing the result edits the
// table), a private temporary table otherwise.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "sql/operators/relational_operator.h"
#include "sql/sql_command.h"
#include "sql/sql_command_tables.h"
#include "sql/sql_structures.h"

namespace rk {

// What building an operator tree needs: the query, where its tables are made and kept, whether
// the result may be the base table itself, and the enclosing row a correlated subquery reads
// (either binding may be null).
struct TreeBuild {
    SqlQueryContext& query;
    CommandTables& tables;
    bool requestLive = false;
    OperatorBinding* outerOperator = nullptr;
    CursorBinding* outerCursor = nullptr;
};

// Ownership and protocol as SqlCommand; owns its operator tree and the database components its
// tables needed (kept until the tree is gone). Invariant after parse(): every sort item names a
// column or a column number, never both. A tree exists from a successful execute() (or
// buildTree()) until the statement is destroyed.
class SqlCursorCommand : public SqlCommand {
public:
    using SqlCommand::SqlCommand;
    ~SqlCursorCommand() override;

    const std::vector<SortSpecification>& orderBy() const { return m_orderBy; }
    const IntoTarget& into() const { return m_into; }

    // Runs the statement: (1) the tree is built, live when the query requests it; (2) a top that
    // is not materialised yet gets the INTO target (the query's database when INTO names none and
    // is not INTO MEMORY; in memory with INTO MEMORY or an in-memory query); (3) the tree's tables
    // are opened and locked (the query's lock budget; 20225 "Table is locked", 20226); (4) the tree
    // is executed and the locks released in every case (20227); (5) the result is read-only unless
    // the query requested a live result and the top is a table leaf or the rows went INTO a
    // table; (6) a table leaf's rows are copied into an INTO target (10403 "Error importing
    // table. Cannot copy data due to error: %s\r\n"); rowsAffected() counts the rows an INTO
    // target received. Throws the parse structures' build errors and the operators' errors; a
    // failure frees the tree, which deletes every temporary table it made.
    void execute(bool needCursor, bool& readOnly) override;

    // Builds the statement's operator tree (the parse structures are used up: a statement builds
    // one tree). Throws the build errors of the statement.
    virtual std::unique_ptr<RelationalOperator> buildTree(const TreeBuild& build) = 0;

    // A subquery's statement reads the enclosing query's current row through these while it is
    // built and run.
    void setOuter(OperatorBinding* outerOperator, CursorBinding* outerCursor) {
        m_outerOperator = outerOperator;
        m_outerCursor = outerCursor;
    }
    // Whether the result may be the base table itself, in place of the query's request (a
    // subquery, whose rows are read at once, asks for it).
    void setRequestLive(bool live) { m_requestLive = live; }
    // execute() in two steps: step 1 builds the tree (once; a subquery may be asked about its
    // columns or outer references before it runs), runTree() does the rest.
    void prepareTree();
    void runTree(bool needCursor, bool* readOnly = nullptr);
    RelationalOperator* tree() const { return m_tree.get(); }

    Table* resultTable() const override;
    Cursor* resultCursor() const override;

    // Orders `tree` by `orderBy`: an unqualified number n names the n-th projected column (20243
    // "Invalid field number in ORDER BY clause: %d" beyond them); a name (with its qualifier) is
    // looked up among the tree's columns (30195 "Column '%s' from ORDER BY clause not found").
    static void applyOrderBy(RelationalOperator& tree, const std::vector<SortSpecification>& orderBy);

protected:
    // ORDER BY at the current token ORDER: BY (else 30188), then sort items separated by
    // ",": a bare, quoted or bracketed word, an integer, a reserved word or a parameter (else
    // 30187; after ",": 30189), optionally "." and a column (30186), optionally ASC or DESC. Of
    // the reserved words only the date parts (YEAR, MONTH, ...) name a column. A sort item that
    // cannot be read (a sign, another reserved word, an integer out of range) throws 30191
    // (first) or 30190. Replaces the list.
    void parseOrderBy();

    std::vector<SortSpecification> m_orderBy;
    IntoTarget m_into;

private:
    // Copies the rows of a table leaf's result into the INTO target; returns how many.
    int32_t copyInto(SqlQueryContext& query, Table& source);

    bool requestsLive();

    OperatorBinding* m_outerOperator = nullptr;
    CursorBinding* m_outerCursor = nullptr;
    std::optional<bool> m_requestLive;
    // Declared before the tree, which holds tables of these databases, so that it goes first.
    CommandTables m_tables;
    std::unique_ptr<RelationalOperator> m_tree;
};

}  // namespace rk
