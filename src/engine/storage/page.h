// Pages: the fixed-size unit of every structure stored in a database file.
//
// Each page begins with a 40-byte header (signature "RKPG", change stamp, page type, chain link,
// data CRC, cipher id, owning table) followed by the page's data area; docs/file_format.md
// describes every byte. This unit holds the page types with their display names, accessors for
// the header fields of a page buffer, Page, the in-memory object a page manager lends to
// sessions (see page_manager.h for the lending protocol), and the pool its buffers come from.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/error_codes.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/page_buffer_pool.h"
#include "engine/storage/page_no.h"

namespace rk {

class PageManager;
class SortedPageList;

enum class PageType : uint16_t {
    Unknown = 0,
    Empty = 1,
    EAM = 2,
    PFS = 3,
    FileSystemDirectory = 4,
    ActiveSessionList = 5,
    TableList = 6,
    TableLocks = 7,
    TableMetaData = 8,
    TableMostUpdated = 9,
    TableRecord = 10,
    TableBlob = 11,
    TableIndex = 12,
};

constexpr int kPageTypeCount = 13;
// Given as the expected type to PageManager::getPage(), turns the type check off.
constexpr uint16_t kAnyPageType = 255;

// Session ids of the page managers: the engine's own session, the invalid id; real sessions
// count from 0.
constexpr int32_t kSystemSession = -2;
constexpr int32_t kInvalidSession = -1;

// Stamp of a page that was freed or could not be read.
constexpr int32_t kFreedPageStamp = 0x7FFFFFFF;
// A written page never carries this stamp or above: the stamp wraps to 0 before.
constexpr int32_t kStampWrapLimit = 0x7FFFFFFD;
// New pages get a random stamp below this.
constexpr int32_t kNewStampLimit = 0x3FFFFFFF;

constexpr std::string_view kPageSignature = "RKPG";

bool isKnownPageType(uint16_t type);
// "PFS Page", "TableRecord Page", ...; throws 30382 "Unknown Page Type: (%d)" above 12.
std::string_view pageTypeName(uint16_t type);
// Throws `error` (a "Wrong page type. Found '%s', but wanted: '%s'" entry of the error table) when
// `found` differs from `wanted` (an unknown found type is shown by its number).
void checkPageType(uint16_t found, PageType wanted, const ErrorDef& error);
// Pages of these types are never enciphered: the free-space bitmaps and the pages of the direct
// internal files (session slots and table locks), whose bytes other processes lock and read.
bool isPlainPageType(uint16_t type);

// Field offsets of the page header.
namespace page_header {
constexpr int kSignature = 0;
constexpr int kStamp = 4;
constexpr int kPageType = 8;
constexpr int kNextPageNo = 10;
constexpr int kDataCrc = 14;
constexpr int kCipherAlgorithm = 20;
constexpr int kTableId = 22;
constexpr int kReserved26 = 26;
constexpr int kReserved30 = 30;
constexpr int kSize = 40;

// Fills the header of a zero-filled buffer as a new page gets it: signature, stamp 0, type 0,
// no next page, no CRC, no owning table.
void initialise(uint8_t* header);
bool hasSignature(const uint8_t* header);
int32_t stamp(const uint8_t* header);
void setStamp(uint8_t* header, int32_t stamp);
uint16_t pageType(const uint8_t* header);
void setPageType(uint8_t* header, uint16_t type);
PageNo nextPageNo(const uint8_t* header);
void setNextPageNo(uint8_t* header, PageNo pageNo);
uint32_t dataCrc(const uint8_t* header);
void setDataCrc(uint8_t* header, uint32_t crc);
uint8_t cipherAlgorithm(const uint8_t* header);
void setCipherAlgorithm(uint8_t* header, uint8_t id);
int32_t tableId(const uint8_t* header);
void setTableId(uint8_t* header, int32_t id);
// The stamp a page gets when written over `stamp`: one more, wrapping to 0 before the marks.
int32_t nextStamp(int32_t stamp);
}  // namespace page_header

// A table version seen by one session, kept per page for multi-user cache validation.
struct SessionStamp {
    int32_t version = -1;
    bool valid = false;
};

// One page held in memory. Created and owned by a page manager, which keeps it in exactly one
// SortedPageList (a session's changed pages or the shared cache) or frees it. Lent to one
// session at a time: while useCount() > 0, sessionId() names the borrower. Not thread-safe.
class Page {
public:
    Page(PageManager& manager, PageNo pageNo, int32_t sessionId)
        : m_manager(manager), m_pageNo(pageNo), m_sessionId(sessionId) {}
    // A buffer of the page size goes back to the PageBufferPool.
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    PageManager& manager() const { return m_manager; }
    PageNo pageNo() const { return m_pageNo; }
    void setPageNo(PageNo pageNo) { m_pageNo = pageNo; }

    bool hasBuffer() const { return static_cast<bool>(m_buffer); }
    // The whole page (header and data); at least the manager's page size once allocated.
    uint8_t* buffer() { return m_buffer.data(); }
    const uint8_t* buffer() const { return m_buffer.data(); }
    int bufferSize() const { return static_cast<int>(m_buffer.size()); }
    uint8_t* header() { return m_buffer.data(); }
    const uint8_t* header() const { return m_buffer.data(); }
    // The data area behind the manager's page header.
    uint8_t* data();
    const uint8_t* data() const;
    int dataSize() const;

    // A zero-filled buffer of the page size with a new page's header (when the manager's pages
    // have headers). Replaces an existing buffer.
    void allocateBuffer();
    // A buffer of the page size whose bytes are undefined, for a read that fills every byte.
    // Replaces an existing buffer.
    void allocateUnfilledBuffer();
    void freeBuffer();
    // Grows the buffer to `newSize` keeping its contents (index pages that briefly hold more
    // than a page). Throws 20038 without a buffer and 20039 for a size below the page size.
    void resizeBuffer(int newSize);

    // Header fields; the page must have a buffer and a header.
    int32_t stamp() const { return page_header::stamp(header()); }
    void setStamp(int32_t value) { page_header::setStamp(header(), value); }
    uint16_t pageType() const { return page_header::pageType(header()); }
    void setPageType(uint16_t type) { page_header::setPageType(header(), type); }
    PageNo nextPageNo() const { return page_header::nextPageNo(header()); }
    void setNextPageNo(PageNo pageNo) { page_header::setNextPageNo(header(), pageNo); }
    int32_t tableId() const { return page_header::tableId(header()); }
    void setTableId(int32_t id) { page_header::setTableId(header(), id); }

    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    int32_t useCount() const { return m_useCount; }
    void setUseCount(int32_t count) { m_useCount = count; }
    int32_t sessionId() const { return m_sessionId; }
    void setSessionId(int32_t id) { m_sessionId = id; }
    // True when the buffer was (re)read from the file since the page was last taken into use.
    bool justRead() const { return m_justRead; }
    void setJustRead(bool value) { m_justRead = value; }
    // False for pages that must always be written plain (direct internal files).
    bool encryptOnWrite() const { return m_encryptOnWrite; }
    void setEncryptOnWrite(bool value) { m_encryptOnWrite = value; }
    // The list that owns the page; null while it is in none.
    SortedPageList* list() const { return m_list; }
    void setList(SortedPageList* list) { m_list = list; }
    // A cached page that must not be reused: it is freed when its last user puts it back
    // (its content was superseded by a commit or could not be read).
    bool stale() const { return m_stale; }
    void setStale(bool value) { m_stale = value; }

    // Table versions under which sessions validated this page (index: session id + 2).
    std::vector<SessionStamp>& sessionStamps() { return m_sessionStamps; }
    const std::vector<SessionStamp>& sessionStamps() const { return m_sessionStamps; }

private:
    friend class SortedPageList;

    PageManager& m_manager;
    PageNo m_pageNo;
    MemoryBlock m_buffer;
    // The size the buffer had when it came from the pool: only then does it go back.
    int64_t m_pooledSize = 0;
    bool m_dirty = false;
    int32_t m_useCount = 0;
    int32_t m_sessionId;
    bool m_justRead = false;
    bool m_encryptOnWrite = true;
    bool m_stale = false;
    SortedPageList* m_list = nullptr;
    std::vector<SessionStamp> m_sessionStamps;

    // Least-recently-used chain of the owning list, and the page's place in its order.
    Page* m_lruPrev = nullptr;
    Page* m_lruNext = nullptr;
    uint64_t m_lruStamp = 0;
};

}  // namespace rk
