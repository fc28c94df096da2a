/*
 * Checks an open database file for damage and reports each finding as text, changing nothing.
 * checkDatabaseFile takes the database lock, brings the file up to date with memory, and runs a
 * Checker once. The Checker works in a fixed order: the header fields; the PFS bitmaps, which give
 * each page's in-use bit; the EAM extent codes against those bits; every other page's signature,
 * type and encipherment; the header's last used page; and finally the chains of the internal
 * files, starting at the system directory. Each step fills per-page vectors that later steps read,
 * so the steps cannot be reordered.
 */
#include "engine/storage/file_checker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "engine/base/byte_order.h"
#include "engine/base/compression.h"
#include "engine/base/exception.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/bitmap_layout.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/internal_file.h"
#include "engine/storage/system_directory.h"

namespace rk {
namespace {

// The engine's formatting, as used for messages.
template <typename... Args>
std::string describe(std::string_view format, const Args&... args) {
    // The Exception is built only for its formatting and is never thrown; code 0 carries no
    // meaning here.
    return Exception(0, format, args...).text();
}

// Unknown types still get a readable label, for example "type 999", so messages about damaged
// pages stay informative.
std::string typeText(uint16_t type) {
    return isKnownPageType(type) ? std::string(pageTypeName(type)) : "type " + std::to_string(type);
}

// PFS and EAM pages may appear only at the layout's positions, so checkPages reports them anywhere
// else.
bool isBitmapType(uint16_t type) {
    return type == static_cast<uint16_t>(PageType::PFS) || type == static_cast<uint16_t>(PageType::EAM);
}

// Relies on the internal-file page types forming one contiguous range from FileSystemDirectory to
// TableMostUpdated; checkInternalFiles uses it to find pages that no chain reaches.
bool isInternalFileType(uint16_t type) {
    return type >= static_cast<uint16_t>(PageType::FileSystemDirectory) &&
           type <= static_cast<uint16_t>(PageType::TableMostUpdated);
}

// For these two file types checkHeader skips the compression checks and judges only the stored
// size.
bool isDirectFileType(PageType type) {
    return type == PageType::ActiveSessionList || type == PageType::TableLocks;
}

// What the page checks found a page to be.
enum class PageState : uint8_t {
    Bitmap,     // a PFS or EAM position
    Free,       // marked free in a readable bitmap
    Unwritten,  // no signature or the stamp of a freed page
    Live,       // a written page in use; its type and link are recorded
};

// "Table list at page 4", "Locks file of table 'Movies' at page 9".
std::string labelOf(const InternalFileReport& file) {
    std::string name;
    switch (file.type) {
        case PageType::FileSystemDirectory:
            name = "System directory";
            break;
        case PageType::ActiveSessionList:
            name = "Active sessions file";
            break;
        case PageType::TableList:
            name = "Table list";
            break;
        case PageType::TableMetaData:
            name = "Metadata file of table '" + file.table + "'";
            break;
        case PageType::TableMostUpdated:
            name = "Most-updated file of table '" + file.table + "'";
            break;
        case PageType::TableLocks:
            name = "Locks file of table '" + file.table + "'";
            break;
        // followFile is called only with the six types above, so this label is a fallback.
        default:
            name = "Internal file";
            break;
    }
    // The start page tells apart two files that share a type and a table name.
    return name + " at page " + std::to_string(file.startPageNo);
}

// Single-use: it is built for one check and run once. It reads every page into the one buffer
// m_page, so a pointer into that buffer is valid only until the next read.
class Checker {
public:
    // The layout comes from manager.freeSpace(), which checkDatabaseFile has already found
    // non-null.
    Checker(DiskPageManager& manager, FileCheckResult& result)
        : m_store(manager.fileStore()),
          m_cipher(manager.pageCipher()),
          m_layout(manager.freeSpace()->layout()),
          m_result(result),
          m_page(manager.fileStore().pageSize(), false) {}

    // checkHeaders sets m_total, and every vector is sized from it. The prefix sums need the PFS
    // bits, and the EAM check needs the prefix sums. The last-used and internal-file checks read
    // what checkPages stored.
    void run() {
        checkHeaders();
        // Counts: one per page the file holds, so a header that claims more costs nothing.
        const size_t total = static_cast<size_t>(m_total);
        m_used.assign(total, false);
        // Every page starts as known; only the range of a PFS page that fails to read is cleared.
        m_known.assign(total, true);
        readPfsPages();
        prefixSums();
        checkEamPages();
        // checkPages skips system pages, so they keep the Bitmap state, and followChain then
        // refuses them as links.
        m_state.assign(total, PageState::Bitmap);
        m_type.assign(total, 0);
        m_next.assign(total, kNoPage);
        checkPages();
        checkLastUsed();
        checkInternalFiles();
    }

private:
    // No finding stops the check: each one is appended and the work goes on.
    void problem(std::string text) { m_result.problems.push_back(std::move(text)); }

    void checkHeaders() {
        const MainHeader& header = m_store.header();
        // The header's own claim is reported even when it is negative or larger than the file; the
        // clamped value is kept only in m_total.
        m_result.totalPages = header.totalPageCount;
        if (header.state != kStateConsistent) {
            problem(describe("Header: State is %d: a commit was interrupted and the file needs repair", header.state));
        }
        if (!(header.version >= kOldestCurrentVersion)) {
            problem(describe("Header: Version is %s: older than %s, the file needs converting",
                             std::to_string(header.version), std::to_string(kOldestCurrentVersion)));
        }
        const CryptHeader& crypt = m_store.cryptHeader();
        // A plain file must have an entirely zero crypt header; any nonzero field means a password
        // check was stored.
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
        // Clamped twice so that no page beyond the file is ever read. For example, if the header
        // says 1000 but the file holds 800, the mismatch is reported and m_total becomes 800. The
        // cast on 284 cannot overflow, because pagesInFile is smaller than an int32 there.
        m_total = std::max(header.totalPageCount, 0);
        const int64_t pagesInFile = m_store.pagesInFile();
        if (pagesInFile < m_total) {
            problem(describe("Header: TotalPageCount is %d but the file holds only %d pages", m_total, pagesInFile));
            m_total = static_cast<int32_t>(pagesInFile);
        }
    }

    // Reads page `pageNo` into m_page; false (with a problem) when it is not a page of `type`.
    bool readBitmapPage(int64_t pageNo, PageType type) {
        // Bitmap pages are read raw, without deciphering; the caller treats a false result as an
        // unreadable bitmap.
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

    // PFS page `index` sits at the first page it maps and covers pagesPerPfs pages from there,
    // with bit p - first describing page p. The loop ends at the first PFS position at or beyond
    // m_total. If a PFS page cannot be read, its whole range is marked unknown, and the later
    // checks skip those pages instead of guessing.
    void readPfsPages() {
        for (int64_t index = 0; m_layout.pfsPageNo(index) < m_total; ++index) {
            const int64_t first = m_layout.pfsPageNo(index);
            // The last range is cut off at m_total.
            const int64_t end = std::min<int64_t>(first + m_layout.pagesPerPfs, m_total);
            if (!readBitmapPage(first, PageType::PFS)) {
                for (int64_t p = first; p < end; ++p)
                    m_known[static_cast<size_t>(p)] = false;
                continue;
            }
            // Only PFS pages that can be read are counted by type.
            ++m_result.pagesByType[static_cast<size_t>(PageType::PFS)];
            const uint8_t* map = m_page.data() + kPageHeaderSize;
            for (int64_t p = first; p < end; ++p)
                m_used[static_cast<size_t>(p)] = bitmap::pageBit(map, p - first);
            // Past the last page every bit is 0: the first set one is reported.
            for (int64_t p = end; p < first + m_layout.pagesPerPfs; ++p) {
                if (bitmap::pageBit(map, p - first)) {
                    // Only the first such bit is reported for each PFS page.
                    problem(describe("PFS page %d: page %d behind the last page is marked in use", first, p));
                    break;
                }
            }
        }
        // Each bitmap position must mark itself in use; this is checked only where its PFS page
        // could be read.
        for (int32_t p = 0; p < m_total; ++p) {
            if (m_known[static_cast<size_t>(p)] && m_layout.isSystemPage(p) && !m_used[static_cast<size_t>(p)])
                problem(describe("Page %d: bitmap page marked free", p));
        }
    }

    // Entry p holds the count for pages 0 to p-1, so the count for the range [from, to) is one
    // difference. For example, used bits {1,0,1} give {0,1,1,2}, and pages 1 to 2 then hold 2 - 1
    // = 1 used page.
    void prefixSums() {
        m_usedBefore.assign(static_cast<size_t>(m_total) + 1, 0);
        m_unknownBefore.assign(static_cast<size_t>(m_total) + 1, 0);
        for (size_t p = 0; p < static_cast<size_t>(m_total); ++p) {
            m_usedBefore[p + 1] = m_usedBefore[p] + (m_used[p] ? 1 : 0);
            m_unknownBefore[p + 1] = m_unknownBefore[p] + (m_known[p] ? 0 : 1);
        }
    }

    // EAM page `index` holds extentsPerEam codes, and extent x of that page is extent index *
    // extentsPerEam + x of the file. Each stored code is compared with bitmap::codeFor applied to
    // the number of used pages that the PFS bits show in that extent. An EAM page that cannot be
    // read is skipped entirely.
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
                // An extent that contains any page of an unreadable PFS page is skipped, because
                // its used count would be a guess.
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

    // Every non-system page is read raw. Its state comes first from its PFS bit and otherwise from
    // its signature, and its type and next link are recorded for the chain walk. A free bit takes
    // precedence, which is why a live page marked free is reported.
    void checkPages() {
        const bool encrypted = m_store.header().encrypted != 0;
        for (int32_t p = 0; p < m_total; ++p) {
            const bool known = m_known[static_cast<size_t>(p)];
            const bool used = m_used[static_cast<size_t>(p)];
            // System pages are not re-read; they are counted by their own bit, and only where that
            // bit is known.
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
            // A page counts as live when it is signed and does not carry the stamp left on freed
            // pages.
            const bool live = page_header::hasSignature(header) && page_header::stamp(header) != kFreedPageStamp;
            const auto at = static_cast<size_t>(p);
            // A page whose PFS page is unreadable takes Live or Unwritten from its own bytes.
            m_state[at] = known && !used ? PageState::Free : live ? PageState::Live : PageState::Unwritten;
            // Type and link are stored for every page, but followChain uses them only for Live
            // pages.
            m_type[at] = page_header::pageType(header);
            m_next[at] = page_header::nextPageNo(header);
            if (known && !used) {
                ++m_result.freePages;
                // The next allocation would hand this page out and overwrite it.
                if (live) {
                    problem(describe("Page %d: marked free but holds a live %s", p,
                                     typeText(page_header::pageType(header))));
                }
                continue;
            }
            // A page marked used but never written counts as used and unwritten. Under an
            // unreadable bitmap such a page is not counted at all.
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
            // Unknown types are counted apart and never index pagesByType.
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
            // Plain page types are never enciphered, so they have no CRC to check.
            if (isPlainPageType(type))
                continue;
            // Deciphering overwrites m_page, which the next iteration replaces anyway; only the
            // CRC result matters here.
            if (encrypted) {
                if (!m_cipher.decipherPage(m_page.data(), m_store.pageSize()))
                    problem(describe("Decrypt page error. Check CRC failed. PageNo: %d", p));
            } else if (page_header::dataCrc(header) != 0) {
                // Plain pages carry no CRC; one that does was enciphered.
                problem(describe("Page %d: enciphered page in a file marked plain", p));
            }
        }
    }

    // Runs only when every PFS page could be read, since a page of unknown use could be the real
    // last one. It scans downward for the highest used page that is not a system page, giving -1
    // when there is none. For example, used data pages 3 and 7 with system page 9 give 7.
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

    // m_owner is filled here by followChain. The directory's entries lead to the sessions file and
    // the table list, and the list leads to each table's three files. Orphaned internal-file pages
    // are reported only at the end.
    void checkInternalFiles() {
        m_owner.assign(static_cast<size_t>(m_total), -1);
        const PageNo directoryPage = SystemDirectory::kStartPageNo;
        const bool hasDirectory =
            directoryPage < m_total && m_state[static_cast<size_t>(directoryPage)] == PageState::Live &&
            m_type[static_cast<size_t>(directoryPage)] == static_cast<uint16_t>(PageType::FileSystemDirectory);
        // Without a directory at page 2 the file was made before databases had system files (pages
        // of internal-file types it may hold were made by other means): nothing to follow.
        if (!hasDirectory)
            return;

        bool readable = true;
        // Following the directory's chain first records it in m_sound, which readEntries needs.
        const size_t directory = followFile(PageType::FileSystemDirectory, "", directoryPage);
        const auto read = readEntries(directory, SystemDirectory::kEntrySize, readable);
        // When the content cannot be read, the loop sees no entries, and the missing-entry reports
        // below are skipped because `read` is empty.
        const std::vector<const uint8_t*> entries = read.value_or(std::vector<const uint8_t*>{});
        bool haveSessions = false, haveTableList = false;
        std::optional<size_t> tableList;
        for (size_t i = 0; i < entries.size(); ++i) {
            // An entry's byte 0 is its kind, and bytes 1 to 4 hold the start page in little-endian
            // order.
            const uint8_t kind = entries[i][0];
            const PageNo start = loadLE<int32_t>(entries[i] + 1);
            if (kind == static_cast<uint8_t>(SystemFileKind::ActiveSessions)) {
                // Every sessions entry is followed and its pages claimed, but only the first sound
                // one sets maxConnections.
                const size_t sessions = followFile(PageType::ActiveSessionList, "", start);
                const InternalFileReport& file = m_result.internalFiles[sessions];
                readable = readable && file.sound;
                if (file.sound && !haveSessions) {
                    // The capacity is the bytes the chain holds after the file header. If the data
                    // area were 4000 bytes and the file header 16 bytes, two pages would give
                    // 7984, and a stored size of 9000 would yield 7984.
                    const int64_t capacity = int64_t{file.pages} * dataSize() - internal_file_header::kSize;
                    m_result.maxConnections = static_cast<int32_t>(std::min<int64_t>(file.storedSize, capacity));
                }
                haveSessions = true;
            } else if (kind == static_cast<uint8_t>(SystemFileKind::TableList)) {
                const size_t list = followFile(PageType::TableList, "", start);
                // Only the first table list is searched for tables; later ones are still followed
                // and their pages claimed.
                if (!haveTableList)
                    tableList = list;
                haveTableList = true;
            } else {
                problem(describe("%s: entry %d has the unknown kind %d", labelOf(m_result.internalFiles[directory]),
                                 static_cast<int>(i), kind));
            }
        }
        // When the directory cannot be read its failure is already reported, so absent entries
        // would say nothing new.
        if (read) {
            if (!haveSessions) {
                problem(describe("%s: no entry names the active sessions file",
                                 labelOf(m_result.internalFiles[directory])));
            }
            if (!haveTableList)
                problem(describe("%s: no entry names the table list", labelOf(m_result.internalFiles[directory])));
        }
        readable = readable && haveSessions && haveTableList;
        // Tables are followed even in a damaged state, so that their files are checked as far as
        // the list can be read.
        if (tableList)
            followTables(*tableList, readable);
        m_result.systemFiles = readable ? SystemFilesState::Readable : SystemFilesState::Damaged;
        // When anything is unreadable, pages of unreached files would look orphaned, so the orphan
        // check is skipped.
        if (!readable)
            return;
        for (int32_t p = 0; p < m_total; ++p) {
            const auto at = static_cast<size_t>(p);
            if (m_state[at] == PageState::Live && isInternalFileType(m_type[at]) && m_owner[at] < 0)
                problem(describe("Page %d: a %s not reached by any internal file", p, pageTypeName(m_type[at])));
        }
    }

    // The three files of every table of the table list `list`.
    void followTables(size_t list, bool& readable) {
        // A table entry holds a length byte, the name from byte 1, and the start pages of the
        // metadata, most-updated and locks files at bytes 260, 264 and 268, all little-endian.
        const auto entries = readEntries(list, TableListFile::kEntrySize, readable);
        if (!entries)
            return;
        for (const uint8_t* entry : *entries) {
            // The length byte is at most 255, so the name ends before byte 260.
            const std::string name(reinterpret_cast<const char*>(entry + 1), entry[0]);
            followFile(PageType::TableMetaData, name, loadLE<int32_t>(entry + 260));
            followFile(PageType::TableMostUpdated, name, loadLE<int32_t>(entry + 264));
            followFile(PageType::TableLocks, name, loadLE<int32_t>(entry + 268));
        }
    }

    // The whole entries of the content of file `index` (pointers into m_content, valid until the
    // next call); none when the content cannot be read. `readable` becomes false when the content
    // cannot be read or is no whole number of entries.
    std::optional<std::vector<const uint8_t*>> readEntries(size_t index, int entrySize, bool& readable) {
        std::vector<const uint8_t*> entries;
        const InternalFileReport& file = m_result.internalFiles[index];
        // Every entry names a file of at least one page of its own.
        const int64_t most = int64_t{m_total} * entrySize;
        if (!file.sound || !readContent(file, most)) {
            readable = false;
            return std::nullopt;
        }
        // A trailing partial entry makes the file unreadable, but the whole entries before it are
        // still returned; the loop below stops short of the partial one.
        if (m_content.size() % static_cast<size_t>(entrySize) != 0) {
            problem(describe("%s: its size of %d bytes is no whole number of %d-byte entries", labelOf(file),
                             static_cast<int64_t>(m_content.size()), entrySize));
            readable = false;
        }
        for (size_t at = 0; at + static_cast<size_t>(entrySize) <= m_content.size(); at += entrySize)
            entries.push_back(m_content.data() + at);
        return entries;
    }

    // Adds the report of the file of `type` starting at `start`, follows its chain and checks its
    // header; returns its index in the result.
    size_t followFile(PageType type, const std::string& table, PageNo start) {
        // The new report starts unsound; its page count and soundness are set below, and
        // checkHeader sets its stored size.
        const size_t index = m_result.internalFiles.size();
        m_result.internalFiles.push_back({type, table, start, 0, -1, false});
        bool whole = false;
        // m_chain must be set before checkHeader, which reads its first page. The reference on 545
        // is taken after push_back, which may have moved the vector's elements.
        m_chain = followChain(index, whole);
        InternalFileReport& file = m_result.internalFiles[index];
        file.pages = static_cast<int32_t>(m_chain.size());
        // checkHeader runs only for a non-empty chain. A file is sound only when its chain also
        // ended at kNoPage.
        file.sound = !m_chain.empty() && checkHeader(file, whole) && whole;
        // Only sound chains are kept, and readContent looks them up by index.
        if (file.sound)
            m_sound[index] = m_chain;
        return index;
    }

    // Claims for file `index` the pages of its chain up to the first damaged link, which is reported.
    // `whole` tells whether the chain ended with -1.
    std::vector<PageNo> followChain(size_t index, bool& whole) {
        const InternalFileReport& file = m_result.internalFiles[index];
        const uint16_t wanted = static_cast<uint16_t>(file.type);
        std::vector<PageNo> pages;
        whole = false;
        PageNo previous = kNoPage;
        for (PageNo pageNo = file.startPageNo;;) {
            // Built only for a problem: the walk itself costs no text.
            const auto where = [&] {
                return previous == kNoPage ? labelOf(file) + ": starts at"
                                           : describe("%s: page %d links to", labelOf(file), previous);
            };
            // Checked before any per-page vector is indexed.
            if (pageNo < 0 || pageNo >= m_total) {
                problem(describe("%s page %d, outside the file's %d pages", where(), pageNo, m_total));
                return pages;
            }
            const auto at = static_cast<size_t>(pageNo);
            const int32_t owner = m_owner[at];
            // Reaching a page already claimed by this same file means the chain loops.
            if (owner == static_cast<int32_t>(index)) {
                problem(describe("%s page %d again: the chain loops", where(), pageNo));
                return pages;
            }
            // A page claimed by an earlier file is reported with both labels, and this chain stops
            // there.
            if (owner >= 0) {
                problem(describe("Page %d: belongs to both %s and %s", pageNo,
                                 labelOf(m_result.internalFiles[static_cast<size_t>(owner)]), labelOf(file)));
                return pages;
            }
            switch (m_state[at]) {
                case PageState::Bitmap:
                    problem(describe("%s page %d, a free-space bitmap page", where(), pageNo));
                    return pages;
                case PageState::Free:
                    problem(describe("%s page %d, which is free", where(), pageNo));
                    return pages;
                case PageState::Unwritten:
                    problem(describe("%s page %d, which was never written", where(), pageNo));
                    return pages;
                case PageState::Live:
                    break;
            }
            if (m_type[at] != wanted) {
                problem(describe("%s page %d of type %s, not %s", where(), pageNo, typeText(m_type[at]),
                                 pageTypeName(wanted)));
                return pages;
            }
            // The page is claimed, and the walk moves on through the link checkPages recorded.
            m_owner[at] = static_cast<int32_t>(index);
            pages.push_back(pageNo);
            previous = pageNo;
            pageNo = m_next[at];
            if (pageNo == kNoPage) {
                whole = true;
                return pages;
            }
        }
    }

    // Reads page `pageNo` of an internal file of `type` into m_page, deciphered when it is
    // enciphered; false when it does not decipher (already reported by the page checks).
    bool readFilePage(PageNo pageNo, PageType type) {
        // Raw bytes are enough for plain files and plain page types. A failure to decipher is not
        // reported again here, because checkPages already reported it.
        m_store.readPageBytes(m_page.data(), pageNo, m_store.pageSize(), 0);
        if (m_store.header().encrypted == 0 || isPlainPageType(static_cast<uint16_t>(type)))
            return true;
        return m_cipher.decipherPage(m_page.data(), m_store.pageSize());
    }

    // Checks the file header in the first page of m_chain against the chain; records the stored size.
    bool checkHeader(InternalFileReport& file, bool whole) {
        // The file header sits at the start of the first page's data area; its byte at kHeaderSize
        // must equal the header's own size.
        if (!readFilePage(m_chain.front(), file.type))
            return false;
        namespace hdr = internal_file_header;
        const uint8_t* data = m_page.data() + kPageHeaderSize;
        const std::string label = labelOf(file);
        if (data[hdr::kHeaderSize] != hdr::kSize) {
            problem(describe("%s: its file header size is %d, not %d", label, data[hdr::kHeaderSize], hdr::kSize));
            return false;
        }
        const int32_t stored = loadLE<int32_t>(data + hdr::kStoredSize);
        const int32_t uncompressed = loadLE<int32_t>(data + hdr::kUncompressed);
        const auto algorithm = static_cast<CompressionAlgorithm>(data[hdr::kAlgorithm]);
        if (stored < 0) {
            problem(describe("%s: its stored size is %d", label, stored));
            return false;
        }
        // The stored size is recorded even when a later check fails; the sessions file's
        // maxConnections is read from it.
        file.storedSize = stored;
        if (!isDirectFileType(file.type)) {
            if (algorithm == CompressionAlgorithm::None && uncompressed != stored) {
                problem(describe("%s: plain content of %d bytes with an uncompressed size of %d", label, stored,
                                 uncompressed));
                return false;
            }
            if (algorithm != CompressionAlgorithm::None && compressionAlgorithmName(algorithm).empty()) {
                problem(describe("%s: unknown compression algorithm %d", label, data[hdr::kAlgorithm]));
                return false;
            }
            // Also rejects a negative size, and a size larger than maxUncompressedSize allows for
            // the stored bytes.
            if (uncompressed < 0 || uncompressed > maxUncompressedSize(algorithm, stored)) {
                problem(describe("%s: an uncompressed size of %d is more than %d stored bytes can hold", label,
                                 uncompressed, stored));
                return false;
            }
        }
        // This is checked only for a whole chain, since a broken one is already unsound. A chain
        // longer than needed is accepted. Because of this bound, readContent's buffer of `stored`
        // bytes stays within the pages of the chain.
        const int32_t needed = internalFilePageCount(stored, dataSize());
        if (whole && static_cast<int64_t>(m_chain.size()) < needed) {
            problem(describe("%s: its size of %d bytes needs %d pages but its chain has %d", label, stored, needed,
                             static_cast<int64_t>(m_chain.size())));
            return false;
        }
        return true;
    }

    // The (decompressed) content of the sound transacted file `file` into m_content; false when
    // it cannot be had or is longer than `most` bytes (reported). `most` keeps the memory and the
    // work linear in the pages of the file whatever the header claims.
    bool readContent(const InternalFileReport& file, int64_t most) {
        namespace hdr = internal_file_header;
        // at() fails for a file that is not sound; readEntries checks soundness before calling.
        const std::vector<PageNo>& chain = m_sound.at(indexOf(file));
        if (!readFilePage(chain.front(), file.type))
            return false;
        const uint8_t* data = m_page.data() + kPageHeaderSize;
        const int32_t stored = loadLE<int32_t>(data + hdr::kStoredSize);
        const int32_t uncompressed = loadLE<int32_t>(data + hdr::kUncompressed);
        const auto algorithm = static_cast<CompressionAlgorithm>(data[hdr::kAlgorithm]);
        // The size is refused before any buffer is made for the decompressed content.
        if (uncompressed > most) {
            problem(describe("%s: its size of %d bytes holds more entries than the file has pages", labelOf(file),
                             uncompressed));
            return false;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(stored));
        size_t done = 0;
        // The first page's content begins after the file header, and later pages are used from the
        // start of their data area.
        int offset = hdr::kSize;
        // Stops once `stored` bytes are gathered; any further pages of the chain are ignored.
        for (size_t i = 0; i < chain.size() && done < bytes.size(); ++i) {
            // The first page is already in m_page from the read above.
            if (i > 0 && !readFilePage(chain[i], file.type))
                return false;
            const size_t piece = std::min(bytes.size() - done, static_cast<size_t>(dataSize() - offset));
            std::copy_n(m_page.data() + kPageHeaderSize + offset, piece, bytes.data() + done);
            done += piece;
            offset = 0;
        }
        // For uncompressed content, checkHeader has already matched the stored size to the
        // uncompressed size.
        if (algorithm == CompressionAlgorithm::None) {
            m_content = std::move(bytes);
            return true;
        }
        m_content.clear();
        if (uncompressed == 0)
            return true;
        MemoryBlock output;
        int64_t outputSize = 0;
        // The decompressed length must match the header exactly; empty stored bytes with a nonzero
        // uncompressed size fail as well.
        if (bytes.empty() ||
            !decompressBuffer(algorithm, std::span<const uint8_t>(bytes.data(), bytes.size()), uncompressed, output,
                              outputSize) ||
            outputSize != uncompressed) {
            problem(describe("%s: its content does not decompress", labelOf(file)));
            return false;
        }
        m_content.assign(output.data(), output.data() + outputSize);
        return true;
    }

    // Works only for a reference into m_result.internalFiles, since it takes the element's offset
    // in that vector.
    size_t indexOf(const InternalFileReport& file) const {
        return static_cast<size_t>(&file - m_result.internalFiles.data());
    }
    int dataSize() const { return m_store.pageSize() - kPageHeaderSize; }

    FileStore& m_store;
    PageCipher& m_cipher;
    const BitmapLayout& m_layout;
    FileCheckResult& m_result;
    MemoryBlock m_page;
    // The header's page count, clamped to between 0 and the file's length.
    int32_t m_total = 0;
    // The PFS bit of each page; m_known is false for pages whose PFS page could not be read.
    std::vector<bool> m_used;
    std::vector<bool> m_known;
    // Pages in use and pages of unreadable bitmaps before each page number.
    std::vector<int32_t> m_usedBefore;
    std::vector<int32_t> m_unknownBefore;
    // What the page checks found of each page, for following the internal files.
    std::vector<PageState> m_state;
    std::vector<uint16_t> m_type;
    std::vector<PageNo> m_next;
    // The internal file (index into the result) each page belongs to; -1 for none.
    std::vector<int32_t> m_owner;
    // The chain just followed, and the chains of the sound files by their index in the result.
    std::vector<PageNo> m_chain;
    std::map<size_t, std::vector<PageNo>> m_sound;
    // The content from the last readContent; the entries returned by readEntries point into it.
    std::vector<uint8_t> m_content;
};

}  // namespace

// Needs an open file, and throws kReadHeaderNotOpen otherwise. The database lock, refused with
// kPageCountLocked, is held while the checker runs. synchronizeHeader first makes the file match
// memory, so the header copy the checker reads agrees with the pages on disk.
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
