// Page and check-block encryption of database files.
//
// A database file with a password is encrypted with one of eight cipher algorithms (ids 0 to 7).
// The key is a RIPEMD digest of the password's bytes; buffers are enciphered in place in the
// engine's own chaining mode with a feedback register that starts as all 0xFF bytes, so the same
// buffer always enciphers to the same bytes, and a final partial block is handled without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rk {

enum class CryptoAlgorithm : uint8_t {
    Rijndael128 = 0,
    Rijndael256 = 1,
    DesSingle = 2,
    DesTriple = 3,
    Blowfish = 4,
    Twofish128 = 5,
    Twofish256 = 6,
    Square = 7,
};

constexpr int kCryptoAlgorithmCount = 8;

// The password of a database and the cipher it selects.
struct Password {
    std::string password;
    uint8_t cryptoAlgorithm = 0;  // a CryptoAlgorithm id
};

// The name of an algorithm id ("Rijndael_128", ...); empty for an unknown id.
std::string_view cryptoAlgorithmName(uint8_t id);

// A cipher with its key derived once from a password. Each call enciphers or deciphers each of its
// buffers from a fresh feedback register, exactly as a new cipher instance would.
// Immutable after creation; use it from one thread at a time (the database admits one caller at a
// time), since a block cipher may keep scratch space of its own.
class BufferCipher {
public:
    virtual ~BufferCipher() = default;

    // The cipher for `password` (its text and algorithm id); null for an unknown algorithm id.
    static std::unique_ptr<BufferCipher> create(const Password& password);

    // In-place transformations of `size` bytes. They return false (leaving the buffer as it was)
    // only when the cipher cannot run; the callers' CRC checks then report the damage.
    virtual bool encipher(void* data, size_t size) const = 0;
    virtual bool decipher(void* data, size_t size) const = 0;
    // Enciphers `count` separate buffers of `size` bytes each in place, each to exactly the bytes
    // encipher() gives it. The chaining makes every block of a buffer wait for the one before, so
    // the buffers are run side by side, which lets a cipher with parallel hardware paths work on
    // several blocks at once. False only when the cipher cannot run; the buffers may then hold
    // anything.
    virtual bool encipherBuffers(uint8_t* const* buffers, size_t count, size_t size) const;

    virtual size_t blockSize() const = 0;
};

}  // namespace rk
