// TreePage: the layout of a B-tree page (page type TableIndex) and a view over one lent page.
//
// The data area of a tree page starts with an 18-byte header (little-endian):
//   0  1  IsRoot        1 on the root page
//   1  1  IsLeaf        1 on leaf pages
//   2  4  PrevPageNo    page to the left on the same level, -1 if none
//   6  4  NextPageNo    page to the right on the same level, -1 if none
//  10  1  NewRoot       1 when set up as a new root, 0 when cleared; copied along, never read
//  11  1  WideEntries   always 0
//  12  2  KeySize       bytes of a stored key
//  14  4  EntryCount
//  16  2  ExtraHeaderSize  0
// followed by EntryCount entries: the stored key, then on a leaf the key reference's RefSize
// bytes (a record ID or a 16-bit counter) and on a node the child's page number (4 bytes).
// docs/btree_format.md describes the format in full.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/storage/page.h"

namespace rk {

namespace tree_page {
constexpr int kIsRoot = 0;
constexpr int kIsLeaf = 1;
constexpr int kPrevPageNo = 2;
constexpr int kNextPageNo = 6;
constexpr int kNewRoot = 10;
constexpr int kWideEntries = 11;
constexpr int kKeySize = 12;
constexpr int kEntryCount = 14;
constexpr int kExtraHeaderSize = 16;
constexpr int kHeaderSize = 18;
// Bytes of a child page number in a node entry.
constexpr int kChildRefSize = 4;
// Levels of a tree at most (the length of a key path).
constexpr int kMaxDepth = 32;
}  // namespace tree_page

// A view over the data area of a tree page; it owns nothing and lives no longer than the guard
// that lends the page. The sizes used by the fit rules come from the page's own header (key
// size, extra header) and from the caller (the leaf reference size, which the page does not
// record). Nothing here checks the counts: the tree checks them against the data size before
// it trusts a page (see TreePage::plausible()).
class TreePage {
public:
    TreePage(uint8_t* data, int dataSize, int leafRefSize)
        : m_data(data), m_dataSize(dataSize), m_leafRefSize(leafRefSize) {}
    TreePage(Page& page, int leafRefSize) : TreePage(page.data(), page.dataSize(), leafRefSize) {}

    uint8_t* data() const { return m_data; }
    int dataSize() const { return m_dataSize; }

    bool isRoot() const { return m_data[tree_page::kIsRoot] != 0; }
    void setRoot(bool root) { m_data[tree_page::kIsRoot] = root ? 1 : 0; }
    bool isLeaf() const { return m_data[tree_page::kIsLeaf] != 0; }
    void setLeaf(bool leaf) { m_data[tree_page::kIsLeaf] = leaf ? 1 : 0; }
    PageNo prevPageNo() const { return loadLE<int32_t>(m_data + tree_page::kPrevPageNo); }
    void setPrevPageNo(PageNo pageNo) { storeLE<int32_t>(m_data + tree_page::kPrevPageNo, pageNo); }
    PageNo nextPageNo() const { return loadLE<int32_t>(m_data + tree_page::kNextPageNo); }
    void setNextPageNo(PageNo pageNo) { storeLE<int32_t>(m_data + tree_page::kNextPageNo, pageNo); }
    uint8_t newRootFlag() const { return m_data[tree_page::kNewRoot]; }
    void setNewRootFlag(uint8_t flag) { m_data[tree_page::kNewRoot] = flag; }
    uint8_t wideEntries() const { return m_data[tree_page::kWideEntries]; }
    int keySize() const { return loadLE<uint16_t>(m_data + tree_page::kKeySize); }
    void setKeySize(int size) { storeLE<uint16_t>(m_data + tree_page::kKeySize, static_cast<uint16_t>(size)); }
    int32_t entryCount() const { return loadLE<int32_t>(m_data + tree_page::kEntryCount); }
    void setEntryCount(int32_t count) { storeLE<int32_t>(m_data + tree_page::kEntryCount, count); }
    int extraHeaderSize() const { return loadLE<uint16_t>(m_data + tree_page::kExtraHeaderSize); }

    int refSize() const { return isLeaf() ? m_leafRefSize : tree_page::kChildRefSize; }
    int entrySize() const { return keySize() + refSize(); }
    int entriesOffset() const { return tree_page::kHeaderSize + extraHeaderSize(); }
    // Entries the page holds at most.
    int32_t capacity() const { return (m_dataSize - entriesOffset()) / entrySize(); }
    // Whether the header can be trusted: key size as given, wide entries off, the entries inside
    // the data area.
    bool plausible(int expectedKeySize) const;

    uint8_t* entry(int32_t index) const { return m_data + entriesOffset() + static_cast<int64_t>(index) * entrySize(); }
    uint8_t* key(int32_t index) const { return entry(index); }
    uint8_t* ref(int32_t index) const { return entry(index) + keySize(); }
    PageNo childPageNo(int32_t index) const { return loadLE<int32_t>(ref(index)); }
    void setChildPageNo(int32_t index, PageNo pageNo) { storeLE<int32_t>(ref(index), pageNo); }

    bool canTakeOneMore() const {
        return static_cast<int64_t>(entryCount() + 1) * entrySize() + entriesOffset() <= m_dataSize;
    }
    bool underfull() const {
        return static_cast<int64_t>(entryCount()) * entrySize() < (m_dataSize - entriesOffset()) / 2;
    }

    // Clears the header for a fresh page: not root, leaf or node as given, no neighbours.
    void initialise(bool leaf, int keySize);
    // Opens a gap at `index` and copies one entry into it (the page must have room).
    void insertEntry(int32_t index, const uint8_t* key, const uint8_t* ref);
    void removeEntry(int32_t index);
    // Copies `count` entries of `source` (a page of the same kind) from `first` on to the end of
    // this page, or in front of its entries; the page must have room for them.
    void appendEntries(const TreePage& source, int32_t first, int32_t count);
    void prependEntries(const TreePage& source, int32_t first, int32_t count);

private:
    uint8_t* m_data;
    int m_dataSize;
    int m_leafRefSize;
};

}  // namespace rk
