// PageCipher: the encryption of page data areas in an encrypted database file.
//
// An encrypted page keeps its 40-byte header plain; its data area is enciphered with the
// database's algorithm, the algorithm's id goes into the header's cipher byte and the CRC-32 of
// the plain data area into its DataCRC, so that reading checks both the password and the bytes.
// The bitmap pages and the direct internal-file pages are never enciphered (other processes lock
// and read their bytes); isPlainPageType() names them. This unit is the one place that enciphers,
// deciphers and checks pages: the page store and the file checker both use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/cipher.h"

namespace rk {

// Holds the password of one database and the ciphers made from it (one per algorithm id, made on
// first use). Not thread-safe: the database admits one caller at a time.
class PageCipher {
public:
    PageCipher() = default;
    PageCipher(const PageCipher&) = delete;
    PageCipher& operator=(const PageCipher&) = delete;

    // Replaces the password; the ciphers of the old one are dropped.
    void setPassword(const Password& password);
    const Password& password() const { return m_password; }

    // The cipher for algorithm `id` under the password; null for an unknown id.
    const BufferCipher* cipher(uint8_t id);

    // Copies each of the `count` pages (header and data, `pageSize` bytes) to the buffer of the
    // same index in `out` with its data area enciphered under the password's algorithm, and sets
    // the cipher byte and DataCRC in both copies' headers. The pages are enciphered side by side
    // (BufferCipher::encipherBuffers). Returns false when the cipher cannot run.
    [[nodiscard]] bool encipherPages(uint8_t* const* pages, uint8_t* const* out, size_t count, size_t pageSize);
    // Deciphers the data area of `page` in place with the algorithm its header names; false when
    // that algorithm is unknown or the CRC of the result differs from the header's DataCRC.
    [[nodiscard]] bool decipherPage(uint8_t* page, size_t pageSize);

private:
    Password m_password;
    std::array<std::unique_ptr<BufferCipher>, kCryptoAlgorithmCount> m_ciphers;
};

}  // namespace rk
