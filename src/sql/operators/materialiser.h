// Materialiser: writes an operator's rows into its result table and switches the operator to it.
//
// Three steps, run by RelationalOperator::execute() for every operator with inputs:
//   prepare  - the result table's definitions: one field per result column (the projected ones,
//              or every column not hidden), named by its display name, with the column's type
//              (autoincrement types become their base integer types), size and precision; a
//              unique index over the DISTINCT columns. The table is the INTO target when one is
//              set, else a temporary table (never in memory) named "TEMPORARY_TABLE_" and a number
//              drawn again while a table of that name exists. The table is created and opened.
//   fill     - the operator's row generator is run from first() to eof(): rows before the first
//              row are skipped, filling stops at the row limit, rows failing the filter are
//              skipped, and with DISTINCT a row equal to the previous row written, or one the
//              unique index already holds, is dropped. Columns that trace down to a field of a
//              table are copied field to field through the cursors (record image to record image,
//              BLOBs included); the others are evaluated and written.
//   finish   - every column is re-pointed at its field of the result table (expressions
//              dropped); the inputs are freed; the operator is materialised; with an ORDER BY the
//              ordering index is made current (DISTINCT or not: the order asked for is kept).
// Columns outside the projection that the operator above reads (un-hidden when it bound them)
// and ORDER BY columns outside the result are written as trailing fields that the result table's
// projection does not show; an INTO target gets the result's columns only.
// A failure in any step deletes the temporary table it made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/types/variant.h"

namespace rk {

class Cursor;
class RelationalOperator;

// Ownership: borrows the operator, which outlives it; lives for one materialisation.
class Materialiser {
public:
    explicit Materialiser(RelationalOperator& op);
    ~Materialiser();
    Materialiser(const Materialiser&) = delete;
    Materialiser& operator=(const Materialiser&) = delete;

    // All three steps; on failure the result table is closed and, when temporary, deleted.
    void run();

private:
    // One result field and the output column whose value it takes.
    struct ColumnCopy {
        int32_t column = -1;       // the operator's output column
        int32_t targetField = -1;  // the field of the result table
    };

    void prepare();
    void fill();
    void finish();
    void planCopies();
    // The current row's values into the new record: columns that trace down to a table field
    // through their links are copied field to field from that table's cursor, expressions are
    // evaluated, a column without a row behind it (an outer join's missing side) stays NULL.
    void writeRow();
    // DISTINCT: the new record's distinct fields equal those of the last record written.
    bool sameAsPrevious();
    void rememberRow();
    // DISTINCT: the unique index already holds a record with the new record's key.
    bool inUniqueIndex();

    RelationalOperator& m_op;
    // The result's columns: the shown ones, then ORDER BY columns the result keeps unshown.
    std::vector<int32_t> m_columns;
    size_t m_shownCount = 0;
    std::vector<ColumnCopy> m_copies;
    Cursor* m_target = nullptr;
    MemoryBlock m_record;
    MemoryBlock m_scratch;
    std::string m_uniqueIndex;
    std::vector<int32_t> m_distinctFields;
    std::vector<Variant> m_previous;
    bool m_havePrevious = false;
};

}  // namespace rk
