/*
 * Converts the main header and the crypt header to and from their fixed little-endian byte
 * layouts. encode zeroes the whole record first, so gaps and trailing bytes are written as zero.
 * decode checks nothing: callers test the signature with hasSignature and judge the other fields.
 */
#include "engine/storage/database_header.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"

namespace rk {

// The fields not set here keep their defaults: no pages, lastUsedPageNo -1, consistent state and
// the current version.
MainHeader MainHeader::fresh(uint16_t pageSize, uint16_t extentPageCount, bool encrypted) {
    MainHeader h;
    std::copy(kDatabaseSignature.begin(), kDatabaseSignature.end(), h.signature.begin());
    h.pageSize = pageSize;
    h.extentPageCount = extentPageCount;
    h.encrypted = encrypted ? kEncryptedMark : 0;
    return h;
}

void MainHeader::encode(uint8_t* out) const {
    std::memset(out, 0, kMainHeaderSize);
    std::memcpy(out, signature.data(), signature.size());
    storeLE(out + 16, mainHeaderSize);
    // The version is an 8-byte double occupying bytes 18 to 25.
    storeLE(out + 18, version);
    storeLE(out + 26, pageSize);
    storeLE(out + 28, extentPageCount);
    storeLE(out + 30, totalPageCount);
    storeLE(out + 34, lastUsedPageNo);
    storeLE(out + 38, commitCounter);
    out[42] = state;
    out[43] = encrypted;
}

MainHeader MainHeader::decode(const uint8_t* in) {
    MainHeader h;
    std::memcpy(h.signature.data(), in, h.signature.size());
    h.mainHeaderSize = loadLE<int16_t>(in + 16);
    h.version = loadLE<double>(in + 18);
    h.pageSize = loadLE<uint16_t>(in + 26);
    h.extentPageCount = loadLE<uint16_t>(in + 28);
    h.totalPageCount = loadLE<int32_t>(in + 30);
    h.lastUsedPageNo = loadLE<int32_t>(in + 34);
    h.commitCounter = loadLE<int32_t>(in + 38);
    h.state = in[42];
    h.encrypted = in[43];
    return h;
}

// Byte 3 and everything after the CRC at 260 stay zero.
void CryptHeader::encode(uint8_t* out) const {
    std::memset(out, 0, kCryptHeaderSize);
    storeLE(out, cryptHeaderSize);
    out[2] = cipherAlgorithm;
    std::memcpy(out + 4, checkBlock.data(), checkBlock.size());
    storeLE(out + 260, checkBlockCrc);
}

CryptHeader CryptHeader::decode(const uint8_t* in) {
    CryptHeader h;
    h.cryptHeaderSize = loadLE<int16_t>(in);
    h.cipherAlgorithm = in[2];
    std::memcpy(h.checkBlock.data(), in + 4, h.checkBlock.size());
    h.checkBlockCrc = loadLE<uint32_t>(in + 260);
    return h;
}

}  // namespace rk
