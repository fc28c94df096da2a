// TableOperator: the leaf of an operator tree, the rows of one base table.
//
// A leaf never copies rows: its result table is the table component it was built from, opened on
// the base table, so the result stays live (editing through it edits the table). The statement's
// choices are handed to that table's cursor: the visible columns with their display names (the
// select list), the filter (the conditions applied to the leaf, as the cursor's SQL filter),
// ORDER BY (an existing index over the columns, else a temporary one, made current) and DISTINCT
// (one row per distinct key of the index over the ORDER BY columns, in their directions, followed
// by the other distinct columns, ascending and case-sensitive).
#pragma once

#include <memory>
#include <string>

#include "engine/session/cursor.h"
#include "sql/operators/relational_operator.h"

namespace rk {

// Ownership: owns the table component; the component's database component (a table of another
// file) belongs to the caller and must outlive the leaf. Invariants: always materialised; its
// output columns are the table's fields in table order, sourceColumn the field number.
class TableOperator final : public RelationalOperator {
public:
    // `table` is set to its session, database, table name and in-memory flag. The table is opened
    // at once; a failure throws 10303 "Error on opening table \"%s\" (InMemory = %d) in SQL
    // query: %s" with the underlying message. Every field becomes a hidden output column.
    TableOperator(std::unique_ptr<Table> table, std::string alias);
    ~TableOperator() override;

    // Checks that every qualifier of the list names this table (its name or alias), else 30327
    // "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s"; then as
    // the base, and, unless the list holds a qualified "*", hands the visible columns and their
    // display names to the cursor.
    void setSelectList(std::vector<SelectListItem>& items, bool distinct) override;
    // ORDER BY becomes the cursor's current index, DISTINCT the cursor's distinct rows, the filter
    // the cursor's SQL filter. Nothing is copied.
    void execute(bool needCursor = true) override;
    // A leaf is read through its table: the row generator walks it.
    void first() override;
    void next() override;
    bool eof() override;
    int64_t recordCount() override;

    // Whether an existing index of the table gives the ORDER BY (then no temporary index is made).
    bool hasIndexForOrder();
    // Forgets the ORDER BY (a table expression above orders its own result instead).
    void dropOrderBy();

    std::string sessionName() const override;
    std::string databaseName() const override;

private:
    void loadColumns();
    // The ORDER BY as table fields; throws 10341 for a name that is no column of the table.
    SortFields orderFields();
};

}  // namespace rk
