// RecordManager: where a table keeps its records, behind one protocol for every kind of table
// (records on disk pages, in memory, in a temporary file).
//
// A record is a byte image of the manager's record size; the manager gives it a RecordId when it
// is inserted and finds it again by that id. Every insert, update and delete advances the
// change count, which bitmaps and temporary indexes compare against to know they are stale.
// Navigation moves from a record id to the next or prior record in the manager's own (physical)
// order, or to the first or last record.
#pragma once

#include <cstdint>
#include <span>

#include "engine/storage/record_id.h"

namespace rk {

enum class NavigationDirection : uint8_t { Current = 0, Next = 1, Prior = 2 };
enum class NavigationResult : uint8_t { Found = 0, BeforeFirst = 1, AfterLast = 2, NotFound = 3 };

// A cursor's request to move; on Found `recordId` is the record reached and its image is copied
// to `buffer` when one is given, and goFirst / goLast are cleared.
struct NavigationRequest {
    NavigationDirection direction = NavigationDirection::Next;
    RecordId recordId{};
    std::span<uint8_t> buffer;
    bool goFirst = false;
    bool goLast = false;
    NavigationResult result = NavigationResult::NotFound;
};

class RecordManager {
public:
    virtual ~RecordManager() = default;

    virtual void emptyTable(int32_t session) = 0;
    // Stores a new record; false (and nothing changed) when it cannot.
    virtual bool insertRecord(int32_t session, std::span<const uint8_t> record, RecordId& id) = 0;
    // False when there is no such record.
    virtual bool updateRecord(int32_t session, std::span<const uint8_t> record, const RecordId& id) = 0;
    // False when there is no such record; a manager may move `id` to where the cursor should go.
    virtual bool deleteRecord(int32_t session, RecordId& id) = 0;
    virtual void getRecord(int32_t session, NavigationRequest& request) = 0;
    virtual int compareRecordIds(const RecordId& a, const RecordId& b) const { return rk::compareRecordIds(a, b); }
    // Whether the physical order is the order of the record ids themselves (page number, then
    // item number), as index entries of equal keys are ordered.
    virtual bool idsFollowPhysicalOrder() const { return true; }
    // A 1-based position near the record's, for scrolling; -1 when it is not in the table.
    virtual int64_t approxRecordNo(int32_t session, const RecordId& id) = 0;

    int64_t recordCount() const { return m_recordCount; }
    int32_t changeCount() const { return m_changeCount; }

protected:
    int64_t m_recordCount = 0;
    int32_t m_changeCount = 0;
};

}  // namespace rk
