// Value buffers: making them, converting them between storage types and comparing them.
//
// A value buffer holds one value in its storage type's encoding (data_types.h): text zero-
// terminated (UTF-8 bytes or UTF-16 units), integers and floats little-endian, dates as day
// numbers, times as milliseconds, date-times as both, logicals as 16 bits, currency as a double;
// CLOB content has no terminator. compareValues() is the one comparison routine behind every
// ordering of the engine: index keys, sorting, WHERE comparisons and constraint checks.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/types/data_types.h"
#include "engine/types/variant.h"

namespace rk {

// Owns one value buffer taken from the engine's MemoryManager; move-only.
class ValueBuffer {
public:
    ValueBuffer() = default;
    // `size` uninitialised bytes (size > 0).
    explicit ValueBuffer(int32_t size);
    ValueBuffer(ValueBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    ValueBuffer& operator=(ValueBuffer&& other) noexcept;
    ValueBuffer(const ValueBuffer&) = delete;
    ValueBuffer& operator=(const ValueBuffer&) = delete;
    ~ValueBuffer();

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    int32_t size() const { return m_size; }
    // Gives the block up to the caller, who frees it through the MemoryManager.
    uint8_t* release() {
        m_size = 0;
        return std::exchange(m_data, nullptr);
    }

private:
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
};

// A buffer of `type` from a native value: for text types a zero-terminated UTF-8 (Char, String,
// Clob) or UTF-16 (WideChar, WideString, WideClob) string, for Extended a long double, for
// Logical a uint16, for DateTime a TimeStamp, otherwise the value itself. Throws 30054 "Cannot
// copy data into new memory" for Blob, Bytes and VarBytes, whose length a pointer cannot tell.
ValueBuffer makeValueBuffer(StorageType type, const void* value);

// A new buffer of type `to` holding the value of `buffer` (of type `from`). `size` is the
// buffer's size, or -1 when the value ends at its terminator (text) or has a fixed size.
// Throws 30052 "Cannot cast from '%s' to '%s'" when there is no rule for the pair and 30051 with
// the same text when the conversion itself fails (malformed text, overflow, impossible date).
ValueBuffer convertValue(const void* buffer, int32_t size, StorageType from, StorageType to);

// The comparison kernel. Sizes are the buffer sizes (or -1, as for convertValue()); text ends
// at its terminator or at the end of its buffer, whichever comes first. partialLength >= 0
// compares only the first partialLength characters of both texts (never cutting a character).
// Throws 30044 for types with no common type, 30047 for a common type with no order (BLOB,
// bytes), 30140 "Value is Null" for a missing buffer of a value not flagged NULL, and the
// collation errors of collation.h.
CompareResult compareValues(const void* a, int32_t sizeA, const void* b, int32_t sizeB, StorageType typeA,
                            StorageType typeB, bool nullA, bool nullB, int32_t partialLength, bool caseInsensitive);
// compareValues() folded to -1 (Less, FirstNull), 1 (Greater, SecondNull) or 0 (Equal, BothNull).
int compareValuesSigned(const void* a, int32_t sizeA, const void* b, int32_t sizeB, StorageType typeA,
                        StorageType typeB, bool nullA, bool nullB, int32_t partialLength, bool caseInsensitive);

}  // namespace rk
