// Helpers of the definition tests: expected stored bytes written out member by member, and
// streams over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/memory_stream.h"

namespace rk::test {

// Expected stored bytes, built member by member. Each member records the number of its short
// read, so a test can cut the bytes inside any member and know the error to expect.
class StoredBytes {
public:
    StoredBytes& u8(uint8_t value, int readError) { return put({value}, readError); }
    StoredBytes& i32(int32_t value, int readError) { return put(le(static_cast<uint64_t>(value), 4), readError); }
    StoredBytes& i64(int64_t value, int readError) { return put(le(static_cast<uint64_t>(value), 8), readError); }
    StoredBytes& raw(std::vector<uint8_t> bytes, int readError) { return put(std::move(bytes), readError); }
    // A length byte (`lengthError`) and the characters (`textError`).
    StoredBytes& name(std::string_view text, int lengthError, int textError) {
        u8(static_cast<uint8_t>(text.size()), lengthError);
        return put(std::vector<uint8_t>(text.begin(), text.end()), textError);
    }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // The short-read number of the member holding byte `offset`.
    int errorAt(size_t offset) const { return m_errors.at(offset); }

private:
    static std::vector<uint8_t> le(uint64_t value, int width) {
        std::vector<uint8_t> out;
        for (int i = 0; i < width; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return out;
    }
    StoredBytes& put(std::vector<uint8_t> bytes, int readError) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        m_errors.insert(m_errors.end(), bytes.size(), readError);
        return *this;
    }

    std::vector<uint8_t> m_bytes;
    std::vector<int> m_errors;
};

inline MemoryStream streamOf(const std::vector<uint8_t>& bytes, size_t count) {
    MemoryStream stream;
    stream.write(bytes.data(), static_cast<int64_t>(count));
    stream.setPosition(0);
    return stream;
}

inline MemoryStream streamOf(const std::vector<uint8_t>& bytes) {
    return streamOf(bytes, bytes.size());
}

// The bytes `saveable.saveToStream()` writes.
template <typename T>
std::vector<uint8_t> savedBytes(const T& saveable) {
    MemoryStream stream;
    saveable.saveToStream(stream);
    return std::vector<uint8_t>(stream.data(), stream.data() + stream.size());
}

}  // namespace rk::test
