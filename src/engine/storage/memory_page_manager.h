// Page managers whose pages never touch a database file.
//
// MemoryPageManager keeps every page in memory (the in-memory database's tables and indexes);
// TemporaryPageManager keeps pages in memory up to a limit and the rest in a temporary file (the
// temporary tables and the sort indexes of disk tables). Both lend pages through the page cache
// and sessions of page_manager.h like a database file does; their pages are 4096 bytes without a
// header, and no other process ever sees them.
//
// Memory store invariants: UsedPages has one bit per page number provided for (Capacity); a set
// bit is a page handed out, and PageCount is the number of set bits. A freed page keeps its
// buffer, and the lowest free number is handed out next. Reading or writing a page whose number
// is not handed out is refused (10392 / 10393). The stored form (saveToStream / loadFromStream),
// little-endian:
//   Capacity int32, MaxPageNo int32, GrowBy int32, PageSize uint16, PageHeaderSize uint16,
//   PageCount int32, UsedPages (bits_array.h), then Capacity page buffers of PageSize bytes.
// Loading checks every count against the stream and against each other (30618).
//
// Temporary store invariants: page numbers below MaxMemoryPages (all of them when temporary files
// are disabled) live in an inner memory store; higher numbers live in a temporary file at
// PageNo * 4096, made on first need and grown by half again when short. File page numbers are
// never reused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/bits_array.h"
#include "engine/base/file_stream.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/page_manager.h"
#include "engine/storage/page_store.h"

namespace rk {

class MemoryPageStore final : public PageStore {
public:
    static constexpr uint16_t kPageSize = 4096;
    static constexpr int32_t kGrowBy = 50;

    // Page numbers up to the highest handed out, plus one.
    int32_t pageCount() override { return m_maxPageNo + 1; }
    void allocatePage(Page& page) override;
    void freePage(PageNo pageNo, bool written) override;
    bool readPage(Page& page) override;
    void writePages(std::span<Page* const> pages) override;

    // Pages handed out now.
    int32_t allocatedPages() const { return m_pageCount; }
    int32_t capacity() const { return m_capacity; }
    bool isAllocated(PageNo pageNo) const { return pageNo >= 0 && pageNo < m_capacity && m_usedPages.test(pageNo); }
    // The lowest page number not handed out (what allocatePage() takes next).
    PageNo nextPageNo() const;
    void saveToStream(Stream& stream) const;
    void loadFromStream(Stream& stream);

private:
    void allocateNumber(PageNo pageNo);

    int32_t m_capacity = 0;
    int32_t m_maxPageNo = -1;
    int32_t m_growBy = kGrowBy;
    int32_t m_pageCount = 0;
    BitsArray m_usedPages;
    std::vector<MemoryBlock> m_buffers;
};

class TemporaryPageStore final : public PageStore {
public:
    static constexpr uint16_t kPageSize = MemoryPageStore::kPageSize;
    static constexpr const char* kFilePrefix = "RKD";

    // `maxMemoryPages` below 0 takes a tenth of the available memory.
    explicit TemporaryPageStore(bool disableTempFiles, int32_t maxMemoryPages = -1,
                                os::FileSystem& fileSystem = os::FileSystem::native());

    int32_t pageCount() override { return m_highPageNo; }
    void allocatePage(Page& page) override;
    void freePage(PageNo pageNo, bool written) override;
    bool readPage(Page& page) override;
    void writePages(std::span<Page* const> pages) override;

    int32_t allocatedPages() const { return m_pageCount; }
    bool isAllocated(PageNo pageNo) const {
        return pageNo >= 0 && pageNo < m_usedPages.bitCount() && m_usedPages.test(pageNo);
    }
    int32_t maxMemoryPages() const { return m_maxMemoryPages; }
    bool hasFile() const { return m_file != nullptr; }

private:
    bool inMemory(PageNo pageNo) const { return m_disableTempFiles || pageNo < m_maxMemoryPages; }
    void growBits(int32_t highPageNo);
    FileStream& file();

    os::FileSystem& m_fileSystem;
    bool m_disableTempFiles;
    int32_t m_maxMemoryPages;
    MemoryPageStore m_memory;
    int32_t m_highPageNo = 0;
    int32_t m_pageCount = 0;
    BitsArray m_usedPages;
    std::unique_ptr<FileStream> m_file;
};

namespace detail {
template <typename Store>
struct OwnedStore {
    template <typename... Args>
    explicit OwnedStore(Args&&... args) : store(std::forward<Args>(args)...) {}
    Store store;
};
}  // namespace detail

// The pages of one in-memory table. Not thread-safe (its table's lock admits one caller).
class MemoryPageManager final : private detail::OwnedStore<MemoryPageStore>, public PageManager {
public:
    MemoryPageManager() : PageManager(store, MemoryPageStore::kPageSize, 0) {}
    ~MemoryPageManager() override { cancelAllQuietly(); }

    MemoryPageStore& pages() { return store; }
    // The pages as stored (uncommitted changes are not part of it).
    void saveToStream(Stream& stream) const { store.saveToStream(stream); }
    // Replaces every page; refused (20097) while a session has uncommitted changes.
    void loadFromStream(Stream& stream);
};

// The pages of one temporary table or sort index. Not thread-safe.
class TemporaryPageManager final : private detail::OwnedStore<TemporaryPageStore>, public PageManager {
public:
    explicit TemporaryPageManager(bool disableTempFiles, int32_t maxMemoryPages = -1,
                                  os::FileSystem& fileSystem = os::FileSystem::native())
        : OwnedStore(disableTempFiles, maxMemoryPages, fileSystem),
          PageManager(store, TemporaryPageStore::kPageSize, 0) {}
    ~TemporaryPageManager() override { cancelAllQuietly(); }

    TemporaryPageStore& pages() { return store; }
};

}  // namespace rk
