/*
 * Keeps a disk table's records in record pages and uses the record page index to find a page with
 * a free slot and to walk pages in order. Each record passes through the format and one shared
 * scratch buffer on its way to and from disk. Any id that comes from outside is checked through
 * ownPage, which rejects page numbers beyond the file and pages of other tables. Insert, update
 * and delete keep RecordCount and ChangeCount, which are saved as two little-endian int32 values.
 * getRecord moves within a page first and moves to a neighbouring index entry only when the page
 * runs out.
 */
#include "engine/disk/disk_record_manager.h"

#include <algorithm>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {
namespace {

constexpr uint16_t kRecordPageType = static_cast<uint16_t>(PageType::TableRecord);

}  // namespace

DiskRecordManager::DiskRecordManager(PageManager& pages, const RecordFormat& format, const RecordOwnership& ownership,
                                     PageNo indexRoot)
    : m_pages(pages),
      m_format(format),
      m_ownership(ownership),
      m_layout(RecordPageLayout::forRecordSize(format.diskRecordSize(), pages.pageDataSize())),
      m_index(pages, m_layout.recordsPerPage, indexRoot),
      m_scratch(static_cast<size_t>(format.diskRecordSize())) {}

PageNo DiskRecordManager::createPageIndex(int32_t session) {
    return m_index.createRoot(session);
}

bool DiskRecordManager::belongs(const Page& page) const {
    return recordPageBelongsToTable(page, m_ownership.tableId, m_ownership.repairMode, m_ownership.fileVersion);
}

bool DiskRecordManager::heldInMemory(int32_t session, PageNo pageNo) const {
    // In a shared file another process may have grown or shrunk it, so nothing held in memory
    // replaces asking for the page count.
    if (m_pages.multiUser())
        return false;
    const SessionPages* changes = m_pages.session(session);
    return m_pages.cache().find(pageNo) != nullptr || (changes != nullptr && changes->dirtyPages.find(pageNo));
}

PageGuard DiskRecordManager::ownPage(int32_t session, PageNo pageNo, uint16_t type) {
    // A number from outside may name no page of the file at all. Asking the file for its page
    // count takes a lock and a read of its header; a page the manager holds is a page of the file
    // when no other process changes it, so the count is asked only for the others.
    if (pageNo <= 0 || (!heldInMemory(session, pageNo) && pageNo >= m_pages.getPageCount()))
        return {};
    PageGuard page = m_pages.getPage(session, pageNo, true, type);
    // A page of another table yields an empty guard instead of an exception, so callers report
    // "not found".
    if (!belongs(*page))
        return {};
    return page;
}

void DiskRecordManager::emptyTable(int32_t session) {
    // Only pages the index lists are freed. ChangeCount is reset along with RecordCount.
    for (PageNo pageNo : m_index.indexedPages(session))
        m_pages.removePage(session, pageNo);
    m_index.empty(session);
    m_recordCount = 0;
    m_changeCount = 0;
}

void DiskRecordManager::dropTable(int32_t session) {
    emptyTable(session);
    m_index.drop(session);
}

bool DiskRecordManager::insertRecord(int32_t session, std::span<const uint8_t> record, RecordId& id) {
    // Any engine Exception from conversion, page search or the add becomes false; the counters and
    // `id` change only after success.
    try {
        m_format.memoryToDisk(record, m_scratch);
        const PageNo withRoom = m_index.findPageWithRoom(session, 1);
        PageGuard page;
        if (withRoom == kNoPage) {
            page = m_pages.addPage(session, PageType::TableRecord);
            // A new page is stamped with the table id and marked dirty before the record goes in,
            // so the ownership checks accept it later.
            page->setTableId(m_ownership.tableId);
            page->setDirty(true);
        } else {
            page = m_pages.getPage(session, withRoom, true, kRecordPageType);
        }
        const RecordId added = RecordPage(*page, m_layout).addRecord(m_scratch.data());
        // The counter raised is the one for the page that actually took the record.
        m_index.addToPage(session, added.pageNo, 1);
        id = added;
    } catch (const Exception&) {
        return false;
    }
    ++m_recordCount;
    ++m_changeCount;
    return true;
}

bool DiskRecordManager::updateRecord(int32_t session, std::span<const uint8_t> record, const RecordId& id) {
    PageGuard page = ownPage(session, id.pageNo, kRecordPageType);
    if (!page)
        return false;
    m_format.memoryToDisk(record, m_scratch);
    // When the page refuses the update, ChangeCount stays as it was.
    if (!RecordPage(*page, m_layout).updateRecord(id.itemNo, m_scratch.data()))
        return false;
    ++m_changeCount;
    return true;
}

bool DiskRecordManager::deleteRecord(int32_t session, RecordId& id) {
    int left = 0;
    {
        // The guard is scoped so the page is released before removePage frees it.
        PageGuard page = ownPage(session, id.pageNo, kRecordPageType);
        if (!page)
            return false;
        RecordPage records(*page, m_layout);
        if (!records.deleteRecord(id.itemNo))
            return false;
        left = records.countRecords();
    }
    if (left == 0)
        m_pages.removePage(session, id.pageNo);
    // The index receives the records left on the page, so its counter keeps matching the page; 0
    // goes with a page just freed.
    m_index.removeFromPage(session, id.pageNo, 0, left);
    --m_recordCount;
    ++m_changeCount;
    return true;
}

void DiskRecordManager::found(Page& page, int slot, NavigationRequest& request) {
    // An empty buffer asks only for the position: the id and result are set but no record is
    // copied.
    if (!request.buffer.empty()) {
        RecordPage(page, m_layout).readRecord(slot, m_scratch.data());
        m_format.diskToMemory(m_scratch, request.buffer);
    }
    request.recordId = RecordId{page.pageNo(), static_cast<uint16_t>(slot)};
    request.result = NavigationResult::Found;
    // Clearing goFirst/goLast makes the next request continue from this record instead of
    // restarting.
    request.goFirst = false;
    request.goLast = false;
}

bool DiskRecordManager::firstFrom(int32_t session, KeyPath& path, bool forward, NavigationRequest& request) {
    // Only the page at `path` is examined; an empty page or a foreign one gives false and leaves
    // the request as it was.
    PageGuard page = ownPage(session, m_index.pageAt(session, path), kRecordPageType);
    if (!page)
        return false;
    RecordPage records(*page, m_layout);
    if (records.countRecords() == 0)
        return false;
    found(*page, forward ? records.firstRecord() : records.lastRecord(), request);
    return true;
}

void DiskRecordManager::getRecord(int32_t session, NavigationRequest& request) {
    using D = NavigationDirection;
    using R = NavigationResult;
    // NotFound stays for every case below that finds nothing, such as goFirst with Current.
    request.result = R::NotFound;
    // An empty table answers AfterLast without reading the index.
    if (m_recordCount == 0) {
        request.result = R::AfterLast;
        return;
    }
    KeyPath path;
    if (request.goFirst) {
        if (request.direction == D::Next) {
            if (m_index.first(session, path))
                firstFrom(session, path, true, request);
        } else if (request.direction == D::Prior) {
            request.result = R::BeforeFirst;
        }
        return;
    }
    if (request.goLast) {
        if (request.direction == D::Prior) {
            if (m_index.last(session, path))
                firstFrom(session, path, false, request);
        } else if (request.direction == D::Next) {
            request.result = R::AfterLast;
        }
        return;
    }
    // For Next from (12, 3): a later used slot on page 12, say 5, gives (12, 5); otherwise the
    // page after 12 in the index supplies its first record.
    const RecordId at = request.recordId;
    switch (request.direction) {
        case D::Current: {
            PageGuard page = ownPage(session, at.pageNo, kAnyPageType);
            if (page && RecordPage(*page, m_layout).inUse(at.itemNo))
                found(*page, at.itemNo, request);
            return;
        }
        case D::Next: {
            // AfterLast is set in advance, so a foreign page or the end of the index reports the
            // end.
            request.result = R::AfterLast;
            {
                PageGuard page = ownPage(session, at.pageNo, kAnyPageType);
                if (!page)
                    return;
                if (const auto slot = RecordPage(*page, m_layout).nextRecord(at.itemNo)) {
                    found(*page, *slot, request);
                    return;
                }
            }
            if (m_index.find(session, at.pageNo, path) && m_index.next(session, path)) {
                if (!firstFrom(session, path, true, request))
                    request.result = R::AfterLast;
            }
            return;
        }
        case D::Prior: {
            bool belongsHere = false;
            {
                PageGuard page = ownPage(session, at.pageNo, kAnyPageType);
                if (page) {
                    belongsHere = true;
                    if (const auto slot = RecordPage(*page, m_layout).priorRecord(at.itemNo)) {
                        found(*page, *slot, request);
                        return;
                    }
                }
            }
            if (!belongsHere) {
                // A position on a page that is not the table's: the last record of the table.
                request.goLast = true;
                // Direction is still Prior, so the recursion takes the goLast branch and returns
                // the table's last record.
                getRecord(session, request);
                return;
            }
            request.result = R::BeforeFirst;
            if (m_index.find(session, at.pageNo, path) && m_index.prior(session, path)) {
                if (!firstFrom(session, path, false, request))
                    request.result = R::BeforeFirst;
            }
            return;
        }
    }
}

int64_t DiskRecordManager::approxRecordNo(int32_t, const RecordId&) {
    // The id is ignored, so every record gets the same answer.
    return m_recordCount / 2;
}

RecordId DiskRecordManager::recordByNumber(int32_t session, int64_t number) {
    PageNo pageNo = kNoPage;
    int32_t position = 0;
    m_index.recordAtNumber(session, number, pageNo, position);
    PageGuard page = m_pages.getPage(session, pageNo, true, kRecordPageType);
    // The index's position within the page starts at 1 and recordByIndex's starts at 0: position 1
    // is recordByIndex(0).
    const int slot = RecordPage(*page, m_layout).recordByIndex(position - 1);
    return RecordId{pageNo, static_cast<uint16_t>(slot)};
}

int64_t DiskRecordManager::recordNumber(int32_t session, const RecordId& id) {
    int before = 0;
    {
        PageGuard page = ownPage(session, id.pageNo, kAnyPageType);
        if (!page)
            return -1;
        RecordPage records(*page, m_layout);
        if (!records.inUse(id.itemNo))
            return -1;
        before = records.countBefore(id.itemNo);
    }
    // A negative counter means the index does not list the page, so the record has no number.
    if (m_index.counterOf(session, id.pageNo) < 0)
        return -1;
    // With two used slots before the record, its place in the page is 3, which the index turns
    // into a table-wide number.
    return m_index.recordNumberOf(session, id.pageNo, before + 1);
}

void DiskRecordManager::rebuildPageIndex(int32_t session, const std::function<bool(PageNo)>& pageInUse) {
    // The index and RecordCount are rebuilt from nothing; the old index's pages are freed first.
    m_index.drop(session);
    m_index.createRoot(session);
    m_recordCount = 0;
    const PageNo count = m_pages.getPageCount();
    // Page 0 is never examined.
    for (PageNo pageNo = 1; pageNo < count; ++pageNo) {
        try {
            if (!pageInUse(pageNo))
                continue;
            int records = 0;
            {
                PageGuard page = m_pages.getPage(session, pageNo, true, kRecordPageType);
                // Both the stored table id and belongs() must accept the page.
                if (page->tableId() != m_ownership.tableId || !belongs(*page))
                    continue;
                records = RecordPage(*page, m_layout).countRecords();
            }
            // Pages without records are left out, since the index lists no empty page.
            if (records > 0) {
                m_index.addToPage(session, pageNo, records);
                m_recordCount += records;
            }
        } catch (const Exception&) {
            // A page that cannot be read, or is no record page, is not the table's.
        }
    }
    // ChangeCount rises once for the whole rebuild.
    ++m_changeCount;
}

void DiskRecordManager::checkPages(int32_t session) {
    int64_t found = 0;
    bool agree = true;
    KeyPath path;
    for (bool more = m_index.first(session, path); more; more = m_index.next(session, path)) {
        const PageNo pageNo = m_index.pageAt(session, path);
        const int32_t counter = m_index.counterAt(session, path);
        // -1 stays for a page that is unreadable or not the table's; it adds 0 to the total.
        int records = -1;
        try {
            PageGuard page = m_pages.getPage(session, pageNo, true, kRecordPageType);
            if (page->tableId() == m_ownership.tableId && belongs(*page))
                records = RecordPage(*page, m_layout).countRecords();
        } catch (const Exception&) {
            // Counted as holding nothing.
        }
        if (records != counter)
            agree = false;
        found += std::max(records, 0);
    }
    // A per-page mismatch and a wrong total raise the same error, carrying the found total and
    // RecordCount.
    if (!agree || found != m_recordCount)
        throw Exception(error::kRecordPageIndexCountMismatch, found, m_recordCount);
}

void DiskRecordManager::saveCounters(uint8_t* target) const {
    storeLE<int32_t>(target, m_changeCount);
    // RecordCount is cut to 32 bits when saved.
    storeLE<int32_t>(target + 4, static_cast<int32_t>(m_recordCount));
}

void DiskRecordManager::loadCounters(const uint8_t* source) {
    m_changeCount = loadLE<int32_t>(source);
    m_recordCount = loadLE<int32_t>(source + 4);
}

}  // namespace rk
