// SortedPageList: the page lists of a page manager (a session's changed pages, the shared cache).
//
// Pages are kept in ascending page-number order in two parallel arrays (the numbers, searched
// by binary search, and the owning pointers), and in a least-recently-used chain: inserting or
// touching a page makes it the newest and gives it the list's next LRU stamp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/page.h"

namespace rk {

// Owns the pages it holds and sets their list() to itself while they are in it. Page numbers
// are unique within a list. Not thread-safe.
class SortedPageList {
public:
    SortedPageList() = default;
    ~SortedPageList() { clear(); }
    SortedPageList(const SortedPageList&) = delete;
    SortedPageList& operator=(const SortedPageList&) = delete;

    size_t size() const { return m_pageNos.size(); }
    bool empty() const { return m_pageNos.empty(); }
    // The page at `index` in page-number order.
    Page* at(size_t index) const { return m_pages[index].get(); }

    Page* find(PageNo pageNo) const;
    // Position of `pageNo` in page-number order, or -1.
    int indexOf(PageNo pageNo) const;
    // Takes the page in at its sorted place as the newest one. Throws 20163 when a page of that
    // number is already in the list.
    Page* insert(std::unique_ptr<Page> page);
    // Takes the page out and hands it back. Throws 20165 on an empty list and 20166 when the
    // number is not in it.
    std::unique_ptr<Page> remove(PageNo pageNo);
    // Takes out every page for which `taken` is true, in page-number order, in one pass over the
    // list (removing many pages one by one would shift the arrays once per page).
    template <typename Predicate>
    std::vector<std::unique_ptr<Page>> removeIf(Predicate&& taken) {
        std::vector<std::unique_ptr<Page>> out;
        size_t kept = 0;
        for (size_t i = 0; i < m_pages.size(); ++i) {
            if (taken(*m_pages[i])) {
                unlink(m_pages[i].get());
                m_pages[i]->setList(nullptr);
                out.push_back(std::move(m_pages[i]));
            } else {
                m_pageNos[kept] = m_pageNos[i];
                m_pages[kept] = std::move(m_pages[i]);
                ++kept;
            }
        }
        m_pageNos.resize(kept);
        m_pages.resize(kept);
        if (kept == 0)
            clear();
        return out;
    }
    // Makes the page the newest; throws 20167 when it is not in the list.
    void touch(PageNo pageNo);
    // Frees every page.
    void clear();

    // The oldest page that nobody uses (useCount() <= 0), or null.
    Page* leastRecentlyUsedUnused() const;
    // The oldest page, or null.
    Page* leastRecentlyUsed() const { return m_lruHead; }
    uint64_t lruStamp(const Page& page) const { return page.m_lruStamp; }

private:
    // Index of the first number not below `pageNo`.
    size_t lowerBound(PageNo pageNo) const;
    void linkNewest(Page* page);
    void unlink(Page* page);

    std::vector<PageNo> m_pageNos;
    std::vector<std::unique_ptr<Page>> m_pages;
    Page* m_lruHead = nullptr;  // oldest
    Page* m_lruTail = nullptr;  // newest
    uint64_t m_lruCounter = 0;
};

}  // namespace rk
