// DiskBlobStore: the stored values of a disk table's BLOB fields, in BLOB pages of the file.
//
// Small values share pages found through the table's BLOB page index (page -> bytes used, headers
// included); large values take pages of their own, which no index lists (blob_page.h has both
// layouts). A value is named by the BlobReference its record keeps. All page work happens in the
// caller's session.
//
// Invariants: the index's counter of a small-BLOB page is the bytes its entries take; a page whose
// last entry goes is removed from the index and freed. The ambiguous BlobID 255 of older files is
// tried both ways, in the order the first page's locator suggests.
#pragma once

#include <cstdint>

#include "engine/storage/blob_page.h"
#include "engine/table/page_index.h"

namespace rk {

// One per open disk table with BLOB fields; does not own the page manager. Not thread-safe.
class DiskBlobStore {
public:
    explicit DiskBlobStore(PageManager& pages, PageNo indexRoot = kNoPage);

    BlobPageIndex& pageIndex() { return m_index; }
    const BlobPageIndex& pageIndex() const { return m_index; }
    PageNo createPageIndex(int32_t session) { return m_index.createRoot(session); }

    // Stores a value and returns its reference. Throws 20290 when the index named a page that
    // cannot take it after all, 20172 when the page has no id left.
    BlobReference writeValue(int32_t session, const StoredBlob& blob);
    // Throws 20171 for a small value that is not on its page, 30616 for a damaged one.
    StoredBlob readValue(int32_t session, const BlobReference& reference);
    // Frees the value's space; the caller sets the reference to (-1, 0xFFFF). Throws as readValue.
    void deleteValue(int32_t session, const BlobReference& reference);

    // Every small-value page freed and the index emptied (large values are freed by their
    // records, see emptyTable of the table).
    void emptyIndex(int32_t session);
    // The index's own pages freed as well.
    void dropIndex(int32_t session);

private:
    bool isLargeReference(int32_t session, const BlobReference& reference);
    // Runs `large` for a large value's reference, `small` for a small one's; the ambiguous id of
    // older files tries the likelier first and the other when that fails.
    template <typename Large, typename Small>
    auto eitherWay(int32_t session, const BlobReference& reference, Large&& large, Small&& small);
    StoredBlob readSmall(int32_t session, const BlobReference& reference);
    void deleteSmall(int32_t session, const BlobReference& reference);

    PageManager& m_pages;
    BlobPageIndex m_index;
};

}  // namespace rk
