#include "engine/disk/disk_blob_store.h"

#include "engine/base/exception.h"

namespace rk {
namespace {

constexpr uint16_t kBlobPageType = static_cast<uint16_t>(PageType::TableBlob);

}  // namespace

DiskBlobStore::DiskBlobStore(PageManager& pages, PageNo indexRoot) : m_pages(pages), m_index(pages, indexRoot) {}

BlobReference DiskBlobStore::writeValue(int32_t session, const StoredBlob& blob) {
    const auto storedSize = static_cast<int64_t>(blob.data.size());
    if (!isSmallBlob(storedSize, m_pages.pageDataSize()))
        return BlobReference{LargeBlobStore(m_pages, session).write(blob), BlobReference::kLargeBlobId};
    const auto amount = static_cast<int32_t>(storedSize + BlobHeader::kSize);
    const PageNo withRoom = m_index.findPageWithRoom(session, amount);
    PageGuard page = withRoom == kNoPage ? m_pages.addPage(session, PageType::TableBlob)
                                         : m_pages.getPage(session, withRoom, false, kBlobPageType);
    const int32_t indexed = withRoom == kNoPage ? 0 : m_index.counterOf(session, withRoom);
    const uint16_t id = SmallBlobPage(*page).addEntry(blob, indexed);
    const PageNo pageNo = page->pageNo();
    page = {};
    m_index.addToPage(session, pageNo, amount);
    return BlobReference{pageNo, id};
}

bool DiskBlobStore::isLargeReference(int32_t session, const BlobReference& reference) {
    if (reference.blobId == BlobReference::kLargeBlobId)
        return true;
    if (reference.blobId != BlobReference::kAmbiguousBlobId)
        return false;
    return LargeBlobStore(m_pages, session).looksLarge(reference.pageNo);
}

StoredBlob DiskBlobStore::readSmall(int32_t session, const BlobReference& reference) {
    PageGuard page = m_pages.getPage(session, reference.pageNo, false, kBlobPageType);
    return SmallBlobPage(*page).readEntry(reference.blobId);
}

StoredBlob DiskBlobStore::readValue(int32_t session, const BlobReference& reference) {
    if (reference.blobId != BlobReference::kAmbiguousBlobId) {
        if (reference.blobId == BlobReference::kLargeBlobId)
            return LargeBlobStore(m_pages, session).read(reference.pageNo);
        return readSmall(session, reference);
    }
    // Older files used 255 for large values too: the likelier reading first, then the other.
    const bool large = isLargeReference(session, reference);
    try {
        return large ? LargeBlobStore(m_pages, session).read(reference.pageNo) : readSmall(session, reference);
    } catch (const Exception&) {
        return large ? readSmall(session, reference) : LargeBlobStore(m_pages, session).read(reference.pageNo);
    }
}

void DiskBlobStore::deleteSmall(int32_t session, const BlobReference& reference) {
    int32_t freed = 0;
    int left = 0;
    {
        PageGuard page = m_pages.getPage(session, reference.pageNo, false, kBlobPageType);
        SmallBlobPage entries(*page);
        freed = entries.removeEntry(reference.blobId);
        left = entries.blobCount();
    }
    if (left == 0)
        m_pages.removePage(session, reference.pageNo);
    m_index.removeFromPage(session, reference.pageNo, freed, left == 0 ? 0 : -1);
}

void DiskBlobStore::deleteValue(int32_t session, const BlobReference& reference) {
    if (!reference.isSet())
        return;
    if (reference.blobId != BlobReference::kAmbiguousBlobId) {
        if (reference.blobId == BlobReference::kLargeBlobId)
            LargeBlobStore(m_pages, session).remove(reference.pageNo);
        else
            deleteSmall(session, reference);
        return;
    }
    const bool large = isLargeReference(session, reference);
    try {
        if (large)
            LargeBlobStore(m_pages, session).remove(reference.pageNo);
        else
            deleteSmall(session, reference);
    } catch (const Exception&) {
        if (large)
            deleteSmall(session, reference);
        else
            LargeBlobStore(m_pages, session).remove(reference.pageNo);
    }
}

void DiskBlobStore::emptyIndex(int32_t session) {
    for (PageNo pageNo : m_index.indexedPages(session))
        m_pages.removePage(session, pageNo);
    m_index.empty(session);
}

void DiskBlobStore::dropIndex(int32_t session) {
    emptyIndex(session);
    m_index.drop(session);
}

}  // namespace rk
