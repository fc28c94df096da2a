// Record pages: a disk table's records, in fixed-size slots behind a slot-use bitmap.
//
// Data area of a record page (page type TableRecord; the header's TableID names the table):
//   bitmap   ceil(n / 8) bytes; bit i (byte i div 8, bit i mod 8, bit 0 the lowest) set = slot i
//            holds a record
//   slots    n slots of RecordSize bytes; slot i starts at bitmap size + i * RecordSize
// n (records per page) = trunc((PageDataSize - 1) / (RecordSize + 1/8)): each record costs its
// size and one bitmap bit, and one byte stays unused. A record is addressed by its RecordId (page
// number, slot). docs/file_format.md has the layout.
//
// Invariants: slot numbers come from outside (bookmarks, index entries, damaged pages) and are
// checked against n before use; only bits below n are ever read or set.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/storage/page.h"
#include "engine/storage/record_id.h"

namespace rk {

// The slot layout of a table's record pages.
struct RecordPageLayout {
    int recordSize = 0;
    int recordsPerPage = 0;
    int bitmapSize = 0;

    // The layout for records of `recordSize` bytes in pages of `pageDataSize` bytes. Throws 20174
    // when not one record fits.
    static RecordPageLayout forRecordSize(int recordSize, int pageDataSize);
};

// Whether a page holds records of the table with object id `tableId`: always in repair mode and in
// files older than version 2.99; otherwise the page must be a record page of that table with the
// stamp of a written page.
bool recordPageBelongsToTable(const Page& page, int32_t tableId, bool repairMode, double fileVersion);

// A view of one lent record page; does not own the page. Every change marks the page dirty.
class RecordPage {
public:
    // Throws 20140 when the layout does not fit the page's data area.
    RecordPage(Page& page, const RecordPageLayout& layout);

    PageNo pageNo() const { return m_page.pageNo(); }
    bool inUse(int slot) const;
    // The lowest free slot, or nothing when the page is full.
    std::optional<int> findFreeSlot() const;
    int countRecords() const;

    // Stores `image` (RecordSize bytes) in the lowest free slot. Throws 20141 when full.
    RecordId addRecord(const uint8_t* image);
    // False when the slot holds no record (or is past the page's slots).
    bool updateRecord(int slot, const uint8_t* image);
    bool readRecord(int slot, uint8_t* image) const;
    bool deleteRecord(int slot);

    // The first / last used slot. Throw 20143 / 20144 on an empty page.
    int firstRecord() const;
    int lastRecord() const;
    // The next used slot after / before `slot`, or nothing.
    std::optional<int> nextRecord(int slot) const;
    std::optional<int> priorRecord(int slot) const;
    // The slot of the k-th record (from 0). Throws 20146 when the page has fewer.
    int recordByIndex(int k) const;
    // The records in the slots before `slot`.
    int countBefore(int slot) const;

private:
    uint8_t* slotData(int slot) { return m_page.data() + m_layout.bitmapSize + slot * m_layout.recordSize; }
    const uint8_t* slotData(int slot) const { return m_page.data() + m_layout.bitmapSize + slot * m_layout.recordSize; }
    void setInUse(int slot, bool used);

    Page& m_page;
    RecordPageLayout m_layout;
};

}  // namespace rk
