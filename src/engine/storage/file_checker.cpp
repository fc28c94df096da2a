#include "engine/storage/file_checker.h"

#include <algorithm>
#include <cmath>

#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/bitmap_layout.h"
#include "engine/storage/disk_page_manager.h"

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

bool isBitmapType(uint16_t type) {
    return type == static_cast<uint16_t>(PageType::PFS) || type == static_cast<uint16_t>(PageType::EAM);
}

class Checker {
public:
    Checker(DiskPageManager& manager, FileCheckResult& result)
        : m_store(manager.fileStore()),
          m_cipher(manager.pageCipher()),
          m_layout(manager.freeSpace()->layout()),
          m_result(result),
          m_page(manager.fileStore().pageSize(), false) {}

    void run() {
        checkHeaders();
        // Counts: one per page the file holds, so a header that claims more costs nothing.
        const size_t total = static_cast<size_t>(m_total);
        m_used.assign(total, false);
        m_known.assign(total, true);
        readPfsPages();
        prefixSums();
        checkEamPages();
        checkPages();
        checkLastUsed();
    }

private:
    void problem(std::string text) { m_result.problems.push_back(std::move(text)); }

    void checkHeaders() {
        const MainHeader& header = m_store.header();
        m_result.totalPages = header.totalPageCount;
        if (header.state != kStateConsistent) {
            problem(describe("Header: State is %d: a commit was interrupted and the file needs repair", header.state));
        }
        if (!(header.version >= kOldestCurrentVersion)) {
            problem(describe("Header: Version is %s: older than %s, the file needs converting",
                             std::to_string(header.version), std::to_string(kOldestCurrentVersion)));
        }
        const CryptHeader& crypt = m_store.cryptHeader();
        if (header.encrypted == 0) {
            const bool blank =
                crypt.cipherAlgorithm == 0 && crypt.checkBlockCrc == 0 &&
                std::all_of(crypt.checkBlock.begin(), crypt.checkBlock.end(), [](uint8_t b) { return b == 0; });
            if (!blank) {
                problem(
                    describe("Crypt header: the file is marked plain but the crypt header holds a password "
                             "check for cipher %d",
                             crypt.cipherAlgorithm));
            }
        } else if (header.encrypted != kEncryptedMark) {
            problem(describe("Header: Encrypted is %d, neither 0 nor 255", header.encrypted));
        } else if (crypt.cipherAlgorithm >= kCryptoAlgorithmCount) {
            problem(describe("Crypt header: unknown cipher %d", crypt.cipherAlgorithm));
        }

        if (header.totalPageCount < 0)
            problem(describe("Header: TotalPageCount is %d", header.totalPageCount));
        m_total = std::max(header.totalPageCount, 0);
        const int64_t pagesInFile = m_store.pagesInFile();
        if (pagesInFile < m_total) {
            problem(describe("Header: TotalPageCount is %d but the file holds only %d pages", m_total, pagesInFile));
            m_total = static_cast<int32_t>(pagesInFile);
        }
    }

    // Reads page `pageNo` into m_page; false (with a problem) when it is not a page of `type`.
    bool readBitmapPage(int64_t pageNo, PageType type) {
        m_store.readPageBytes(m_page.data(), pageNo, m_store.pageSize(), 0);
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
        for (int64_t index = 0; m_layout.pfsPageNo(index) < m_total; ++index) {
            const int64_t first = m_layout.pfsPageNo(index);
            const int64_t end = std::min<int64_t>(first + m_layout.pagesPerPfs, m_total);
            if (!readBitmapPage(first, PageType::PFS)) {
                for (int64_t p = first; p < end; ++p)
                    m_known[static_cast<size_t>(p)] = false;
                continue;
            }
            ++m_result.pagesByType[static_cast<size_t>(PageType::PFS)];
            const uint8_t* map = m_page.data() + kPageHeaderSize;
            for (int64_t p = first; p < end; ++p)
                m_used[static_cast<size_t>(p)] = bitmap::pageBit(map, p - first);
            // Past the last page every bit is 0: the first set one is reported.
            for (int64_t p = end; p < first + m_layout.pagesPerPfs; ++p) {
                if (bitmap::pageBit(map, p - first)) {
                    problem(describe("PFS page %d: page %d behind the last page is marked in use", first, p));
                    break;
                }
            }
        }
        for (int32_t p = 0; p < m_total; ++p) {
            if (m_known[static_cast<size_t>(p)] && m_layout.isSystemPage(p) && !m_used[static_cast<size_t>(p)])
                problem(describe("Page %d: bitmap page marked free", p));
        }
    }

    void prefixSums() {
        m_usedBefore.assign(static_cast<size_t>(m_total) + 1, 0);
        m_unknownBefore.assign(static_cast<size_t>(m_total) + 1, 0);
        for (size_t p = 0; p < static_cast<size_t>(m_total); ++p) {
            m_usedBefore[p + 1] = m_usedBefore[p] + (m_used[p] ? 1 : 0);
            m_unknownBefore[p + 1] = m_unknownBefore[p] + (m_known[p] ? 0 : 1);
        }
    }

    void checkEamPages() {
        for (int64_t index = 0; m_layout.eamPageNo(index) < m_total; ++index) {
            const int64_t eamPage = m_layout.eamPageNo(index);
            if (!readBitmapPage(eamPage, PageType::EAM))
                continue;
            ++m_result.pagesByType[static_cast<size_t>(PageType::EAM)];
            const uint8_t* map = m_page.data() + kPageHeaderSize;
            for (int64_t x = 0; x < m_layout.extentsPerEam; ++x) {
                const int64_t extent = index * m_layout.extentsPerEam + x;
                const int64_t first = m_layout.firstPageOf(extent);
                // Pages past the end count as free: an extent wholly behind it is free.
                const int64_t from = std::min<int64_t>(first, m_total);
                const int64_t to = std::min<int64_t>(first + m_layout.extentPageCount, m_total);
                if (m_unknownBefore[static_cast<size_t>(to)] != m_unknownBefore[static_cast<size_t>(from)])
                    continue;
                const int64_t used = m_usedBefore[static_cast<size_t>(to)] - m_usedBefore[static_cast<size_t>(from)];
                const auto expected = static_cast<int>(bitmap::codeFor(used, m_layout.extentPageCount));
                const int stored = bitmap::extentCode(map, x);
                if (stored != expected) {
                    problem(describe("EAM page %d: extent %d (pages %d to %d) is marked %d but its pages say %d",
                                     eamPage, extent, first, first + m_layout.extentPageCount - 1, stored, expected));
                }
            }
        }
    }

    void checkPages() {
        const bool encrypted = m_store.header().encrypted != 0;
        for (int32_t p = 0; p < m_total; ++p) {
            const bool known = m_known[static_cast<size_t>(p)];
            const bool used = m_used[static_cast<size_t>(p)];
            if (m_layout.isSystemPage(p)) {
                // Read and reported with the bitmaps.
                if (known && used)
                    ++m_result.usedPages;
                else if (known)
                    ++m_result.freePages;
                continue;
            }
            m_store.readPageBytes(m_page.data(), p, m_store.pageSize(), 0);
            const uint8_t* header = m_page.data();
            const bool live = page_header::hasSignature(header) && page_header::stamp(header) != kFreedPageStamp;
            if (known && !used) {
                ++m_result.freePages;
                // The next allocation would hand this page out and overwrite it.
                if (live) {
                    problem(describe("Page %d: marked free but holds a live %s", p,
                                     typeText(page_header::pageType(header))));
                }
                continue;
            }
            if (!live) {
                // Outside a readable bitmap only signed pages count as pages.
                if (known) {
                    ++m_result.usedPages;
                    ++m_result.unwrittenPages;
                }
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
            if (isBitmapType(type)) {
                problem(describe("Page %d: a %s outside the bitmap positions", p, pageTypeName(type)));
                continue;
            }
            if (type == static_cast<uint16_t>(PageType::Unknown) || type == static_cast<uint16_t>(PageType::Empty)) {
                problem(describe("Page %d: in use but of type %s", p, pageTypeName(type)));
                continue;
            }
            if (isPlainPageType(type))
                continue;
            if (encrypted) {
                if (!m_cipher.decipherPage(m_page.data(), m_store.pageSize()))
                    problem(describe("Decrypt page error. Check CRC failed. PageNo: %d", p));
            } else if (page_header::dataCrc(header) != 0) {
                // Plain pages carry no CRC; one that does was enciphered.
                problem(describe("Page %d: enciphered page in a file marked plain", p));
            }
        }
    }

    void checkLastUsed() {
        const bool allKnown = m_unknownBefore.back() == 0;
        if (!allKnown)
            return;
        int32_t lastUsed = -1;
        for (int32_t p = m_total - 1; p >= 0 && lastUsed < 0; --p) {
            if (m_used[static_cast<size_t>(p)] && !m_layout.isSystemPage(p))
                lastUsed = p;
        }
        const int32_t stored = m_store.header().lastUsedPageNo;
        if (lastUsed != stored) {
            problem(describe("Header: LastUsedPageNo is %d but the last data page in use is %d", stored, lastUsed));
        }
    }

    FileStore& m_store;
    PageCipher& m_cipher;
    const BitmapLayout& m_layout;
    FileCheckResult& m_result;
    MemoryBlock m_page;
    int32_t m_total = 0;
    std::vector<bool> m_used;
    std::vector<bool> m_known;
    // Pages in use and pages of unreadable bitmaps before each page number.
    std::vector<int32_t> m_usedBefore;
    std::vector<int32_t> m_unknownBefore;
};

}  // namespace

FileCheckResult checkDatabaseFile(DiskPageManager& manager) {
    FileCheckResult result;
    if (!manager.freeSpace())
        throw Exception(error::kReadHeaderNotOpen);
    DatabaseLock lock(manager.lockPoints(), error::kPageCountLocked);
    manager.diskStore().synchronizeHeader();
    Checker(manager, result).run();
    return result;
}

}  // namespace rk
