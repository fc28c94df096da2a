#include "engine/storage/free_space_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/page.h"

namespace rk {

// The bitmap pages the manager works on: read once (with a type check), changed in memory and
// written together at the end of an operation, each with its stamp advanced. Of a page read from
// the file only the bytes from its stamp to its last changed byte are written: the bytes between
// them are as the file holds them, so the file ends up as a whole-page write would leave it. In a
// shared file the pages are forgotten before every operation, since another process may change
// them in between; in an exclusive one they are kept, as no other opener exists.
class BitmapPages {
public:
    explicit BitmapPages(DiskPageManager& manager) : m_manager(manager) {}

    // The page's whole buffer; throws `errorCode` when it is not of `type`.
    uint8_t* load(int64_t pageNo, PageType type, int errorCode) {
        if (Entry* entry = find(pageNo)) {
            checkPageType(page_header::pageType(entry->buffer.data()), type, errorCode);
            return entry->buffer.data();
        }
        MemoryBlock buffer(m_manager.pageSize(), false);
        m_manager.directReadPage(buffer.data(), static_cast<int32_t>(pageNo), m_manager.pageSize(), 0);
        checkPageType(page_header::pageType(buffer.data()), type, errorCode);
        m_pages.push_back({pageNo, std::move(buffer), 0, false});
        return m_pages.back().buffer.data();
    }
    // A new bitmap page of `type` with an empty map; it is written whole.
    uint8_t* create(int64_t pageNo, PageType type) {
        MemoryBlock buffer(m_manager.pageSize(), true);
        page_header::initialise(buffer.data());
        page_header::setPageType(buffer.data(), static_cast<uint16_t>(type));
        Entry* entry = find(pageNo);
        if (!entry)
            entry = &m_pages.emplace_back();
        *entry = Entry{pageNo, std::move(buffer), 0, true};
        return entry->buffer.data();
    }
    // Byte `offset` (from the start of the page) of a loaded page was changed.
    void changed(int64_t pageNo, int64_t offset) {
        if (Entry* entry = find(pageNo))
            entry->changedEnd = std::max(entry->changedEnd, static_cast<int>(offset) + 1);
    }
    // Writes the changed pages in page order.
    void flush() {
        std::sort(m_pages.begin(), m_pages.end(), [](const Entry& a, const Entry& b) { return a.pageNo < b.pageNo; });
        for (auto& p : m_pages) {
            if (!p.whole && p.changedEnd == 0)
                continue;
            uint8_t* header = p.buffer.data();
            page_header::setStamp(header, page_header::nextStamp(page_header::stamp(header)));
            const auto pageNo = static_cast<int32_t>(p.pageNo);
            if (p.whole) {
                m_manager.directWritePage(header, pageNo, m_manager.pageSize(), 0);
            } else {
                const int from = page_header::kStamp;
                m_manager.directWritePage(header + from, pageNo, std::max(p.changedEnd, from + 4) - from, from);
            }
            p.whole = false;
            p.changedEnd = 0;
        }
    }
    void forget() { m_pages.clear(); }
    // Forgets the pages at `pageNo` and behind (the file was cut there).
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

    DiskPageManager& m_manager;
    std::vector<Entry> m_pages;
};

namespace {

constexpr int32_t kFirstGrowth = 6;
constexpr uint8_t kExtentFree = 0;
constexpr uint8_t kExtentPartlyUsed = 1;
constexpr uint8_t kExtentFull = 3;

}  // namespace

FreeSpaceManager::FreeSpaceManager(DiskPageManager& manager)
    : m_manager(manager),
      m_extentPageCount(manager.extentPageCount()),
      m_dataSize(manager.pageDataSize()),
      m_pagesPerPfs(int64_t{8} * m_dataSize),
      m_extentsPerEam(int64_t{4} * m_dataSize),
      m_pagesPerEam(m_extentsPerEam * m_extentPageCount),
      m_maps(std::make_unique<BitmapPages>(manager)) {}

FreeSpaceManager::~FreeSpaceManager() = default;

// Runs `operation` under the database lock. In a shared file the header is re-read first and the
// bitmap pages are read afresh; in an exclusive one the manager's header and the kept pages are
// the file's own. On failure the header is read again and the pages are forgotten, so that
// neither keeps what the file does not have.
template <typename Operation>
auto FreeSpaceManager::underDatabaseLock(int lockErrorCode, Operation&& operation) {
    DatabaseLock lock(m_manager, lockErrorCode);
    if (m_manager.exclusive()) {
        m_maps->forgetFrom(m_manager.header().totalPageCount);
    } else {
        m_maps->forget();
        m_manager.readHeader();
    }
    try {
        return operation(*m_maps);
    } catch (...) {
        m_maps->forget();
        try {
            m_manager.readHeader();
        } catch (...) {
        }
        throw;
    }
}

int64_t FreeSpaceManager::eamPageNo(int64_t index) const {
    const int64_t start = index * m_pagesPerEam;
    return start % m_pagesPerPfs == 0 ? start + 1 : start;
}

bool FreeSpaceManager::isSystemPage(int32_t pageNo) const {
    if (pageNo < 0)
        return false;
    const int64_t p = pageNo;
    if (p % m_pagesPerPfs == 0 || p % m_pagesPerEam == 0)
        return true;
    return (p - 1) % m_pagesPerPfs == 0 && (p - 1) % m_pagesPerEam == 0;
}

int32_t FreeSpaceManager::growBy(int32_t totalPageCount) const {
    if (totalPageCount <= 0)
        return kFirstGrowth;
    return std::max(totalPageCount / 10, m_extentPageCount);
}

bool FreeSpaceManager::bit(BitmapPages& maps, int64_t pageNo, int errorCode) {
    const int64_t offset = pageNo % m_pagesPerPfs;
    const uint8_t* data = maps.load(pfsPageNo(pageNo / m_pagesPerPfs), PageType::PFS, errorCode) + kPageHeaderSize;
    return (data[offset / 8] >> (offset % 8)) & 1;
}

bool FreeSpaceManager::isPageUsed(int32_t pageNo) {
    const MainHeader& header = m_manager.header();
    if (pageNo < 0 || pageNo >= header.totalPageCount) {
        throw Exception(30430, "Page: %d cannot be addressed. TotalPageCount=%d", pageNo, header.totalPageCount);
    }
    if (isSystemPage(pageNo))
        return true;
    // Nothing is in use in a PFS range that starts behind the last used page.
    if (pfsPageNo(pageNo / m_pagesPerPfs) > header.lastUsedPageNo)
        return false;
    if (m_manager.exclusive())
        return bit(*m_maps, pageNo, 30430);
    BitmapPages maps(m_manager);
    return bit(maps, pageNo, 30430);
}

void FreeSpaceManager::updateExtentCode(BitmapPages& maps, int64_t extent) {
    const int32_t total = m_manager.header().totalPageCount;
    const int64_t eamIndex = extent / m_extentsPerEam;
    const int64_t eamPage = eamPageNo(eamIndex);
    // An EAM page behind the end of the file is written, with its codes, when the file grows.
    if (eamPage >= total)
        return;
    bool sawUsed = false;
    bool sawFree = false;
    const int64_t first = extent * m_extentPageCount;
    for (int64_t p = first; p < first + m_extentPageCount && !(sawUsed && sawFree); ++p) {
        const bool used = p < total && bit(maps, p, 30428);
        (used ? sawUsed : sawFree) = true;
    }
    const uint8_t code = !sawUsed ? kExtentFree : (sawFree ? kExtentPartlyUsed : kExtentFull);
    uint8_t* data = maps.load(eamPage, PageType::EAM, 30428) + kPageHeaderSize;
    const int64_t x = extent % m_extentsPerEam;
    const int shift = static_cast<int>(2 * (x % 4));
    uint8_t& byte = data[x / 4];
    const uint8_t updated = static_cast<uint8_t>((byte & ~(3 << shift)) | (code << shift));
    if (updated != byte) {
        byte = updated;
        maps.changed(eamPage, kPageHeaderSize + x / 4);
    }
}

void FreeSpaceManager::setUsed(BitmapPages& maps, int32_t pageNo, bool used, int errorCode) {
    const int32_t total = m_manager.header().totalPageCount;
    if (pageNo < 0 || pageNo >= total) {
        throw Exception(30430, "Page: %d cannot be addressed. TotalPageCount=%d", pageNo, total);
    }
    const int64_t pfsPage = pfsPageNo(pageNo / m_pagesPerPfs);
    const int64_t offset = pageNo % m_pagesPerPfs;
    uint8_t& byte = maps.load(pfsPage, PageType::PFS, errorCode)[kPageHeaderSize + offset / 8];
    const uint8_t mask = static_cast<uint8_t>(1 << (offset % 8));
    if (used && (byte & mask))
        throw Exception(30425, "Page: %d already used", pageNo);
    if (!used && !(byte & mask))
        throw Exception(30427, "Page: %d already free", pageNo);
    byte = static_cast<uint8_t>(byte ^ mask);
    maps.changed(pfsPage, kPageHeaderSize + offset / 8);
    updateExtentCode(maps, pageNo / m_extentPageCount);
}

int32_t FreeSpaceManager::firstFreeInPfs(BitmapPages& maps, int64_t index, int64_t limit) {
    const uint8_t* data = maps.load(pfsPageNo(index), PageType::PFS, 30423) + kPageHeaderSize;
    const int64_t base = pfsPageNo(index);
    const int64_t bytes = std::min<int64_t>(m_dataSize, (limit - base + 7) / 8);
    for (int64_t j = 0; j < bytes; ++j) {
        if (data[j] == 0xFF)
            continue;
        for (int b = 0; b < 8; ++b) {
            const int64_t p = base + 8 * j + b;
            if (p >= limit)
                return -1;
            // A clear bit of a bitmap page is damage; such a page is never handed out.
            if (!((data[j] >> b) & 1) && !isSystemPage(static_cast<int32_t>(p)))
                return static_cast<int32_t>(p);
        }
    }
    return -1;
}

int32_t FreeSpaceManager::search(BitmapPages& maps) {
    const int32_t total = m_manager.header().totalPageCount;
    const int64_t lastEam = std::max(total - 1, 0) / m_pagesPerEam;
    // The last EAM page first (where the file last grew), then the others from the start.
    for (int64_t step = 0; step <= lastEam; ++step) {
        const int64_t k = step == 0 ? lastEam : step - 1;
        if (eamPageNo(k) >= total)
            continue;
        const uint8_t* data = maps.load(eamPageNo(k), PageType::EAM, 30423) + kPageHeaderSize;
        int64_t extent = -1;
        for (int64_t j = 0; j < m_dataSize && extent < 0; ++j) {
            if (data[j] == 0xFF)
                continue;
            for (int g = 0; g < 4; ++g) {
                if (!((data[j] >> (2 * g + 1)) & 1)) {
                    extent = k * m_extentsPerEam + 4 * j + g;
                    break;
                }
            }
        }
        if (extent < 0 || extent * m_extentPageCount >= total)
            continue;
        // The extent has a free page; the PFS pages covering it are searched from their start,
        // and the first free page inside the file is the result.
        const int64_t firstPfs = extent * m_extentPageCount / m_pagesPerPfs;
        const int64_t lastPfs =
            std::min(((extent + 1) * m_extentPageCount - 1) / m_pagesPerPfs, int64_t{total - 1} / m_pagesPerPfs);
        for (int64_t index = firstPfs; index <= lastPfs; ++index) {
            const int32_t p = firstFreeInPfs(maps, index, total);
            if (p >= 0)
                return p;
        }
    }
    return -1;
}

int32_t FreeSpaceManager::grow(BitmapPages& maps) {
    MainHeader& header = m_manager.header();
    const bool wasEmpty = header.lastUsedPageNo == -1;
    const int32_t oldTotal = header.totalPageCount;
    int32_t candidate = header.lastUsedPageNo + 1;
    while (isSystemPage(candidate))
        ++candidate;

    int32_t count = growBy(oldTotal);
    if (candidate >= oldTotal + count)
        count = candidate - oldTotal + 1;
    // The file never ends with a bitmap page.
    while (isSystemPage(oldTotal + count - 1))
        ++count;
    m_manager.addPages(count);
    const int32_t total = header.totalPageCount;

    // Every bitmap position inside the added pages gets a new page; an empty map is written
    // again from the start.
    const int64_t from = wasEmpty ? 0 : oldTotal;
    std::vector<int64_t> changedPages;
    for (int64_t index = (from + m_pagesPerPfs - 1) / m_pagesPerPfs; pfsPageNo(index) < total; ++index) {
        uint8_t* data = maps.create(pfsPageNo(index), PageType::PFS) + kPageHeaderSize;
        data[0] = 1;  // its own bit
        changedPages.push_back(pfsPageNo(index));
    }
    for (int64_t index = std::max<int64_t>(0, from / m_pagesPerEam - 1); eamPageNo(index) < total; ++index) {
        const int64_t eamPage = eamPageNo(index);
        if (eamPage < from)
            continue;
        maps.create(eamPage, PageType::EAM);
        const int64_t offset = eamPage % m_pagesPerPfs;
        maps.load(pfsPageNo(eamPage / m_pagesPerPfs), PageType::PFS, 30424)[kPageHeaderSize + offset / 8] |=
            static_cast<uint8_t>(1 << (offset % 8));
        maps.changed(pfsPageNo(eamPage / m_pagesPerPfs), kPageHeaderSize + offset / 8);
        changedPages.push_back(eamPage);
        // The range's first page may be an older PFS page whose extent this map describes.
        changedPages.push_back(index * m_pagesPerEam);
    }
    for (int64_t p : changedPages)
        updateExtentCode(maps, p / m_extentPageCount);
    return candidate;
}

int32_t FreeSpaceManager::allocatePage() {
    return underDatabaseLock(20231, [&](BitmapPages& maps) {
        MainHeader& header = m_manager.header();
        const MainHeader before = header;
        int32_t pageNo = header.lastUsedPageNo != -1 ? search(maps) : -1;
        if (pageNo < 0)
            pageNo = grow(maps);
        setUsed(maps, pageNo, true, 30424);
        header.lastUsedPageNo = std::max(header.lastUsedPageNo, pageNo);
        maps.flush();
        if (header.totalPageCount != before.totalPageCount || header.lastUsedPageNo != before.lastUsedPageNo) {
            m_manager.writeHeader();
        }
        return pageNo;
    });
}

int32_t FreeSpaceManager::lastUsedBelow(BitmapPages& maps, int32_t below) {
    for (int64_t p = int64_t{below} - 1; p >= 0;) {
        const int64_t index = p / m_pagesPerPfs;
        const uint8_t* data = maps.load(pfsPageNo(index), PageType::PFS, 30432) + kPageHeaderSize;
        const int64_t base = pfsPageNo(index);
        for (; p >= base; --p) {
            const int64_t offset = p - base;
            if (data[offset / 8] == 0 && offset % 8 == 7) {
                p -= 7;  // a whole free byte
                continue;
            }
            if (((data[offset / 8] >> (offset % 8)) & 1) && !isSystemPage(static_cast<int32_t>(p))) {
                return static_cast<int32_t>(p);
            }
        }
    }
    return -1;
}

void FreeSpaceManager::freePage(int32_t pageNo) {
    if (isSystemPage(pageNo))
        throw Exception(30434, "Cannot delete PFS or EAM page. PageNo=%d", pageNo);
    underDatabaseLock(20232, [&](BitmapPages& maps) {
        MainHeader& header = m_manager.header();
        const MainHeader before = header;
        setUsed(maps, pageNo, false, 30424);
        if (pageNo >= header.lastUsedPageNo)
            header.lastUsedPageNo = lastUsedBelow(maps, pageNo);
        maps.flush();
        const int32_t freeTail = header.totalPageCount - header.lastUsedPageNo - 1;
        const int32_t step = growBy(header.totalPageCount);
        if (freeTail >= step) {
            m_manager.truncatePages(freeTail / step * step);
        } else if (header.totalPageCount != before.totalPageCount || header.lastUsedPageNo != before.lastUsedPageNo) {
            m_manager.writeHeader();
        }
    });
}

}  // namespace rk
