// The address of a record: the record page it lives on and its slot on that page.
//
// Stored form, 6 bytes little-endian: page number (int32) at 0, item number (uint16) at 4.
// Record ids are ordered by page number (signed), then item number.
#pragma once

#include <compare>
#include <cstdint>

#include "engine/base/byte_order.h"
#include "engine/storage/page_no.h"

namespace rk {

struct RecordId {
    static constexpr int kStoredSize = 6;

    PageNo pageNo = kNoPage;
    uint16_t itemNo = 0;

    friend constexpr auto operator<=>(const RecordId&, const RecordId&) = default;

    void store(void* target) const {
        auto* bytes = static_cast<uint8_t*>(target);
        storeLE<int32_t>(bytes, pageNo);
        storeLE<uint16_t>(bytes + 4, itemNo);
    }
    static RecordId load(const void* source) {
        const auto* bytes = static_cast<const uint8_t*>(source);
        return RecordId{loadLE<int32_t>(bytes), loadLE<uint16_t>(bytes + 4)};
    }
};

// -1, 0 or 1 as `a` sorts before, with or after `b`.
constexpr int compareRecordIds(const RecordId& a, const RecordId& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace rk
