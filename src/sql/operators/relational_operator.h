// RelationalOperator: the base of the operators a SELECT is executed with.
//
// A SELECT becomes a tree of operators. Leaves (TableOperator) read base tables; inner nodes join
// (JoinOperator), combine (UnionOperator), group (GroupByOperator), compute columns
// (TableExprOperator) and limit rows (TopRowCountOperator). Every operator delivers its rows
// through a table component (rk::Table, its result table): a leaf's result table is the base
// table itself, so its rows stay live; every other operator materialises its rows into a
// temporary table of its own (or the INTO target) when it is executed, and from then on serves
// reading, ordering and its parent from that table. Conditions are attached to the lowest
// operator that can evaluate them (Expression::applyTo() through the OperatorBinding interface
// this class implements); ordering is done with indexes; joins, set operations and grouping walk
// inputs ordered by their key columns.
//
// Where it sits: library rk_sqlops, over the table component (rk_components) and the expression
// engine (rk_expr). The statements of rk_sql build trees from their parse structures; nothing
// here knows a statement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/expr/expr_bindings.h"
#include "engine/expr/expression.h"
#include "engine/session/cursor.h"
#include "engine/storage/retry_lock.h"
#include "engine/types/data_types.h"
#include "engine/types/variant.h"
#include "sql/operators/select_list_item.h"

namespace rk {

class Table;
class RelationalOperator;

// One output column of an operator.
//
// A column is exactly one of: an expression column (`isExpression`, `expression` set, evaluated
// over this operator's current row); a column of an input (`source` set, `sourceColumn` an output
// column of that input); a field of this operator's own result table (`source` null, not an
// expression, `sourceColumn` the field's number in the table's fields; leaves and materialised
// operators). A column with none of these (a hidden column dropped by materialisation) cannot be
// read (10309).
struct FieldLink {
    std::string name;         // the column's name, used to find it
    std::string displayName;  // the name shown in the result: the pseudonym, else the name
    ColumnType type = ColumnType::None;
    int32_t size = 0;
    int32_t precision = 0;
    RelationalOperator* source = nullptr;
    int32_t sourceColumn = -1;
    // Exists but was not selected: never written to a result table.
    bool hidden = true;
    bool isExpression = false;
    std::unique_ptr<Expression> expression;
};

// Where a materialised result goes when the statement names a target table (INTO): a table of
// that name in the database component named `database` (the query's database when the statement
// named none), in the in-memory database when `inMemory`. `immediate` is kept for the statement.
struct ResultTarget {
    std::string table;
    std::string database;
    bool inMemory = false;
    bool immediate = false;
};

// Ownership: an operator owns its inputs, its filter, its expression columns and its result table
// (a leaf owns the table component it was built from). The tree is destroyed from the top:
// destroying an operator closes its result table, deletes it when it is a temporary table (errors
// ignored), frees its inputs and releases the table lock it still holds. No exception escapes
// the destructor.
//
// Protocol: build (constructors of the subclasses) -> setSelectList() / setOrderBy() / setTop() /
// setInto() -> openTables() -> lockTables() -> execute() -> read resultTable() -> unlockTables()
// -> destroy. Conditions may be applied (Expression::applyTo()) any time before execute().
//
// Invariants: a column number is below columnCount(); every entry of the projection is a column
// number; materialised() holds exactly when resultTable() can be read (leaves always, others
// after execute()); after execute() every non-leaf operator is materialised and its inputs are
// freed. Not thread-safe: a tree belongs to one thread.
class RelationalOperator : public OperatorBinding {
public:
    enum class Kind : uint8_t { Table, Join, Union, TableExpr, GroupBy, TopRowCount };

    // Tries and pause of lockTables(): 900 attempts 100 ms apart.
    static RetryBudget defaultLockBudget() { return RetryBudget{900, 100}; }

    ~RelationalOperator() override;
    RelationalOperator(const RelationalOperator&) = delete;
    RelationalOperator& operator=(const RelationalOperator&) = delete;

    Kind kind() const { return m_kind; }
    // The inputs: none for a leaf; a right input only for joins and set operations.
    RelationalOperator* left() const { return m_left.get(); }
    RelationalOperator* right() const { return m_right.get(); }

    // ---- Names ----
    // A leaf's table name and alias; a derived table's tree takes the reference's alias as its
    // table name (setTableName() makes the operator stand for that name; on a leaf, whose table
    // name is its base table's, it sets the alias). An operator that stands
    // for one named table matches a qualifier only when it equals (ignoring case) its alias or
    // table name.
    const std::string& tableName() const { return m_tableName; }
    void setTableName(std::string name);
    const std::string& alias() const { return m_alias; }
    void setAlias(std::string alias) { m_alias = std::move(alias); }
    bool standsForTable() const { return m_standsForTable; }

    // ---- Columns ----
    int32_t columnCount() const { return static_cast<int32_t>(m_columns.size()); }
    // Throws 10307 "Invalid field number - FieldNo = %d, FieldCount = %d" for a bad number.
    const FieldLink& column(int32_t column) const;
    FieldLink& column(int32_t column);
    // The columns the statement selected, in order; empty: every column.
    const std::vector<int32_t>& projection() const { return m_projection; }
    // The columns a result table is made of: the projection, or every column not hidden when
    // nothing is projected.
    std::vector<int32_t> resultColumns() const;
    bool hasSelectList() const { return m_hasSelectList; }
    // The select list added expression columns.
    bool hasExpressions() const { return m_hasExpressions; }

    // ---- Row generator (the operator's own rows, before materialisation) ----
    virtual void first() {}
    virtual void next() {}
    virtual bool eof() { return false; }
    virtual int64_t recordCount() { return 0; }

    // ---- Navigation: the result table when materialised, else the row generator ----
    // A materialised operator walks its result table's cursor directly with a record buffer of
    // its own, without the table component's dataset events; getValue() reads that row. The
    // cursor is moved: a caller reading through the dataset afterwards positions it again.
    void goFirst();
    void goNext();
    bool isEof();
    int64_t getRecordCount();

    // Every column of the result without a display name gets "Expr" followed by a number; a
    // display name equal (ignoring case) to an earlier one gets "_1" appended, and while it still
    // clashes the next counter value is appended again ("A", "A_1", "A_12", ...).
    virtual void makeUniqueNames();

    // Executes the tree below and this operator: binds the filter (non-leaves), executes the
    // inputs depth first, materialises (non-leaves) and orders the result. With `needCursor`
    // false the caller only wants the rows written (an INTO target): the result table is closed
    // afterwards. Any error leaves no temporary table of this operator behind; the caller frees
    // the tree. Throws the errors of the subclasses, 10314 for a projected hidden column, the
    // table component's errors and the expressions' errors.
    virtual void execute(bool needCursor = true);

    // TOP: at most `rowCount` rows from row `firstRow` (1-based; a negative value means 1; -1
    // rowCount: no limit). Ignored by an operator with DISTINCT or ORDER BY.
    virtual void setTop(int64_t firstRow, int64_t rowCount);

    // The select list. With no items every column is projected. A computed item (not an
    // aggregate, or any item where aggregates are allowed) becomes a new projected expression
    // column bound to this operator, named by its pseudonym or "Expr" and a number; where
    // aggregates are not allowed the item is turned into a plain reference to the new column
    // (its expression taken), and an aggregate item is left for the grouping operator above. A
    // plain column, "*" or "q.*" projects every matching column (findField) and un-hides it,
    // displayed under its pseudonym or the name as written. With `distinct`, the projected
    // columns' names form the DISTINCT list. Throws 10341 "Cannot find field %s in table %s" when
    // a plain column matches no column, 10404 "Ambiguous field reference to '%s'" when it matches more than one, and
    // the expression errors of binding.
    virtual void setSelectList(std::vector<SelectListItem>& items, bool distinct);

    // Appends to `result` (without repeats) the numbers of the columns that `name` ("*" for all)
    // with `qualifier` (empty: any) names, and returns how many matched. Hidden columns are
    // skipped when `skipHidden`; matched columns are un-hidden when `unhide`. A leaf's or derived
    // table's qualifier must name it. Callers require exactly one match for a column reference.
    virtual int findField(std::string_view name, std::string_view qualifier, bool skipHidden,
                          std::vector<int32_t>& result, bool unhide = true);

    // ORDER BY: ";"-separated column names, the descending ones and the case-insensitive ones
    // (each a subset of `columns`). Names are looked up when the operator is executed.
    virtual void setOrderBy(std::string_view columns, std::string_view descColumns,
                            std::string_view caseInsensitiveColumns);

    // ---- Value access ----
    // The value of `column` in the current row. Throws 10307 for a bad number, 10309 "Invalid
    // field link: table name = %s, FieldNo = %d" for a column without source, 10312 "Cannot access
    // hidden field: ..." for a hidden column unless `allowHidden`.
    void getValue(int32_t column, Variant& value, bool allowHidden = true) const;
    // The name of projected column `number` (1-based, ORDER BY by number); throws 20243 "Invalid
    // field number in ORDER BY clause: %d" beyond the projection (or the columns when nothing is
    // projected).
    std::string projectedColumnName(int64_t number) const;

    // ---- Settings ----
    bool distinct() const { return m_distinct; }
    const std::vector<std::string>& orderByColumns() const { return m_orderColumns; }
    bool hasOrderBy() const { return !m_orderColumns.empty(); }
    int64_t topRowCount() const { return m_topRowCount; }
    int64_t topFirstRow() const { return m_topFirstRow; }
    const std::optional<ResultTarget>& into() const { return m_into; }
    // The result of this operator goes into `target` (effective on an operator that materialises).
    void setInto(ResultTarget target) { m_into = std::move(target); }

    // References a correlated subquery of this tree makes to an enclosing query: expressions of
    // the tree bound from now on see `outerOperator` and `outerCursor` (either may be null).
    void setOuter(OperatorBinding* outerOperator, CursorBinding* outerCursor);

    // ---- The whole tree ----
    // Opens every leaf's table that is closed; a leaf that fails is closed again and false is
    // returned.
    bool openTables();
    // Asks every leaf's cursor for a read lock of its table; when one is refused, the locks taken
    // are released and the whole attempt is repeated after the budget's pause, up to its number
    // of attempts. Throws 20226 "Cannot unlock table" when a release fails and 20225 "Table is
    // locked" when the attempts are exhausted (nothing is then held).
    void lockTables(const RetryBudget& budget = defaultLockBudget());
    // Releases the locks lockTables() took; throws 20227 "Cannot unlock table" when a release
    // fails (the others are still released).
    void unlockTables();

    // ---- The result ----
    bool materialised() const { return m_materialised; }
    // The table component the rows are read through; throws 10309 when there is none yet.
    Table& resultTable() const;
    // The result table's cursor (null before the result exists).
    Cursor* resultCursor() const;
    // The session and database component the tree's tables belong to (those of its first leaf).
    virtual std::string sessionName() const;
    virtual std::string databaseName() const;

    // A name no table of the process is likely to carry: `prefix` followed by the decimal text of
    // a pseudo-random number below 1000000 (a seeded generator of the process).
    static std::string uniqueName(std::string_view prefix);

    // ---- OperatorBinding ----
    int findColumns(std::string_view qualifier, std::string_view name, std::vector<int32_t>& columns) override;
    void columnValue(int32_t column, Variant& value) const override { getValue(column, value); }
    // Throw 10376, 10377 and 10378 (the FieldNo message) for a bad number.
    ColumnType columnType(int32_t column) const override;
    int32_t columnSize(int32_t column) const override;
    int32_t columnPrecision(int32_t column) const override;
    bool allowsAggregates() const override { return m_allowsAggregates; }
    bool isOuterJoin() const override { return false; }
    int inputCount() const override;
    OperatorBinding& input(int index) override;
    Expression& filter() override { return m_filter; }
    int64_t rowNumber() override { return m_rowNumber; }

protected:
    RelationalOperator(Kind kind, std::unique_ptr<RelationalOperator> left, std::unique_ptr<RelationalOperator> right);

    // Output column `column` of `input` as a column of this operator (name, display name, type,
    // hidden flag taken over).
    FieldLink linkTo(RelationalOperator& input, int32_t column) const;
    int32_t addColumn(FieldLink link);
    // Whether `qualifier` (not empty) names this operator (its alias or table name).
    bool qualifierMatches(std::string_view qualifier) const;
    // The DISTINCT list set again from `names` (";"-separated); resolved at execution.
    void setDistinctList(std::string names);

    // Frees the inputs (after materialisation).
    void freeInputs();
    // Executes the inputs; subclasses add their steps before materialise().
    virtual void executeInputs(bool needCursor);
    // Materialises the operator's rows into its result table (materialiser.h).
    void materialise();
    // The input column the value of `column` comes from in the current row: false when the row
    // has none (the value is NULL: the unmatched side of an outer join). Base: the column's link.
    virtual bool currentSource(int32_t column, RelationalOperator*& source, int32_t& sourceColumn) const;
    // Field `field` (table numbering) of the cursor's record buffer, a BLOB's whole content
    // included.
    static void readField(Cursor& cursor, int32_t field, Variant& value);
    // The column ORDER BY entry `position` names: its number when set by columns, else the result
    // column of that display name or name, else any column of that name; -1 when none.
    int32_t orderColumn(size_t position) const;
    // Un-hides `column` and the columns it comes from, down to the leaves.
    static void unhideDown(RelationalOperator& op, int32_t column);

    // Orders an input by its output columns `columns` (ascending, case-sensitive) before it is
    // walked; the numbers are kept, so that columns of equal names stay apart.
    static void orderInput(RelationalOperator& input, const std::vector<int32_t>& columns);
    // Saving and restoring the position of a materialised operator's walk (the group re-walk of
    // a merge); restoring reads the row again.
    SavedPosition savePosition() const;
    void restorePosition(const SavedPosition& saved);
    // Gives a materialised result its ordering index from the ORDER BY; throws 10341 for an entry
    // that names no field of the result.
    void applyOrderIndex();

    // Reading the result table row by row through its cursor (no dataset events): the cursor's
    // record buffer is this operator's row buffer while it is walked.
    void rowFirst();
    void rowNext();
    bool rowEof() const { return m_rowEof; }
    std::span<uint8_t> rowBuffer() { return m_rowBuffer.bytes(); }
    // Points the cursor at another record image for reading values (a saved row), or back at the
    // row buffer when empty.
    void viewRow(std::span<uint8_t> image);

    // The operators read and order each other's rows and columns.
    friend class Materialiser;
    friend class TableOperator;
    friend class TableExprOperator;
    friend class JoinOperator;
    friend class UnionOperator;
    friend class GroupByOperator;

    Kind m_kind;
    std::unique_ptr<RelationalOperator> m_left;
    std::unique_ptr<RelationalOperator> m_right;
    std::vector<FieldLink> m_columns;
    std::vector<int32_t> m_projection;
    Expression m_filter;
    std::unique_ptr<Table> m_result;
    bool m_materialised = false;
    // The result table is a temporary table this operator created (deleted with it).
    bool m_temporaryResult = false;

    std::string m_tableName;
    std::string m_alias;
    bool m_standsForTable = false;

    bool m_distinct = false;
    std::string m_distinctList;
    std::vector<int32_t> m_distinctColumns;

    std::vector<std::string> m_orderColumns;
    std::vector<std::string> m_orderDirections;  // "ASC" / "DESC"
    std::vector<std::string> m_orderCases;       // "CASE" / "NO_CASE"
    // The ORDER BY as column numbers when an operator above set it by columns; else empty.
    std::vector<int32_t> m_orderNumbers;

    int64_t m_topRowCount = -1;
    int64_t m_topFirstRow = -1;
    std::optional<ResultTarget> m_into;

    bool m_hasSelectList = false;
    bool m_hasExpressions = false;
    bool m_allowsAggregates = false;
    bool m_locked = false;

    OperatorBinding* m_outerOperator = nullptr;
    CursorBinding* m_outerCursor = nullptr;

    int64_t m_rowNumber = 0;
    MemoryBlock m_rowBuffer;
    bool m_rowEof = true;
};

}  // namespace rk
