/*
 * Implements the page-type lookups, the little-endian accessors for header fields in a raw page
 * buffer, the stamp sequence, and Page's buffer handling. Page buffers are taken from and given
 * back to the shared PageBufferPool. The recorded pooled size decides whether a buffer may go back
 * to the pool. The manager's header size decides where the data area starts and whether a new
 * buffer gets a header.
 */
#include "engine/storage/page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/storage/page_manager.h"

namespace rk {
namespace {

// The array is indexed by PageType value, so its order must follow the enum and its length is
// kPageTypeCount.
constexpr std::array<std::string_view, kPageTypeCount> kPageTypeNames = {
    "Unknown Page",           "Empty Page",     "EAM Page",        "PFS Page",           "FileSystemDirectory Page",
    "ActiveSessionList Page", "TableList Page", "TableLocks Page", "TableMetaData Page", "TableMostUpdated Page",
    "TableRecord Page",       "TableBlob Page", "TableIndex Page",
};

}  // namespace

bool isKnownPageType(uint16_t type) {
    // The type is unsigned, so only the upper bound needs a check.
    return type < kPageTypeCount;
}

std::string_view pageTypeName(uint16_t type) {
    if (!isKnownPageType(type))
        throw Exception(error::kUnknownPageType, type);
    return kPageTypeNames[type];
}

void checkPageType(uint16_t found, PageType wanted, const ErrorDef& error) {
    if (found == static_cast<uint16_t>(wanted))
        return;
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) about "(" + std::string at -O3.
    std::string foundName;
    // An unknown type is shown as its number in parentheses, for example "(99)".
    if (isKnownPageType(found)) {
        foundName = kPageTypeNames[found];
    } else {
        foundName = "(";
        foundName += std::to_string(found);
        foundName += ")";
    }
    throw Exception(error, foundName, pageTypeName(static_cast<uint16_t>(wanted)));
}

bool isPlainPageType(uint16_t type) {
    // Any value not listed, including unknown ones, counts as not plain.
    switch (static_cast<PageType>(type)) {
        case PageType::PFS:
        case PageType::EAM:
        case PageType::ActiveSessionList:
        case PageType::TableLocks:
            return true;
        default:
            return false;
    }
}

namespace page_header {

void initialise(uint8_t* header) {
    // Zeroing first gives stamp, type, CRC and cipher id the value 0; only the fields whose "none"
    // value is -1 are set afterwards.
    std::memset(header, 0, kSize);
    std::memcpy(header + kSignature, kPageSignature.data(), kPageSignature.size());
    setNextPageNo(header, -1);
    setTableId(header, -1);
    // The reserved field at offset 26 also starts at -1.
    storeLE(header + kReserved26, int32_t{-1});
}

bool hasSignature(const uint8_t* header) {
    return std::memcmp(header + kSignature, kPageSignature.data(), kPageSignature.size()) == 0;
}

int32_t stamp(const uint8_t* header) {
    return loadLE<int32_t>(header + kStamp);
}
void setStamp(uint8_t* header, int32_t value) {
    storeLE(header + kStamp, value);
}
uint16_t pageType(const uint8_t* header) {
    return loadLE<uint16_t>(header + kPageType);
}
void setPageType(uint8_t* header, uint16_t type) {
    storeLE(header + kPageType, type);
}
PageNo nextPageNo(const uint8_t* header) {
    return loadLE<int32_t>(header + kNextPageNo);
}
void setNextPageNo(uint8_t* header, PageNo pageNo) {
    storeLE(header + kNextPageNo, pageNo);
}
uint32_t dataCrc(const uint8_t* header) {
    return loadLE<uint32_t>(header + kDataCrc);
}
void setDataCrc(uint8_t* header, uint32_t crc) {
    storeLE(header + kDataCrc, crc);
}
uint8_t cipherAlgorithm(const uint8_t* header) {
    return header[kCipherAlgorithm];
}
void setCipherAlgorithm(uint8_t* header, uint8_t id) {
    header[kCipherAlgorithm] = id;
}
int32_t tableId(const uint8_t* header) {
    return loadLE<int32_t>(header + kTableId);
}
void setTableId(uint8_t* header, int32_t id) {
    storeLE(header + kTableId, id);
}

int32_t nextStamp(int32_t stamp) {
    // Stamps from a damaged or foreign page may be anything; they restart at 0 as well.
    if (stamp < 0 || stamp >= kStampWrapLimit - 1)
        return 0;
    return stamp + 1;
}

}  // namespace page_header

Page::~Page() {
    freeBuffer();
}

void Page::freeBuffer() {
    // Only buffers of the page size are reused; one grown by resizeBuffer() is freed.
    if (m_buffer && m_buffer.size() == m_pooledSize)
        PageBufferPool::instance().give(std::move(m_buffer));
    // Either way, the page is left without a buffer.
    m_buffer.reset();
}

uint8_t* Page::data() {
    // With header size 0, as for the memory and temporary managers, the data area starts at the
    // buffer's first byte.
    return m_buffer.data() + m_manager.pageHeaderSize();
}
const uint8_t* Page::data() const {
    return m_buffer.data() + m_manager.pageHeaderSize();
}
int Page::dataSize() const {
    return m_manager.pageDataSize();
}

void Page::allocateBuffer() {
    // The old buffer goes back first, following freeBuffer()'s pooling rule.
    freeBuffer();
    m_buffer = PageBufferPool::instance().take(m_manager.pageSize(), true);
    m_pooledSize = m_buffer.size();
    // Managers without a page header keep the buffer exactly as the pool gave it.
    if (m_manager.pageHeaderSize() > 0)
        page_header::initialise(m_buffer.data());
}

void Page::allocateUnfilledBuffer() {
    freeBuffer();
    m_buffer = PageBufferPool::instance().take(m_manager.pageSize(), false);
    m_pooledSize = m_buffer.size();
}

void Page::resizeBuffer(int newSize) {
    if (!m_buffer)
        throw Exception(error::kPageBufferMissing);
    // The buffer never shrinks below the page size, so the header and data area always fit inside
    // it.
    if (newSize < m_manager.pageSize())
        throw Exception(error::kPageBufferShrunk);
    m_buffer.resize(newSize);
}

}  // namespace rk
