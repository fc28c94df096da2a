// Where the free-space bitmap pages of a database file sit, and how their bits are read.
//
// Two kinds of bitmap pages live inside the file. A PFS page starts every run of PagesPerPFS =
// 8 × (page data size) pages and holds one bit per page of its run (bit i of byte i / 8, least
// significant first: 1 in use, 0 free); its own bit is set. An EAM page starts every run of
// PagesPerEAM = ExtentsPerEAM × ExtentPageCount pages, where ExtentsPerEAM = 4 × (page data
// size), or sits on the page after that start when the start is a PFS page; it holds two bits per
// extent of ExtentPageCount pages (bits 2x and 2x+1 of byte x / 4): 0 all free, 1 partly used,
// 3 all used. Pages past the end of the file count as free. docs/page_format.md shows the bytes.
//
// This header is the one place that decodes these bits: the free-space manager that changes them
// and the checker that verifies them both read them here.
#pragma once

#include <cstdint>

namespace rk {

// Extent codes of an EAM page.
enum class ExtentCode : uint8_t { Free = 0, PartlyUsed = 1, Full = 3 };

// The positions of the bitmap pages of a file with a given page data size and extent size.
struct BitmapLayout {
    BitmapLayout(int32_t pageDataSize, int32_t extentPageCount)
        : dataSize(pageDataSize),
          extentPageCount(extentPageCount),
          pagesPerPfs(int64_t{8} * pageDataSize),
          extentsPerEam(int64_t{4} * pageDataSize),
          pagesPerEam(extentsPerEam * extentPageCount) {}

    int32_t dataSize;
    int32_t extentPageCount;
    int64_t pagesPerPfs;
    int64_t extentsPerEam;
    int64_t pagesPerEam;

    // Page numbers of PFS page `index` and EAM page `index`.
    int64_t pfsPageNo(int64_t index) const { return index * pagesPerPfs; }
    int64_t eamPageNo(int64_t index) const {
        const int64_t start = index * pagesPerEam;
        return start % pagesPerPfs == 0 ? start + 1 : start;
    }
    // The PFS page whose map holds `pageNo`, and the bit of `pageNo` in it.
    int64_t pfsPageOf(int64_t pageNo) const { return pfsPageNo(pageNo / pagesPerPfs); }
    int64_t pfsOffsetOf(int64_t pageNo) const { return pageNo % pagesPerPfs; }
    // The EAM page whose map holds `extent`, and the extent's place in it.
    int64_t eamPageOf(int64_t extent) const { return eamPageNo(extent / extentsPerEam); }
    int64_t eamOffsetOf(int64_t extent) const { return extent % extentsPerEam; }
    int64_t extentOf(int64_t pageNo) const { return pageNo / extentPageCount; }
    int64_t firstPageOf(int64_t extent) const { return extent * extentPageCount; }

    // True for PFS and EAM page positions.
    bool isSystemPage(int64_t pageNo) const {
        if (pageNo < 0)
            return false;
        if (pageNo % pagesPerPfs == 0 || pageNo % pagesPerEam == 0)
            return true;
        return (pageNo - 1) % pagesPerPfs == 0 && (pageNo - 1) % pagesPerEam == 0;
    }
};

// Bits of a PFS map and codes of an EAM map; `map` is the page's data area (behind the header),
// `offset` the place in the map as BitmapLayout gives it.
namespace bitmap {

inline bool pageBit(const uint8_t* map, int64_t offset) {
    return (map[offset / 8] >> (offset % 8)) & 1;
}
inline void setPageBit(uint8_t* map, int64_t offset, bool used) {
    const auto mask = static_cast<uint8_t>(1 << (offset % 8));
    map[offset / 8] = static_cast<uint8_t>(used ? map[offset / 8] | mask : map[offset / 8] & ~mask);
}
// The byte of the map that holds `offset` (for writing back only what changed).
inline int64_t pageBitByte(int64_t offset) {
    return offset / 8;
}

inline uint8_t extentCode(const uint8_t* map, int64_t offset) {
    return static_cast<uint8_t>((map[offset / 4] >> (2 * (offset % 4))) & 3);
}
inline void setExtentCode(uint8_t* map, int64_t offset, ExtentCode code) {
    const int shift = static_cast<int>(2 * (offset % 4));
    map[offset / 4] = static_cast<uint8_t>((map[offset / 4] & ~(3 << shift)) | (static_cast<uint8_t>(code) << shift));
}
inline int64_t extentCodeByte(int64_t offset) {
    return offset / 4;
}
// An extent with a free page: its code has the high bit clear.
inline bool extentHasFreePage(uint8_t code) {
    return (code & 2) == 0;
}
// The code of an extent with `used` pages in use out of `pages`.
inline ExtentCode codeFor(int64_t used, int64_t pages) {
    return used == 0 ? ExtentCode::Free : (used == pages ? ExtentCode::Full : ExtentCode::PartlyUsed);
}

}  // namespace bitmap
}  // namespace rk
