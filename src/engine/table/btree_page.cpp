/*
 * Implements the header check and the entry moves of a tree page view. Entries are fixed-size
 * slots packed after the header, so inserting or removing one shifts the slots behind it and
 * updates EntryCount to match.
 */
#include "engine/table/btree_page.h"

namespace rk {

bool TreePage::plausible(int expectedKeySize) const {
    if (keySize() != expectedKeySize || wideEntries() != 0 || entryCount() < 0)
        return false;
    // Requires room for at least one entry before capacity() divides the free area by the entry
    // size.
    if (entriesOffset() + entrySize() > m_dataSize)
        return false;
    return entryCount() <= capacity();
}

void TreePage::initialise(bool leaf, int keySize) {
    // Zeroing the whole header leaves root, NewRoot, WideEntries, count and extra header size at
    // 0.
    std::memset(m_data, 0, tree_page::kHeaderSize);
    setLeaf(leaf);
    setPrevPageNo(kNoPage);
    setNextPageNo(kNoPage);
    setKeySize(keySize);
}

void TreePage::insertEntry(int32_t index, const uint8_t* key, const uint8_t* ref) {
    const int32_t count = entryCount();
    const int size = entrySize();
    uint8_t* at = entry(index);
    // With count 5 and index 2, three entries move up one slot; index == count moves nothing.
    std::memmove(at + size, at, static_cast<size_t>(count - index) * size);
    std::memcpy(at, key, keySize());
    std::memcpy(at + keySize(), ref, refSize());
    setEntryCount(count + 1);
}

void TreePage::removeEntry(int32_t index) {
    const int32_t count = entryCount();
    const int size = entrySize();
    uint8_t* at = entry(index);
    std::memmove(at, at + size, static_cast<size_t>(count - index - 1) * size);
    // Zeroes the slot left vacant at the end.
    std::memset(entry(count - 1), 0, size);
    setEntryCount(count - 1);
}

void TreePage::appendEntries(const TreePage& source, int32_t first, int32_t count) {
    std::memcpy(entry(entryCount()), source.entry(first), static_cast<size_t>(count) * entrySize());
    setEntryCount(entryCount() + count);
}

void TreePage::prependEntries(const TreePage& source, int32_t first, int32_t count) {
    const int size = entrySize();
    // The source and destination overlap, so this uses memmove.
    std::memmove(entry(count), entry(0), static_cast<size_t>(entryCount()) * size);
    std::memcpy(entry(0), source.entry(first), static_cast<size_t>(count) * size);
    setEntryCount(entryCount() + count);
}

}  // namespace rk
