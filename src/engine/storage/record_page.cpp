/*
 * Reads and changes one record page through its slot-use bitmap. forRecordSize works out how many
 * fixed-size slots fit, and the constructor checks that layout against the page. Every other
 * method tests or flips bitmap bits, then copies RecordSize bytes into or out of a slot. The scans
 * (next, prior, by index, counts) read only the bitmap, never the slot contents, and changes only
 * mark the page dirty.
 */
#include "engine/storage/record_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/base/exception.h"

namespace rk {

// Each record costs recordSize bytes plus 1/8 byte of bitmap, and one byte is held back. With
// recordSize 100 and pageDataSize 4000, 3999 / 100.125 = 39.94 truncates to 39 records, giving a
// 5-byte bitmap and 3905 bytes in use.
RecordPageLayout RecordPageLayout::forRecordSize(int recordSize, int pageDataSize) {
    RecordPageLayout layout;
    layout.recordSize = recordSize;
    if (recordSize > 0 && pageDataSize > 1) {
        layout.recordsPerPage = static_cast<int>((pageDataSize - 1) / (recordSize + 0.125));
    }
    if (layout.recordsPerPage <= 0)
        throw Exception(error::kRecordTooLargeForPage);
    layout.bitmapSize = (layout.recordsPerPage + 7) / 8;
    return layout;
}

bool recordPageBelongsToTable(const Page& page, int32_t tableId, bool repairMode, double fileVersion) {
    // Repair mode and older files skip every header check, so any page is taken as the table's.
    if (repairMode || fileVersion < 2.99)
        return true;
    return page.stamp() <= kStampWrapLimit && page.pageType() == static_cast<uint16_t>(PageType::TableRecord) &&
           page.tableId() == tableId;
}

RecordPage::RecordPage(Page& page, const RecordPageLayout& layout) : m_page(page), m_layout(layout) {
    // Computed in 64 bits so that recordsPerPage times recordSize cannot overflow int. The bitmap
    // size must also match the rounding forRecordSize uses.
    const int64_t needed = int64_t{layout.recordsPerPage} * layout.recordSize + layout.bitmapSize;
    if (layout.recordsPerPage <= 0 || layout.recordSize <= 0 || needed > page.dataSize() ||
        layout.bitmapSize != (layout.recordsPerPage + 7) / 8) {
        throw Exception(error::kInvalidRecordsPerPage);
    }
}

bool RecordPage::inUse(int slot) const {
    // Slots outside 0..n-1 read as empty, which is how updateRecord, readRecord and deleteRecord
    // refuse them.
    if (slot < 0 || slot >= m_layout.recordsPerPage)
        return false;
    return (m_page.data()[slot / 8] >> (slot % 8)) & 1;
}

void RecordPage::setInUse(int slot, bool used) {
    uint8_t& byte = m_page.data()[slot / 8];
    const auto bit = static_cast<uint8_t>(1u << (slot % 8));
    byte = used ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
    m_page.setDirty(true);
}

std::optional<int> RecordPage::findFreeSlot() const {
    const uint8_t* bitmap = m_page.data();
    for (int byte = 0; byte < m_layout.bitmapSize; ++byte) {
        if (bitmap[byte] == 0xFF)
            continue;
        // countr_one counts the low set bits, so the lowest clear bit is the first free slot. With
        // n = 39 and byte 4 = 0x7F, that gives slot 39, which lies past the page's slots, so the
        // answer is nothing.
        const int slot = byte * 8 + std::countr_one(bitmap[byte]);
        return slot < m_layout.recordsPerPage ? std::optional<int>(slot) : std::nullopt;
    }
    return std::nullopt;
}

int RecordPage::countBefore(int slot) const {
    // Clamping lets countRecords pass n itself. Whole bytes are counted first, then the low slot %
    // 8 bits of the next byte, so slot 11 counts byte 0 and bits 8 to 10.
    slot = std::clamp(slot, 0, m_layout.recordsPerPage);
    const uint8_t* bitmap = m_page.data();
    int count = 0;
    for (int byte = 0; byte < slot / 8; ++byte)
        count += std::popcount(bitmap[byte]);
    if (slot % 8 != 0)
        count += std::popcount(static_cast<uint8_t>(bitmap[slot / 8] & ((1u << (slot % 8)) - 1)));
    return count;
}

int RecordPage::countRecords() const {
    return countBefore(m_layout.recordsPerPage);
}

RecordId RecordPage::addRecord(const uint8_t* image) {
    const std::optional<int> slot = findFreeSlot();
    if (!slot)
        throw Exception(error::kRecordPageFull);
    std::memcpy(slotData(*slot), image, static_cast<size_t>(m_layout.recordSize));
    setInUse(*slot, true);
    return RecordId{m_page.pageNo(), static_cast<uint16_t>(*slot)};
}

bool RecordPage::updateRecord(int slot, const uint8_t* image) {
    if (!inUse(slot))
        return false;
    std::memcpy(slotData(slot), image, static_cast<size_t>(m_layout.recordSize));
    m_page.setDirty(true);
    return true;
}

bool RecordPage::readRecord(int slot, uint8_t* image) const {
    if (!inUse(slot))
        return false;
    std::memcpy(image, slotData(slot), static_cast<size_t>(m_layout.recordSize));
    return true;
}

bool RecordPage::deleteRecord(int slot) {
    if (!inUse(slot))
        return false;
    setInUse(slot, false);
    return true;
}

std::optional<int> RecordPage::nextRecord(int slot) const {
    // max lets -1 mean the start, as firstRecord uses it.
    for (int next = std::max(slot + 1, 0); next < m_layout.recordsPerPage; ++next) {
        if (inUse(next))
            return next;
    }
    return std::nullopt;
}

std::optional<int> RecordPage::priorRecord(int slot) const {
    // min lets n mean the end, as lastRecord uses it.
    for (int prior = std::min(slot, m_layout.recordsPerPage) - 1; prior >= 0; --prior) {
        if (inUse(prior))
            return prior;
    }
    return std::nullopt;
}

int RecordPage::firstRecord() const {
    if (const std::optional<int> slot = nextRecord(-1))
        return *slot;
    throw Exception(error::kFirstRecordNotFound, m_page.pageNo(), countRecords());
}

int RecordPage::lastRecord() const {
    if (const std::optional<int> slot = priorRecord(m_layout.recordsPerPage))
        return *slot;
    throw Exception(error::kLastRecordNotFound);
}

int RecordPage::recordByIndex(int k) const {
    if (k >= 0) {
        for (int slot = 0, seen = 0; slot < m_layout.recordsPerPage; ++slot) {
            // seen is compared before it is incremented, so k = 0 gives the first used slot.
            if (inUse(slot) && seen++ == k)
                return slot;
        }
    }
    throw Exception(error::kRecordByIndexNotFound);
}

}  // namespace rk
