// TableCursor: what a table needs to know of one cursor open on it, and the state it moves.
//
// The cursor lives in a layer above the tables; it owns a CursorState and answers the questions
// only its session can answer. The table data reads the state (the session, options, record
// buffers) and moves it: position, BOF / EOF, bitmap, index position cache. Invariants the table
// data keeps: after a move that found a record, `position` names it and neither bof nor eof is
// set; after a move that found nothing, the state is as it was before; `recordBuffer` is never
// resized (it is the caller's block) and holds at least the table's memory record size.
#pragma once

#include <cstdint>
#include <span>

#include "engine/storage/record_id.h"
#include "engine/storage/table_locks_file.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_index.h"

namespace rk {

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
};

class TableCursor {
public:
    virtual ~TableCursor() = default;

    virtual CursorState& state() = 0;
    virtual int32_t sessionId() const = 0;
    virtual bool inTransaction() const = 0;
    // The last autoincrement values of the cursor's session.
    virtual SessionSequences& sequences() = 0;

    // A cursor with a range, a filter or a DISTINCT mode is restricted: moves skip the records
    // that do not pass.
    virtual bool restricted() const { return false; }
    virtual bool passesRestrictions(std::span<const uint8_t> record) {
        (void)record;
        return true;
    }
};

}  // namespace rk
