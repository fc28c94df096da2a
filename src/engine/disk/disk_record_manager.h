// DiskRecordManager: the records of a disk table, in record pages of the database file.
//
// Which pages belong to the table is kept by its record page index (page -> records on it), so
// that a page with a free slot is found without reading pages. A record page holds the table's
// stored records (record_page.h); a record's id is (page, slot). All page work happens in the
// caller's session: nothing reaches the file before that session commits.
//
// Invariants: the index counts exactly the records of each page it lists, and lists no page
// without records; RecordCount is the sum of its counters (RecordPageIndex::checkRecordCount
// verifies it). A record id from outside (a bookmark, an index entry) is honoured only on a page
// that belongs to the table (recordPageBelongsToTable): a stale id never returns another table's
// record.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/storage/page_manager.h"
#include "engine/storage/record_page.h"
#include "engine/table/page_index.h"
#include "engine/table/record_format.h"
#include "engine/table/record_manager.h"

namespace rk {

// How pages are judged to belong to the table (see recordPageBelongsToTable).
struct RecordOwnership {
    int32_t tableId = 0;
    bool repairMode = false;
    double fileVersion = 5.12;
};

// One per open disk table; does not own the page manager or the record format. Not thread-safe:
// the database's lock admits one caller.
class DiskRecordManager final : public RecordManager {
public:
    // Throws 20174 when a stored record does not fit a page.
    DiskRecordManager(PageManager& pages, const RecordFormat& format, const RecordOwnership& ownership,
                      PageNo indexRoot = kNoPage);

    const RecordPageLayout& layout() const { return m_layout; }
    RecordPageIndex& pageIndex() { return m_index; }
    // A new empty record page index (a new table); returns its root.
    PageNo createPageIndex(int32_t session);

    void emptyTable(int32_t session) override;
    bool insertRecord(int32_t session, std::span<const uint8_t> record, RecordId& id) override;
    bool updateRecord(int32_t session, std::span<const uint8_t> record, const RecordId& id) override;
    bool deleteRecord(int32_t session, RecordId& id) override;
    void getRecord(int32_t session, NavigationRequest& request) override;
    // RecordCount div 2, whatever the record: a cheap middle for scrolling.
    int64_t approxRecordNo(int32_t session, const RecordId& id) override;

    // The id of record number `number` (from 1) in page-index order. Throws 20113 past the end.
    RecordId recordByNumber(int32_t session, int64_t number);
    // The number (from 1) of a record; -1 when it is not the table's.
    int64_t recordNumber(int32_t session, const RecordId& id);
    // Frees every record page and the index's own pages.
    void dropTable(int32_t session);
    // Repair: indexes afresh every page of the file that holds this table's records and that
    // `pageInUse` says is allocated; RecordCount becomes what they hold.
    void rebuildPageIndex(int32_t session, const std::function<bool(PageNo)>& pageInUse);
    // Repair: reads every indexed page; throws 20292 (with the records found and RecordCount)
    // unless each is a record page of this table holding exactly the records its counter says. A
    // page that cannot be read holds none.
    void checkPages(int32_t session);

    // The counters as the table's most-updated data keeps them: ChangeCount (int32) then
    // RecordCount (int32), little-endian.
    static constexpr int kCountersSize = 8;
    void saveCounters(uint8_t* target) const;
    void loadCounters(const uint8_t* source);
    // The counters as another process committed them (RecordCount as stored: 32 bits).
    void setCounters(int32_t changeCount, int64_t recordCount) {
        m_changeCount = changeCount;
        m_recordCount = recordCount;
    }

private:
    // Whether the page is among the session's changes or in the shared cache of a file that
    // this process alone changes (not shared with other processes).
    bool heldInMemory(int32_t session, PageNo pageNo) const;
    // The page of `id` when it is a record page of this table; an empty guard otherwise.
    PageGuard ownPage(int32_t session, PageNo pageNo, uint16_t type);
    bool belongs(const Page& page) const;
    // Copies the record in `slot` of `page` to the request's buffer and marks it found.
    void found(Page& page, int slot, NavigationRequest& request);
    // The first record of the first page (in index order) from `path` on that belongs.
    bool firstFrom(int32_t session, KeyPath& path, bool forward, NavigationRequest& request);

    PageManager& m_pages;
    const RecordFormat& m_format;
    RecordOwnership m_ownership;
    RecordPageLayout m_layout;
    RecordPageIndex m_index;
    std::vector<uint8_t> m_scratch;
};

}  // namespace rk
