#include "engine/storage/page_cipher.h"

#include <cstring>

#include "engine/base/crc32.h"
#include "engine/storage/database_header.h"
#include "engine/storage/page.h"

namespace rk {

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

bool PageCipher::encipherPage(uint8_t* page, uint8_t* out, size_t pageSize) {
    const uint8_t id = m_password.cryptoAlgorithm;
    const size_t dataSize = pageSize - kPageHeaderSize;
    page_header::setCipherAlgorithm(page, id);
    page_header::setDataCrc(page, crc32(page + kPageHeaderSize, dataSize));
    std::memcpy(out, page, pageSize);
    const BufferCipher* c = cipher(id);
    return c && c->encipher(out + kPageHeaderSize, dataSize);
}

bool PageCipher::decipherPage(uint8_t* page, size_t pageSize) {
    const size_t dataSize = pageSize - kPageHeaderSize;
    const BufferCipher* c = cipher(page_header::cipherAlgorithm(page));
    return c && c->decipher(page + kPageHeaderSize, dataSize) &&
           crc32(page + kPageHeaderSize, dataSize) == page_header::dataCrc(page);
}

}  // namespace rk
