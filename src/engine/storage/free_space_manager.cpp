#include "engine/storage/free_space_manager.h"

#include <algorithm>
#include <vector>

#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/database_header.h"
#include "engine/storage/file_store.h"
#include "engine/storage/page.h"

namespace rk {

// The bitmap pages the manager works on: read once (with a type check), changed in memory and
// written together by flush(), each with its stamp advanced. Of a page read from the file only
// the bytes from its stamp to its last changed byte are written: the bytes between them are as
// the file holds them, so the file ends up as a whole-page write would leave it.
class BitmapPages {
public:
    BitmapPages(BitmapPageFile& file, uint16_t pageSize) : m_file(file), m_pageSize(pageSize) {}

    // The page's map (its data area); throws `error` when the page is not of `type`.
    uint8_t* map(int64_t pageNo, PageType type, const ErrorDef& error) {
        if (Entry* entry = find(pageNo)) {
            checkPageType(page_header::pageType(entry->buffer.data()), type, error);
            return entry->buffer.data() + kPageHeaderSize;
        }
        MemoryBlock buffer(m_pageSize, false);
        m_file.readBitmapPage(static_cast<PageNo>(pageNo), buffer.data());
        checkPageType(page_header::pageType(buffer.data()), type, error);
        m_pages.push_back({pageNo, std::move(buffer), 0, false});
        return m_pages.back().buffer.data() + kPageHeaderSize;
    }
    // A new bitmap page of `type` with an empty map; it is written whole.
    uint8_t* create(int64_t pageNo, PageType type) {
        MemoryBlock buffer(m_pageSize, true);
        page_header::initialise(buffer.data());
        page_header::setPageType(buffer.data(), static_cast<uint16_t>(type));
        Entry* entry = find(pageNo);
        if (!entry)
            entry = &m_pages.emplace_back();
        *entry = Entry{pageNo, std::move(buffer), 0, true};
        ++m_changeCount;
        return entry->buffer.data() + kPageHeaderSize;
    }
    // Byte `mapOffset` of the map of a loaded page was changed.
    void changed(int64_t pageNo, int64_t mapOffset) {
        ++m_changeCount;
        if (Entry* entry = find(pageNo))
            entry->changedEnd = std::max(entry->changedEnd, static_cast<int>(kPageHeaderSize + mapOffset) + 1);
    }
    // Counts every change made in memory, so a caller can tell whether a failed operation got as
    // far as changing something.
    uint64_t changeCount() const { return m_changeCount; }
    bool anyChanged() const {
        return std::any_of(m_pages.begin(), m_pages.end(), [](const Entry& e) { return e.whole || e.changedEnd > 0; });
    }
    // Writes the changed pages in page order. A page is marked written only once its bytes are.
    void flush() {
        std::sort(m_pages.begin(), m_pages.end(), [](const Entry& a, const Entry& b) { return a.pageNo < b.pageNo; });
        for (auto& p : m_pages) {
            if (!p.whole && p.changedEnd == 0)
                continue;
            uint8_t* header = p.buffer.data();
            page_header::setStamp(header, page_header::nextStamp(page_header::stamp(header)));
            if (p.whole) {
                m_file.writeBitmapBytes(static_cast<PageNo>(p.pageNo), header, m_pageSize, 0);
            } else {
                const int from = page_header::kStamp;
                m_file.writeBitmapBytes(static_cast<PageNo>(p.pageNo), header + from,
                                        std::max(p.changedEnd, from + 4) - from, from);
            }
            p.whole = false;
            p.changedEnd = 0;
        }
    }
    void forget() { m_pages.clear(); }
    // Forgets the pages at `pageNo` and behind (the file ends before them).
    void forgetFrom(int64_t pageNo) {
        std::erase_if(m_pages, [&](const Entry& e) { return e.pageNo >= pageNo; });
    }

private:
    struct Entry {
        int64_t pageNo = -1;
        MemoryBlock buffer;
        int changedEnd = 0;  // one past the last changed byte of the page; 0 when unchanged
        bool whole = false;  // a new page, written whole
    };
    Entry* find(int64_t pageNo) {
        for (auto& p : m_pages) {
            if (p.pageNo == pageNo)
                return &p;
        }
        return nullptr;
    }

    BitmapPageFile& m_file;
    uint16_t m_pageSize;
    std::vector<Entry> m_pages;
    uint64_t m_changeCount = 0;
};

namespace {

constexpr int32_t kFirstGrowth = 6;

}  // namespace

FreeSpaceManager::FreeSpaceManager(BitmapPageFile& file, uint16_t pageSize, int32_t pageDataSize,
                                   int32_t extentPageCount)
    : m_file(file), m_layout(pageDataSize, extentPageCount), m_maps(std::make_unique<BitmapPages>(file, pageSize)) {}

FreeSpaceManager::~FreeSpaceManager() = default;

void FreeSpaceManager::beginOperation(bool keepPages, int32_t totalPageCount) {
    if (keepPages) {
        m_maps->forgetFrom(totalPageCount);
    } else {
        m_maps->forget();
    }
}

void FreeSpaceManager::abandon() {
    m_maps->forget();
}

void FreeSpaceManager::flush() {
    m_maps->flush();
}

bool FreeSpaceManager::hasUnwrittenChanges() const {
    return m_maps->anyChanged();
}

uint64_t FreeSpaceManager::changeCount() const {
    return m_maps->changeCount();
}

int32_t FreeSpaceManager::growBy(int32_t totalPageCount) const {
    if (totalPageCount <= 0)
        return kFirstGrowth;
    return std::max(totalPageCount / 10, m_layout.extentPageCount);
}

bool FreeSpaceManager::bit(int64_t pageNo, const ErrorDef& error) {
    return bitmap::pageBit(m_maps->map(m_layout.pfsPageOf(pageNo), PageType::PFS, error), m_layout.pfsOffsetOf(pageNo));
}

bool FreeSpaceManager::isPageUsed(PageNo pageNo, const SpaceCounts& counts) {
    if (pageNo < 0 || pageNo >= counts.totalPageCount)
        throw Exception(error::kPageNotAddressable, pageNo, counts.totalPageCount);
    if (isSystemPage(pageNo))
        return true;
    // Nothing is in use in a PFS range that starts behind the last used page.
    if (m_layout.pfsPageOf(pageNo) > counts.lastUsedPageNo)
        return false;
    return bit(pageNo, error::kAddressBitmapType);
}

void FreeSpaceManager::updateExtentCode(int64_t extent, int32_t totalPageCount) {
    const int64_t eamPage = m_layout.eamPageOf(extent);
    // An EAM page behind the end of the file is written, with its codes, when the file grows.
    if (eamPage >= totalPageCount)
        return;
    const int64_t first = m_layout.firstPageOf(extent);
    const int64_t end = first + m_layout.extentPageCount;
    // Pages past the end of the file count as free.
    bool sawFree = end > totalPageCount;
    bool sawUsed = false;
    for (int64_t p = first; p < std::min<int64_t>(end, totalPageCount) && !(sawUsed && sawFree); ++p)
        (bit(p, error::kExtentBitmapType) ? sawUsed : sawFree) = true;
    const ExtentCode code = !sawUsed ? ExtentCode::Free : (sawFree ? ExtentCode::PartlyUsed : ExtentCode::Full);
    uint8_t* map = m_maps->map(eamPage, PageType::EAM, error::kExtentBitmapType);
    const int64_t offset = m_layout.eamOffsetOf(extent);
    if (bitmap::extentCode(map, offset) != static_cast<uint8_t>(code)) {
        bitmap::setExtentCode(map, offset, code);
        m_maps->changed(eamPage, bitmap::extentCodeByte(offset));
    }
}

void FreeSpaceManager::setUsed(PageNo pageNo, bool used, const SpaceCounts& counts, const ErrorDef& error) {
    if (pageNo < 0 || pageNo >= counts.totalPageCount)
        throw Exception(error::kPageNotAddressable, pageNo, counts.totalPageCount);
    const int64_t pfsPage = m_layout.pfsPageOf(pageNo);
    const int64_t offset = m_layout.pfsOffsetOf(pageNo);
    uint8_t* map = m_maps->map(pfsPage, PageType::PFS, error);
    const bool current = bitmap::pageBit(map, offset);
    if (used && current)
        throw Exception(error::kPageAlreadyUsed, pageNo);
    if (!used && !current)
        throw Exception(error::kPageAlreadyFree, pageNo);
    bitmap::setPageBit(map, offset, used);
    m_maps->changed(pfsPage, bitmap::pageBitByte(offset));
    updateExtentCode(m_layout.extentOf(pageNo), counts.totalPageCount);
}

int32_t FreeSpaceManager::firstFreeInPfs(int64_t index, int64_t limit) {
    const int64_t base = m_layout.pfsPageNo(index);
    const uint8_t* map = m_maps->map(base, PageType::PFS, error::kSearchBitmapType);
    const int64_t bytes = std::min<int64_t>(m_layout.dataSize, (limit - base + 7) / 8);
    for (int64_t j = 0; j < bytes; ++j) {
        if (map[j] == 0xFF)
            continue;
        for (int b = 0; b < 8; ++b) {
            const int64_t p = base + 8 * j + b;
            if (p >= limit)
                return -1;
            // A clear bit of a bitmap page is damage; such a page is never handed out.
            if (!bitmap::pageBit(map, 8 * j + b) && !isSystemPage(static_cast<int32_t>(p)))
                return static_cast<int32_t>(p);
        }
    }
    return -1;
}

int32_t FreeSpaceManager::search(const SpaceCounts& counts) {
    const int32_t total = counts.totalPageCount;
    const int64_t lastEam = std::max(total - 1, 0) / m_layout.pagesPerEam;
    // The last EAM page first (where the file last grew), then the others from the start.
    for (int64_t step = 0; step <= lastEam; ++step) {
        const int64_t k = step == 0 ? lastEam : step - 1;
        if (m_layout.eamPageNo(k) >= total)
            continue;
        const uint8_t* map = m_maps->map(m_layout.eamPageNo(k), PageType::EAM, error::kSearchBitmapType);
        int64_t extent = -1;
        for (int64_t j = 0; j < m_layout.dataSize && extent < 0; ++j) {
            if (map[j] == 0xFF)
                continue;
            for (int g = 0; g < 4; ++g) {
                if (bitmap::extentHasFreePage(bitmap::extentCode(map, 4 * j + g))) {
                    extent = k * m_layout.extentsPerEam + 4 * j + g;
                    break;
                }
            }
        }
        if (extent < 0 || m_layout.firstPageOf(extent) >= total)
            continue;
        // The extent has a free page; the PFS pages covering it are searched from their start,
        // and the first free page inside the file is the result.
        const int64_t firstPfs = m_layout.firstPageOf(extent) / m_layout.pagesPerPfs;
        const int64_t lastPfs = std::min((m_layout.firstPageOf(extent + 1) - 1) / m_layout.pagesPerPfs,
                                         int64_t{total - 1} / m_layout.pagesPerPfs);
        for (int64_t index = firstPfs; index <= lastPfs; ++index) {
            const int32_t p = firstFreeInPfs(index, total);
            if (p >= 0)
                return p;
        }
    }
    return -1;
}

int32_t FreeSpaceManager::grow(SpaceCounts& counts) {
    const bool wasEmpty = counts.lastUsedPageNo == kNoPage;
    const int64_t oldTotal = counts.totalPageCount;
    int64_t candidate = int64_t{counts.lastUsedPageNo} + 1;
    while (isSystemPage(candidate))
        ++candidate;

    int64_t count = growBy(counts.totalPageCount);
    if (candidate >= oldTotal + count)
        count = candidate - oldTotal + 1;
    // The file never ends with a bitmap page.
    while (m_layout.isSystemPage(oldTotal + count - 1))
        ++count;
    const int64_t total = oldTotal + count;
    if (total > FileStore::kMaxPageCount)
        throw Exception(error::kInvalidPageNo, total);
    m_file.resizeFile(total);
    counts.totalPageCount = static_cast<int32_t>(total);

    // Every bitmap position inside the added pages gets a new page; an empty map is written
    // again from the start.
    const int64_t from = wasEmpty ? 0 : oldTotal;
    std::vector<int64_t> changedPages;
    for (int64_t index = (from + m_layout.pagesPerPfs - 1) / m_layout.pagesPerPfs; m_layout.pfsPageNo(index) < total;
         ++index) {
        uint8_t* map = m_maps->create(m_layout.pfsPageNo(index), PageType::PFS);
        bitmap::setPageBit(map, 0, true);  // its own bit
        changedPages.push_back(m_layout.pfsPageNo(index));
    }
    for (int64_t index = std::max<int64_t>(0, from / m_layout.pagesPerEam - 1); m_layout.eamPageNo(index) < total;
         ++index) {
        const int64_t eamPage = m_layout.eamPageNo(index);
        if (eamPage < from)
            continue;
        m_maps->create(eamPage, PageType::EAM);
        const int64_t pfsPage = m_layout.pfsPageOf(eamPage);
        const int64_t offset = m_layout.pfsOffsetOf(eamPage);
        bitmap::setPageBit(m_maps->map(pfsPage, PageType::PFS, error::kChangeBitmapType), offset, true);
        m_maps->changed(pfsPage, bitmap::pageBitByte(offset));
        changedPages.push_back(eamPage);
        // The range's first page may be an older PFS page whose extent this map describes.
        changedPages.push_back(index * m_layout.pagesPerEam);
    }
    for (int64_t p : changedPages)
        updateExtentCode(m_layout.extentOf(p), counts.totalPageCount);
    return static_cast<int32_t>(candidate);
}

PageNo FreeSpaceManager::allocatePage(SpaceCounts& counts) {
    PageNo pageNo = counts.lastUsedPageNo != kNoPage ? search(counts) : kNoPage;
    if (pageNo < 0)
        pageNo = grow(counts);
    setUsed(pageNo, true, counts, error::kChangeBitmapType);
    counts.lastUsedPageNo = std::max(counts.lastUsedPageNo, pageNo);
    if (!m_deferWrites)
        m_maps->flush();
    return pageNo;
}

int32_t FreeSpaceManager::lastUsedBelow(int32_t below) {
    for (int64_t p = int64_t{below} - 1; p >= 0;) {
        const int64_t base = m_layout.pfsPageOf(p);
        const uint8_t* map = m_maps->map(base, PageType::PFS, error::kLastUsedBitmapType);
        for (; p >= base; --p) {
            const int64_t offset = p - base;
            if (map[offset / 8] == 0 && offset % 8 == 7) {
                p -= 7;  // a whole free byte
                continue;
            }
            if (bitmap::pageBit(map, offset) && !isSystemPage(static_cast<int32_t>(p)))
                return static_cast<int32_t>(p);
        }
    }
    return -1;
}

void FreeSpaceManager::cutTail(int32_t newTotal, SpaceCounts& counts) {
    const int32_t oldTotal = counts.totalPageCount;
    if (newTotal >= oldTotal)
        return;
    counts.totalPageCount = newTotal;
    m_maps->forgetFrom(newTotal);
    // Bits of the cut pages that stay inside a surviving PFS page (bitmap pages of the cut part
    // were marked in use) are cleared.
    for (int64_t p = newTotal; p < oldTotal; ++p) {
        const int64_t pfsPage = m_layout.pfsPageOf(p);
        if (pfsPage >= newTotal)
            break;  // the rest lies in PFS ranges cut whole
        uint8_t* map = m_maps->map(pfsPage, PageType::PFS, error::kChangeBitmapType);
        const int64_t offset = m_layout.pfsOffsetOf(p);
        if (bitmap::pageBit(map, offset)) {
            bitmap::setPageBit(map, offset, false);
            m_maps->changed(pfsPage, bitmap::pageBitByte(offset));
        }
    }
    // Extents that lie across or behind the new end, in surviving EAM pages.
    for (int64_t extent = m_layout.extentOf(newTotal); extent <= m_layout.extentOf(oldTotal - 1); ++extent) {
        if (m_layout.eamPageOf(extent) < newTotal)
            updateExtentCode(extent, newTotal);
    }
    if (counts.lastUsedPageNo >= newTotal)
        counts.lastUsedPageNo = lastUsedBelow(newTotal);
}

int32_t FreeSpaceManager::freePage(PageNo pageNo, SpaceCounts& counts) {
    if (isSystemPage(pageNo))
        throw Exception(error::kSystemPageRefused, pageNo);
    setUsed(pageNo, false, counts, error::kChangeBitmapType);
    if (pageNo >= counts.lastUsedPageNo)
        counts.lastUsedPageNo = lastUsedBelow(pageNo);
    const int32_t freeTail = counts.totalPageCount - counts.lastUsedPageNo - 1;
    const int32_t step = growBy(counts.totalPageCount);
    int32_t shrinkTo = -1;
    if (freeTail >= step) {
        shrinkTo = counts.totalPageCount - freeTail / step * step;
        cutTail(shrinkTo, counts);
    }
    if (!m_deferWrites)
        m_maps->flush();
    return shrinkTo;
}

}  // namespace rk
