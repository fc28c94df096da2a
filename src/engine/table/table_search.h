// TableSearch: one search of a table for a restricted cursor, from its conditions to the records
// that meet them.
//
// Everything that restricts the search becomes a ScanSearchCondition, in this order: a key search
// on the cursor's index, an extra expression (a location's condition), the cursor's filter and SQL
// filter, the two ends of its key range, and, when the cursor stands on a record in DISTINCT mode,
// a condition past the current record's key over the DISTINCT fields. The expressions then add
// index conditions for their conjuncts that an index can answer, extended column by column over
// indexes of several columns.
//
// Normalising takes the index conditions index by index and merges each with the ones kept for
// its index (scan_merge.h): a contradiction ends the search at once, before any record or index
// page is read. The plan then picks at most one range of one index: the only index condition when
// it is on the cursor's index, at once and without an estimate (no scan of that order can be
// cheaper); an equality on a one-column unique, primary or autoincrement index; otherwise the
// cheapest by its estimated entries (entry size, record size, page data size). These last two
// must also beat a plain scan from the cursor's position. Conditions made from
// expressions that were not chosen are dropped; the conjuncts the chosen ones answer are marked
// covered for the search's life, so that they are not evaluated again.
//
// Each candidate record is then checked: every index condition not used as a bound by its key,
// every expression not covered, then the cursor's callback with a copy of the record. A record is
// read only when one of these needs more than the index key.
//
// Ownership: a search borrows the table and the cursor for its life and runs under the table's
// lock; it leaves the cursor's state alone (the caller moves it). Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/expr/scan_search_condition.h"
#include "engine/table/key_path.h"
#include "engine/table/record_index.h"
#include "engine/table/table_cursor.h"

namespace rk {

class TableData;

// What one search looks for.
struct SearchOptions {
    bool forward = true;
    // From the first (last) record of the cursor's order rather than from its position.
    bool restart = false;
    // The condition of a location (bound to the cursor), or null.
    Expression* extra = nullptr;
    // A key search on the cursor's index, or null.
    const ScanSearchCondition* keySearch = nullptr;
    // Walk the cursor's own order (its index, or the physical order) whatever range is cheaper.
    bool ownOrder = false;
};

// Where the chosen range of a plan lies.
enum class RangeKind : uint8_t { None, CursorIndex, OtherIndex };

class TableSearch {
public:
    TableSearch(TableData& table, TableCursor& cursor, const SearchOptions& options);
    // Unmarks the covered conjuncts and hands the expressions back to the cursor's record.
    ~TableSearch();
    TableSearch(const TableSearch&) = delete;
    TableSearch& operator=(const TableSearch&) = delete;

    // Normalising proved that no record can meet the conditions.
    bool nothingToFind() const { return m_empty; }
    // The conditions after normalising and planning (index conditions first, then the
    // expressions), and the plan's range.
    const ScanSearchConditionArray& conditions() const { return m_conditions; }
    RangeKind rangeKind() const { return m_rangeKind; }
    int32_t rangeIndexId() const { return m_rangeIndexId; }
    const ScanSearchCondition* lowerBound() const { return m_lower; }
    const ScanSearchCondition* upperBound() const { return m_upper; }
    // Whether accepting a record takes nothing but its index key.
    bool keyOnly() const { return !m_needRecord; }

    // The accepted record next to the cursor's position in the search's direction (the first or
    // last when restarting). Throws 10386 / 10387 when a range of another index is walked and the
    // cursor's record cannot be read to order the candidates.
    std::optional<RecordId> findNext();
    // Every accepted record, in the cursor's order when `ownOrder` was asked for (else in the
    // order of the walk), until `visit` returns false. `path` is the record's path in the cursor's
    // index when the walk goes through it, else null. With `thinDistinct` (and a walk of the
    // cursor's index) only the first record of each run of equal keys over the DISTINCT fields
    // counts. Answers whether the walk went to the end.
    bool forEach(const std::function<bool(const RecordId& id, const KeyPath* path)>& visit, bool thinDistinct = false);

    // The record `id` when the search has read it last (the one findNext() found, unless it
    // took no more than the key), else empty. Valid until the search reads again.
    std::span<const uint8_t> recordRead(const RecordId& id) const {
        return m_readId && *m_readId == id ? std::span<const uint8_t>(m_record) : std::span<const uint8_t>();
    }

private:
    using Visitor = std::function<bool(const RecordId& id, const KeyPath* path)>;

    void collect();
    void addIndexConditions();
    bool normalise();
    void plan();
    double rangeCost(const std::vector<const ScanSearchCondition*>& group, bool& chosenRecordsNeeded);
    void applyPlan(const std::vector<const ScanSearchCondition*>& chosen);
    void markCovered(bool covered);

    // A candidate from a walk: its stored key in the walked index (or null), its record when the
    // walk read it (or empty). Reads the record when the checks need it.
    bool candidate(const RecordId& id, const uint8_t* key, std::span<const uint8_t> record);
    bool checkRecord(const RecordId& id, std::span<const uint8_t> record);

    RecordIndex& indexOf(int32_t indexId, const ErrorDef& missing);
    std::optional<RangeBound> boundOf(const ScanSearchCondition* condition, bool lower) const;
    int32_t fieldCountOf(const ScanSearchCondition& condition) const;
    // The cursor's position in `index`, for walks that start after it; empty when the walk
    // starts at the range's beginning.
    std::optional<KeyPath> positionIn(RecordIndex& index);
    bool readCurrent(std::vector<uint8_t>& record);

    bool walkOwnOrder(const Visitor& visit);
    bool walkRange(bool fromPosition, const Visitor& visit);
    std::optional<RecordId> nearestInOtherRange();

    TableData& m_table;
    TableCursor& m_cursor;
    CursorState& m_state;
    SearchOptions m_options;
    int32_t m_sessionId;
    bool m_restart;
    bool m_empty = false;
    bool m_needRecord = false;

    ScanSearchConditionArray m_conditions;
    std::vector<Expression*> m_expressions;
    std::vector<ExprNode*> m_covered;
    RangeKind m_rangeKind = RangeKind::None;
    int32_t m_rangeIndexId = -1;
    const ScanSearchCondition* m_lower = nullptr;
    const ScanSearchCondition* m_upper = nullptr;
    // Index conditions checked on each record, and the bounds whose NULL keys must be refused.
    std::vector<const ScanSearchCondition*> m_indexChecks;
    std::vector<const ScanSearchCondition*> m_nullChecks;
    std::vector<Expression*> m_expressionChecks;

    std::vector<uint8_t> m_record;
    // The record m_record holds, when it holds one.
    std::optional<RecordId> m_readId;
    std::vector<uint8_t> m_current;
    std::vector<uint8_t> m_copy;
};

}  // namespace rk
