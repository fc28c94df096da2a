// RecordId: the 6-byte address of a record in a table (its record page and its item number in
// that page), as record indexes store it in their leaf entries.
#pragma once

#include <cstdint>

#include "engine/base/byte_order.h"
#include "engine/storage/page_no.h"

namespace rk {

struct RecordId {
    static constexpr int kSize = 6;

    PageNo pageNo = kNoPage;
    uint16_t itemNo = 0;

    bool operator==(const RecordId&) const = default;

    // Little-endian: the page number (signed 32-bit), then the item number (unsigned 16-bit).
    static RecordId load(const uint8_t* bytes) { return {loadLE<int32_t>(bytes), loadLE<uint16_t>(bytes + 4)}; }
    void store(uint8_t* bytes) const {
        storeLE<int32_t>(bytes, pageNo);
        storeLE<uint16_t>(bytes + 4, itemNo);
    }
};

// Orders by page number (signed), then item number.
inline int compareRecordIds(const RecordId& a, const RecordId& b) {
    if (a.pageNo != b.pageNo)
        return a.pageNo < b.pageNo ? -1 : 1;
    if (a.itemNo != b.itemNo)
        return a.itemNo < b.itemNo ? -1 : 1;
    return 0;
}

}  // namespace rk
