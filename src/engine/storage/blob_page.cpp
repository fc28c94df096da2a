/*
 * Keeps table BLOB values on pages in two forms, with every number little-endian. A small value is
 * an entry on a shared page: a header (id, block count, stored size, uncompressed size) followed
 * by its bytes. Entries are packed one after another behind a two-byte entry count and found by id
 * through forEachEntry(), which checks each entry against the page end. A large value takes its
 * own chain of pages: the first page holds the header, a locator and the start of the data,
 * further pages hold the rest, and a list of every data page number follows the data. write()
 * builds that layout, and readLayout() rebuilds and checks it from the stored size before read()
 * and remove() use it.
 */
#include "engine/storage/blob_page.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {
namespace {

constexpr int kCountSize = 2;  // BlobCount in front of a small-BLOB page's entries
constexpr int kListNumberSize = 4;

// Where the list of data page numbers starts and how many numbers it holds. It takes ten bytes in
// the first page: page number, byte offset, count.
struct Locator {
    PageNo listPageNo = kNoPage;
    uint16_t listOffset = 0;
    int32_t listCount = 0;
};

Locator loadLocator(const uint8_t* source) {
    return Locator{loadLE<int32_t>(source), loadLE<uint16_t>(source + 4), loadLE<int32_t>(source + 6)};
}

void storeLocator(uint8_t* target, const Locator& locator) {
    storeLE<int32_t>(target, locator.listPageNo);
    storeLE<uint16_t>(target + 4, locator.listOffset);
    storeLE<int32_t>(target + 6, locator.listCount);
}

// The data pages a large value of `storedSize` bytes takes with `dataSize`-byte data areas.
int64_t largeBlobDataPages(int64_t storedSize, int dataSize) {
    // The first page carries dataSize − kDataOffset bytes and each later page dataSize. E.g. a
    // size of firstPart + 1 or firstPart + dataSize needs 2 pages, and firstPart + dataSize + 1
    // needs 3.
    const int64_t firstPart = dataSize - LargeBlobStore::kDataOffset;
    if (storedSize <= firstPart)
        return 1;
    return 1 + (storedSize - firstPart + dataSize - 1) / dataSize;
}

}  // namespace

// The fields sit at byte offsets 0, 2, 6 and 14, in this order, and load() reads the same
// positions.
void BlobHeader::store(uint8_t* target) const {
    storeLE<uint16_t>(target, blobId);
    storeLE<int32_t>(target + 2, blockCount);
    storeLE<int64_t>(target + 6, storedSize);
    storeLE<int64_t>(target + 14, uncompressedSize);
}

BlobHeader BlobHeader::load(const uint8_t* source) {
    return BlobHeader{loadLE<uint16_t>(source), loadLE<int32_t>(source + 2), loadLE<int64_t>(source + 6),
                      loadLE<int64_t>(source + 14)};
}

// Page number then blob id, six bytes in all.
void BlobReference::store(uint8_t* target) const {
    storeLE<int32_t>(target, pageNo);
    storeLE<uint16_t>(target + 4, blobId);
}

BlobReference BlobReference::load(const uint8_t* source) {
    return BlobReference{loadLE<int32_t>(source), loadLE<uint16_t>(source + 4)};
}

// ---- SmallBlobPage ----

int SmallBlobPage::blobCount() const {
    return loadLE<uint16_t>(m_page.data());
}

template <typename Visit>
int SmallBlobPage::forEachEntry(Visit&& visit) const {
    const int dataSize = m_page.dataSize();
    const uint8_t* data = m_page.data();
    int offset = kCountSize;
    const int count = blobCount();
    for (int i = 0; i < count; ++i) {
        if (offset + BlobHeader::kSize > dataSize)
            throw Exception(error::kBlobDamaged, m_page.pageNo(), "entry header past the end of the page");
        const BlobHeader header = BlobHeader::load(data + offset);
        if (header.storedSize < 0 || header.storedSize > dataSize - offset - BlobHeader::kSize)
            throw Exception(error::kBlobDamaged, m_page.pageNo(), "entry data past the end of the page");
        if (!visit(offset, header))
            return offset;
        offset += BlobHeader::kSize + static_cast<int>(header.storedSize);
    }
    return offset;
}

int SmallBlobPage::usedBytes() const {
    // The bytes taken by entries, without the count field.
    return forEachEntry([](int, const BlobHeader&) { return true; }) - kCountSize;
}

// The offset of the first entry with this id, or -1.
int SmallBlobPage::findEntry(uint16_t blobId) const {
    int found = -1;
    forEachEntry([&](int offset, const BlobHeader& header) {
        if (header.blobId != blobId)
            return true;
        found = offset;
        return false;
    });
    return found;
}

uint16_t SmallBlobPage::addEntry(const StoredBlob& blob, int indexedSize) {
    const int count = blobCount();
    const int end = forEachEntry([](int, const BlobHeader&) { return true; });
    const int64_t size = BlobHeader::kSize + static_cast<int64_t>(blob.data.size());
    // The count is two bytes wide, so 0xFFFF entries is the limit even when space remains.
    if (end + size > m_page.dataSize() || count >= 0xFFFF) {
        throw Exception(error::kBlobPageFull, count, end, size, m_page.dataSize(), indexedSize);
    }
    // The first id from BlobCount upwards that no entry uses (0 follows 0xFFFE).
    uint16_t id = static_cast<uint16_t>(count);
    // The loop is bounded at 0xFFFF tries, one per id 0..0xFFFE, so on a page with every id taken
    // it ends and falls to the check below. E.g. with three entries of ids 0, 1 and 3, the search
    // starts at 3, finds it taken and picks 4.
    for (int tried = 0; tried < 0xFFFF; ++tried) {
        if (id != BlobReference::kLargeBlobId && !hasEntry(id))
            break;
        id = id >= 0xFFFE ? 0 : static_cast<uint16_t>(id + 1);
    }
    if (id == BlobReference::kLargeBlobId || hasEntry(id))
        throw Exception(error::kInvalidBlobId);
    BlobHeader header{id, blob.blockCount, static_cast<int64_t>(blob.data.size()), blob.uncompressedSize};
    uint8_t* target = m_page.data() + end;
    header.store(target);
    if (!blob.data.empty())
        std::memcpy(target + BlobHeader::kSize, blob.data.data(), blob.data.size());
    // The count is raised only after the header and bytes are in place at the old end.
    storeLE<uint16_t>(m_page.data(), static_cast<uint16_t>(count + 1));
    m_page.setDirty(true);
    return id;
}

StoredBlob SmallBlobPage::readEntry(uint16_t blobId) const {
    const int offset = findEntry(blobId);
    if (offset < 0)
        throw Exception(error::kBlobEntryNotFound);
    const uint8_t* entry = m_page.data() + offset;
    const BlobHeader header = BlobHeader::load(entry);
    StoredBlob blob{header.blockCount, header.uncompressedSize, {}};
    // findEntry has already checked this stored size against the page, so the range stays inside
    // it.
    blob.data.assign(entry + BlobHeader::kSize, entry + BlobHeader::kSize + header.storedSize);
    return blob;
}

int SmallBlobPage::removeEntry(uint16_t blobId) {
    const int offset = findEntry(blobId);
    if (offset < 0)
        throw Exception(error::kBlobEntryNotFound);
    const int end = forEachEntry([](int, const BlobHeader&) { return true; });
    uint8_t* data = m_page.data();
    const int size = BlobHeader::kSize + static_cast<int>(BlobHeader::load(data + offset).storedSize);
    // Later entries move down over the removed one and the freed tail is zeroed, so the bytes past
    // the last entry stay zero. Ids live in the headers, so the other entries keep their ids.
    // Returns the number of bytes freed.
    std::memmove(data + offset, data + offset + size, static_cast<size_t>(end - offset - size));
    std::memset(data + end - size, 0, static_cast<size_t>(size));
    storeLE<uint16_t>(data, static_cast<uint16_t>(blobCount() - 1));
    m_page.setDirty(true);
    return size;
}

// ---- LargeBlobStore ----

PageNo LargeBlobStore::write(const StoredBlob& blob) {
    const int dataSize = m_manager.pageDataSize();
    const int64_t size = static_cast<int64_t>(blob.data.size());
    const uint8_t* source = blob.data.data();

    PageGuard first = m_manager.addPage(m_session, PageType::TableBlob);
    const PageNo firstPage = first->pageNo();
    // The first page's header takes blob id 0. The locator is stored at the end, once the list's
    // start is known.
    BlobHeader{0, blob.blockCount, size, blob.uncompressedSize}.store(first->data());
    first->setDirty(true);

    // The data: from offset 32 of the first page, then whole new pages.
    std::vector<PageNo> pages{firstPage};
    PageGuard last;
    int64_t written = std::min<int64_t>(size, dataSize - kDataOffset);
    if (written > 0)
        std::memcpy(first->data() + kDataOffset, source, static_cast<size_t>(written));
    // lastEnd ends as the offset just past the data in the last data page: kDataOffset + size for
    // a one-page value, otherwise the size of the final piece.
    int lastEnd = kDataOffset + static_cast<int>(written);
    while (written < size) {
        PageGuard page = m_manager.addPage(m_session, PageType::TableBlob);
        const int64_t piece = std::min<int64_t>(size - written, dataSize);
        std::memcpy(page->data(), source + written, static_cast<size_t>(piece));
        page->setDirty(true);
        pages.push_back(page->pageNo());
        written += piece;
        lastEnd = static_cast<int>(piece);
        // Only the latest data page guard is kept. lastData below refers to it, and it lives until
        // the function returns.
        last = std::move(page);
    }
    Page& lastData = last ? *last : *first;

    // The page list: behind the data in the last data page, or from a new page when it is exactly
    // full; continued over new pages linked through NextPageNo, as many whole numbers per page as
    // fit (none in a last data page with fewer than four bytes left).
    Locator locator{lastData.pageNo(), static_cast<uint16_t>(lastEnd), static_cast<int32_t>(pages.size())};
    PageGuard listPage;
    Page* target = &lastData;
    int offset = lastEnd;
    if (offset >= dataSize) {
        listPage = m_manager.addPage(m_session, PageType::TableBlob);
        listPage->setDirty(true);
        target = listPage.get();
        offset = 0;
        locator.listPageNo = target->pageNo();
        locator.listOffset = 0;
    }
    // The list names the first page too, so its count equals the number of data pages and
    // readLayout can check it against the size.
    for (PageNo pageNo : pages) {
        if (offset + kListNumberSize > dataSize) {
            PageGuard next = m_manager.addPage(m_session, PageType::TableBlob);
            next->setDirty(true);
            target->setNextPageNo(next->pageNo());
            target->setDirty(true);
            // The previous list page is released only after its NextPageNo points to the new one.
            listPage = std::move(next);
            target = listPage.get();
            offset = 0;
        }
        storeLE<int32_t>(target->data() + offset, pageNo);
        offset += kListNumberSize;
        target->setDirty(true);
    }
    storeLocator(first->data() + kLocatorOffset, locator);
    return firstPage;
}

LargeBlobStore::Layout LargeBlobStore::readLayout(PageNo firstPage) {
    const int dataSize = m_manager.pageDataSize();
    const int64_t pageCount = m_manager.getPageCount();
    auto damaged = [&](const char* why) { return Exception(error::kBlobDamaged, firstPage, why); };
    // Page 0 and page numbers at or past the page count are never accepted as part of a large
    // value.
    auto validPage = [&](PageNo pageNo) { return pageNo > 0 && pageNo < pageCount; };
    if (!validPage(firstPage))
        throw damaged("first page outside the file");

    Layout layout;
    Locator locator;
    {
        PageGuard first = m_manager.getPage(m_session, firstPage, true, static_cast<uint16_t>(PageType::TableBlob));
        layout.header = BlobHeader::load(first->data());
        locator = loadLocator(first->data() + kLocatorOffset);
    }
    const int64_t size = layout.header.storedSize;
    // A size larger than the whole file could hold is refused before it decides how many pages to
    // read.
    if (size < 0 || size > pageCount * dataSize)
        throw damaged("stored size larger than the file");
    const int64_t dataPages = largeBlobDataPages(size, dataSize);
    if (locator.listCount != dataPages)
        throw damaged("page list count does not match the size");

    // Where the list must start: behind the data in the last data page, or on a page of its own.
    const int64_t lastEnd =
        dataPages == 1 ? kDataOffset + size : size - (dataSize - kDataOffset) - (dataPages - 2) * dataSize;
    const bool listInLastDataPage = lastEnd < dataSize;
    if (locator.listOffset != (listInLastDataPage ? lastEnd : 0) || !validPage(locator.listPageNo))
        throw damaged("page list locator does not match the size");

    layout.dataPages.reserve(static_cast<size_t>(dataPages));
    // Holds every list page visited, so a NextPageNo chain that loops back throws instead of
    // running forever.
    std::vector<PageNo> seen;
    PageNo listPage = locator.listPageNo;
    int offset = locator.listOffset;
    while (static_cast<int64_t>(layout.dataPages.size()) < dataPages) {
        if (!validPage(listPage) || std::find(seen.begin(), seen.end(), listPage) != seen.end())
            throw damaged("broken page list chain");
        seen.push_back(listPage);
        PageGuard page = m_manager.getPage(m_session, listPage, true, static_cast<uint16_t>(PageType::TableBlob));
        // Reads as many four-byte numbers as fit, as write() stored them. NextPageNo is followed
        // only while numbers are still missing.
        for (; offset + kListNumberSize <= dataSize && static_cast<int64_t>(layout.dataPages.size()) < dataPages;
             offset += kListNumberSize) {
            const PageNo pageNo = loadLE<int32_t>(page->data() + offset);
            if (!validPage(pageNo))
                throw damaged("listed page outside the file");
            layout.dataPages.push_back(pageNo);
        }
        if (static_cast<int64_t>(layout.dataPages.size()) < dataPages) {
            listPage = page->nextPageNo();
            offset = 0;
        }
    }
    // write() lists the first page first, so any other start means this is not this value's list.
    if (layout.dataPages.front() != firstPage)
        throw damaged("page list does not start with the first page");
    std::vector<PageNo> sorted = layout.dataPages;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw damaged("a page listed twice");
    // The list's own pages, except the last data page where it starts there.
    for (PageNo pageNo : seen) {
        if (!std::binary_search(sorted.begin(), sorted.end(), pageNo))
            layout.listPages.push_back(pageNo);
        else if (pageNo != layout.dataPages.back())
            throw damaged("page list over a data page");
    }
    return layout;
}

StoredBlob LargeBlobStore::read(PageNo firstPage) {
    const Layout layout = readLayout(firstPage);
    const int dataSize = m_manager.pageDataSize();
    StoredBlob blob{layout.header.blockCount, layout.header.uncompressedSize, {}};
    const auto size = static_cast<size_t>(layout.header.storedSize);
    blob.data.resize(size);
    size_t done = 0;
    for (size_t i = 0; i < layout.dataPages.size() && done < size; ++i) {
        PageGuard page =
            m_manager.getPage(m_session, layout.dataPages[i], true, static_cast<uint16_t>(PageType::TableBlob));
        const int from = i == 0 ? kDataOffset : 0;
        // The first page gives at most dataSize − kDataOffset bytes, later pages dataSize, and the
        // last page only what is left.
        const size_t piece = std::min(size - done, static_cast<size_t>(dataSize - from));
        std::memcpy(blob.data.data() + done, page->data() + from, piece);
        done += piece;
    }
    return blob;
}

void LargeBlobStore::remove(PageNo firstPage) {
    // The whole layout is checked before any page is removed, so a damaged chain throws with
    // nothing removed. A page that holds both data and list appears only in dataPages, so it is
    // removed once.
    const Layout layout = readLayout(firstPage);
    for (PageNo pageNo : layout.dataPages)
        m_manager.removePage(m_session, pageNo);
    for (PageNo pageNo : layout.listPages)
        m_manager.removePage(m_session, pageNo);
}

bool LargeBlobStore::looksLarge(PageNo firstPage) {
    PageGuard first = m_manager.getPage(m_session, firstPage, true, static_cast<uint16_t>(PageType::TableBlob));
    const int64_t dataSize = m_manager.pageDataSize();
    const int64_t stored = BlobHeader::load(first->data()).storedSize;
    const int64_t count = loadLocator(first->data() + kLocatorOffset).listCount;
    // Reads only the first page and returns true when the stored size fits the listed page count,
    // without walking the list. E.g. a 100-byte data area and a count of 3 accept sizes from 101
    // to 299.
    return (count - 2) * dataSize < stored && stored < count * dataSize;
}

}  // namespace rk
