// The fixed records at the start of a database file: the 76-byte main header, the 280-byte
// crypt header and the lock area, with their byte encodings (docs/file_format.md describes
// every byte).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rk {

constexpr std::string_view kDatabaseSignature = "VER0EDADORIRIVIR";
constexpr double kDatabaseVersion = 5.12;
// Files older than this must be converted before use.
constexpr double kOldestCurrentVersion = 2.99;

constexpr int kMainHeaderSize = 76;
constexpr int kCryptHeaderSize = 280;
constexpr int kLockAreaSize = 20;
constexpr int kCheckBlockSize = 256;
constexpr int kPageHeaderSize = 40;
// The bytes a database without pages takes: both headers, the lock area and the object-id counter.
constexpr int64_t kEmptyDatabaseSize = kMainHeaderSize + kCryptHeaderSize + kLockAreaSize + 4;
// The first bytes of a file read to find whether a database starts there.
constexpr int64_t kStartProbeSize = 92;

// Offsets inside the lock area of the bytes used as lock points; they are never read or written.
constexpr int kTablesLockOffset = 3;
constexpr int kDatabaseLockOffset = 4;

constexpr uint8_t kStateCommitting = 1;
constexpr uint8_t kStateConsistent = 2;
constexpr uint8_t kEncryptedMark = 0xFF;

struct MainHeader {
    std::array<char, 16> signature{};
    int16_t mainHeaderSize = kMainHeaderSize;
    double version = kDatabaseVersion;
    uint16_t pageSize = 4096;
    uint16_t extentPageCount = 8;
    int32_t totalPageCount = 0;
    int32_t lastUsedPageNo = -1;
    int32_t commitCounter = 0;
    uint8_t state = kStateConsistent;
    uint8_t encrypted = 0;

    // A header as a new file gets it.
    static MainHeader fresh(uint16_t pageSize, uint16_t extentPageCount, bool encrypted);

    std::string_view signatureText() const { return {signature.data(), signature.size()}; }
    bool hasSignature() const { return signatureText() == kDatabaseSignature; }

    void encode(uint8_t* out) const;  // kMainHeaderSize bytes
    static MainHeader decode(const uint8_t* in);
};

struct CryptHeader {
    int16_t cryptHeaderSize = kCryptHeaderSize;
    uint8_t cipherAlgorithm = 0;
    std::array<uint8_t, kCheckBlockSize> checkBlock{};
    uint32_t checkBlockCrc = 0;

    void encode(uint8_t* out) const;  // kCryptHeaderSize bytes
    static CryptHeader decode(const uint8_t* in);
};

}  // namespace rk
