// BLOB pages: where the values of a disk table's BLOB fields are stored.
//
// Every stored value starts with a 22-byte header (BlobHeader) followed by StoredSize bytes (the
// value itself, or its compressed blocks). A record refers to a value with a 6-byte BlobReference
// {page number int32, BlobID uint16}.
//
// Small values (StoredSize + 24 < PageDataSize) share small-BLOB pages (page type TableBlob):
//   0   uint16  BlobCount
//   2   entries packed one after another: header (its BlobID names the entry) + data
// The reference names the page and the entry's BlobID.
//
// A large value has pages of its own (type TableBlob, BlobID 0xFFFF in the reference):
//   first page   header at 0, a page-list locator at 22 {ListPageNo int32, ListOffset uint16,
//                ListCount int32}, data from 32
//   data pages   the data continued from offset 0, full except the last; not linked
//   page list    ListCount page numbers (int32), the first page first, in data order: right after
//                the data in the last data page, or from offset 0 of a new page when that one is
//                full; it continues over further new pages linked through NextPageNo
// docs/file_format.md has the byte tables.
//
// Invariants: everything read from a BLOB page is checked before use (entry sizes against the data
// area, the locator against the value's size, every listed page number against the file); a value
// that does not fit raises 30616, never a read outside a page.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/page_manager.h"

namespace rk {

struct BlobHeader {
    static constexpr int kSize = 22;

    uint16_t blobId = 0;
    int32_t blockCount = 0;  // compressed blocks of the value; 0 when stored as it is
    int64_t storedSize = 0;
    int64_t uncompressedSize = 0;

    void store(uint8_t* target) const;
    static BlobHeader load(const uint8_t* source);
};

struct BlobReference {
    static constexpr int kStoredSize = 6;
    static constexpr uint16_t kLargeBlobId = 0xFFFF;
    // Files of older versions used this id for large values too.
    static constexpr uint16_t kAmbiguousBlobId = 255;

    PageNo pageNo = kNoPage;
    uint16_t blobId = kLargeBlobId;

    // Whether the reference names a stored value (page number neither 0 nor -1).
    bool isSet() const { return pageNo != 0 && pageNo != kNoPage; }

    void store(uint8_t* target) const;
    static BlobReference load(const uint8_t* source);
};

// A stored value: its header fields and the stored bytes.
struct StoredBlob {
    int32_t blockCount = 0;
    int64_t uncompressedSize = 0;
    std::vector<uint8_t> data;
};

// Whether a value of `storedSize` bytes goes to a small-BLOB page.
inline bool isSmallBlob(int64_t storedSize, int pageDataSize) {
    return storedSize + 24 < pageDataSize;
}

// A view of one lent small-BLOB page; does not own it. Changes mark the page dirty.
class SmallBlobPage {
public:
    explicit SmallBlobPage(Page& page) : m_page(page) {}

    int blobCount() const;
    // The bytes the entries take (headers included). Throws 30616 when an entry passes the end of
    // the data area.
    int usedBytes() const;
    bool hasEntry(uint16_t blobId) const { return findEntry(blobId) >= 0; }

    // Appends an entry for `blob` and returns its BlobID. Throws 20290 when it does not fit (with
    // `indexedSize`, the page's size in the BLOB page index, for the message), 20172 when no id
    // is free.
    uint16_t addEntry(const StoredBlob& blob, int indexedSize);
    // Throws 20171 when there is no entry `blobId`.
    StoredBlob readEntry(uint16_t blobId) const;
    // Removes entry `blobId` (later entries move down) and returns the bytes it took. Throws 20171.
    int removeEntry(uint16_t blobId);

private:
    // The data offset of entry `blobId`, or -1.
    int findEntry(uint16_t blobId) const;
    // Calls `visit(offset, header)` for each entry; checks that each lies within the data area.
    template <typename Visit>
    int forEachEntry(Visit&& visit) const;

    Page& m_page;
};

// Large values: each takes pages of its own in `session` of `manager`.
class LargeBlobStore {
public:
    static constexpr int kLocatorOffset = BlobHeader::kSize;
    static constexpr int kDataOffset = 32;

    LargeBlobStore(PageManager& manager, int32_t session) : m_manager(manager), m_session(session) {}

    // Stores `blob` in new pages and returns its first page.
    PageNo write(const StoredBlob& blob);
    // Reads the value whose first page is `firstPage`. Throws 30616 for a damaged value.
    StoredBlob read(PageNo firstPage);
    // Frees every page of the value. Throws 30616 for a damaged value (nothing is freed then).
    void remove(PageNo firstPage);
    // Whether the first page's locator looks like a large value's (for the ambiguous BlobID 255).
    bool looksLarge(PageNo firstPage);

    struct Layout {
        BlobHeader header;
        std::vector<PageNo> dataPages;
        std::vector<PageNo> listPages;  // pages holding the page list that are not data pages
    };
    // The header, locator and page list, all checked. Throws 30616 for a damaged value.
    Layout readLayout(PageNo firstPage);

private:
    PageManager& m_manager;
    int32_t m_session;
};

}  // namespace rk
