/*
 * Enciphers and deciphers the data areas of pages with ciphers built lazily, one per algorithm id,
 * from the stored password. encipherPages writes the algorithm id and the CRC of the plain data
 * into each source page's header, copies the page to its output buffer and enciphers the copies'
 * data areas in batches. decipherPage reverses this in place and compares the CRC. setPassword
 * drops the built ciphers, so the next cipher() call builds them under the new password.
 */
#include "engine/storage/page_cipher.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/crc32.h"
#include "engine/storage/database_header.h"
#include "engine/storage/page.h"

namespace rk {
namespace {

// Pages whose data areas go to the cipher in one call.
constexpr size_t kPagesEncipheredTogether = 16;

}  // namespace

void PageCipher::setPassword(const Password& password) {
    m_password = password;
    for (auto& c : m_ciphers)
        c.reset();
}

const BufferCipher* PageCipher::cipher(uint8_t id) {
    if (id >= m_ciphers.size())
        return nullptr;
    if (!m_ciphers[id])
        m_ciphers[id] = BufferCipher::create(Password{m_password.password, id});
    return m_ciphers[id].get();
}

bool PageCipher::encipherPages(uint8_t* const* pages, uint8_t* const* out, size_t count, size_t pageSize) {
    const uint8_t id = m_password.cryptoAlgorithm;
    const size_t dataSize = pageSize - kPageHeaderSize;
    // The data areas of the copies, enciphered together below.
    std::array<uint8_t*, kPagesEncipheredTogether> areas;
    const BufferCipher* c = cipher(id);
    if (!c)
        return false;
    // Batches of at most 16 pages: for count 40 the cipher runs on 16, 16, then 8 areas.
    for (size_t first = 0; first < count; first += areas.size()) {
        const size_t n = std::min(areas.size(), count - first);
        for (size_t i = 0; i < n; ++i) {
            uint8_t* page = pages[first + i];
            page_header::setCipherAlgorithm(page, id);
            // The CRC is set before the copy, so the source page stays plain and both headers
            // carry it.
            page_header::setDataCrc(page, crc32(page + kPageHeaderSize, dataSize));
            std::memcpy(out[first + i], page, pageSize);
            areas[i] = out[first + i] + kPageHeaderSize;
        }
        if (!c->encipherBuffers(areas.data(), n, dataSize))
            return false;
    }
    return true;
}

bool PageCipher::decipherPage(uint8_t* page, size_t pageSize) {
    const size_t dataSize = pageSize - kPageHeaderSize;
    const BufferCipher* c = cipher(page_header::cipherAlgorithm(page));
    // The CRC is only compared after deciphering succeeds; a wrong password makes it differ.
    return c && c->decipher(page + kPageHeaderSize, dataSize) &&
           crc32(page + kPageHeaderSize, dataSize) == page_header::dataCrc(page);
}

}  // namespace rk
