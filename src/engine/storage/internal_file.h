// Internal files: variable-length files the engine keeps inside a database file.
//
// An internal file is a chain of pages of one type, linked through the NextPageNo field of the
// page header (-1 ends it) and named by its first page. The first page's data area opens with a
// 10-byte file header (header size, stored size, uncompressed size, compression algorithm); the
// content follows it and continues in the data areas of the following pages from their first
// byte. docs/internal_files.md describes every byte. The system directory, the table list and
// each table's metadata are internal files.
//
// TransactedInternalFile reaches its pages through a PageManager like any table page: reads and
// writes happen in a session and reach the file when the caller commits that session with
// applyChanges(). Its content may be stored compressed.
//
// Every link and size read from a page is checked before it is followed or used: a link must name
// a page of the file (not the file's bitmap pages, not past its end) that the chain has not
// visited yet, and the page must be of the file's type; a damaged chain raises an engine error
// and never loops.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/compression.h"
#include "engine/storage/page.h"
#include "engine/storage/page_manager.h"

namespace rk {

// Layout of the file header at the start of the first page's data area.
namespace internal_file_header {
constexpr int kHeaderSize = 0;    // uint8, always kSize
constexpr int kStoredSize = 1;    // int32, bytes of content as stored
constexpr int kUncompressed = 5;  // int32, bytes of content before compression
constexpr int kAlgorithm = 9;     // uint8, CompressionAlgorithm (0 = stored plain)
constexpr int kSize = 10;
}  // namespace internal_file_header

// The number of chain pages a file of `contentSize` bytes takes with `dataSize` bytes of data per
// page (at least one).
int32_t internalFilePageCount(int64_t contentSize, int dataSize);

// The most content `storedSize` bytes compressed with `algorithm` can decode to, at the best ratio
// that compressor can reach: zlib 1032 to 1 (a 258-byte match in under two bits), the PPM coder
// 4096 to 1 (its most likely symbol still costs about 1/350 bit), bzip2 45.9 MB for every 16
// stored bytes (a 900 kB block that undoes runs of 255 bytes from 5, in no fewer than 16 bytes).
// Never more than INT32_MAX. A header that claims more is damaged: the claim is never handed to
// the decompressor as an output size.
int64_t maxUncompressedSize(CompressionAlgorithm algorithm, int64_t storedSize);

// What the first page of a transacted internal file says about its content.
struct InternalFileSize {
    int32_t storedSize = 0;
    int32_t uncompressedSize = 0;
    CompressionAlgorithm algorithm = CompressionAlgorithm::None;
    // True when the first page was (re)read from the file for this call.
    bool justRead = false;
};

// A transacted internal file. Does not own its pages (the page manager does) nor the manager,
// which must outlive it. Closed (startPageNo() == -1) until createFile() or open(), and again
// after deleteFile(). Not thread-safe. Every operation but createFile() and open() throws 30389
// on a closed file; damaged chains raise 30390/30391, pages of another type 20153.
class TransactedInternalFile {
public:
    TransactedInternalFile(PageManager& manager, PageType pageType);

    PageNo startPageNo() const { return m_startPageNo; }
    bool isOpen() const { return m_startPageNo != kNoPage; }
    PageType pageType() const { return m_pageType; }

    // A new empty file in `sessionId`'s changes. Throws 30383 when this object has a file.
    void createFile(int32_t sessionId);
    // Remembers the file starting at `startPageNo` (-1 is ignored); nothing is read.
    void open(PageNo startPageNo);
    // Forgets the file without touching it.
    void close() { m_startPageNo = kNoPage; }
    // Removes every page of the chain in `sessionId`; the object is closed afterwards.
    void deleteFile(int32_t sessionId);

    InternalFileSize getSize(int32_t sessionId, bool synchronize);
    int32_t getUncompressedSize(int32_t sessionId);
    // Makes the chain hold `storedSize` bytes of content: pages are appended when it grows and the
    // pages behind the new end are removed when it shrinks. Records the sizes and the algorithm.
    void setSize(int32_t sessionId, int32_t storedSize, CompressionAlgorithm algorithm, int32_t uncompressedSize);
    // Reads the first `count` bytes of (decompressed) content into `buffer`. Throws 30387 when the
    // content is shorter, 30388 when the chain ends before its size says, 20189 when it does not
    // decompress.
    void readFile(int32_t sessionId, void* buffer, bool synchronize, int32_t count);
    // Replaces the content with `count` bytes of `buffer`, compressed with `algorithm` at `mode`
    // unless it is None. Throws 20187 when the compressor fails.
    void writeFile(int32_t sessionId, const void* buffer, int mode, CompressionAlgorithm algorithm, int32_t count);

private:
    void checkOpen(std::string_view operation) const;
    PageGuard firstPage(int32_t sessionId, bool synchronize);
    // The page `next` that `current` links to, after checking the link (30390) and that the
    // chain has not been there (`visited` grows by it).
    PageGuard followLink(int32_t sessionId, const Page& current, bool synchronize, std::vector<PageNo>& visited);
    // Removes the pages of the chain that starts with the link out of `last`.
    void removeTail(int32_t sessionId, const Page& last, std::vector<PageNo>& visited);
    // Header fields of the first page, checked against what the file can hold and, when
    // compressed, against maxUncompressedSize() (30391).
    InternalFileSize readHeader(const Page& first) const;

    PageManager& m_manager;
    PageType m_pageType;
    PageNo m_startPageNo = kNoPage;
};

}  // namespace rk
