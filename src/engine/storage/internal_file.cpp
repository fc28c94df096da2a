/*
 * Reads and writes a chain of pages through the page manager, with the 10-byte header on the first
 * page. Every operation starts at firstPage() and walks links with followLink() or removeTail(),
 * which share a visited list, so a loop or a link out of range throws instead of repeating.
 * setSize() first brings the chain to its final length; writeFile() then only follows existing
 * links while it fills the pages. readFile() copies the stored bytes, into a scratch block when
 * they are compressed, and decompresses only when bytes are asked for.
 */
#include "engine/storage/internal_file.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {

namespace hdr = internal_file_header;

// The header counts as content. With dataSize 100, 0 bytes give (10+99)/100 = 1 page and 91 bytes
// give 101 bytes, so 2 pages. Negative sizes count as 0.
int32_t internalFilePageCount(int64_t contentSize, int dataSize) {
    const int64_t total = std::max<int64_t>(contentSize, 0) + hdr::kSize;
    return static_cast<int32_t>(std::max<int64_t>(1, (total + dataSize - 1) / dataSize));
}

// Negative stored sizes count as 0. Zlib with 100 stored bytes allows 103,200. For bzip2, the +1
// lets fewer than 16 stored bytes still claim one block: 10 bytes give 1 * 45,900,000.
int64_t maxUncompressedSize(CompressionAlgorithm algorithm, int64_t storedSize) {
    constexpr int64_t kZlibRatio = 1032;
    constexpr int64_t kPpmRatio = 4096;
    constexpr int64_t kBzipBlockBytes = 16;
    constexpr int64_t kBzipBlockOutput = 900'000 * 51;
    const int64_t stored = std::max<int64_t>(storedSize, 0);
    int64_t most = 0;
    switch (algorithm) {
        case CompressionAlgorithm::None:
            most = stored;
            break;
        case CompressionAlgorithm::Zlib:
            most = stored * kZlibRatio;
            break;
        case CompressionAlgorithm::Ppm:
            most = stored * kPpmRatio;
            break;
        case CompressionAlgorithm::Bzip:
            most = (stored / kBzipBlockBytes + 1) * kBzipBlockOutput;
            break;
    }
    // The cap keeps the bound within the int32 range of the header's uncompressed-size field.
    return std::min<int64_t>(most, INT32_MAX);
}

TransactedInternalFile::TransactedInternalFile(PageManager& manager, PageType pageType)
    : m_manager(manager), m_pageType(pageType) {}

// `operation` is passed into the exception so the error names the call that found the file closed.
void TransactedInternalFile::checkOpen(std::string_view operation) const {
    if (!isOpen())
        throw Exception(error::kInternalFileClosed, operation);
}

// The start page is remembered only after the new page is set up, so an addPage() that throws
// leaves the object closed.
void TransactedInternalFile::createFile(int32_t sessionId) {
    if (isOpen())
        throw Exception(error::kInternalFileExists, m_startPageNo);
    PageGuard page = m_manager.addPage(sessionId, m_pageType);
    uint8_t* data = page->data();
    data[hdr::kHeaderSize] = hdr::kSize;
    storeLE<int32_t>(data + hdr::kStoredSize, 0);
    storeLE<int32_t>(data + hdr::kUncompressed, 0);
    data[hdr::kAlgorithm] = 0;
    page->setNextPageNo(kNoPage);
    page->setDirty(true);
    m_startPageNo = page->pageNo();
}

void TransactedInternalFile::open(PageNo startPageNo) {
    // The number is not checked here; firstPage() checks it against the page count on first use.
    if (startPageNo != kNoPage)
        m_startPageNo = startPageNo;
}

PageGuard TransactedInternalFile::firstPage(int32_t sessionId, bool synchronize) {
    // The start page has no predecessor, so kNoPage stands in the error's "from" position.
    if (m_startPageNo < 0 || m_startPageNo >= m_manager.getPageCount())
        throw Exception(error::kInternalFileChainDamaged, m_startPageNo, kNoPage, m_startPageNo);
    return m_manager.getPage(sessionId, m_startPageNo, synchronize, static_cast<uint16_t>(m_pageType));
}

PageGuard TransactedInternalFile::followLink(int32_t sessionId, const Page& current, bool synchronize,
                                             std::vector<PageNo>& visited) {
    const PageNo next = current.nextPageNo();
    // Rejecting pages already in `visited` is what stops a cyclic chain from looping forever.
    if (next < 0 || next >= m_manager.getPageCount() ||
        std::find(visited.begin(), visited.end(), next) != visited.end())
        throw Exception(error::kInternalFileChainDamaged, m_startPageNo, current.pageNo(), next);
    visited.push_back(next);
    return m_manager.getPage(sessionId, next, synchronize, static_cast<uint16_t>(m_pageType));
}

void TransactedInternalFile::removeTail(int32_t sessionId, const Page& last, std::vector<PageNo>& visited) {
    // The whole tail is checked before any page of it is removed, so a damaged chain is left as it was.
    std::vector<PageNo> tail;
    PageNo next = last.nextPageNo();
    PageNo from = last.pageNo();
    // `visited` already holds the pages before `last`, so a tail that links back into the chain
    // throws here.
    while (next != kNoPage) {
        if (next < 0 || next >= m_manager.getPageCount() ||
            std::find(visited.begin(), visited.end(), next) != visited.end())
            throw Exception(error::kInternalFileChainDamaged, m_startPageNo, from, next);
        visited.push_back(next);
        tail.push_back(next);
        PageGuard page = m_manager.getPage(sessionId, next, true, static_cast<uint16_t>(m_pageType));
        from = next;
        next = page->nextPageNo();
    }
    // Removal starts only after the loop above has reached kNoPage.
    for (PageNo pageNo : tail)
        m_manager.removePage(sessionId, pageNo);
}

InternalFileSize TransactedInternalFile::readHeader(const Page& first) const {
    const uint8_t* data = first.data();
    InternalFileSize size;
    size.storedSize = loadLE<int32_t>(data + hdr::kStoredSize);
    size.uncompressedSize = loadLE<int32_t>(data + hdr::kUncompressed);
    size.algorithm = static_cast<CompressionAlgorithm>(data[hdr::kAlgorithm]);
    size.justRead = first.justRead();
    // The chain can hold no more pages than the database file has.
    const int64_t capacity = int64_t{m_manager.getPageCount()} * first.dataSize() - hdr::kSize;
    // The header is rejected when it has a wrong header-size byte, a negative size, a stored size
    // beyond what the file can hold, plain content whose two sizes differ, or an unknown algorithm
    // (no name). It is also rejected when it claims more than maxUncompressedSize(): for example,
    // zlib with 100 stored bytes claiming 200,000.
    if (data[hdr::kHeaderSize] != hdr::kSize || size.storedSize < 0 || size.uncompressedSize < 0 ||
        size.storedSize > capacity ||
        (size.algorithm == CompressionAlgorithm::None && size.uncompressedSize != size.storedSize) ||
        (size.algorithm != CompressionAlgorithm::None &&
         (compressionAlgorithmName(size.algorithm).empty() ||
          size.uncompressedSize > maxUncompressedSize(size.algorithm, size.storedSize))))
        throw Exception(error::kInternalFileHeaderDamaged, m_startPageNo);
    return size;
}

void TransactedInternalFile::deleteFile(int32_t sessionId) {
    checkOpen("DeleteFile");
    // The start page is seeded into `visited` so a tail that links back to it is caught.
    std::vector<PageNo> visited{m_startPageNo};
    {
        PageGuard first = firstPage(sessionId, true);
        removeTail(sessionId, *first, visited);
    }
    m_manager.removePage(sessionId, m_startPageNo);
    m_startPageNo = kNoPage;
}

InternalFileSize TransactedInternalFile::getSize(int32_t sessionId, bool synchronize) {
    checkOpen("GetSize");
    PageGuard first = firstPage(sessionId, synchronize);
    return readHeader(*first);
}

int32_t TransactedInternalFile::getUncompressedSize(int32_t sessionId) {
    // Always reads with synchronize set.
    return getSize(sessionId, true).uncompressedSize;
}

void TransactedInternalFile::setSize(int32_t sessionId, int32_t storedSize, CompressionAlgorithm algorithm,
                                     int32_t uncompressedSize) {
    checkOpen("SetSize");
    PageGuard first = firstPage(sessionId, true);
    // For example, 500 stored bytes with a dataSize of 200 need 510 bytes, so 3 pages.
    const int32_t wanted = internalFilePageCount(storedSize, first->dataSize());
    std::vector<PageNo> visited{m_startPageNo};
    {
        // Walk (and extend) the chain to its wanted last page, then cut what follows it.
        PageGuard current;
        Page* page = first.get();
        // Index 0 is the first page. Existing links are reused, and pages are appended only where
        // the chain ends early.
        for (int32_t index = 1; index < wanted; ++index) {
            PageGuard next;
            // The new page ends the chain before the previous page is linked to it. It is added to
            // `visited` so removeTail() treats it as part of the chain.
            if (page->nextPageNo() == kNoPage) {
                next = m_manager.addPage(sessionId, m_pageType);
                next->setNextPageNo(kNoPage);
                next->setDirty(true);
                page->setNextPageNo(next->pageNo());
                page->setDirty(true);
                visited.push_back(next->pageNo());
            } else {
                next = followLink(sessionId, *page, true, visited);
            }
            // `current` keeps the page that `page` points to alive; the guard of the page before
            // it is released here, while `first` keeps the first page.
            current = std::move(next);
            page = current.get();
        }
        // When the chain is longer than needed, the tail is removed before this page's link is
        // cut.
        if (page->nextPageNo() != kNoPage) {
            removeTail(sessionId, *page, visited);
            page->setNextPageNo(kNoPage);
            page->setDirty(true);
        }
    }
    // The header is written only after the chain has its wanted length.
    uint8_t* data = first->data();
    data[hdr::kHeaderSize] = hdr::kSize;
    storeLE<int32_t>(data + hdr::kStoredSize, storedSize);
    storeLE<int32_t>(data + hdr::kUncompressed, uncompressedSize);
    data[hdr::kAlgorithm] = static_cast<uint8_t>(algorithm);
    first->setDirty(true);
}

void TransactedInternalFile::readFile(int32_t sessionId, void* buffer, bool synchronize, int32_t count) {
    checkOpen("ReadFile");
    if (count < 0)
        throw Exception(error::kInternalFileReadPastEnd, 0, count);
    PageGuard first = firstPage(sessionId, synchronize);
    const InternalFileSize size = readHeader(*first);
    // For plain content the two sizes are equal, so this check also covers stored bytes.
    if (size.uncompressedSize < count)
        throw Exception(error::kInternalFileReadPastEnd, size.uncompressedSize, count);
    const bool compressed = size.algorithm != CompressionAlgorithm::None;
    // Compressed content must be read whole to decode; plain content needs only `count` bytes.
    const int32_t wanted = compressed ? size.storedSize : count;
    MemoryBlock stored;
    uint8_t* target = static_cast<uint8_t*>(buffer);
    if (compressed) {
        // At least one byte is allocated, so the block is never empty even when the stored size is
        // 0.
        stored = MemoryBlock(std::max(wanted, 1), false);
        target = stored.data();
    }

    int32_t done = 0;
    std::vector<PageNo> visited{m_startPageNo};
    PageGuard current;
    Page* page = first.get();
    // Content follows the header on the first page and starts at byte 0 on later pages.
    int offset = hdr::kSize;
    while (done < wanted) {
        const int32_t piece = std::min<int32_t>(wanted - done, page->dataSize() - offset);
        std::memcpy(target + done, page->data() + offset, static_cast<size_t>(piece));
        done += piece;
        // An early end of the chain leaves `done` short, and the check below reports it.
        if (done == wanted || page->nextPageNo() == kNoPage)
            break;
        PageGuard next = followLink(sessionId, *page, synchronize, visited);
        current = std::move(next);
        page = current.get();
        offset = 0;
    }
    if (done < wanted)
        throw Exception(error::kInternalFileShortRead, size.storedSize, done, wanted);
    // A count of 0 needs no decompression.
    if (!compressed || count == 0)
        return;

    MemoryBlock output;
    int64_t outputSize = 0;
    // The expected output size passed here was already bounded by readHeader(), and the output
    // must hold at least `count` bytes.
    if (!decompressBuffer(size.algorithm, std::span<const uint8_t>(stored.data(), static_cast<size_t>(wanted)),
                          size.uncompressedSize, output, outputSize) ||
        outputSize < count)
        throw Exception(error::kInternalFileDecompressFailed);
    std::memcpy(buffer, output.data(), static_cast<size_t>(count));
}

void TransactedInternalFile::writeFile(int32_t sessionId, const void* buffer, int mode, CompressionAlgorithm algorithm,
                                       int32_t count) {
    checkOpen("WriteFile");
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    int32_t storedSize = count;
    MemoryBlock compressed;
    // Empty content, or None, is stored plain with the algorithm set to None, so the header's
    // sizes are equal as readHeader() requires.
    if (algorithm != CompressionAlgorithm::None && count > 0) {
        int64_t outputSize = 0;
        if (!compressBuffer(algorithm, mode, std::span<const uint8_t>(source, static_cast<size_t>(count)), compressed,
                            outputSize) ||
            outputSize > INT32_MAX)
            throw Exception(error::kInternalFileCompressFailed);
        source = compressed.data();
        storedSize = static_cast<int32_t>(outputSize);
    } else {
        algorithm = CompressionAlgorithm::None;
    }
    // The chain is sized before the copy, so the loop below never runs past its last page.
    setSize(sessionId, storedSize, algorithm, count);

    PageGuard first = firstPage(sessionId, true);
    std::vector<PageNo> visited{m_startPageNo};
    PageGuard current;
    Page* page = first.get();
    int offset = hdr::kSize;
    int32_t done = 0;
    while (done < storedSize) {
        const int32_t piece = std::min<int32_t>(storedSize - done, page->dataSize() - offset);
        std::memcpy(page->data() + offset, source + done, static_cast<size_t>(piece));
        page->setDirty(true);
        done += piece;
        if (done == storedSize)
            break;
        // Each further page is read with synchronize set before it is overwritten.
        PageGuard next = followLink(sessionId, *page, true, visited);
        current = std::move(next);
        page = current.get();
        offset = 0;
    }
}

}  // namespace rk
