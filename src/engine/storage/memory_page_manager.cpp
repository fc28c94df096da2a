/*
 * Implements the stores behind the in-memory and temporary page managers. MemoryPageStore keeps
 * one 4096-byte buffer per page number and a bitmap of handed-out numbers, and it hands out the
 * lowest clear bit. It saves itself to a stream and reloads from one, checking the whole stream
 * before changing any member. TemporaryPageStore keeps its own bitmap and count over all numbers.
 * It passes numbers below its memory limit to an inner MemoryPageStore and stores higher numbers
 * in a temporary file created on first need.
 */
#include "engine/storage/memory_page_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {

// ---- MemoryPageStore ----

PageNo MemoryPageStore::nextPageNo() const {
    // A freed number comes back first; when no provided bit is clear, the next number is one past
    // the highest handed out.
    const int32_t free = m_usedPages.findNextClear(0);
    return free >= 0 ? free : m_maxPageNo + 1;
}

void MemoryPageStore::allocateNumber(PageNo pageNo) {
    // Capacity grows by at least m_growBy numbers at a time; for example, capacity 50 and pageNo
    // 50 give capacity 100.
    if (pageNo >= m_capacity) {
        m_capacity = std::max(pageNo + 1, m_capacity + m_growBy);
        m_usedPages.resize(m_capacity);
    }
    // The count is raised before the duplicate check and lowered again before the throw, so it
    // keeps matching the set bits.
    ++m_pageCount;
    if (m_usedPages.test(pageNo) && pageNo < m_pageCount - 1) {
        --m_pageCount;
        throw Exception(error::kMemoryPageAllocatedTwice);
    }
    m_usedPages.put(pageNo, true);
    // Buffers are appended in steps of m_growBy as well. freePage() never removes one, so a
    // returning number finds its buffer still there.
    if (static_cast<size_t>(pageNo) >= m_buffers.size()) {
        const size_t size = std::max(static_cast<size_t>(pageNo) + 1, m_buffers.size() + m_growBy);
        while (m_buffers.size() < size)
            m_buffers.emplace_back(kPageSize);
    }
    m_maxPageNo = std::max(m_maxPageNo, pageNo);
}

void MemoryPageStore::allocatePage(Page& page) {
    const PageNo pageNo = nextPageNo();
    allocateNumber(pageNo);
    page.setPageNo(pageNo);
    // The page gets its own new buffer; the store's copy changes only through writePages().
    page.allocateBuffer();
}

void MemoryPageStore::freePage(PageNo pageNo, bool /*written*/) {
    // Freeing a number that was not handed out does nothing.
    if (!isAllocated(pageNo))
        return;
    --m_pageCount;
    m_usedPages.put(pageNo, false);
}

bool MemoryPageStore::readPage(Page& page) {
    if (!isAllocated(page.pageNo()))
        throw Exception(error::kReadFreeMemoryPage);
    // memcpy fills all 4096 bytes, so an unfilled buffer is enough.
    page.allocateUnfilledBuffer();
    std::memcpy(page.buffer(), m_buffers[static_cast<size_t>(page.pageNo())].data(), kPageSize);
    return true;
}

void MemoryPageStore::writePages(std::span<Page* const> pages) {
    for (Page* page : pages) {
        // Pages are checked one at a time, so the pages before a refused one have already been
        // copied.
        if (!isAllocated(page->pageNo()))
            throw Exception(error::kWriteFreeMemoryPage);
        std::memcpy(m_buffers[static_cast<size_t>(page->pageNo())].data(), page->buffer(), kPageSize);
    }
}

void MemoryPageStore::saveToStream(Stream& stream) const {
    uint8_t bytes[4];
    auto put32 = [&](int32_t value, const ErrorDef& error) {
        storeLE<int32_t>(bytes, value);
        stream.writeExact(bytes, 4, error);
    };
    auto put16 = [&](uint16_t value, const ErrorDef& error) {
        storeLE<uint16_t>(bytes, value);
        stream.writeExact(bytes, 2, error);
    };
    // The field order must match loadFromStream(). The header-size field is always 0 because these
    // pages have no header.
    put32(m_capacity, error::kMemoryPagesWriteCapacity);
    put32(m_maxPageNo, error::kMemoryPagesWriteMaxPageNo);
    put32(m_growBy, error::kMemoryPagesWriteGrowBy);
    put16(kPageSize, error::kMemoryPagesWritePageSize);
    put16(0, error::kMemoryPagesWriteHeaderSize);
    put32(m_pageCount, error::kMemoryPagesWritePageCount);
    m_usedPages.saveToStream(stream);
    // Zeros are written for a number that has no buffer, so the stream always holds exactly
    // Capacity pages, as the loader requires.
    for (int32_t pageNo = 0; pageNo < m_capacity; ++pageNo) {
        if (static_cast<size_t>(pageNo) < m_buffers.size()) {
            stream.writeExact(m_buffers[static_cast<size_t>(pageNo)].data(), kPageSize, error::kMemoryPagesWritePages);
        } else {
            static const std::vector<uint8_t> zeros(kPageSize);
            stream.writeExact(zeros.data(), kPageSize, error::kMemoryPagesWritePages);
        }
    }
}

void MemoryPageStore::loadFromStream(Stream& stream) {
    uint8_t bytes[4];
    auto get32 = [&](const ErrorDef& error) {
        stream.readExact(bytes, 4, error);
        return loadLE<int32_t>(bytes);
    };
    auto get16 = [&](const ErrorDef& error) {
        stream.readExact(bytes, 2, error);
        return loadLE<uint16_t>(bytes);
    };
    auto damaged = [](const char* why) { return Exception(error::kStoredPagesDamaged, why); };
    // Everything is read into locals and checked first; the members are assigned only at the end,
    // so a throw leaves the store as it was.
    const int32_t capacity = get32(error::kMemoryPagesReadCapacity);
    const int32_t maxPageNo = get32(error::kMemoryPagesReadMaxPageNo);
    const int32_t growBy = get32(error::kMemoryPagesReadGrowBy);
    const uint16_t pageSize = get16(error::kMemoryPagesReadPageSize);
    const uint16_t headerSize = get16(error::kMemoryPagesReadHeaderSize);
    const int32_t pageCount = get32(error::kMemoryPagesReadPageCount);
    if (pageSize != kPageSize || headerSize != 0)
        throw damaged("page size");
    // MaxPageNo -1 means no page was handed out, so capacity 0 admits only -1.
    if (capacity < 0 || maxPageNo < -1 || maxPageNo >= std::max(capacity, 0) || growBy <= 0)
        throw damaged("capacity");
    BitsArray used;
    used.loadFromStream(stream);
    if (used.bitCount() != capacity || used.setCount() != pageCount)
        throw damaged("page count differs from the pages in use");
    // The 64-bit product cannot overflow. The check makes sure the remaining bytes can hold every
    // buffer before any memory is reserved.
    if (int64_t{capacity} * kPageSize > stream.size() - stream.position())
        throw damaged("capacity beyond the stream");
    // findPrior() from the last number finds the highest set bit, which must not lie above
    // MaxPageNo.
    if (pageCount > 0 && used.findPrior(capacity - 1) > maxPageNo)
        throw damaged("a page in use above the highest page number");
    std::vector<MemoryBlock> buffers;
    buffers.reserve(static_cast<size_t>(capacity));
    for (int32_t pageNo = 0; pageNo < capacity; ++pageNo) {
        buffers.emplace_back(kPageSize, false);
        stream.readExact(buffers.back().data(), kPageSize, error::kMemoryPagesReadPages);
    }
    m_capacity = capacity;
    m_maxPageNo = maxPageNo;
    m_growBy = growBy;
    m_pageCount = pageCount;
    m_usedPages = std::move(used);
    m_buffers = std::move(buffers);
}

void MemoryPageManager::loadFromStream(Stream& stream) {
    // releaseAll() runs before the store is replaced; if it throws, the stored pages stay
    // unchanged.
    releaseAll();
    store.loadFromStream(stream);
}

// ---- TemporaryPageStore ----

TemporaryPageStore::TemporaryPageStore(bool disableTempFiles, int32_t maxMemoryPages, os::FileSystem& fileSystem)
    : m_fileSystem(fileSystem), m_disableTempFiles(disableTempFiles), m_maxMemoryPages(maxMemoryPages) {
    if (m_maxMemoryPages < 0) {
        // For example, 1 GiB available gives 1073741824 / 10 / 4096 = 26214 pages; the clamp keeps
        // the result within int32.
        const int64_t pages = MemoryManager::instance().availableMemory() / 10 / kPageSize;
        m_maxMemoryPages = static_cast<int32_t>(std::clamp<int64_t>(pages, 0, INT32_MAX));
    }
}

void TemporaryPageStore::growBits(int32_t highPageNo) {
    m_highPageNo = std::max(m_highPageNo, highPageNo);
    // m_highPageNo only rises. The bitmap is resized only when it is short, and then by at least
    // kGrowBy bits.
    if (m_usedPages.bitCount() < m_highPageNo)
        m_usedPages.resize(std::max(m_highPageNo, m_usedPages.bitCount() + MemoryPageStore::kGrowBy));
}

FileStream& TemporaryPageStore::file() {
    if (!m_file)
        m_file = FileStream::temporary(kFilePrefix, m_fileSystem);
    return *m_file;
}

void TemporaryPageStore::allocatePage(Page& page) {
    // File pages always take m_highPageNo, so a freed file number is never handed out again. For
    // example, with a limit of 100 and a high mark of 100: page 100 is taken, the mark becomes
    // 101, 413696 bytes are needed, and a shorter file is set to 620544 bytes.
    if (!m_disableTempFiles && m_highPageNo >= m_maxMemoryPages) {
        const PageNo pageNo = m_highPageNo;
        growBits(pageNo + 1);
        FileStream& stream = file();
        const int64_t needed = int64_t{kPageSize} * m_highPageNo;
        if (stream.size() < needed)
            stream.setSize(needed * 3 / 2);
        ++m_pageCount;
        m_usedPages.put(pageNo, true);
        page.setPageNo(pageNo);
        page.allocateBuffer();
        return;
    }
    // Below the limit every number the inner store gives is below it too.
    const PageNo pageNo = m_memory.nextPageNo();
    m_memory.allocatePage(page);
    growBits(pageNo + 1);
    ++m_pageCount;
    // The outer bitmap mirrors the inner store's numbers, so isAllocated() covers memory pages and
    // file pages alike.
    m_usedPages.put(pageNo, true);
}

void TemporaryPageStore::freePage(PageNo pageNo, bool written) {
    if (!isAllocated(pageNo))
        return;
    --m_pageCount;
    m_usedPages.put(pageNo, false);
    // A file page only loses its bit. A memory page is also freed in the inner store, so its
    // number can be handed out again.
    if (inMemory(pageNo))
        m_memory.freePage(pageNo, written);
}

bool TemporaryPageStore::readPage(Page& page) {
    const PageNo pageNo = page.pageNo();
    if (!isAllocated(pageNo))
        throw Exception(error::kReadFreeTemporaryPage);
    if (inMemory(pageNo))
        return m_memory.readPage(page);
    // A read uses m_file directly rather than file(), so reading never creates the temporary file.
    if (!m_file)
        throw Exception(error::kTemporaryPagesNoFile);
    page.allocateUnfilledBuffer();
    m_file->setPosition(int64_t{pageNo} * kPageSize);
    m_file->readExact(page.buffer(), kPageSize, error::kTemporaryPageRead);
    return true;
}

void TemporaryPageStore::writePages(std::span<Page* const> pages) {
    for (Page* page : pages) {
        const PageNo pageNo = page->pageNo();
        if (!isAllocated(pageNo))
            throw Exception(error::kWriteFreeTemporaryPage);
        if (inMemory(pageNo)) {
            // A one-element span sends the page through the inner store's own allocation check.
            Page* one[] = {page};
            m_memory.writePages(one);
            continue;
        }
        FileStream& stream = file();
        stream.setPosition(int64_t{pageNo} * kPageSize);
        stream.writeExact(page->buffer(), kPageSize, error::kTemporaryPageWrite);
    }
}

}  // namespace rk
