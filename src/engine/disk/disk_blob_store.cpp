/*
 * Stores, reads and deletes a disk table's BLOB values, splitting them by size. Small values share
 * pages that the page index tracks by bytes used. Large values go to LargeBlobStore. writeValue
 * finds a page through the index, adds the entry, then raises that page's counter, and deleteSmall
 * undoes the same steps. Reads and deletes both go through eitherWay, which chooses the large or
 * small path from the reference's blob id.
 */
#include "engine/disk/disk_blob_store.h"

#include "engine/base/exception.h"

namespace rk {
namespace {

constexpr uint16_t kBlobPageType = static_cast<uint16_t>(PageType::TableBlob);

}  // namespace

DiskBlobStore::DiskBlobStore(PageManager& pages, PageNo indexRoot) : m_pages(pages), m_index(pages, indexRoot) {}

BlobReference DiskBlobStore::writeValue(int32_t session, const StoredBlob& blob) {
    const auto storedSize = static_cast<int64_t>(blob.data.size());
    // A value that is not small skips the index entirely; its reference carries the large-blob id,
    // so later reads and deletes go straight to LargeBlobStore.
    if (!isSmallBlob(storedSize, m_pages.pageDataSize()))
        return BlobReference{LargeBlobStore(m_pages, session).write(blob), BlobReference::kLargeBlobId};
    // The room asked for counts the entry header as well as the data, matching what the index
    // counts per page: 100 data bytes ask for 100 + BlobHeader::kSize.
    const auto amount = static_cast<int32_t>(storedSize + BlobHeader::kSize);
    const PageNo withRoom = m_index.findPageWithRoom(session, amount);
    PageGuard page = withRoom == kNoPage ? m_pages.addPage(session, PageType::TableBlob)
                                         : m_pages.getPage(session, withRoom, true, kBlobPageType);
    // An existing page passes its current index counter to addEntry; a newly added page is not
    // listed in the index yet and passes 0.
    const int32_t indexed = withRoom == kNoPage ? 0 : m_index.counterOf(session, withRoom);
    const uint16_t id = SmallBlobPage(*page).addEntry(blob, indexed);
    const PageNo pageNo = page->pageNo();
    // The page number is read before the guard is emptied, and the page is released before the
    // index's own pages are touched.
    page = {};
    m_index.addToPage(session, pageNo, amount);
    return BlobReference{pageNo, id};
}

bool DiskBlobStore::isLargeReference(int32_t session, const BlobReference& reference) {
    // Only the ambiguous id needs a page read: the large-blob id answers true and every other id
    // answers false at once.
    if (reference.blobId == BlobReference::kLargeBlobId)
        return true;
    if (reference.blobId != BlobReference::kAmbiguousBlobId)
        return false;
    return LargeBlobStore(m_pages, session).looksLarge(reference.pageNo);
}

StoredBlob DiskBlobStore::readSmall(int32_t session, const BlobReference& reference) {
    PageGuard page = m_pages.getPage(session, reference.pageNo, true, kBlobPageType);
    return SmallBlobPage(*page).readEntry(reference.blobId);
}

template <typename Large, typename Small>
auto DiskBlobStore::eitherWay(int32_t session, const BlobReference& reference, Large&& large, Small&& small) {
    if (reference.blobId == BlobReference::kLargeBlobId)
        return large();
    if (reference.blobId != BlobReference::kAmbiguousBlobId)
        return small();
    // Older files used 255 for large values too: the likelier reading first, then the other.
    const bool likelyLarge = isLargeReference(session, reference);
    // Only an engine Exception from the likelier path leads to the other path; a failure there
    // propagates to the caller.
    try {
        return likelyLarge ? large() : small();
    } catch (const Exception&) {
        return likelyLarge ? small() : large();
    }
}

StoredBlob DiskBlobStore::readValue(int32_t session, const BlobReference& reference) {
    return eitherWay(
        session, reference, [&] { return LargeBlobStore(m_pages, session).read(reference.pageNo); },
        [&] { return readSmall(session, reference); });
}

void DiskBlobStore::deleteSmall(int32_t session, const BlobReference& reference) {
    int32_t freed = 0;
    int left = 0;
    {
        PageGuard page = m_pages.getPage(session, reference.pageNo, true, kBlobPageType);
        SmallBlobPage entries(*page);
        freed = entries.removeEntry(reference.blobId);
        left = entries.blobCount();
    }
    // The page is freed before the index is told, and the index's last argument differs between an
    // emptied page and one that still holds entries.
    if (left == 0)
        m_pages.removePage(session, reference.pageNo);
    m_index.removeFromPage(session, reference.pageNo, freed, left == 0 ? 0 : -1);
}

void DiskBlobStore::deleteValue(int32_t session, const BlobReference& reference) {
    // An unset reference has nothing stored, so no page is touched.
    if (!reference.isSet())
        return;
    eitherWay(
        session, reference, [&] { LargeBlobStore(m_pages, session).remove(reference.pageNo); },
        [&] { deleteSmall(session, reference); });
}

void DiskBlobStore::emptyIndex(int32_t session) {
    // Only pages the index lists are freed here, so large values stay until their records free
    // them.
    for (PageNo pageNo : m_index.indexedPages(session))
        m_pages.removePage(session, pageNo);
    m_index.empty(session);
}

void DiskBlobStore::dropIndex(int32_t session) {
    // Emptying first frees the data pages while the index still lists them; only then are the
    // index's own pages freed.
    emptyIndex(session);
    m_index.drop(session);
}

}  // namespace rk
