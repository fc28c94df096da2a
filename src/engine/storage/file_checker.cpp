#include "engine/storage/file_checker.h"

#include <algorithm>

#include "engine/base/crc32.h"
#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/free_space_manager.h"

namespace rk {
namespace {

// The engine's formatting, as used for messages.
template <typename... Args>
std::string describe(std::string_view format, const Args&... args) {
    return Exception(0, format, args...).text();
}

std::string typeText(uint16_t type) {
    return isKnownPageType(type) ? std::string(pageTypeName(type)) : "type " + std::to_string(type);
}

class Checker {
public:
    Checker(DiskPageManager& manager, FileCheckResult& result)
        : m_manager(manager),
          m_space(*manager.freeSpace()),
          m_result(result),
          m_page(manager.pageSize(), false),
          m_dataSize(manager.pageDataSize()) {}

    void run() {
        const MainHeader& header = m_manager.header();
        m_total = std::max(header.totalPageCount, 0);
        m_result.totalPages = header.totalPageCount;
        if (header.state != kStateConsistent) {
            problem(describe("Header: State is %d: a commit was interrupted and the file needs repair", header.state));
        }
        if (header.totalPageCount < 0)
            problem(describe("Header: TotalPageCount is %d", header.totalPageCount));
        const int64_t fileSize = m_manager.file().size();
        const int64_t pagesInFile = (fileSize - m_manager.pagePosition(0)) / m_manager.pageSize();
        if (pagesInFile < m_total) {
            problem(describe("Header: TotalPageCount is %d but the file holds %d pages", m_total, pagesInFile));
            m_total = static_cast<int32_t>(std::max<int64_t>(pagesInFile, 0));
        }
        m_used.assign(static_cast<size_t>(m_total), false);
        m_known.assign(static_cast<size_t>(m_total), true);

        readPfsPages();
        checkEamPages();
        checkPages();

        int32_t lastUsed = -1;
        for (int32_t p = m_total - 1; p >= 0 && lastUsed < 0; --p) {
            if (m_known[p] && m_used[p] && !m_space.isSystemPage(p))
                lastUsed = p;
        }
        const bool allKnown = std::all_of(m_known.begin(), m_known.end(), [](bool k) { return k; });
        if (allKnown && lastUsed != header.lastUsedPageNo) {
            problem(describe("Header: LastUsedPageNo is %d but the last data page in use is %d", header.lastUsedPageNo,
                             lastUsed));
        }
    }

private:
    void problem(std::string text) { m_result.problems.push_back(std::move(text)); }

    // Reads page `pageNo` into m_page; false (with a problem) when it is not a page of `type`.
    bool readBitmapPage(int64_t pageNo, PageType type) {
        m_manager.directReadPage(m_page.data(), static_cast<int32_t>(pageNo), m_manager.pageSize(), 0);
        const uint8_t* header = m_page.data();
        if (!page_header::hasSignature(header) || page_header::pageType(header) != static_cast<uint16_t>(type)) {
            problem(describe("Page %d: expected a %s, found %s", pageNo, pageTypeName(static_cast<uint16_t>(type)),
                             page_header::hasSignature(header) ? typeText(page_header::pageType(header))
                                                               : std::string("no page signature")));
            return false;
        }
        return true;
    }

    void readPfsPages() {
        for (int64_t index = 0; m_space.pfsPageNo(index) < m_total; ++index) {
            const int64_t first = m_space.pfsPageNo(index);
            const int64_t end = std::min<int64_t>(first + m_space.pagesPerPfs(), m_total);
            if (!readBitmapPage(first, PageType::PFS)) {
                for (int64_t p = first; p < end; ++p)
                    m_known[p] = false;
                continue;
            }
            ++m_result.pagesByType[static_cast<size_t>(PageType::PFS)];
            const uint8_t* bits = m_page.data() + kPageHeaderSize;
            for (int64_t p = first; p < first + m_space.pagesPerPfs(); ++p) {
                const int64_t offset = p - first;
                const bool used = (bits[offset / 8] >> (offset % 8)) & 1;
                if (p < m_total) {
                    m_used[p] = used;
                } else if (used) {
                    problem(describe("PFS page %d: page %d behind the last page is marked in use", first, p));
                    break;
                }
            }
        }
        for (int32_t p = 0; p < m_total; ++p) {
            if (m_known[p] && m_space.isSystemPage(p) && !m_used[p]) {
                problem(describe("Page %d: bitmap page marked free", p));
            }
        }
    }

    uint8_t expectedCode(int64_t extent) const {
        bool sawUsed = false;
        bool sawFree = false;
        const int64_t first = extent * m_space.extentPageCount();
        for (int64_t p = first; p < first + m_space.extentPageCount(); ++p) {
            const bool used = p < m_total && m_used[p];
            (used ? sawUsed : sawFree) = true;
        }
        return !sawUsed ? 0 : (sawFree ? 1 : 3);
    }

    void checkEamPages() {
        for (int64_t index = 0; m_space.eamPageNo(index) < m_total; ++index) {
            const int64_t eamPage = m_space.eamPageNo(index);
            if (!readBitmapPage(eamPage, PageType::EAM))
                continue;
            ++m_result.pagesByType[static_cast<size_t>(PageType::EAM)];
            const uint8_t* codes = m_page.data() + kPageHeaderSize;
            for (int64_t x = 0; x < m_space.extentsPerEam(); ++x) {
                const int64_t extent = index * m_space.extentsPerEam() + x;
                const int64_t first = extent * m_space.extentPageCount();
                const int64_t last = std::min<int64_t>(first + m_space.extentPageCount(), m_total) - 1;
                bool known = true;
                for (int64_t p = first; p <= last && known; ++p)
                    known = m_known[p];
                if (!known)
                    continue;
                const int stored = (codes[x / 4] >> (2 * (x % 4))) & 3;
                const int expected = expectedCode(extent);
                if (stored != expected) {
                    problem(describe("EAM page %d: extent %d (pages %d to %d) is marked %d but its pages say %d",
                                     eamPage, extent, first, first + m_space.extentPageCount() - 1, stored, expected));
                }
            }
        }
    }

    void checkPages() {
        const bool encrypted = m_manager.isEncrypted();
        for (int32_t p = 0; p < m_total; ++p) {
            if (m_known[p] && !m_used[p]) {
                ++m_result.freePages;
                continue;
            }
            if (m_space.isSystemPage(p)) {
                // Read and reported with the bitmaps.
                if (m_known[p])
                    ++m_result.usedPages;
                continue;
            }
            m_manager.directReadPage(m_page.data(), p, m_manager.pageSize(), 0);
            const uint8_t* header = m_page.data();
            if (!page_header::hasSignature(header)) {
                // Outside a readable bitmap only signed pages count as pages.
                if (m_known[p])
                    problem(describe("Page %d: in use but has no page signature", p));
                continue;
            }
            ++m_result.usedPages;
            const uint16_t type = page_header::pageType(header);
            if (!isKnownPageType(type)) {
                ++m_result.pagesOfUnknownType;
                problem(describe("Page %d: unknown page type %d", p, type));
                continue;
            }
            ++m_result.pagesByType[type];
            if (type == static_cast<uint16_t>(PageType::PFS) || type == static_cast<uint16_t>(PageType::EAM)) {
                problem(describe("Page %d: a %s outside the bitmap positions", p, pageTypeName(type)));
                continue;
            }
            if (page_header::stamp(header) == kFreedPageStamp)
                problem(describe("Page %d: in use but marked freed", p));
            if (encrypted && !isPlainPageType(type))
                checkCipher(p);
        }
    }

    void checkCipher(int32_t pageNo) {
        uint8_t* header = m_page.data();
        uint8_t* data = header + kPageHeaderSize;
        const BufferCipher* cipher = m_manager.cipher(page_header::cipherAlgorithm(header));
        if (!cipher || !cipher->decipher(data, m_dataSize) || crc32(data, m_dataSize) != page_header::dataCrc(header)) {
            problem(describe("Decrypt page error. Check CRC failed. PageNo: %d", pageNo));
        }
    }

    DiskPageManager& m_manager;
    FreeSpaceManager& m_space;
    FileCheckResult& m_result;
    MemoryBlock m_page;
    size_t m_dataSize;
    int32_t m_total = 0;
    std::vector<bool> m_used;
    std::vector<bool> m_known;
};

}  // namespace

FileCheckResult checkDatabaseFile(DiskPageManager& manager) {
    FileCheckResult result;
    if (!manager.freeSpace())
        throw Exception(10459, "Error - database file is not opened.");
    DatabaseLock lock(manager, 20236);
    manager.readHeader();
    Checker(manager, result).run();
    return result;
}

}  // namespace rk
