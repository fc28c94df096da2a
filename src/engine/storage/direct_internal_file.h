// DirectInternalFile: an internal file of fixed size read and written straight in the database
// file.
//
// Its chain and file header are those of every internal file (internal_file.h), but its pages
// bypass the page cache, the sessions and the cipher once created: other processes read its bytes
// and lock them as inter-process lock slots (the active sessions file, the table locks files).
// The pages are made in the engine's own session (kSystemSession) and written plain when that
// session commits; from then on reads and writes go to the file at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/storage/disk_page_manager.h"
#include "engine/storage/internal_file.h"

namespace rk {

// Does not own the disk page manager, which must outlive it. Closed (startPageNo() == -1) until
// createFile() or open(), and again after deleteFile(). Not thread-safe. Every operation on a
// closed file throws 20156; a page of another type in the chain throws 20155, a damaged link or
// size 30390/30391.
class DirectInternalFile {
public:
    DirectInternalFile(DiskPageManager& manager, PageType pageType);

    DiskPageManager& manager() const { return m_manager; }
    PageNo startPageNo() const { return m_startPageNo; }
    bool isOpen() const { return m_startPageNo != kNoPage; }
    int32_t fileSize() const { return m_fileSize; }
    // The chain's page numbers in order.
    const std::vector<PageNo>& pageNumbers() const { return m_pageNumbers; }

    // A new file of `size` bytes in the system session (its pages reach the file when that session
    // commits). Throws 20157 when this object has a file.
    void createFile(int32_t size);
    // Opens the file at `startPageNo` and collects its chain by direct reads.
    void open(PageNo startPageNo);
    // Removes every page of the chain in the system session; the object is closed afterwards.
    void deleteFile();

    // The stored size, read from the file.
    int32_t getSize();
    // Copies up to `count` bytes from `position`; returns the bytes read. Throws 20159 for a
    // position past the end.
    int32_t directReadBuffer(void* buffer, int32_t count, int32_t position);
    // Copies `count` bytes to `position`; returns the bytes written. Throws 20159 / 20158 when they
    // do not fit the file.
    int32_t directWriteBuffer(const void* buffer, int32_t count, int32_t position);

    // The whole-file lock (the first byte of the first page).
    [[nodiscard]] bool lockFile();
    bool unlockFile();
    // The lock of the file byte holding content byte `position`.
    [[nodiscard]] bool lockByte(int32_t position);
    bool unlockByte(int32_t position);
    bool isByteLocked(int32_t position);
    // Locks the file bytes of content bytes [position, position + count): one lock per page the
    // range spans. All or nothing: when a piece is refused, the pieces taken are given back and
    // the answer is false. unlockRegion() releases a range locked so, piece by piece as taken.
    [[nodiscard]] bool lockRegion(int32_t position, int32_t count);
    bool unlockRegion(int32_t position, int32_t count);
    // Whether any byte of [position, position + count) is locked; false for count <= 0.
    bool isRegionLocked(int32_t position, int32_t count);
    // Calls `visit(position)` for each locked content byte of [position, position + count), in
    // order, until it returns false. Ranges that test as free are skipped whole and locked ones
    // halved, so k locked bytes among n cost O(k log n) lock tests, not n.
    void forEachLockedByte(int32_t position, int32_t count, const std::function<bool(int32_t)>& visit);

private:
    void checkOpen(std::string_view operation) const;
    // The page and page byte offset of content byte `position` (checked to be in the chain).
    std::pair<PageNo, int> locate(int32_t position) const;
    // Calls `piece(pageNo, offset, done, count)` for each run of the bytes [position, position +
    // total) that lies in one page; `done` counts the bytes before the run.
    template <typename Piece>
    void forEachPiece(int32_t position, int32_t total, Piece&& piece) const;
    // The chain from `start`, each page header read directly and checked.
    std::vector<PageNo> readChain(PageNo start);
    int dataSize() const { return m_manager.pageDataSize(); }

    DiskPageManager& m_manager;
    PageType m_pageType;
    PageNo m_startPageNo = kNoPage;
    int32_t m_fileSize = 0;
    std::vector<PageNo> m_pageNumbers;
};

}  // namespace rk
