/*
 * Presents a byte-addressed internal file stored in a chain of pages of one type, linked through
 * their next-page numbers. File position p maps to entry (p + hdr::kSize) / dataSize() of
 * m_pageNumbers, because the first hdr::kSize bytes of the chain hold a small header with the
 * stored size. Reads and writes go straight to the file store page by page, while creating and
 * deleting go through the page manager. Locks map file positions to (page, offset) lock points of
 * the manager. createFile or open must come first; the other calls check the start page.
 */
#include "engine/storage/direct_internal_file.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {

namespace hdr = internal_file_header;

DirectInternalFile::DirectInternalFile(DiskPageManager& manager, PageType pageType)
    : m_manager(manager), m_pageType(pageType) {}

void DirectInternalFile::checkOpen(std::string_view operation) const {
    if (!isOpen())
        throw Exception(error::kDirectFileClosed, operation);
}

void DirectInternalFile::createFile(int32_t size) {
    if (isOpen())
        throw Exception(error::kDirectFileExists, m_startPageNo);
    // A negative size is treated as 0.
    size = std::max(size, 0);
    const int32_t count = internalFilePageCount(size, dataSize());
    std::vector<PageNo> pages;
    // The previous page's guard is kept until the next page exists, so its next-page number can be
    // written.
    PageGuard previous;
    for (int32_t i = 0; i < count; ++i) {
        PageGuard page = m_manager.addPage(kSystemSession, m_pageType);
        page->setEncryptOnWrite(false);
        page->setNextPageNo(kNoPage);
        page->setDirty(true);
        if (i == 0) {
            uint8_t* data = page->data();
            // Only the first page carries the header: its size byte, the stored size, an
            // uncompressed size of 0 and algorithm 0.
            data[hdr::kHeaderSize] = hdr::kSize;
            storeLE<int32_t>(data + hdr::kStoredSize, size);
            storeLE<int32_t>(data + hdr::kUncompressed, 0);
            data[hdr::kAlgorithm] = 0;
        }
        if (previous)
            previous->setNextPageNo(page->pageNo());
        pages.push_back(page->pageNo());
        previous = std::move(page);
    }
    m_startPageNo = pages.front();
    m_pageNumbers = std::move(pages);
    m_fileSize = size;
}

// Follows the next-page links from the page headers alone, and rejects a number outside the file,
// a page seen before (which would loop) or a page of another type. The error names the start, the
// page that linked to the bad one, and the bad number.
std::vector<PageNo> DirectInternalFile::readChain(PageNo start) {
    const int32_t pageCount = m_manager.pageCount();
    std::vector<PageNo> pages;
    PageNo from = kNoPage;
    for (PageNo pageNo = start; pageNo != kNoPage;) {
        if (pageNo < 0 || pageNo >= pageCount || std::find(pages.begin(), pages.end(), pageNo) != pages.end())
            throw Exception(error::kInternalFileChainDamaged, start, from, pageNo);
        uint8_t header[page_header::kSize];
        m_manager.fileStore().readPageBytes(header, pageNo, page_header::kSize, 0);
        const uint16_t type = page_header::pageType(header);
        if (type != static_cast<uint16_t>(m_pageType))
            throw Exception(error::kDirectFileWrongPageType, type, static_cast<int>(m_pageType));
        pages.push_back(pageNo);
        from = pageNo;
        pageNo = page_header::nextPageNo(header);
    }
    return pages;
}

void DirectInternalFile::open(PageNo startPageNo) {
    if (startPageNo == kNoPage)
        return;
    std::vector<PageNo> pages = readChain(startPageNo);
    int32_t size = 0;
    // The stored size is read raw into an int and then converted from little-endian.
    m_manager.fileStore().readPageBytes(&size, startPageNo, 4, page_header::kSize + hdr::kStoredSize);
    size = loadLE<int32_t>(&size);
    // The data the chain can hold after the header. For example, with dataSize() 1000 and a
    // 10-byte header, three pages hold 2990 bytes.
    const int64_t capacity = int64_t{static_cast<int64_t>(pages.size())} * dataSize() - hdr::kSize;
    // For a one-page chain the stored size is not used; the size is the page's whole capacity.
    if (pages.size() == 1)
        size = static_cast<int32_t>(capacity);
    else if (size < 0 || size > capacity)
        throw Exception(error::kInternalFileHeaderDamaged, startPageNo);
    m_startPageNo = startPageNo;
    m_pageNumbers = std::move(pages);
    m_fileSize = size;
}

void DirectInternalFile::deleteFile() {
    checkOpen("DeleteFile");
    // The chain is read again rather than taken from m_pageNumbers, so a damaged chain throws
    // before any page is removed.
    const std::vector<PageNo> pages = readChain(m_startPageNo);
    for (PageNo pageNo : pages)
        m_manager.removePage(kSystemSession, pageNo);
    m_startPageNo = kNoPage;
    m_pageNumbers.clear();
    m_fileSize = 0;
}

int32_t DirectInternalFile::getSize() {
    checkOpen("GetSize");
    uint8_t bytes[4];
    // Reads the stored size from the page each time, which can differ from m_fileSize for a
    // one-page file.
    m_manager.fileStore().readPageBytes(bytes, m_startPageNo, 4, page_header::kSize + hdr::kStoredSize);
    return loadLE<int32_t>(bytes);
}

// Position 0 maps to the first page at offset page_header::kSize + hdr::kSize. The bound is the
// number of pages, not m_fileSize.
std::pair<PageNo, int> DirectInternalFile::locate(int32_t position) const {
    const int64_t at = int64_t{position} + hdr::kSize;
    const size_t index = static_cast<size_t>(at / dataSize());
    if (position < 0 || index >= m_pageNumbers.size())
        throw Exception(error::kDirectFileSeekPastEnd, m_fileSize, position);
    return {m_pageNumbers[index], page_header::kSize + static_cast<int>(at % dataSize())};
}

template <typename Piece>
void DirectInternalFile::forEachPiece(int32_t position, int32_t total, Piece&& piece) const {
    for (int32_t done = 0; done < total;) {
        const auto [pageNo, offset] = locate(position + done);
        // Each piece stops at the end of its page at the latest.
        const int32_t count = std::min(total - done, m_manager.pageSize() - offset);
        piece(pageNo, offset, done, count);
        done += count;
    }
}

int32_t DirectInternalFile::directReadBuffer(void* buffer, int32_t count, int32_t position) {
    checkOpen("DirectReadBuffer");
    if (position < 0 || position > m_fileSize)
        throw Exception(error::kDirectFileSeekPastEnd, m_fileSize, position);
    // Reads are shortened to the file's end: with m_fileSize 100, position 90 and count 50, the
    // read returns 10. A negative count reads nothing.
    const int32_t total = std::clamp(count, 0, m_fileSize - position);
    uint8_t* target = static_cast<uint8_t*>(buffer);
    forEachPiece(position, total, [&](PageNo pageNo, int offset, int32_t done, int32_t piece) {
        m_manager.fileStore().readPageBytes(target + done, pageNo, piece, offset);
    });
    return total;
}

int32_t DirectInternalFile::directWriteBuffer(const void* buffer, int32_t count, int32_t position) {
    checkOpen("DirectWriteBuffer");
    if (position < 0 || position > m_fileSize)
        throw Exception(error::kDirectFileSeekPastEnd, m_fileSize, position);
    // Writes cannot grow the file; the whole range must lie within m_fileSize.
    if (count < 0 || int64_t{position} + count > m_fileSize)
        throw Exception(error::kDirectFileWritePastEnd, m_fileSize, position, count);
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    forEachPiece(position, count, [&](PageNo pageNo, int offset, int32_t done, int32_t piece) {
        m_manager.fileStore().writePageBytes(source + done, pageNo, piece, offset);
    });
    return count;
}

bool DirectInternalFile::lockFile() {
    checkOpen("LockFile");
    // The whole-file lock point is offset 0 of the start page, not the position of a data byte.
    return m_manager.lockPoints().lockByte(m_startPageNo, 0);
}

bool DirectInternalFile::unlockFile() {
    checkOpen("UnlockFile");
    return m_manager.lockPoints().unlockByte(m_startPageNo, 0);
}

bool DirectInternalFile::lockByte(int32_t position) {
    checkOpen("LockByte");
    const auto [pageNo, offset] = locate(position);
    return m_manager.lockPoints().lockByte(pageNo, offset);
}

bool DirectInternalFile::unlockByte(int32_t position) {
    checkOpen("UnlockByte");
    const auto [pageNo, offset] = locate(position);
    return m_manager.lockPoints().unlockByte(pageNo, offset);
}

// All-or-nothing: the pieces are locked in order until one is refused. The pieces already taken
// are then released, and false is returned. A count of 0 or less locks nothing and succeeds.
bool DirectInternalFile::lockRegion(int32_t position, int32_t count) {
    checkOpen("LockRegion");
    if (count <= 0)
        return true;
    std::vector<std::pair<PageNo, int>> taken;
    bool granted = true;
    forEachPiece(position, count, [&](PageNo pageNo, int offset, int32_t, int32_t piece) {
        if (!granted)
            return;
        if (m_manager.lockPoints().lockRegion(pageNo, offset, piece)) {
            taken.emplace_back(pageNo, offset);
        } else {
            granted = false;
        }
    });
    if (!granted) {
        // Give back in the same pieces: each piece is one lock of the file.
        size_t index = 0;
        // The second walk produces the same pieces in the same order, so the taken pieces are
        // matched one by one from the front of `taken`.
        forEachPiece(position, count, [&](PageNo pageNo, int offset, int32_t, int32_t piece) {
            if (index < taken.size() && taken[index] == std::pair{pageNo, offset}) {
                (void)m_manager.lockPoints().unlockRegion(pageNo, offset, piece);
                ++index;
            }
        });
    }
    return granted;
}

bool DirectInternalFile::unlockRegion(int32_t position, int32_t count) {
    checkOpen("UnlockRegion");
    bool unlocked = true;
    forEachPiece(position, std::max(count, 0), [&](PageNo pageNo, int offset, int32_t, int32_t piece) {
        // The unlock call comes first in the expression, so every piece is unlocked even after one
        // failure.
        unlocked = m_manager.lockPoints().unlockRegion(pageNo, offset, piece) && unlocked;
    });
    return unlocked;
}

bool DirectInternalFile::isByteLocked(int32_t position) {
    checkOpen("IsByteLocked");
    const auto [pageNo, offset] = locate(position);
    return m_manager.lockPoints().isByteLocked(pageNo, offset);
}

// Walks the same page pieces as forEachPiece and stops at the first piece reported as locked.
bool DirectInternalFile::isRegionLocked(int32_t position, int32_t count) {
    checkOpen("IsRegionLocked");
    if (count <= 0)
        return false;
    int32_t done = 0;
    while (done < count) {
        const auto [pageNo, offset] = locate(position + done);
        const int32_t piece = std::min(count - done, m_manager.pageSize() - offset);
        if (m_manager.lockPoints().isRegionLocked(pageNo, offset, piece))
            return true;
        done += piece;
    }
    return false;
}

// Splits locked ranges in halves until single bytes, and skips any half that tests unlocked.
// Locked bytes are passed to `visit` in ascending order until it returns false. For example, 4
// bytes at 0 with only byte 2 locked: [0,4) is locked, [0,2) is not, [2,4) is locked, then byte 2
// is visited and byte 3 is not.
void DirectInternalFile::forEachLockedByte(int32_t position, int32_t count, const std::function<bool(int32_t)>& visit) {
    checkOpen("IsRegionLocked");
    // Ranges still to test, the leftmost on top, so bytes are visited in order.
    std::vector<std::pair<int32_t, int32_t>> pending;
    if (count > 0)
        pending.emplace_back(position, count);
    while (!pending.empty()) {
        const auto [from, size] = pending.back();
        pending.pop_back();
        if (!isRegionLocked(from, size))
            continue;
        if (size == 1) {
            if (!visit(from))
                return;
            continue;
        }
        // For an odd size the left half is smaller: 5 splits into 2 and 3.
        const int32_t half = size / 2;
        pending.emplace_back(from + half, size - half);
        pending.emplace_back(from, half);
    }
}

}  // namespace rk
