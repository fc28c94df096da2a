/*
 * Keeps a page list's two parallel arrays in step with each other and with the LRU chain. insert
 * and remove change both arrays at the same index found by binary search, then link or unlink the
 * page, and touch moves a page to the newest end. The chain runs from m_lruHead (oldest) to
 * m_lruTail (newest) through link fields kept in Page itself.
 */
#include "engine/storage/sorted_page_list.h"

#include <algorithm>

#include "engine/base/exception.h"

namespace rk {

size_t SortedPageList::lowerBound(PageNo pageNo) const {
    return static_cast<size_t>(std::lower_bound(m_pageNos.begin(), m_pageNos.end(), pageNo) - m_pageNos.begin());
}

int SortedPageList::indexOf(PageNo pageNo) const {
    const size_t i = lowerBound(pageNo);
    return i < m_pageNos.size() && m_pageNos[i] == pageNo ? static_cast<int>(i) : -1;
}

Page* SortedPageList::find(PageNo pageNo) const {
    const int i = indexOf(pageNo);
    return i < 0 ? nullptr : m_pages[static_cast<size_t>(i)].get();
}

void SortedPageList::linkNewest(Page* page) {
    // The counter is never reset, not even by clear(), so stamps keep rising for the life of the
    // list.
    page->m_lruStamp = ++m_lruCounter;
    page->m_lruPrev = m_lruTail;
    page->m_lruNext = nullptr;
    if (m_lruTail) {
        m_lruTail->m_lruNext = page;
    } else {
        m_lruHead = page;
    }
    m_lruTail = page;
}

// Each ternary picks the neighbour's link, or the head or tail when the page sits at that end, so
// the chain closes over the gap.
void SortedPageList::unlink(Page* page) {
    (page->m_lruPrev ? page->m_lruPrev->m_lruNext : m_lruHead) = page->m_lruNext;
    (page->m_lruNext ? page->m_lruNext->m_lruPrev : m_lruTail) = page->m_lruPrev;
    page->m_lruPrev = page->m_lruNext = nullptr;
}

Page* SortedPageList::insert(std::unique_ptr<Page> page) {
    const PageNo pageNo = page->pageNo();
    const size_t i = lowerBound(pageNo);
    if (i < m_pageNos.size() && m_pageNos[i] == pageNo) {
        throw Exception(error::kSortedPageListDuplicate, pageNo);
    }
    Page* raw = page.get();
    m_pageNos.insert(m_pageNos.begin() + static_cast<ptrdiff_t>(i), pageNo);
    // The number is already in place. If the pointer insert throws, the number is taken out again
    // so the two arrays never differ in length.
    try {
        m_pages.insert(m_pages.begin() + static_cast<ptrdiff_t>(i), std::move(page));
    } catch (...) {
        m_pageNos.erase(m_pageNos.begin() + static_cast<ptrdiff_t>(i));
        throw;
    }
    raw->setList(this);
    linkNewest(raw);
    return raw;
}

std::unique_ptr<Page> SortedPageList::remove(PageNo pageNo) {
    if (m_pageNos.empty())
        throw Exception(error::kSortedPageListEmpty);
    const int i = indexOf(pageNo);
    if (i < 0) {
        throw Exception(error::kSortedPageListMissing, pageNo, m_pageNos.size());
    }
    std::unique_ptr<Page> page = std::move(m_pages[static_cast<size_t>(i)]);
    m_pages.erase(m_pages.begin() + i);
    m_pageNos.erase(m_pageNos.begin() + i);
    // Unlinked before the caller gets the page back, so the chain never points at a page the list
    // no longer owns.
    unlink(page.get());
    page->setList(nullptr);
    if (m_pageNos.empty())
        clear();
    return page;
}

void SortedPageList::touch(PageNo pageNo) {
    Page* page = find(pageNo);
    if (!page)
        throw Exception(error::kSortedPageListTouchMissing);
    unlink(page);
    linkNewest(page);
}

void SortedPageList::clear() {
    // Large lists give their capacity back once emptied.
    std::vector<int32_t>().swap(m_pageNos);
    std::vector<std::unique_ptr<Page>>().swap(m_pages);
    m_lruHead = m_lruTail = nullptr;
}

Page* SortedPageList::leastRecentlyUsedUnused() const {
    // Walks from the oldest page, so its cost grows with the number of in-use pages ahead of the
    // first unused one.
    for (Page* page = m_lruHead; page; page = page->m_lruNext) {
        if (page->useCount() <= 0)
            return page;
    }
    return nullptr;
}

}  // namespace rk
