// TableCursor: what a table needs to know of one cursor open on it, and the state it moves.
//
// The cursor lives in a layer above the tables; it owns a CursorState and answers the questions
// only its session can answer. The table data reads the state (the session, options, record
// buffers) and moves it: position, BOF / EOF, bitmap, index position cache. Invariants the table
// data keeps: after a move that found a record, `position` names it and neither bof nor eof is
// set; after a move that found nothing, the state is as it was before; `recordBuffer` is never
// resized (it is the caller's block) and holds at least the table's memory record size.
//
// The search state restricts the cursor: a key range over its index, the text filter, the SQL
// filter, a record-accept callback and a DISTINCT mode. The cursor sets them (the expressions
// bound to itself, the range keys in its own buffers, all kept alive and unchanged while set) and
// clears the bitmap whenever it changes one of them; the table's search reads them (table_search.h).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/storage/record_id.h"
#include "engine/storage/table_locks_file.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_index.h"

namespace rk {

class Expression;

// Accepts or refuses a record of the table: a copy of it (valid for the call only) and its position.
using RecordFilterCallback = std::function<bool(std::span<const uint8_t> record, const RecordId& position)>;

// One end of a cursor's key range over its index.
struct KeyRangeEnd {
    // A key buffer of the cursor (a record image holding the key fields); empty: no such end.
    std::span<const uint8_t> key;
    // The start excludes keys equal to it (greater only), the end likewise (less only).
    bool exclusive = false;
    // Leading index fields compared; 0 = every field of the index.
    int32_t fieldCount = 0;

    bool present() const { return !key.empty(); }
};

struct CursorState {
    // Where the cursor is: a record, or before the first / after the last.
    RecordId position{};
    bool bof = true;
    bool eof = false;
    // The object id of the cursor's index; -1 for the physical order.
    int32_t indexId = -1;

    // The record image every record operation reads or writes (the caller's block), and the
    // record as read before editing (for updates).
    std::span<uint8_t> recordBuffer;
    std::span<const uint8_t> oldRecord;

    // Options set by the cursor's creator.
    bool exclusive = false;
    bool disableTempFiles = false;
    bool temporaryTable = false;
    bool repairOnOpen = false;
    // Writes leave the session's changes unapplied, to be applied or dropped together.
    bool batchMode = false;

    // Set while the cursor holds the table lock it took when it was added to the table.
    bool holdsTableLock = false;
    TableLockKind heldTableLock = TableLockKind::Open;

    RecordBitmap bitmap;
    IndexPositionCache positionCache;

    // --- Search state (see above) ---
    KeyRangeEnd rangeStart;
    KeyRangeEnd rangeEnd;
    // Bytes of the cursor's key buffers that a range condition compares (0: the whole buffer).
    int32_t keyBufferSize = 0;
    // Bound to the cursor, not owned; null when not set.
    Expression* filter = nullptr;
    Expression* sqlFilter = nullptr;
    RecordFilterCallback filterCallback;
    // Above 0: one record per distinct key over that many leading fields of the cursor's index.
    int32_t distinctFieldCount = 0;
    // A working record of the DISTINCT moves, sized by the table.
    std::vector<uint8_t> scratchBuffer;

    // A cursor with a filter, an SQL filter, a callback, a range end or a DISTINCT mode: its moves
    // skip the records that do not pass.
    bool restricted() const {
        return filter != nullptr || sqlFilter != nullptr || static_cast<bool>(filterCallback) || rangeStart.present() ||
               rangeEnd.present() || distinctFieldCount > 0;
    }
};

class TableCursor {
public:
    virtual ~TableCursor() = default;

    virtual CursorState& state() = 0;
    virtual int32_t sessionId() const = 0;
    virtual bool inTransaction() const = 0;
    // The last autoincrement values of the cursor's session.
    virtual SessionSequences& sequences() = 0;

    bool restricted() { return state().restricted(); }
};

}  // namespace rk
